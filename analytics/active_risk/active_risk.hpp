// Active risk of a portfolio against a benchmark portfolio: in total, per benchmark position,
// marginal and by component. All four send the one active-risk request layout.
#pragma once

#include "analytics/active_risk/reply_groups.hpp"
#include "analytics/shared_keys.hpp"

namespace orlenta::analytics::active_risk {

inline constexpr Steps kYearlyAndShortValue = {flag("annualized", "&yearly=true", "&yearly=false"),
                                               flag("shortvalue", "&shortvalue=true")};

// The active-risk request: the portfolio pair, the operation's own item, the yearly and
// short-value flags (where the operation has them), then the dates.
constexpr Steps active_risk_request(Steps own_item, Steps flags = kYearlyAndShortValue) {
  return {kPortfolioPairHead, own_item, flags, kDates};
}

// `method` is taken and never sent.
inline constexpr Params kActiveRiskParams = {
    arg("symbol1"),
    arg("quantity1"),
    arg("symbol2"),
    arg("quantity2"),
    arg("method"),
    arg("startdate"),
    arg("enddate", ""),
    arg("annualized", false),
    arg("shortvalue", false),
};

inline constexpr Operation kActiveRisk = describe({
    .name = "Orlenta_ActiveRisk",
    .params = kActiveRiskParams,
    .endpoint = "activerisk.zpx",
    .steps = active_risk_request(literal("&total=true")),
    .on_failed_check = Placeholder::ZeroList,
    .on_error_reply = Placeholder::ZeroPair,
    .parse = reply_groups::figure_groups,
    .on_unparseable = Placeholder::ZeroPair,
});

inline constexpr Operation kMarginalActiveRisk = describe({
    .name = "Orlenta_MarginalActiveRisk",
    .params = {arg("symbol1"), arg("quantity1"), arg("symbol2"), arg("quantity2"), arg("method"),
               arg("startdate"), arg("enddate", ""), arg("increment", 0.01),
               arg("annualized", false), arg("shortvalue", false)},
    .endpoint = "marginalactiverisk.zpx",
    .steps = active_risk_request(text_form("&increment=", "increment")),
    .on_failed_check = Placeholder::ZeroList,
    .on_error_reply = Placeholder::ZeroPair,
    .parse = {reply_groups::benchmark_rows, "symbol2"},
    .on_unparseable = Placeholder::ZeroPair,
});

inline constexpr Operation kVectorActiveRisk = describe({
    .name = "Orlenta_VectorActiveRisk",
    .params = kActiveRiskParams,
    .endpoint = "activerisk.zpx",
    .steps = active_risk_request(literal("&total=false")),
    .on_failed_check = Placeholder::ZeroList,
    .on_error_reply = Placeholder::ZeroPair,
    .parse = {reply_groups::benchmark_rows, "symbol2"},
    .on_unparseable = Placeholder::ZeroPair,
});

// Sends its method and no flags; its reply is one plain list, read without a parse guard.
inline constexpr Operation kComponentActiveRisk = describe({
    .name = "Orlenta_ComponentActiveRisk",
    .params = {arg("symbol1"), arg("quantity1"), arg("symbol2"), arg("quantity2"), arg("method"),
               arg("startdate"), arg("enddate", "")},
    .endpoint = "componentactiverisk.zpx",
    .steps = active_risk_request(text_form("&method=", "method"), {}),
    .on_failed_check = Placeholder::ZeroList,
    .on_error_reply = Placeholder::ZeroList,
    .parse = floats,
});

}  // namespace orlenta::analytics::active_risk
