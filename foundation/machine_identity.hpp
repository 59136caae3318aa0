// Identity of the machine the client runs on: the machine key that the login
// sends to the service.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace orlenta::identity {

// Host lookup failure. what() is the system's own text (gai_strerror or
// strerror); code is the getaddrinfo status (EAI_*, negative on glibc) when
// from_resolver is true, otherwise the errno value.
struct IdentityError : std::runtime_error {
  IdentityError(const std::string& message, int error_code, bool resolver_error)
      : std::runtime_error(message), code(error_code), from_resolver(resolver_error) {}
  int code;
  bool from_resolver;
};

// 48-bit hardware address of the first non-loopback interface (by name, for
// stability), first byte most significant. Without one, a random 48-bit value
// with the multicast bit (0x010000000000) set, so it cannot clash with a real
// address; that fallback is drawn once per process so the key stays stable.
std::uint64_t hardware_address();

// First IPv4 address the host's own name resolves to, in dotted decimal.
// Throws IdentityError.
std::string host_ipv4();

// host_ipv4() + ":" + sha256_hex(decimal text of hardware_address()).
std::string plain_machine_key();

}  // namespace orlenta::identity
