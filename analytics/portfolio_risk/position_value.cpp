// Position values, standard deviation and daily profit: one figure per position or one total.
#include <cmath>

#include "client/frame.hpp"
#include "client/orlenta.hpp"
#include "foundation/reply_parsing.hpp"

namespace orlenta::members {
namespace {

using TotalKeys = frame::Pairs<kPositionTotal>;
using DeviationKeys = frame::Pairs<kStandardDev>;

// Wraps one number as a one-item list, so a total keeps the list shape of a per-position reply.
Ref one_float(double value) {
  Ref list = own(PyList_New(1));
  PyList_SET_ITEM(list.get(), 0, own(PyFloat_FromDouble(value)).release());
  return list;
}

// The gross total is the client's own sum: absolute values added in reply order.
Ref parse_values(PyObject* reply, const Args& args) {
  // The reply is always read as one float per position, even when a single total is wanted.
  Ref values = list_to_floats(reply);
  // Without total, the per-position floats go back unchanged. With total, reply floats 100 and -40
  // become the list [140.0].
  if (!truth(args[TotalKeys::arg("total")])) return values;
  double gross = 0.0;
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(values.get()); ++i) {
    // Absolute values are added, so a short position raises the gross total instead of offsetting
    // a long one.
    gross += std::fabs(PyFloat_AS_DOUBLE(PyList_GET_ITEM(values.get(), i)));
  }
  return one_float(gross);
}

// With `total` the whole reply is one number; otherwise one per position.
template <frame::ArgIndex Total>
Ref parse_figures(PyObject* reply, const Args& args) {
  // A false total reads the reply as one float per position. A true one reads the whole reply as a
  // single float and wraps it in a one-item list.
  if (!truth(args[Total])) return list_to_floats(reply);
  Ref list = own(PyList_New(1));
  PyList_SET_ITEM(list.get(), 0, to_float(reply).release());
  return list;
}

// Total picks &output=1 when true and &output=2 otherwise. The order here is the order the pairs
// are appended to the request.
constexpr frame::Pair kDeviationPairs[] = {
    DeviationKeys::always("&method=", "method"),
    DeviationKeys::flag("total", "&output=1", "&output=2"),
    DeviationKeys::date("&startdate=", "startdate"),
    DeviationKeys::date("&enddate=", "enddate"),
    DeviationKeys::flag("shortvalue", "&shortvalue=true"),
};
// Beyond the position list, daily profit sends only the output choice.
constexpr frame::Pair kProfitPairs[] = {TotalKeys::flag("total", "&output=1", "&output=2")};

// All three operations share this shape. Symbols and quantities are fixed at argument indexes 0
// and 1, which the static_assert below ties to both key sets.
constexpr frame::Operation positions(const char* endpoint, std::span<const frame::Pair> pairs,
                                     frame::Parser parse) {
  return {
      .endpoint = endpoint,
      .prefix = frame::Prefix::Positions,
      .symbols = 0,
      .quantities = 1,
      .pairs = pairs,
      .on_failed_check = {frame::Placeholder::ZeroList},
      .on_error_reply = {frame::Placeholder::ZeroList},
      .parse = parse,
  };
}

// Guards the fixed 0 and 1 in positions(): if either description moves symbol or quantity, the
// build fails instead of sending the wrong arguments.
static_assert(TotalKeys::arg("symbol") == 0 && TotalKeys::arg("quantity") == 1 &&
              DeviationKeys::arg("symbol") == 0 && DeviationKeys::arg("quantity") == 1);

// The value call sends no extra pairs. Its total is summed here on the client rather than asked of
// the service.
constexpr frame::Operation kValueOperation = positions("dailyValue.zpx", {}, parse_values);
constexpr frame::Operation kDeviation =
    positions("standarddeviation.zpx", kDeviationPairs, parse_figures<DeviationKeys::arg("total")>);
constexpr frame::Operation kProfit =
    positions("dailyprofit.zpx", kProfitPairs, parse_figures<TotalKeys::arg("total")>);

}  // namespace

Ref position_value(PyObject* self, const Args& args) {
  return frame::run(kValueOperation, self, args);
}
Ref standard_deviation(PyObject* self, const Args& args) {
  return frame::run(kDeviation, self, args);
}
Ref daily_profit(PyObject* self, const Args& args) { return frame::run(kProfit, self, args); }

}  // namespace orlenta::members
