// Position values, standard deviation and daily profit: one figure per position or one total.
#pragma once

#include <cmath>

#include "analytics/shared_keys.hpp"
#include "foundation/reply_parsing.hpp"

namespace orlenta::analytics::portfolio_risk {

namespace position_value {

// The gross total is the client's own sum: absolute values added in reply order.
inline Ref parse(PyObject* reply, const Options& options) {
  // options[0] is the "total" option named in kValue's parse entry. When it is false, the
  // per-position floats are returned as read.
  Ref values = list_to_floats(reply);
  if (!truth(options[0])) return values;
  double gross = 0.0;
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(values.get()); ++i) {
    // Absolute values are added in reply order, so values 50 and -30 give a gross of 80 rather
    // than 20.
    gross += std::fabs(PyFloat_AS_DOUBLE(PyList_GET_ITEM(values.get(), i)));
  }
  // The gross is returned as a one-item list, keeping the list shape of the per-position result.
  Ref list = own(PyList_New(1));
  PyList_SET_ITEM(list.get(), 0, own(PyFloat_FromDouble(gross)).release());
  return list;
}

}  // namespace position_value

// Shared by the value and daily-profit calls. Total defaults to true, so both return one figure
// unless the caller asks for positions.
inline constexpr Params kPositionTotalParams = {arg("symbol"), arg("quantity"), arg("total", true)};

// Only the position-list head is sent; the total is computed afterwards by position_value::parse.
inline constexpr Operation kValue = describe({
    .name = "Orlenta_Value",
    .params = kPositionTotalParams,
    .endpoint = "dailyValue.zpx",
    .steps = kPositionListHead,
    .on_failed_check = Placeholder::ZeroList,
    .on_error_reply = Placeholder::ZeroList,
    .parse = {position_value::parse, "total"},
});

// After the head, standard deviation sends method, the output choice, the dates and shortvalue.
// figures_by_total then reads the reply according to total.
inline constexpr Operation kStandardDev = describe({
    .name = "Orlenta_StandardDev",
    .params = {arg("symbol"), arg("quantity"), arg("total", true), arg("startdate", ""),
               arg("enddate", ""), arg("method", 1), arg("shortvalue", false)},
    .endpoint = "standarddeviation.zpx",
    .steps = {kPositionListHead, text_form("&method=", "method"), kTotalOutput, kDates,
              flag("shortvalue", "&shortvalue=true")},
    .on_failed_check = Placeholder::ZeroList,
    .on_error_reply = Placeholder::ZeroList,
    .parse = {figures_by_total, "total"},
});

inline constexpr Operation kDailyProfit = describe({
    .name = "Orlenta_DailyProfit",
    .params = kPositionTotalParams,
    .endpoint = "dailyprofit.zpx",
    .steps = {kPositionListHead, kTotalOutput},
    .on_failed_check = Placeholder::ZeroList,
    .on_error_reply = Placeholder::ZeroList,
    .parse = {figures_by_total, "total"},
});

}  // namespace orlenta::analytics::portfolio_risk
