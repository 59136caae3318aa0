// The correlation and variance-covariance matrices of a position list.
#pragma once

#include "analytics/active_risk/reply_groups.hpp"
#include "analytics/shared_keys.hpp"

namespace orlenta::analytics::active_risk {

// Sent only when they differ from the service's own defaults, compared by value.
inline constexpr Step kVolatilityType =
    only_when(compared("voltype", Py_NE, constant(1)), text_form("&voltype=", "voltype"));
// The decay goes out under the name lambda only when it differs from -1, its default in both
// matrix operations, so a call that leaves it at -1 adds nothing and the service uses its own
// decay.
inline constexpr Step kDecay =
    only_when(compared("decay", Py_NE, constant(-1)), text_form("&lambda=", "decay"));

// The reply is read by matrix_rows, which can drop two trailing "%" in all. A failed check or an
// error reply answers with ZeroList, but an unparseable reply answers with ZeroTable.
inline constexpr Operation kCorrelationMatrix = describe({
    .name = "Orlenta_CorrelationMatrix",
    .params = {arg("symbol"), arg("quantity"), arg("startdate"), arg("enddate", ""),
               arg("decay", -1)},
    .endpoint = "cormatrix.zpx",
    .steps = {kPositionListHead, literal("&wddx=false"), kDates, kDecay},
    .on_failed_check = Placeholder::ZeroList,
    .on_error_reply = Placeholder::ZeroList,
    .parse = reply_groups::matrix_rows,
    .on_unparseable = Placeholder::ZeroTable,
});

// The voltype step comes before the decay step, so it also goes out first. For example, voltype 2
// with decay -1 adds only the voltype form, and voltype 1 with decay 0.9 adds only lambda.
inline constexpr Operation kVarianceCovarianceMatrix = describe({
    .name = "Orlenta_VarianceCovarianceMatrix",
    .params = {arg("symbol"), arg("quantity"), arg("startdate"), arg("enddate", ""),
               arg("voltype", 1), arg("decay", -1)},
    .endpoint = "varcovarmatrix.zpx",
    .steps = {kPositionListHead, literal("&wddx=false"), kDates, kVolatilityType, kDecay},
    .on_failed_check = Placeholder::ZeroList,
    .on_error_reply = Placeholder::ZeroList,
    .parse = reply_groups::matrix_rows,
    .on_unparseable = Placeholder::ZeroTable,
});

}  // namespace orlenta::analytics::active_risk
