// Uploads: a basket of positions under a symbol of its own, and a custom series of dated values.
// Their answers are texts: the reply itself, or the outcome text of a failure.
#pragma once

#include "analytics/shared_keys.hpp"

namespace orlenta::analytics::market_data {

inline constexpr Operation kRegisterBasket = describe({
    .name = "Orlenta_RegisterBasket",
    .params = {arg("symbol"), arg("quantity"), arg("basketsymbol"), arg("startdate"),
               arg("enddate", "")},
    .endpoint = "registerbasket.zpx",
    .steps = {kPositionListHead, as_is("&basketsymbol=", "basketsymbol"), kDates},
    .on_failed_check = Placeholder::OutcomeText,
    .error_reply = ErrorReply::Text,
    .on_error_reply = Placeholder::OutcomeText,
    .parse = unchanged,
});

// The dates go as written: the service reads them, the client does not.
inline constexpr Operation kCustomData = describe({
    .name = "Orlenta_CustomData",
    .params = {arg("dates"), arg("values"), arg("customsymbol")},
    .endpoint = "customdata.zpx",
    .steps = {logged_in(), same_length("dates", "values"), api_key(),
              joined_texts("&date=", "dates"), joined_text_forms("&value=", "values"),
              as_is("&customsymbol=", "customsymbol")},
    .on_failed_check = Placeholder::OutcomeText,
    .error_reply = ErrorReply::Text,
    .on_error_reply = Placeholder::OutcomeText,
    .parse = unchanged,
});

}  // namespace orlenta::analytics::market_data
