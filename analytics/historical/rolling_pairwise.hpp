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

inline constexpr Operation kHistoricalCorrelation = describe({
    .name = "Orlenta_HistoricalCorrelation",
    .params = kRollingPairFormParams,
    .forward = {&kHistoricalCorrelationBuilder, {fixed("mode", 1)}},
});

inline constexpr Operation kHistoricalBeta = describe({
    .name = "Orlenta_HistoricalBeta",
    .params = kRollingPairFormParams,
    .forward = {&kHistoricalCorrelationBuilder, {fixed("mode", 2)}},
});

inline constexpr Operation kHistoricalRSquared = describe({
    .name = "Orlenta_HistoricalRSquared",
    .params = kRollingPairFormParams,
    .forward = {&kHistoricalCorrelationBuilder, {fixed("mode", 3)}},
});

inline constexpr Operation kHistoricalCovariance = describe({
    .name = "Orlenta_HistoricalCovariance",
    .params = kRollingPairFormParams,
    .forward = {&kHistoricalCorrelationBuilder, {fixed("mode", 4)}},
});

inline constexpr Operation kHistoricalAlpha = describe({
    .name = "Orlenta_HistoricalAlpha",
    .params = kRollingPairFormParams,
    .forward = {&kHistoricalCorrelationBuilder, {fixed("mode", 5)}},
});

}  // namespace orlenta::analytics::historical
