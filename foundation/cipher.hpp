// Symmetric primitives shared by the extension module and the build-time
// sealing tool: Base64, the AES keystream used for sealed values, random bytes
// and SHA-256. Pure C++ on OpenSSL libcrypto; no Python dependency.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orlenta::cipher {

// Raised for every failure in this module: malformed input or a libcrypto error.
struct CipherError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// RFC 4648 standard alphabet, "=" padded.
std::string base64_encode(std::string_view bytes);

// Strict inverse of base64_encode: the length must be a multiple of 4, only
// alphabet characters may appear, and "=" (at most two) only at the very end.
// Throws CipherError("invalid Base64 text").
std::string base64_decode(std::string_view text);

// AES-CCM payload keystream (no tag, no associated data) XORed with data.
// AES-128/192/256 is chosen by the key length (16, 24 or 32 bytes); the nonce
// is 7 to 13 bytes. The output has the length of data; applying it twice with
// the same key and nonce gives data back.
std::string keystream_xor(std::string_view key, std::string_view nonce, std::string_view data);

// n bytes from the libcrypto CSPRNG.
std::string random_bytes(std::size_t n);

// SHA-256 digest as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view data);

// base64(keystream_xor(key, nonce, plaintext)) + base64(nonce) with a fresh
// 11-byte nonce; the nonce part is always the last 16 characters.
std::string seal(std::string_view key, std::string_view plaintext);

// Inverse of seal. Returns the raw deciphered bytes; checking that they are
// text is the caller's business.
std::string unseal(std::string_view key, std::string_view sealed);

}  // namespace orlenta::cipher
