// Fast, exact reading of the plain decimal forms that replies are made of.
#pragma once

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace orlenta {
namespace decimal_detail {

inline bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// Digit values of eight bytes (little-endian load): each byte's value when it is a digit.
inline std::uint64_t digit_values(const char* p) {
  std::uint64_t chunk = 0;
  std::memcpy(&chunk, p, sizeof chunk);
  return chunk ^ 0x3030303030303030;
}
// A byte's high bit set where the byte is no digit.
inline std::uint64_t non_digits(std::uint64_t values) {
  return (values & 0xF0F0F0F0F0F0F0F0) |
         (((values & 0x0F0F0F0F0F0F0F0F) + 0x0606060606060606) & 0xF0F0F0F0F0F0F0F0);
}
// The number written by eight digit values, the first one most significant.
inline std::uint64_t eight_digits_value(std::uint64_t values) {
  values = (values & 0x0F0F0F0F0F0F0F0F) * 2561 >> 8;
  values = (values & 0x00FF00FF00FF00FF) * 6553601 >> 16;
  return (values & 0x0000FFFF0000FFFF) * 42949672960001 >> 32;
}

// Accumulates a run of digits, eight bytes at a time where it can; returns how many there were.
inline std::ptrdiff_t take_digits(const char*& p, const char* end, std::uint64_t& mantissa) {
  static constexpr std::uint64_t kPowers[] = {1,      10,      100,      1000,     10000,
                                              100000, 1000000, 10000000, 100000000};
  const char* const start = p;
  if constexpr (std::endian::native == std::endian::little) {
    while (end - p >= 8) {
      const std::uint64_t values = digit_values(p);
      const std::uint64_t others = non_digits(values);
      const int run = others == 0 ? 8 : std::countr_zero(others) / 8;
      if (run != 0) {
        // The digits move to the low end; the bytes shifted in read as leading zeros.
        mantissa = mantissa * kPowers[run] + eight_digits_value(values << (8 * (8 - run)));
        p += run;
      }
      if (run != 8) return p - start;
    }
  }
  while (p != end && is_digit(*p)) mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
  return p - start;
}

}  // namespace decimal_detail

// Reads [+-]digits[.digits][(e|E)[+-]digits] (or [+-].digits...) from `p`, correctly rounded, so
// the result equals the host's float() of the same text. It succeeds only when the number is
// followed by `end` or by `separator`, leaving `p` there. Other forms, and results outside the
// normal range, give nullopt: the caller then asks the host itself.
inline std::optional<double> scan_plain_decimal(const char*& p, const char* end, char separator) {
  using namespace decimal_detail;
  static constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  // One sign at most: the host accepts a plus sign, from_chars does not, so it is skipped here;
  // after it a minus sign is a second sign and no number ("+-5").
  const bool plus = p != end && *p == '+';
  if (plus) ++p;
  const char* const number = p;
  const bool negative = !plus && p != end && *p == '-';
  if (negative) ++p;

  std::uint64_t mantissa = 0;
  std::ptrdiff_t digits = take_digits(p, end, mantissa);
  int exponent = 0;
  if (p != end && *p == '.') {
    ++p;
    const std::ptrdiff_t fraction = take_digits(p, end, mantissa);
    exponent = -static_cast<int>(fraction);
    digits += fraction;
  }
  if (digits == 0) return std::nullopt;
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool exponent_negative = false;
    if (p != end && (*p == '+' || *p == '-')) exponent_negative = *p++ == '-';
    if (p == end || !is_digit(*p)) return std::nullopt;
    int written = 0;
    for (; p != end && is_digit(*p); ++p) {
      if (written < 100000) written = written * 10 + (*p - '0');
    }
    exponent += exponent_negative ? -written : written;
  }
  if (p != end && *p != separator) return std::nullopt;

  // Clinger's fast path: with at most 19 digits the mantissa is exact; when it also fits 53 bits
  // and the power of ten is exact, one IEEE operation rounds correctly.
  if (digits <= 19 && mantissa <= (std::uint64_t{1} << 53) && exponent >= -22 && exponent <= 22) {
    double value = static_cast<double>(mantissa);
    value = exponent < 0 ? value / kExactPowers[-exponent] : value * kExactPowers[exponent];
    return negative ? -value : value;
  }
  double value = 0.0;
  const auto [stop, error] = std::from_chars(number, p, value);
  if (error != std::errc{} || stop != p) return std::nullopt;
  return value;
}

// The whole of `text` as a plain decimal, or nullopt.
inline std::optional<double> parse_plain_decimal(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  std::optional<double> value = scan_plain_decimal(p, end, '\0');
  if (p != end) return std::nullopt;
  return value;
}

}  // namespace orlenta
