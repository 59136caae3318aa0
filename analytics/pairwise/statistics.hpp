// Statistics between the two portfolios of a pair: one request builder, and its public forms for
// one figure of the pair or one figure per position.
#pragma once

#include "analytics/shared_keys.hpp"

namespace orlenta::analytics::pairwise {

// Only a set filter sends its level and direction; unset, neither is even looked at.
inline constexpr Steps kFilter =
    when(is_set("filtered"),
         {literal("&filtered=true"), text_form("&level=", "level"), flag("above", "&above=true")});
// Compared by value, so a decay that does not compare with 0 fails before anything is sent.
inline constexpr Step kDecay =
    only_when(compared("decay", Py_GT, constant(0)), text_form("&decay=", "decay"));

// Statistic codes; a tracking error's code is the caller's method plus kTrackingErrorBase.
inline constexpr int kCorrelationCode = 1;
inline constexpr int kBetaCode = 2;
inline constexpr int kRSquaredCode = 3;
inline constexpr int kCovarianceCode = 4;
inline constexpr int kAlphaCode = 5;
inline constexpr int kTrackingErrorBase = 5;

inline constexpr Operation kCorrelation = describe({
    .name = "__correlation",
    .params = {arg("symbol1"), arg("quantity1"), arg("symbol2"), arg("quantity2"), arg("method"),
               arg("startdate"), arg("enddate", ""), arg("total", true), arg("mult", false),
               arg("excludeFX", false), arg("piecewise", false), arg("shortvalue", false),
               arg("filtered", false), arg("level", 0), arg("above", false), arg("decay", 0)},
    .endpoint = {"total", "correlation.zpx", "vectorcorrelation.zpx"},
    .steps = {kPortfolioPairHead, text_form("&output=", "method"), flag("mult", "&multflag=1"),
              flag("excludeFX", "&excludefx=1"), flag("piecewise", "&piecewise=1"),
              flag("shortvalue", "&shortvalue=true"), kFilter, kDecay, kDates},
    .on_failed_check = Placeholder::ZeroList,
    .on_error_reply = Placeholder::ZeroList,
    .parse = {figures_by_total, "total"},
});

// One figure of the pair: the first item of the builder's one-item list (its integer 0 when the
// builder failed, a float otherwise).

inline constexpr Params kFigureParams = {
    arg("symbol1"),          arg("quantity1"),         arg("symbol2"),
    arg("quantity2"),        arg("startdate"),         arg("enddate", ""),
    arg("piecewise", false), arg("shortvalue", false), arg("decay", 0)};

// A figure form without the filter, by its statistic code.
consteval Operation figure_form(const char* name, int code) {
  return describe({
      .name = name,
      .params = kFigureParams,
      .forward = {&kCorrelation,
                  {fixed("method", code), fixed("total", true), fixed("mult", false),
                   fixed("excludeFX", false), fixed("filtered", false), fixed("level", 0),
                   fixed("above", false)},
                  Result::FirstItem},
  });
}

inline constexpr Operation kCorrelationFigure =
    figure_form("Orlenta_Correlation", kCorrelationCode);

inline constexpr Operation kBeta = describe({
    .name = "Orlenta_Beta",
    .params = {arg("symbol1"), arg("quantity1"), arg("symbol2"), arg("quantity2"), arg("startdate"),
               arg("enddate", ""), arg("piecewise", false), arg("shortvalue", false),
               arg("filtered", false), arg("level", 0), arg("above", false), arg("decay", 0)},
    .forward = {&kCorrelation,
                {fixed("method", kBetaCode), fixed("total", true), fixed("mult", false),
                 fixed("excludeFX", false)},
                Result::FirstItem},
});

inline constexpr Operation kAlpha = figure_form("Orlenta_Alpha", kAlphaCode);
inline constexpr Operation kCovariance = figure_form("Orlenta_Covariance", kCovarianceCode);
inline constexpr Operation kRSquared = figure_form("Orlenta_RSquared", kRSquaredCode);

// Always piecewise: it offers no choice of its own.
inline constexpr Operation kTrackingError = describe({
    .name = "Orlenta_TrackingError",
    .params = {arg("symbol1"), arg("quantity1"), arg("symbol2"), arg("quantity2"), arg("method"),
               arg("startdate"), arg("enddate", ""), arg("shortvalue", false), arg("decay", 0)},
    .forward = {&kCorrelation,
                {sum("method", "method", kTrackingErrorBase), fixed("total", true),
                 fixed("mult", false), fixed("excludeFX", false), fixed("piecewise", true),
                 fixed("filtered", false), fixed("level", 0), fixed("above", false)},
                Result::FirstItem},
});

// One figure per position: the builder's list itself.

inline constexpr Params kVectorParams = {
    arg("symbol1"),           arg("quantity1"),   arg("symbol2"),          arg("quantity2"),
    arg("startdate"),         arg("enddate", ""), arg("excludeFX", false), arg("piecewise", false),
    arg("shortvalue", false), arg("decay", 0)};

inline constexpr Params kFilteredVectorParams = {
    arg("symbol1"),           arg("quantity1"),        arg("symbol2"),
    arg("quantity2"),         arg("startdate"),        arg("enddate", ""),
    arg("mult", false),       arg("excludeFX", false), arg("piecewise", false),
    arg("shortvalue", false), arg("filtered", false),  arg("level", 0),
    arg("above", false),      arg("decay", 0)};

// A vector form without multiplier or filter, by its statistic code.
consteval Operation vector_form(const char* name, int code) {
  return describe({
      .name = name,
      .params = kVectorParams,
      .forward = {&kCorrelation,
                  {fixed("method", code), fixed("total", false), fixed("mult", false),
                   fixed("filtered", false), fixed("level", 0), fixed("above", false)}},
  });
}

// A vector form with multiplier and filter, by its statistic code.
consteval Operation filtered_vector_form(const char* name, int code) {
  return describe({
      .name = name,
      .params = kFilteredVectorParams,
      .forward = {&kCorrelation, {fixed("method", code), fixed("total", false)}},
  });
}

inline constexpr Operation kVectorCorrelation =
    vector_form("Orlenta_VectorCorrelation", kCorrelationCode);
inline constexpr Operation kVectorBeta = filtered_vector_form("Orlenta_VectorBeta", kBetaCode);
inline constexpr Operation kVectorAlpha = filtered_vector_form("Orlenta_VectorAlpha", kAlphaCode);
inline constexpr Operation kVectorCovariance =
    vector_form("Orlenta_VectorCovariance", kCovarianceCode);
inline constexpr Operation kVectorRSquared = vector_form("Orlenta_VectorRSquared", kRSquaredCode);

inline constexpr Operation kVectorTrackingError = describe({
    .name = "Orlenta_VectorTrackingError",
    .params = {arg("symbol1"), arg("quantity1"), arg("symbol2"), arg("quantity2"), arg("method"),
               arg("startdate"), arg("enddate", ""), arg("mult", false), arg("excludeFX", false),
               arg("piecewise", false), arg("shortvalue", false), arg("decay", 0)},
    .forward = {&kCorrelation,
                {sum("method", "method", kTrackingErrorBase), fixed("total", false),
                 fixed("filtered", false), fixed("level", 0), fixed("above", false)}},
});

}  // namespace orlenta::analytics::pairwise
