// What the fixed-income valuations send alike.
#pragma once

#include "analytics/shared_keys.hpp"

namespace orlenta::analytics::fixed_income {

// One total for the list, or one figure per position; the same truth picks the reply's form.
inline constexpr Step kTotalFlag = flag("total", "&total=1", "&total=0");

}  // namespace orlenta::analytics::fixed_income
