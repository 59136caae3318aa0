// Option and rate sensitivities of a position list: one figure for the list or one per position.
#pragma once

#include "analytics/shared_keys.hpp"

namespace orlenta::analytics::sensitivity_stress {

// The greek travels as written; the per-symbol lists follow, always in this order, each checked
// against the symbols only when given.
inline constexpr Operation kSensitivity = describe({
    .name = "Orlenta_Sensitivity",
    .params = {arg("symbol"), arg("quantity"), arg("greek"), arg("volatility", none_default),
               arg("spot", none_default), arg("total", true), arg("startdate", ""),
               arg("enddate", ""), arg("T", none_default)},
    .endpoint = "optionprice.zpx",
    .steps = {kPositionListHead, as_is("&greek=", "greek"),
              optional_list("&vollist=", "volatility"), optional_list("&spotlist=", "spot"),
              optional_list("&tlist=", "T"), flag("total", "&output=0", "&output=1"), kDates},
    .on_failed_check = Placeholder::ZeroList,
    .on_error_reply = Placeholder::ZeroList,
    .parse = {figures_by_total, "total"},
});

// `enddate` is accepted for callers that pass it, and plays no part in the request.
inline constexpr Operation kRateSensitivity = describe({
    .name = "Orlenta_RateSensitivity",
    .params = {arg("symbol"), arg("quantity"), arg("rateshift"), arg("total"), arg("enddate", "")},
    .endpoint = "ratesensitivity.zpx",
    // The total flag is settled before the request is built.
    .steps = {kPositionListChecks, decide("total"), kPositionListRequest,
              text_form("&yieldshift=", "rateshift"),
              decided_flag("total", "&total=1", "&total=0")},
    .on_failed_check = Placeholder::ZeroList,
    .on_error_reply = Placeholder::ZeroList,
    .parse = {figures_by_total, "total"},
});

}  // namespace orlenta::analytics::sensitivity_stress
