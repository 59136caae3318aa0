// Multiple regression over a portfolio pair: a summary of four result lists, or every section of
// the reply. Both forms send the same request.
#pragma once

#include "analytics/shared_keys.hpp"
#include "foundation/reply_parsing.hpp"

namespace orlenta::analytics::pairwise {

namespace regression {

// The reply's "%"-separated sections (after one closing "%"), each a reply list read as it is:
// unlike a table row, a section keeps a trailing "," as a last 0.0. `wanted` > 0 reads only
// that many sections and refuses a reply with fewer; 0 reads them all.
inline Ref sections(PyObject* reply, Py_ssize_t wanted) {
  if (!PyUnicode_Check(reply)) raise(PyExc_TypeError, "a regression reply must be a text");
  const Py_ssize_t length = PyUnicode_GET_LENGTH(reply);
  const bool closed = length > 0 && PyUnicode_READ_CHAR(reply, length - 1) == '%';
  Ref body = own(PyUnicode_Substring(reply, 0, closed ? length - 1 : length));
  // Split no further than needed: sections past the wanted ones are never read.
  Ref pieces = own(PyUnicode_Split(body.get(), interned<"%">(), wanted > 0 ? wanted : -1));
  const Py_ssize_t count = PyList_GET_SIZE(pieces.get());
  if (count < wanted) raise(PyExc_ValueError, "too few sections for a regression summary");
  const Py_ssize_t kept = wanted > 0 ? wanted : count;
  Ref result = own(PyList_New(kept));
  for (Py_ssize_t i = 0; i < kept; ++i) {
    PyList_SET_ITEM(result.get(), i, list_to_floats(PyList_GET_ITEM(pieces.get(), i)).release());
  }
  return result;
}

// Coefficients, their standard errors, their t statistics and further results.
inline Ref summary(PyObject* reply, const Options&) { return sections(reply, 4); }
inline Ref every_section(PyObject* reply, const Options&) { return sections(reply, 0); }

}  // namespace regression

inline constexpr Params kRegressionParams = {
    arg("symbol1"),          arg("quantity1"),        arg("symbol2"),     arg("quantity2"),
    arg("method"),           arg("startdate"),        arg("enddate", ""), arg("excludeFX", false),
    arg("piecewise", false), arg("shortvalue", false)};

inline constexpr Steps kRegressionRequest = {kPortfolioPairHead,
                                             text_form("&output=", "method"),
                                             flag("excludeFX", "&excludefx=1"),
                                             flag("piecewise", "&piecewise=true"),
                                             flag("shortvalue", "&shortvalue=true"),
                                             kDates};

inline constexpr Operation kMultipleRegression = describe({
    .name = "Orlenta_MultipleRegression",
    .params = kRegressionParams,
    .endpoint = "multipleregression.zpx",
    .steps = kRegressionRequest,
    .on_failed_check = Placeholder::ZeroList,
    .on_error_reply = Placeholder::ZeroPair,
    .parse = {regression::summary},
    .on_unparseable = Placeholder::ZeroPair,
});

inline constexpr Operation kVectorMultipleRegression = describe({
    .name = "Orlenta_VectorMultipleRegression",
    .params = kRegressionParams,
    .endpoint = "vectormultipleregression.zpx",
    .steps = kRegressionRequest,
    .on_failed_check = Placeholder::ZeroList,
    .on_error_reply = Placeholder::ZeroPair,
    .parse = {regression::every_section},
    .on_unparseable = Placeholder::ZeroPair,
});

}  // namespace orlenta::analytics::pairwise
