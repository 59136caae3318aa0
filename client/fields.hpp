// The client's fields: ordinary instance attributes, read and written by name. Every name is
// checked against the lists below at compile time, so a misspelt field does not build (a misspelt
// store would otherwise create a new attribute silently).
#pragma once

#include <string_view>

#include "foundation/outcome.hpp"
#include "module/ref.hpp"

namespace orlenta {

inline constexpr std::string_view kClientFields[] = {
    "_endpoint",
    "_loginServerURL",
    "_getOrlentaServerURL",
    "_assetServerURL",
    "_posLimitServerURL",
    "_keyServerURL",
    "_OrlentaServer",
    "_error",
    "_exceptionError",
    "_aHttp",
    "_version",
    "_posLimit",
    "_period",
    "_enddate",
    "_accountid",
    "_splitunroll",
    "_backfill",
    "_samplerate",
    "_sliding",
    "_isloggedin",
    "_assetList",
    "_username",
    "_password",
    "_apiKey",
    "_clientKey",
    "_throwExceptions",
    "_fx",
};

// What the client reads and stores on its transport object.
inline constexpr std::string_view kTransportFields[] = {"Timeout", "TimeoutHit", "UserAgent"};

template <Literal Name>
consteval bool is_known_field() {
  const std::string_view name(Name.chars);
  for (std::string_view known : kClientFields) {
    if (known == name) return true;
  }
  for (std::string_view known : kTransportFields) {
    if (known == name) return true;
  }
  return false;
}

template <Literal Name>
requires(is_known_field<Name>()) Ref field(PyObject* object) {
  return get_attr(object, interned<Name>());
}

template <Literal Name>
requires(is_known_field<Name>()) void set_field(PyObject* object, PyObject* value) {
  set_attr(object, interned<Name>(), value);
}

// Calls `object.name(args...)`.
template <Literal Name, class... Args>
Ref call_method(PyObject* object, Args*... args) {
  PyObject* stack[] = {object, args...};
  return own(PyObject_VectorcallMethod(interned<Name>(), stack, 1 + sizeof...(Args), nullptr));
}

}  // namespace orlenta
