// The session members of the client class `Orlenta`: settings, status, the pipeline and the
// login. The analytics operations are descriptions in analytics/<family>/; the class order is
// in client/orlenta_class.cpp.
#pragma once

#include "client/fields.hpp"
#include "module/callable.hpp"

namespace orlenta {

Ref make_orlenta_class();

namespace members {

// Most settings and status are a field read or stored unchanged; the request pipeline applies
// its tests and text forms to what they hold.
template <Literal Field>
Ref read_field(PyObject* self, const Args&) {
  return field<Field>(self);
}
template <Literal Field>
Ref store_field(PyObject* self, const Args& args) {
  set_field<Field>(self, args[0]);
  return none();
}

// client/session.cpp
Ref last_error(PyObject*, const Args&);
Ref set_period(PyObject*, const Args&);
Ref initialise(PyObject*, const Args&);

Ref execute(PyObject*, const Args&);  // client/pipeline.cpp
Ref login(PyObject*, const Args&);    // client/login.cpp

inline constexpr Param kSetterParams[] = {arg("value")};
inline constexpr Param kSlidingParams[] = {arg("sliding")};
inline constexpr Param kExecuteParams[] = {arg("apiURL"), arg("apidata")};
inline constexpr Param kLoginParams[] = {
    arg("APIKey"),           arg("username"),          arg("password"),          arg("timeout", 30),
    arg("proxyAddress", ""), arg("proxyUsername", ""), arg("proxyPassword", ""), arg("x509", ""),
};

}  // namespace members

// A status read from its field, and a setting read and stored unchanged, under its own name.
template <Literal Name, Literal Field>
inline constexpr Callable kFieldReader = method(Name.chars, {}, members::read_field<Field>);
template <Literal Name, Literal Field>
inline constexpr Callable kFieldStorer = method(Name.chars, members::kSetterParams,
                                                members::store_field<Field>);

inline constexpr Callable kLastError = method("LastError", {}, members::last_error);
inline constexpr Callable kSetPeriod =
    method("Period", members::kSetterParams, members::set_period);
inline constexpr Callable kSetSliding =
    method("Sliding", members::kSlidingParams, members::store_field<"_sliding">);
inline constexpr Callable kInit = method("__init__", {}, members::initialise);

inline constexpr Callable kExecute = method("__execute", members::kExecuteParams, members::execute);
inline constexpr Callable kLogin = method("Orlenta_Login", members::kLoginParams, members::login);

}  // namespace orlenta
