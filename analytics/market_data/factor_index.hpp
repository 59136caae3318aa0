// Factor indices over a list of symbols: the index series and its quantile form, as rows of
// figures.
#pragma once

#include "analytics/shared_keys.hpp"

namespace orlenta::analytics::market_data {

// The factor options, sent as given: the service alone reads them.
inline constexpr Steps kFactorOptions = {
    text_form("&quantile=", "quantile"), text_form("&method=", "method"),
    text_form("&metric=", "metric"),     as_is("&item=", "item"),
    text_form("&lookback=", "lookback"), as_is("&index=", "index")};

inline constexpr Operation kFactorIndex = describe({
    .name = "Orlenta_FactorIndex",
    .params = {arg("symbol"), arg("quantile"), arg("method"), arg("metric"), arg("item"),
               arg("lookback"), arg("index"), arg("notional"), arg("returns"), arg("startdate"),
               arg("enddate", "")},
    .endpoint = "factorindex.zpx",
    .steps = {kSymbolsOnlyHead, kFactorOptions, text_form("&notional=", "notional"),
              flag("returns", "&returns=true", "&returns=false"), kDates},
    .on_failed_check = Placeholder::EmptyTextPair,
    .on_error_reply = Placeholder::EmptyTextPair,
    .parse = float_table,
    .on_unparseable = Placeholder::EmptyTextPair,
});

// `quantiledate` is taken and not sent.
inline constexpr Operation kFactorIndexQuantile = describe({
    .name = "Orlenta_FactorIndexQuantile",
    .params = {arg("symbol"), arg("quantile"), arg("quantiledate"), arg("method"), arg("metric"),
               arg("item"), arg("lookback"), arg("index"), arg("startdate"), arg("enddate", "")},
    .endpoint = "factorquantile.zpx",
    .steps = {kSymbolsOnlyHead, kFactorOptions, kDates},
    .on_failed_check = Placeholder::EmptyTextPair,
    .on_error_reply = Placeholder::EmptyTextPair,
    .parse = float_table,
    .on_unparseable = Placeholder::EmptyTextPair,
});

}  // namespace orlenta::analytics::market_data
