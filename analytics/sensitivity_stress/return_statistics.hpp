// Volatility, expected return and returns analysis of a position list: one figure for the
// portfolio or one per position.
#pragma once

#include "analytics/shared_keys.hpp"

namespace orlenta::analytics::sensitivity_stress {

namespace return_statistics {

// The per-position figures are asked for when `total` equals false by value; the reply is read
// by the truth of `total`, so a `total` of None or "" asks for nothing yet reads a list.
inline constexpr Step kAllPositions =
    only_when(compared("total", Py_EQ, constant(false)), literal("&all=1"));

}  // namespace return_statistics

inline constexpr Operation kVolatility = describe({
    .name = "Orlenta_Volatility",
    .params = {arg("symbol"), arg("quantity"), arg("voltype"), arg("startdate", ""),
               arg("enddate", ""), arg("decay", -1), arg("total", true), arg("shortvalue", false),
               arg("volatility", none_default), arg("correlationFactor", 1)},
    .endpoint = "volatility.zpx",
    .steps = {kPositionListHead, text_form("&output=", "voltype"),
              as_is("&annualized=true&startdate=", "startdate"), return_statistics::kAllPositions,
              date("&enddate=", "enddate"),
              only_when(compared("decay", Py_NE, constant(-1)), text_form("&lambda=", "decay")),
              flag("shortvalue", "&shortvalue=true"),
              only_when(compared("correlationFactor", Py_NE, constant(1)),
                        text_form("&corfactor=", "correlationFactor")),
              // Checked last, with a placeholder of its own.
              optional_list("&vollist=", "volatility", "symbol", Placeholder::ZeroPair)},
    .on_failed_check = Placeholder::ZeroList,
    .on_error_reply = Placeholder::ZeroList,
    .parse = {figures_by_total, "total"},
});

inline constexpr Operation kExpectedReturn = describe({
    .name = "Orlenta_ExpectedReturn",
    .params = {arg("symbol"), arg("quantity"), arg("startdate", ""), arg("enddate", ""),
               arg("total", false), arg("method", 1), arg("annualized", true),
               arg("shortvalue", false)},
    .endpoint = "expectedreturn.zpx",
    .steps = {kPositionListHead, text_form("&nonlognormal=", "method"),
              as_is("&startdate=", "startdate"), return_statistics::kAllPositions,
              date("&enddate=", "enddate"), flag("shortvalue", "&shortvalue=true"),
              flag("annualized", "&yearly=1")},
    .on_failed_check = Placeholder::ZeroList,
    .on_error_reply = Placeholder::ZeroList,
    .parse = {figures_by_total, "total"},
});

inline constexpr Operation kReturnsAnalysis = describe({
    .name = "Orlenta_ReturnsAnalysis",
    .params = {arg("symbol"), arg("quantity"), arg("method"), arg("returntype"),
               arg("startdate", ""), arg("enddate", ""), arg("total", false),
               arg("annualized", true)},
    .endpoint = "returnsanalysis.zpx",
    .steps = {kPositionListHead, text_form("&method=", "method"),
              text_form("&returntype=", "returntype"), return_statistics::kAllPositions, kDates,
              flag("annualized", "&yearly=1")},
    .on_failed_check = Placeholder::ZeroList,
    .on_error_reply = Placeholder::ZeroList,
    .parse = {figures_by_total, "total"},
});

}  // namespace orlenta::analytics::sensitivity_stress
