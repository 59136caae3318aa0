// Rolling value at risk and rolling volatility of a position list: one endpoint, two requests.
#pragma once

#include "analytics/historical/rolling_keys.hpp"

namespace orlenta::analytics::historical {

// The service takes any window here, so none is refused. Its own checks answer [0], a failed
// request two rows of 0.
inline constexpr Operation kHistoricalRisk = describe({
    .name = "Orlenta_HistoricalRisk",
    .params = {arg("symbol"), arg("quantity"), arg("method", 1), arg("confidence", 0.95),
               arg("voltype", 1), arg("decay", -1), arg("winsize", 30), arg("startdate", ""),
               arg("enddate", "")},
    .endpoint = "historicalrisk_pm.zpx",
    .steps = {kPositionListHead, text_form("&winsize=", "winsize"), kRiskModel, kDates,
              kConfidence},
    .on_failed_check = Placeholder::ZeroList,
    .on_error_reply = Placeholder::ZeroPair,
    .parse = text_table,
});

// A zero confidence in place of a level asks the same endpoint for volatility. The window is
// checked after the position list.
inline constexpr Operation kHistoricalVol = describe({
    .name = "Orlenta_HistoricalVol",
    .params = {arg("symbol"), arg("quantity"), arg("winsize", 30), arg("startdate", ""),
               arg("enddate", ""), arg("voltype", 1), arg("decay", -1), arg("shortvalue", false)},
    .endpoint = "historicalrisk_pm.zpx",
    .steps = {logged_in(), same_length("symbol", "quantity"), window("winsize"), api_key(),
              position_list(kPositions, "symbol", "quantity"), text_form("&winsize=", "winsize"),
              text_form("&voltype=", "voltype"), literal("&confidence=0"),
              text_form("&lambda=", "decay"), kDates, kShortValue},
    .on_failed_check = Placeholder::EmptyTextPair,
    .on_error_reply = Placeholder::EmptyTextPair,
    .parse = text_table,
    .on_unparseable = Placeholder::EmptyTextPair,
});

}  // namespace orlenta::analytics::historical
