#include "foundation/cipher.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>

namespace orlenta::cipher {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kSealNonceBytes = 11;
constexpr std::size_t kSealNonceChars = 16;  // Base64 of kSealNonceBytes
constexpr std::size_t kBlock = 16;
// Largest slice handed to one EVP call (its length is an int); a whole number of
// blocks so the CTR state stays block-aligned between calls.
constexpr std::size_t kMaxSlice = std::size_t{1} << 30;

[[noreturn]] void fail_crypto(const char* what) {
  std::string message = what;
  if (unsigned long code = ERR_get_error(); code != 0) {
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    message += ": ";
    message += text;
  }
  ERR_clear_error();
  throw CipherError(message);
}

const EVP_CIPHER* fetch_cipher(const char* name) {
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, name, nullptr);
  if (cipher == nullptr) fail_crypto("AES is not available");
  return cipher;
}

const EVP_CIPHER* ctr_cipher_for(std::size_t key_length) {
  // Fetched once and kept: an implicit fetch at every initialisation is a provider lookup.
  static const EVP_CIPHER* const aes128 = fetch_cipher("AES-128-CTR");
  static const EVP_CIPHER* const aes192 = fetch_cipher("AES-192-CTR");
  static const EVP_CIPHER* const aes256 = fetch_cipher("AES-256-CTR");
  switch (key_length) {
    case 16:
      return aes128;
    case 24:
      return aes192;
    case 32:
      return aes256;
    default:
      throw CipherError("key must be 16, 24 or 32 bytes long");
  }
}

void check_nonce(std::size_t nonce_length) {
  if (nonce_length < 7 || nonce_length > 13) {
    throw CipherError("nonce must be 7 to 13 bytes long");
  }
}

// Value of each Base64 alphabet character, -1 for every other byte.
constexpr std::array<signed char, 256> kSextets = [] {
  std::array<signed char, 256> table{};
  table.fill(-1);
  for (int i = 0; i < 64; ++i)
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
  return table;
}();

int sextet(unsigned char c) { return kSextets[c]; }

const unsigned char* bytes_of(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// One context per thread, reset after each use so no key material stays in it: unsealing runs
// on every request, and a fresh context each time is an allocation and a set-up more.
EVP_CIPHER_CTX* thread_context() {
  thread_local CipherCtx context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!context) fail_crypto("cannot allocate cipher context");
  return context.get();
}

class ContextInUse {
 public:
  ContextInUse() : context_(thread_context()) {}
  ~ContextInUse() { EVP_CIPHER_CTX_reset(context_); }
  ContextInUse(const ContextInUse&) = delete;
  ContextInUse& operator=(const ContextInUse&) = delete;
  EVP_CIPHER_CTX* get() const { return context_; }

 private:
  EVP_CIPHER_CTX* context_;
};

}  // namespace

std::string base64_encode(std::string_view bytes) {
  const unsigned char* in = bytes_of(bytes);
  const std::size_t n = bytes.size();
  std::string out;
  out.reserve((n + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    const std::uint32_t v =
        (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (const std::size_t rest = n - i; rest != 0) {
    std::uint32_t v = std::uint32_t{in[i]} << 16;
    if (rest == 2) v |= std::uint32_t{in[i + 1]} << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string base64_decode(std::string_view text) {
  const std::size_t n = text.size();
  if (n % 4 != 0) throw CipherError("invalid Base64 text");
  std::size_t padding = 0;
  if (n != 0 && text[n - 1] == '=') ++padding;
  if (n != 0 && text[n - 2] == '=') ++padding;

  // Everything before the trailing padding must be alphabet, which also
  // rejects "=" anywhere else (including a third trailing one).
  const std::size_t data_chars = n - padding;
  std::string out;
  out.reserve(n / 4 * 3);
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < data_chars; ++i) {
    const int v = sextet(static_cast<unsigned char>(text[i]));
    if (v < 0) throw CipherError("invalid Base64 text");
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

std::string keystream_xor(std::string_view key, std::string_view nonce, std::string_view data) {
  const EVP_CIPHER* cipher = ctr_cipher_for(key.size());
  check_nonce(nonce.size());

  std::string out(data.size(), '\0');
  if (data.empty()) return out;

  // Counter block A_i = flags(L - 1) || nonce || i as L-byte big-endian,
  // starting at i = 1 (A_0 is reserved for the tag in full CCM).
  const std::size_t counter_bytes = 15 - nonce.size();  // L, 2..8
  std::array<unsigned char, kBlock> block{};
  block[0] = static_cast<unsigned char>(counter_bytes - 1);
  std::memcpy(block.data() + 1, nonce.data(), nonce.size());
  block[kBlock - 1] = 1;

  ContextInUse ctx;
  if (EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, bytes_of(key), block.data()) != 1) {
    fail_crypto("cannot initialise AES keystream");
  }

  // OpenSSL's CTR mode carries into the whole 128-bit block, CCM's counter
  // wraps within its L bytes. Only a 2- or 3-byte counter can wrap for data
  // of realistic size, so cut the work at each wrap and restart at i = 0.
  const unsigned char* in = bytes_of(data);
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  std::uint64_t counter = 1;
  std::size_t done = 0;
  while (done < data.size()) {
    std::size_t run = data.size() - done;
    if (counter_bytes < 8) {
      const std::uint64_t blocks_left = (std::uint64_t{1} << (8 * counter_bytes)) - counter;
      if (blocks_left <= (SIZE_MAX / kBlock) && run > blocks_left * kBlock) {
        run = static_cast<std::size_t>(blocks_left * kBlock);
      }
    }
    for (std::size_t pos = 0; pos < run;) {
      const std::size_t slice = std::min(run - pos, kMaxSlice);
      int written = 0;
      if (EVP_EncryptUpdate(ctx.get(), dst + done + pos, &written, in + done + pos,
                            static_cast<int>(slice)) != 1 ||
          static_cast<std::size_t>(written) != slice) {
        fail_crypto("AES keystream failed");
      }
      pos += slice;
    }
    done += run;
    if (done < data.size()) {
      std::fill(block.begin() + 1 + static_cast<std::ptrdiff_t>(nonce.size()), block.end(), 0);
      counter = 0;
      if (EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, nullptr, block.data()) != 1) {
        fail_crypto("cannot restart AES keystream");
      }
    }
  }
  return out;
}

std::string random_bytes(std::size_t n) {
  std::string out(n, '\0');
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  for (std::size_t done = 0; done < n;) {
    const std::size_t slice = std::min<std::size_t>(n - done, INT_MAX);
    if (RAND_bytes(dst + done, static_cast<int>(slice)) != 1) {
      fail_crypto("random number generator failed");
    }
    done += slice;
  }
  return out;
}

std::string sha256_hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    fail_crypto("SHA-256 failed");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0x0F];
  }
  return out;
}

std::string seal(std::string_view key, std::string_view plaintext) {
  ctr_cipher_for(key.size());  // reject a bad key before drawing a nonce
  const std::string nonce = random_bytes(kSealNonceBytes);
  return base64_encode(keystream_xor(key, nonce, plaintext)) + base64_encode(nonce);
}

std::string unseal(std::string_view key, std::string_view sealed) {
  ctr_cipher_for(key.size());
  if (sealed.size() < kSealNonceChars) {
    throw CipherError("sealed text is shorter than its 16-character nonce");
  }
  const std::size_t split = sealed.size() - kSealNonceChars;
  const std::string nonce = base64_decode(sealed.substr(split));
  const std::string ciphertext = base64_decode(sealed.substr(0, split));
  return keystream_xor(key, nonce, ciphertext);
}

}  // namespace orlenta::cipher
