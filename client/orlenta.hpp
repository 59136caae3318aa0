// The client class `Orlenta`: every member with its arguments and defaults, in class order.
// The bodies live with their subsystem: client/ for the session, analytics/<family>/ for the
// analytics operations.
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

// Portfolio risk measures (analytics/portfolio_risk/).
Ref distribution(PyObject*, const Args&);
Ref value_at_risk(PyObject*, const Args&);
Ref individual_risk(PyObject*, const Args&);
Ref portfolio_risk(PyObject*, const Args&);
Ref differential_risk(PyObject*, const Args&);
Ref marginal_risk(PyObject*, const Args&);
Ref component_risk(PyObject*, const Args&);
Ref position_value(PyObject*, const Args&);
Ref standard_deviation(PyObject*, const Args&);
Ref daily_profit(PyObject*, const Args&);

inline constexpr Param kValue[] = {arg("value")};
inline constexpr Param kSliding[] = {arg("sliding")};
inline constexpr Param kExecute[] = {arg("apiURL"), arg("apidata")};
inline constexpr Param kLogin[] = {
    arg("APIKey"),           arg("username"),          arg("password"),          arg("timeout", 30),
    arg("proxyAddress", ""), arg("proxyUsername", ""), arg("proxyPassword", ""), arg("x509", ""),
};

inline constexpr Param kDistribution[] = {
    arg("symbol"),        arg("quantity"),       arg("startdate", ""), arg("enddate", ""),
    arg("returntype", 1), arg("bins", 0),        arg("min", 0),        arg("max", 0),
    arg("automax", true), arg("simulations", 0),
};
inline constexpr Param kValueAtRisk[] = {
    arg("symbol"),           arg("quantity"),    arg("method"),
    arg("confidence", 0.95), arg("voltype", 1),  arg("decay", -1),
    arg("startdate", ""),    arg("enddate", ""), arg("conditional", false),
    arg("total", false),
};
inline constexpr Param kRiskForm[] = {
    arg("symbol"),           arg("quantity"),    arg("method", 1),
    arg("confidence", 0.95), arg("voltype", 1),  arg("decay", -1),
    arg("startdate", ""),    arg("enddate", ""), arg("conditional", false),
};
inline constexpr Param kAttribution[] = {
    arg("symbol"),     arg("quantity"),  arg("method", 1),     arg("confidence", 0.95),
    arg("voltype", 1), arg("decay", -1), arg("startdate", ""), arg("enddate", ""),
};
inline constexpr Param kMarginalRisk[] = {
    arg("symbol"),           arg("quantity"),        arg("method", 1),
    arg("confidence", 0.95), arg("increment", 0.01), arg("voltype", 1),
    arg("decay", -1),        arg("startdate", ""),   arg("enddate", ""),
};
inline constexpr Param kPositionTotal[] = {arg("symbol"), arg("quantity"), arg("total", true)};
inline constexpr Param kStandardDev[] = {
    arg("symbol"),      arg("quantity"),  arg("total", true),       arg("startdate", ""),
    arg("enddate", ""), arg("method", 1), arg("shortvalue", false),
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
    method("AccountID", members::kValue, members::store_field<"_accountid">);
inline constexpr Callable kGetEndDate = method("EndDate", {}, members::read_field<"_enddate">);
inline constexpr Callable kSetEndDate =
    method("EndDate", members::kValue, members::store_field<"_enddate">);
inline constexpr Callable kGetFX = method("FX", {}, members::read_field<"_fx">);
inline constexpr Callable kSetFX = method("FX", members::kValue, members::store_field<"_fx">);
inline constexpr Callable kGetSampleRate =
    method("SampleRate", {}, members::read_field<"_samplerate">);
inline constexpr Callable kSetSampleRate =
    method("SampleRate", members::kValue, members::store_field<"_samplerate">);
inline constexpr Callable kGetThrowExceptions =
    method("ThrowExceptions", {}, members::read_field<"_throwExceptions">);
inline constexpr Callable kSetThrowExceptions =
    method("ThrowExceptions", members::kValue, members::store_field<"_throwExceptions">);
inline constexpr Callable kGetUnrollSplits =
    method("UnrollSplits", {}, members::read_field<"_splitunroll">);
inline constexpr Callable kSetUnrollSplits =
    method("UnrollSplits", members::kValue, members::store_field<"_splitunroll">);
inline constexpr Callable kGetBackFill = method("BackFill", {}, members::read_field<"_backfill">);
inline constexpr Callable kSetBackFill =
    method("BackFill", members::kValue, members::store_field<"_backfill">);
inline constexpr Callable kGetPeriod = method("Period", {}, members::read_field<"_period">);
inline constexpr Callable kSetPeriod = method("Period", members::kValue, members::set_period);
inline constexpr Callable kGetSliding = method("Sliding", {}, members::read_field<"_sliding">);
inline constexpr Callable kSetSliding =
    method("Sliding", members::kSliding, members::store_field<"_sliding">);
inline constexpr Callable kInit = method("__init__", {}, members::initialise);

inline constexpr Callable kExecute = method("__execute", members::kExecute, members::execute);
inline constexpr Callable kLogin = method("Orlenta_Login", members::kLogin, members::login);

inline constexpr Callable kDistribution =
    method("Orlenta_Distribution", members::kDistribution, members::distribution);
inline constexpr Callable kValueAtRisk =
    method("__var", members::kValueAtRisk, members::value_at_risk);
inline constexpr Callable kIndividualRisk =
    method("Orlenta_IndividualRisk", members::kRiskForm, members::individual_risk);
inline constexpr Callable kPortfolioRisk =
    method("Orlenta_PortfolioRisk", members::kRiskForm, members::portfolio_risk);
inline constexpr Callable kDifferentialRisk =
    method("Orlenta_DifferentialRisk", members::kAttribution, members::differential_risk);
inline constexpr Callable kMarginalRisk =
    method("Orlenta_MarginalRisk", members::kMarginalRisk, members::marginal_risk);
inline constexpr Callable kComponentRisk =
    method("Orlenta_ComponentRisk", members::kAttribution, members::component_risk);
inline constexpr Callable kValue =
    method("Orlenta_Value", members::kPositionTotal, members::position_value);
inline constexpr Callable kStandardDev =
    method("Orlenta_StandardDev", members::kStandardDev, members::standard_deviation);
inline constexpr Callable kDailyProfit =
    method("Orlenta_DailyProfit", members::kPositionTotal, members::daily_profit);

}  // namespace orlenta
