/*
 * Builds the machine key from two sources: the link address of the lexicographically first
 * non-loopback interface, or a random 48-bit value drawn once per process, and the first IPv4
 * address the host's name resolves to. hardware_address reads interfaces on every call and uses
 * the random value only when none is usable. host_ipv4 turns each system or resolver failure into
 * IdentityError, carrying errno or the getaddrinfo status. plain_machine_key joins the address to
 * the SHA-256 hex of the hardware value's decimal text.
 */
#include "foundation/machine_identity.hpp"

#include "foundation/cipher.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace orlenta::identity {

namespace {

// With the first byte most significant, bit 40 is the low bit of the first byte, the group
// (multicast) bit.
constexpr std::uint64_t kMulticastBit = 0x010000000000ULL;
constexpr std::uint64_t kMask48 = 0xFFFFFFFFFFFFULL;

std::optional<std::uint64_t> read_interface_address() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return std::nullopt;
  std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> guard(list, &freeifaddrs);

  // Pairs compare by name first, so min_element picks the smallest interface name.
  std::vector<std::pair<std::string, std::uint64_t>> candidates;
  for (const ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
    if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_PACKET) continue;
    if ((it->ifa_flags & IFF_LOOPBACK) != 0 || it->ifa_name == nullptr) continue;
    sockaddr_ll link;
    std::memcpy(&link, it->ifa_addr, sizeof link);
    // Only six-byte link addresses fit the 48-bit value; an all-zero one is skipped below.
    if (link.sll_halen != 6) continue;
    std::uint64_t value = 0;
    for (int i = 0; i < 6; ++i) value = (value << 8) | link.sll_addr[i];
    if (value == 0) continue;
    candidates.emplace_back(it->ifa_name, value);
  }
  if (candidates.empty()) return std::nullopt;
  return std::min_element(candidates.begin(), candidates.end())->second;
}

std::uint64_t random_node() {
  const std::string bytes = cipher::random_bytes(6);
  std::uint64_t value = 0;
  for (char b : bytes) value = (value << 8) | static_cast<unsigned char>(b);
  // The six bytes already fit 48 bits; setting the bit turns, for example, 0x020000000000 into
  // 0x030000000000.
  return (value & kMask48) | kMulticastBit;
}

}  // namespace

std::uint64_t hardware_address() {
  if (auto found = read_interface_address()) return *found;
  // Without a readable interface the key must still not change between calls.
  static const std::uint64_t fallback = random_node();
  return fallback;
}

std::string host_ipv4() {
  char name[HOST_NAME_MAX + 1] = {};
  // Passing one byte less keeps the final zero, so a truncated name still ends in NUL.
  if (gethostname(name, sizeof name - 1) != 0) {
    const int err = errno;
    throw IdentityError(std::strerror(err), err, false);
  }

  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  if (const int rc = getaddrinfo(name, nullptr, &hints, &result); rc != 0) {
    // EAI_SYSTEM puts the cause in errno, so it is reported with from_resolver false.
    if (rc == EAI_SYSTEM) {
      const int err = errno;
      throw IdentityError(std::strerror(err), err, false);
    }
    throw IdentityError(gai_strerror(rc), rc, true);
  }
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> guard(result, &freeaddrinfo);

  for (const addrinfo* it = result; it != nullptr; it = it->ai_next) {
    if (it->ai_family != AF_INET || it->ai_addr == nullptr) continue;
    sockaddr_in address;
    std::memcpy(&address, it->ai_addr, sizeof address);
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &address.sin_addr, text, sizeof text) == nullptr) {
      const int err = errno;
      throw IdentityError(std::strerror(err), err, false);
    }
    return text;
  }
  // getaddrinfo succeeded yet returned no IPv4 entry; report it as the
  // resolver would.
  throw IdentityError(gai_strerror(EAI_NONAME), EAI_NONAME, true);
}

std::string plain_machine_key() {
  // For example 0x001122334455 is hashed as the text "73588229205".
  return host_ipv4() + ":" + cipher::sha256_hex(std::to_string(hardware_address()));
}

}  // namespace orlenta::identity
