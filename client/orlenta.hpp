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

inline constexpr Callable kClientVersion =
    method("ClientVersion", {}, members::read_field<"_version">);
inline constexpr Callable kLastErrorCode =
    method("LastErrorCode", {}, members::read_field<"_error">);
inline constexpr Callable kLoggedIn = method("LoggedIn", {}, members::read_field<"_isloggedin">);
inline constexpr Callable kLastError = method("LastError", {}, members::last_error);
inline constexpr Callable kGetAccountID =
    method("AccountID", {}, members::read_field<"_accountid">);
inline constexpr Callable kSetAccountID =
    method("AccountID", members::kSetterParams, members::store_field<"_accountid">);
inline constexpr Callable kGetEndDate = method("EndDate", {}, members::read_field<"_enddate">);
inline constexpr Callable kSetEndDate =
    method("EndDate", members::kSetterParams, members::store_field<"_enddate">);
inline constexpr Callable kGetFX = method("FX", {}, members::read_field<"_fx">);
inline constexpr Callable kSetFX =
    method("FX", members::kSetterParams, members::store_field<"_fx">);
inline constexpr Callable kGetSampleRate =
    method("SampleRate", {}, members::read_field<"_samplerate">);
inline constexpr Callable kSetSampleRate =
    method("SampleRate", members::kSetterParams, members::store_field<"_samplerate">);
inline constexpr Callable kGetThrowExceptions =
    method("ThrowExceptions", {}, members::read_field<"_throwExceptions">);
inline constexpr Callable kSetThrowExceptions =
    method("ThrowExceptions", members::kSetterParams, members::store_field<"_throwExceptions">);
inline constexpr Callable kGetUnrollSplits =
    method("UnrollSplits", {}, members::read_field<"_splitunroll">);
inline constexpr Callable kSetUnrollSplits =
    method("UnrollSplits", members::kSetterParams, members::store_field<"_splitunroll">);
inline constexpr Callable kGetBackFill = method("BackFill", {}, members::read_field<"_backfill">);
inline constexpr Callable kSetBackFill =
    method("BackFill", members::kSetterParams, members::store_field<"_backfill">);
inline constexpr Callable kGetPeriod = method("Period", {}, members::read_field<"_period">);
inline constexpr Callable kSetPeriod =
    method("Period", members::kSetterParams, members::set_period);
inline constexpr Callable kGetSliding = method("Sliding", {}, members::read_field<"_sliding">);
inline constexpr Callable kSetSliding =
    method("Sliding", members::kSlidingParams, members::store_field<"_sliding">);
inline constexpr Callable kInit = method("__init__", {}, members::initialise);

inline constexpr Callable kExecute = method("__execute", members::kExecuteParams, members::execute);
inline constexpr Callable kLogin = method("Orlenta_Login", members::kLoginParams, members::login);

}  // namespace orlenta
