// Rolling multiple regression of the first portfolio of a pair on the second.
#pragma once

#include "analytics/historical/rolling_keys.hpp"

namespace orlenta::analytics::historical {

// The rolling pair head checks the window before either portfolio, and a mismatched portfolio
// answers [0]. The method goes out as output. Any other failure, or an unparseable reply, answers
// with the empty-text pair.
inline constexpr Operation kHistoricalMultipleRegression = describe({
    .name = "Orlenta_HistoricalMultipleRegression",
    .params = {arg("symbol1"), arg("quantity1"), arg("symbol2"), arg("quantity2"), arg("winsize"),
               arg("startdate"), arg("enddate", ""), arg("method", 1), arg("shortvalue", false)},
    .endpoint = "historicalmr.zpx",
    .steps = {kRollingPairHead, text_form("&output=", "method"), kDates, kShortValue},
    .on_failed_check = Placeholder::EmptyTextPair,
    .on_error_reply = Placeholder::EmptyTextPair,
    .parse = text_table,
    .on_unparseable = Placeholder::EmptyTextPair,
});

}  // namespace orlenta::analytics::historical
