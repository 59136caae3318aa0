// Interest-rate swap valuation and the mapped PV01 table of a position list.
#pragma once

#include "analytics/fixed_income/shared.hpp"

namespace orlenta::analytics::fixed_income {

inline constexpr Operation kIRSValuation = describe({
    .name = "Orlenta_IRSValuation",
    .params = {arg("symbol"), arg("quantity"), arg("method"), arg("total"), arg("enddate", "")},
    .endpoint = "irsprice.zpx",
    .steps = {kPositionListHead, text_form("&method=", "method"), kTotalFlag,
              date("&enddate=", "enddate")},
    .on_failed_check = Placeholder::ZeroList,
    .on_error_reply = Placeholder::ZeroList,
    .parse = {figures_by_total, "total"},
});

// Every failure answers with the same two-row placeholder, whatever shape a table has.
inline constexpr Operation kMappedPv01 = describe({
    .name = "Orlenta_MappedPv01",
    .params = {arg("symbol"), arg("quantity"), arg("enddate", "")},
    .endpoint = "mappedpv01s.zpx",
    .steps = {kPositionListHead, date("&enddate=", "enddate")},
    .on_failed_check = Placeholder::ZeroPair,
    .on_error_reply = Placeholder::ZeroPair,
    .parse = float_table,
});

}  // namespace orlenta::analytics::fixed_income
