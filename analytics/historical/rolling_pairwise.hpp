// Rolling statistics between the two portfolios of a pair: one builder, and a public form per
// statistic that hands it the statistic's code.
#pragma once

#include "analytics/historical/rolling_keys.hpp"

namespace orlenta::analytics::historical {

inline constexpr Operation kHistoricalCorrelationBuilder = describe({
    .name = "__historicalCorrelation",
    .params = {arg("symbol1"), arg("quantity1"), arg("symbol2"), arg("quantity2"), arg("winsize"),
               arg("mode"), arg("startdate"), arg("enddate", ""), arg("piecewise", false),
               arg("shortvalue", false), arg("decay", 0)},
    .endpoint = "historicalCorrelation.zpx",
    // The options go out in the service's order, not the parameters'.
    .steps = {kRollingPairHead, text_form("&output=", "mode"), kDates, kShortValue,
              flag("piecewise", "&piecewise=true"),
              only_when(is_set("decay"), text_form("&decay=", "decay"))},
    .on_failed_check = Placeholder::EmptyTextPair,
    .on_error_reply = Placeholder::EmptyTextPair,
    .parse = text_table,
    .on_unparseable = Placeholder::EmptyTextPair,
});

inline constexpr Params kRollingPairFormParams = {
    arg("symbol1"),           arg("quantity1"), arg("symbol2"),     arg("quantity2"),
    arg("winsize"),           arg("startdate"), arg("enddate", ""), arg("piecewise", false),
    arg("shortvalue", false), arg("decay", 0),
};

// A public form: the caller's arguments and the statistic's code as the builder's `mode`.
consteval Operation rolling_form(const char* name, int mode) {
  return describe({
      .name = name,
      .params = kRollingPairFormParams,
      .forward = {&kHistoricalCorrelationBuilder, {fixed("mode", mode)}},
  });
}

inline constexpr Operation kHistoricalCorrelation =
    rolling_form("Orlenta_HistoricalCorrelation", 1);
inline constexpr Operation kHistoricalBeta = rolling_form("Orlenta_HistoricalBeta", 2);
inline constexpr Operation kHistoricalRSquared = rolling_form("Orlenta_HistoricalRSquared", 3);
inline constexpr Operation kHistoricalCovariance = rolling_form("Orlenta_HistoricalCovariance", 4);
inline constexpr Operation kHistoricalAlpha = rolling_form("Orlenta_HistoricalAlpha", 5);

}  // namespace orlenta::analytics::historical
