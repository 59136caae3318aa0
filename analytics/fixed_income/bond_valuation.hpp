// Bond valuation and PV01 of a position list, with optional per-position credit spreads and
// prices: one figure for the list or one per position.
#pragma once

#include "analytics/fixed_income/shared.hpp"

namespace orlenta::analytics::fixed_income {

inline constexpr Params kBondParams = {
    arg("symbol"),
    arg("quantity"),
    arg("method"),
    arg("total"),
    arg("creditspread", none_default),
    arg("enddate", ""),
    arg("price", none_default),
};

// Each list is sent only when given; a list of another length than the symbols answers with a
// placeholder of its own.
inline constexpr Steps kBondLists = {
    optional_list("&creditspreadlist=", "creditspread", "symbol", Placeholder::ZeroPair),
    optional_list("&pricelist=", "price", "symbol", Placeholder::ZeroPair)};

inline constexpr Operation kBondValuation = describe({
    .name = "Orlenta_BondValuation",
    .params = kBondParams,
    .endpoint = "bondprice.zpx",
    .steps = {kPositionListHead, text_form("&method=", "method"), kTotalFlag,
              date("&enddate=", "enddate"), kBondLists},
    .on_failed_check = Placeholder::ZeroList,
    .on_error_reply = Placeholder::ZeroList,
    .parse = {figures_by_total, "total"},
});

// The method is taken in the same place as for bond valuation and never sent.
inline constexpr Operation kPV01 = describe({
    .name = "Orlenta_PV01",
    .params = kBondParams,
    .endpoint = "pv01.zpx",
    .steps = {kPositionListHead, kTotalFlag, date("&enddate=", "enddate"), kBondLists},
    .on_failed_check = Placeholder::ZeroList,
    .on_error_reply = Placeholder::ZeroList,
    .parse = {figures_by_total, "total"},
});

}  // namespace orlenta::analytics::fixed_income
