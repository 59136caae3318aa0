// Request fragments that several operations send alike, and the frame's vocabulary for the
// descriptions of every family.
#pragma once

#include "client/frame.hpp"

namespace orlenta::analytics {

using namespace frame;

// The risk model: method, volatility type and decay factor, always sent.
inline constexpr Steps kRiskModel = {text_form("&method=", "method"),
                                     text_form("&voltype=", "voltype"),
                                     text_form("&lambda=", "decay")};
inline constexpr Steps kDates = {date("&startdate=", "startdate"), date("&enddate=", "enddate")};
inline constexpr Step kConfidence = number("&confidence=", "confidence");
// One total for the portfolio, or one figure per position.
inline constexpr Step kTotalOutput = flag("total", "&output=1", "&output=2");

}  // namespace orlenta::analytics
