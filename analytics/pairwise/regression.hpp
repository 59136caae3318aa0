// Multiple regression over a portfolio pair: a summary of four result lists, or every section of
// the reply. Both forms send the same request.
#pragma once

#include "analytics/reply_sections.hpp"
#include "analytics/shared_keys.hpp"

namespace orlenta::analytics::pairwise {

namespace regression {

// Coefficients, their standard errors, their t statistics and further results.
inline Ref summary(PyObject* reply, const Options&) {
  // The 4 asks for the summary's four result lists; every_section passes 0 instead.
  return reply_groups::figure_sections(reply, 4);
}
inline Ref every_section(PyObject* reply, const Options&) {
  // This is the same call figure_groups makes for active risk.
  return reply_groups::figure_sections(reply, 0);
}

}  // namespace regression

// Both regression forms take these parameters; excludeFX, piecewise and shortvalue default to
// false.
inline constexpr Params kRegressionParams = {
    arg("symbol1"),          arg("quantity1"),        arg("symbol2"),     arg("quantity2"),
    arg("method"),           arg("startdate"),        arg("enddate", ""), arg("excludeFX", false),
    arg("piecewise", false), arg("shortvalue", false)};

// Each of the three flags is added only when its argument is true. The dates always come last,
// after the method, which goes out as output.
inline constexpr Steps kRegressionRequest = {kPortfolioPairHead,
                                             text_form("&output=", "method"),
                                             flag("excludeFX", "&excludefx=1"),
                                             flag("piecewise", "&piecewise=true"),
                                             flag("shortvalue", "&shortvalue=true"),
                                             kDates};

// A failed check answers with ZeroList, while an error reply or an unparseable reply answers with
// ZeroPair.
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

// This sends the same request to the vector endpoint; only the reader differs, and it keeps every
// section.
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
