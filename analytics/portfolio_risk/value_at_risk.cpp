// Value at risk of a position list: one figure for the portfolio or one per position.
#include <cmath>

#include "client/frame.hpp"
#include "client/orlenta.hpp"
#include "foundation/reply_parsing.hpp"

namespace orlenta::members {
namespace {

using Keys = frame::Pairs<kValueAtRisk>;

constexpr frame::Pair kPairs[] = {
    Keys::always("&method=", "method"),         Keys::always("&voltype=", "voltype"),
    Keys::always("&lambda=", "decay"),          Keys::flag("total", "&output=1", "&output=2"),
    Keys::date("&startdate=", "startdate"),     Keys::date("&enddate=", "enddate"),
    Keys::number("&confidence=", "confidence"), Keys::flag("conditional", "&conditional=true"),
};

// A conditional figure of method 15 travels in the fractional digits of its reply number.
double conditional_figure(double packed) {
  // The whole part as _toInt gives it: an integer, which has no negative zero, so a whole part
  // of zero leaves the sign of `packed` alone (-0.0 - 0 is -0.0; -0.0 - -0.0 would be 0.0).
  const double whole = std::isfinite(packed) ? std::trunc(packed) + 0.0 : 0.0;
  return (packed - whole) * 10000000000.0;
}

bool asks_conditional_figures(const Args& args) {
  if (!truth(args[Keys::arg("conditional")])) return false;
  Ref fifteen = own(PyLong_FromLong(15));
  return equal(args[Keys::arg("method")], fifteen.get());
}

Ref parse(PyObject* reply, const Args& args) {
  if (truth(args[Keys::arg("total")])) {
    Ref figure = to_float(reply);
    if (!asks_conditional_figures(args)) return figure;
    return own(PyFloat_FromDouble(conditional_figure(PyFloat_AS_DOUBLE(figure.get()))));
  }
  Ref figures = list_to_floats(reply);
  if (!asks_conditional_figures(args)) return figures;
  // Decoded in place, so each figure stays beside its position.
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(figures.get()); ++i) {
    const double packed = PyFloat_AS_DOUBLE(PyList_GET_ITEM(figures.get(), i));
    check(PyList_SetItem(figures.get(), i,
                         own(PyFloat_FromDouble(conditional_figure(packed))).release()));
  }
  return figures;
}

constexpr frame::Operation kOperation{
    .endpoint = "portfoliorisk.zpx",
    .prefix = frame::Prefix::Positions,
    .symbols = Keys::arg("symbol"),
    .quantities = Keys::arg("quantity"),
    .pairs = kPairs,
    .on_failed_check = {frame::Placeholder::ZeroList},
    .on_error_reply = {frame::Placeholder::ZeroList, frame::Placeholder::Zero, Keys::arg("total")},
    .parse = parse,
};

// The public forms fix `total` and hand all ten arguments, by position, to `_Orlenta__var`.
template <bool Total>
Ref forward(PyObject* self, const Args& args) {
  PyObject* stack[] = {self,
                       args[0],
                       args[1],
                       args[2],
                       args[3],
                       args[4],
                       args[5],
                       args[6],
                       args[7],
                       args[8],
                       Total ? Py_True : Py_False};
  return own(
      PyObject_VectorcallMethod(interned<"_Orlenta__var">(), stack, std::size(stack), nullptr));
}

}  // namespace

Ref value_at_risk(PyObject* self, const Args& args) { return frame::run(kOperation, self, args); }
Ref individual_risk(PyObject* self, const Args& args) { return forward<false>(self, args); }
Ref portfolio_risk(PyObject* self, const Args& args) { return forward<true>(self, args); }

}  // namespace orlenta::members
