// Value at risk of a position list: one figure for the portfolio or one per position.
#pragma once

#include <cmath>

#include "analytics/shared_keys.hpp"
#include "foundation/reply_parsing.hpp"

namespace orlenta::analytics::portfolio_risk {

namespace value_at_risk {

// A conditional figure of method 15 travels in the fractional digits of its reply number.
inline double conditional_figure(double packed) {
  // The whole part as _toInt gives it: an integer, which has no negative zero, so a whole part
  // of zero leaves the sign of `packed` alone (-0.0 - 0 is -0.0; -0.0 - -0.0 would be 0.0).
  const double whole = std::isfinite(packed) ? std::trunc(packed) + 0.0 : 0.0;
  return (packed - whole) * 10000000000.0;
}

// Options: total, conditional, method.
inline bool asks_conditional_figures(const Options& options) {
  if (!truth(options[1])) return false;
  Ref fifteen = own(PyLong_FromLong(15));
  return equal(options[2], fifteen.get());
}

inline Ref parse(PyObject* reply, const Options& options) {
  if (truth(options[0])) {
    Ref figure = to_float(reply);
    if (!asks_conditional_figures(options)) return figure;
    return own(PyFloat_FromDouble(conditional_figure(PyFloat_AS_DOUBLE(figure.get()))));
  }
  Ref figures = list_to_floats(reply);
  if (!asks_conditional_figures(options)) return figures;
  // Decoded in place, so each figure stays beside its position.
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(figures.get()); ++i) {
    const double packed = PyFloat_AS_DOUBLE(PyList_GET_ITEM(figures.get(), i));
    check(PyList_SetItem(figures.get(), i,
                         own(PyFloat_FromDouble(conditional_figure(packed))).release()));
  }
  return figures;
}

}  // namespace value_at_risk

inline constexpr Operation kValueAtRisk = describe({
    .name = "__var",
    .params = {arg("symbol"), arg("quantity"), arg("method"), arg("confidence", 0.95),
               arg("voltype", 1), arg("decay", -1), arg("startdate", ""), arg("enddate", ""),
               arg("conditional", false), arg("total", false)},
    .endpoint = "portfoliorisk.zpx",
    .steps = {kPositionListHead, kRiskModel, kTotalOutput, kDates, kConfidence,
              flag("conditional", "&conditional=true")},
    .on_failed_check = Placeholder::ZeroList,
    .on_error_reply = {"total", Placeholder::Zero, Placeholder::ZeroList},
    .parse = {value_at_risk::parse, "total", "conditional", "method"},
});

inline constexpr Params kRiskFormParams = {
    arg("symbol"),           arg("quantity"),    arg("method", 1),
    arg("confidence", 0.95), arg("voltype", 1),  arg("decay", -1),
    arg("startdate", ""),    arg("enddate", ""), arg("conditional", false),
};

inline constexpr Operation kIndividualRisk = describe({
    .name = "Orlenta_IndividualRisk",
    .params = kRiskFormParams,
    .forward = {&kValueAtRisk, {fixed("total", false)}},
});

inline constexpr Operation kPortfolioRisk = describe({
    .name = "Orlenta_PortfolioRisk",
    .params = kRiskFormParams,
    .forward = {&kValueAtRisk, {fixed("total", true)}},
});

}  // namespace orlenta::analytics::portfolio_risk
