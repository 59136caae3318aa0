// The impact of a stress scenario on a position list, as the service's table.
#pragma once

#include "analytics/shared_keys.hpp"

namespace orlenta::analytics::sensitivity_stress {

namespace stress_impact {

// Index positions travel only when both lists are given (quantities tested first), and then only
// when they pair up.
inline constexpr Steps kIndexPositions = when(
    is_set("indexquantity"),
    {when(is_set("index"), {same_length("index", "indexquantity"), joined_texts("&index=", "index"),
                            joined_text_forms("&indexquantity=", "indexquantity")})});

}  // namespace stress_impact

inline constexpr Operation kStressImpact = describe({
    .name = "Orlenta_StressImpact",
    .params = {arg("symbol"), arg("quantity"), arg("method"), arg("spotstress"), arg("volstress"),
               arg("indexstress"), arg("timestress", 0), arg("fxstress", 0),
               arg("mrindexstress", none_default), arg("spotstresses", none_default),
               arg("volatility", none_default), arg("spot", none_default),
               arg("price", none_default), arg("index", none_default),
               arg("indexquantity", none_default), arg("total", false), arg("startdate", ""),
               arg("enddate", ""), arg("decay", 0)},
    .endpoint = "stressimpact.zpx",
    // The output flag is settled before the request is built.
    .steps = {kPositionListChecks, decide("total"), kPositionListRequest,
              text_form("&method=", "method"), decided_flag("total", "&output=1", "&output=0"),
              text_form("&spotstress=", "spotstress"), text_form("&volstress=", "volstress"),
              text_form("&indexstress=", "indexstress"), text_form("&fxstress=", "fxstress"),
              text_form("&timestress=", "timestress"), optional_list("&vollist=", "volatility"),
              optional_list("&spotlist=", "spot"), optional_list("&pricelist=", "price"),
              optional_list("&spotstresslist=", "spotstresses"), stress_impact::kIndexPositions,
              // Per-index stresses pair with the index names even when those were not sent; a
              // missing index list is a mismatch, not an error of the host.
              optional_list("&mrindexlist=", "mrindexstress", "index", Placeholder::Unset,
                            /*none_mismatches=*/true),
              only_when(compared("decay", Py_GT, constant(0)), text_form("&decay=", "decay")),
              kDates},
    .on_failed_check = Placeholder::ZeroPair,
    .on_error_reply = Placeholder::ZeroPair,
    .parse = {float_table},
});

}  // namespace orlenta::analytics::sensitivity_stress
