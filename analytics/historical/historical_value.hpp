// The value series of a position list over a span of dates, as rows of texts.
#pragma once

#include "analytics/historical/rolling_keys.hpp"

namespace orlenta::analytics::historical {

inline constexpr Operation kHistoricalValue = describe({
    .name = "Orlenta_HistoricalValue",
    .params = {arg("symbol"), arg("quantity"), arg("startdate"), arg("enddate", ""),
               arg("shortvalue", false)},
    .endpoint = "historicalvalue.zpx",
    .steps = {kPositionListHead, literal("&wddx=false"), kDates, kShortValue},
    .on_failed_check = Placeholder::ZeroList,
    .on_error_reply = Placeholder::ZeroList,
    .parse = text_table,
    // Unlike its other failures, an unparseable reply answers with one row.
    .on_unparseable = Placeholder::ZeroTable,
});

}  // namespace orlenta::analytics::historical
