// What the rolling series of this folder share: the portfolio-pair head with its window check.
#pragma once

#include "analytics/shared_keys.hpp"

namespace orlenta::analytics::historical {

// The window is checked before either portfolio; a mismatched portfolio answers [0].
inline constexpr Steps kRollingPairHead = {
    logged_in(),
    window("winsize"),
    same_length("symbol1", "quantity1", Placeholder::ZeroList),
    same_length("symbol2", "quantity2", Placeholder::ZeroList),
    api_key(),
    position_list(kFirstPortfolio, "symbol1", "quantity1"),
    position_list(kSecondPortfolio, "symbol2", "quantity2"),
    text_form("&winsize=", "winsize")};

inline constexpr Step kShortValue = flag("shortvalue", "&shortvalue=true");

}  // namespace orlenta::analytics::historical
