// The profit-and-loss distribution of a position list, as rows of texts.
#pragma once

#include "analytics/shared_keys.hpp"

namespace orlenta::analytics::portfolio_risk {

// All arguments except symbol and quantity have defaults. After the position-list head, the fields
// are appended in the listed order: max goes before min, and automax sends one of two texts
// depending on its flag. Simulations are added only when they compare greater than 0, so the
// default of 0 leaves them out.
inline constexpr Operation kDistribution = describe({
    .name = "Orlenta_Distribution",
    .params = {arg("symbol"), arg("quantity"), arg("startdate", ""), arg("enddate", ""),
               arg("returntype", 1), arg("bins", 0), arg("min", 0), arg("max", 0),
               arg("automax", true), arg("simulations", 0)},
    .endpoint = "distribution.zpx",
    .steps = {kPositionListHead, text_form("&returntype=", "returntype"),
              text_form("&bins=", "bins"),
              // The range goes out upper end first.
              text_form("&max=", "max"), text_form("&min=", "min"), kDates,
              flag("automax", "&automax=true", "&automax=false"),
              only_when(compared("simulations", Py_GT, constant(0)),
                        text_form("&simulations=", "simulations"))},
    .on_failed_check = Placeholder::ZeroList,
    .on_error_reply = Placeholder::ZeroPair,
    .parse = text_table,
});

}  // namespace orlenta::analytics::portfolio_risk
