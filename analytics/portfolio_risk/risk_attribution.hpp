// How the risk of a portfolio is attributed to its positions: differential, marginal and
// component risk, each one figure per position.
#pragma once

#include "analytics/shared_keys.hpp"

namespace orlenta::analytics::portfolio_risk {

// Shared by differential and component risk. Method and voltype default to 1, decay to -1,
// confidence to 0.95, and both dates to empty.
inline constexpr Params kAttributionParams = {
    arg("symbol"),     arg("quantity"),  arg("method", 1),     arg("confidence", 0.95),
    arg("voltype", 1), arg("decay", -1), arg("startdate", ""), arg("enddate", ""),
};

// Steps run in order: the position-list head; method, voltype and lambda from kRiskModel; the two
// dates; then confidence. The reply becomes one float per position.
inline constexpr Operation kDifferentialRisk = describe({
    .name = "Orlenta_DifferentialRisk",
    .params = kAttributionParams,
    .endpoint = "differentialrisk.zpx",
    .steps = {kPositionListHead, kRiskModel, kDates, kConfidence},
    .on_failed_check = Placeholder::ZeroList,
    .on_error_reply = Placeholder::ZeroList,
    .parse = floats,
});

// Increment (default 0.01) follows confidence in the parameter list, but it is sent after the risk
// model and before the dates.
inline constexpr Operation kMarginalRisk = describe({
    .name = "Orlenta_MarginalRisk",
    .params = {arg("symbol"), arg("quantity"), arg("method", 1), arg("confidence", 0.95),
               arg("increment", 0.01), arg("voltype", 1), arg("decay", -1), arg("startdate", ""),
               arg("enddate", "")},
    .endpoint = "marginalrisk.zpx",
    .steps = {kPositionListHead, kRiskModel, text_form("&increment=", "increment"), kDates,
              kConfidence},
    .on_failed_check = Placeholder::ZeroList,
    .on_error_reply = Placeholder::ZeroList,
    .parse = floats,
});

// Same parameters, steps and reading as differential risk; only the name and the endpoint differ.
inline constexpr Operation kComponentRisk = describe({
    .name = "Orlenta_ComponentRisk",
    .params = kAttributionParams,
    .endpoint = "componentrisk.zpx",
    .steps = {kPositionListHead, kRiskModel, kDates, kConfidence},
    .on_failed_check = Placeholder::ZeroList,
    .on_error_reply = Placeholder::ZeroList,
    .parse = floats,
});

}  // namespace orlenta::analytics::portfolio_risk
