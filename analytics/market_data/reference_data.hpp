// Market and reference data about symbols: last prices, industries, sectors, fundamental data,
// a check of the symbols and the service's current market date.
#pragma once

#include "analytics/shared_keys.hpp"

namespace orlenta::analytics::market_data {

inline constexpr Operation kGetLastPrice = describe({
    .name = "Orlenta_GetLastPrice",
    .params = {arg("symbol"), arg("enddate", "")},
    .endpoint = "getlastprice.zpx",
    .steps = {kSymbolsOnlyHead, literal("&Days=1"), date("&enddate=", "enddate")},
    .on_failed_check = Placeholder::ZeroList,
    .on_error_reply = Placeholder::ZeroList,
    .parse = floats,
});

// The reference lookups: a list of texts per request, as the service wrote them.
consteval Operation reference_lookup(const char* name, const char* endpoint) {
  return describe({
      .name = name,
      .params = {arg("symbol")},
      .endpoint = endpoint,
      .steps = kSymbolsOnlyHead,
      .on_failed_check = Placeholder::ZeroList,
      .on_error_reply = Placeholder::EmptyTextList,
      .parse = texts,
  });
}

inline constexpr Operation kIndustries =
    reference_lookup("Orlenta_Industries", "getindustries.zpx");
inline constexpr Operation kSectors = reference_lookup("Orlenta_Sectors", "getsectors.zpx");
inline constexpr Operation kCheckSymbols =
    reference_lookup("Orlenta_CheckSymbols", "checktickers.zpx");

inline constexpr Operation kFundamentalData = describe({
    .name = "Orlenta_FundamentalData",
    .params = {arg("symbol"), arg("mode")},
    .endpoint = "getfundamental.zpx",
    .steps = {kSymbolsOnlyHead, text_form("&item=", "mode")},
    .on_failed_check = Placeholder::ZeroList,
    .on_error_reply = Placeholder::EmptyTextList,
    .parse = texts,
});

// Whatever the pipeline gives back is the answer: the date, the reply "ERROR" as a text, or the
// member ERROR after a failure of its own.
inline constexpr Operation kCurrentMarketDate = describe({
    .name = "Orlenta_CurrentMarketDate",
    .params = {},
    .endpoint = "marketdate.zpx",
    .steps = {logged_in(), api_key()},
    .on_failed_check = Placeholder::ZeroList,
    .error_reply = ErrorReply::None,
    .parse = unchanged,
});

}  // namespace orlenta::analytics::market_data
