// Sealed texts (`_b`, `_a`) and the machine key (`_getKey`).
#pragma once

#include <string_view>

#include "module/callable.hpp"

namespace orlenta {

// The sealed form of UTF-8 bytes under the default sealing key, as bytes.
Ref seal_text(std::string_view plain);
// `_b(message)`: the sealed form of a text.
Ref seal_object(PyObject* message);
// `_getKey()`: the machine key, sealed.
Ref sealed_machine_key();
// `_a(sealed)` with the default sealing key: the plain text.
Ref unseal_text(PyObject* sealed);

// The installation's sealed service addresses, as the client holds them (bytes).
enum class SealedAddress {
  Endpoint,
  LoginServer,
  GetOrlentaServer,
  AssetServer,
  PosLimitServer,
  KeyServer
};
Ref sealed_address(SealedAddress which);

namespace exports {
Ref seal(PyObject*, const Args&);
Ref unseal(PyObject*, const Args&);
Ref machine_key(PyObject*, const Args&);

inline constexpr Param kMessage[] = {arg("message")};
inline constexpr Param kMsgAndKey[] = {arg("msg"), arg("aa", "")};
}  // namespace exports

inline constexpr Callable kSealFunction = function("_b", exports::kMessage, exports::seal);
inline constexpr Callable kUnsealFunction = function("_a", exports::kMsgAndKey, exports::unseal);
inline constexpr Callable kGetKeyFunction = function("_getKey", {}, exports::machine_key);

}  // namespace orlenta
