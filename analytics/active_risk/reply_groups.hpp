// Readers of the "%"-separated replies of the active-risk and matrix operations.
#pragma once

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "analytics/reply_sections.hpp"
#include "client/frame.hpp"
#include "foundation/decimal.hpp"

namespace orlenta::analytics::reply_groups {

using frame::Options;

// _toFloat of one piece that holds no ",".
inline Ref figure_of(std::string_view piece) {
  if (std::optional<double> plain = parse_plain_decimal(piece)) {
    return own(PyFloat_FromDouble(*plain));
  }
  Ref text =
      own(PyUnicode_DecodeUTF8(piece.data(), static_cast<Py_ssize_t>(piece.size()), nullptr));
  return to_float(text.get());
}

// Groups: one trailing "%" dropped, then each "%"-separated group a list of figures.
inline Ref figure_groups(PyObject* reply, const Options&) { return figure_sections(reply, 0); }

[[noreturn]] inline void too_few_groups() {
  raise(PyExc_ValueError, "the reply holds fewer than three groups per benchmark position");
}
[[noreturn]] inline void surplus_figure() {
  raise(PyExc_ValueError, "a group of the reply holds more than one figure");
}

inline constexpr Py_ssize_t kRowCells = 3;

// One row per benchmark position (the first option, whose length is taken once, here): groups
// 3j, 3j+1 and 3j+2 give row j its portfolio, active and market figure, in that order. A group
// with more than one figure would put a figure outside its row, so it makes the reply
// unparseable, as too few groups do; no figure is dropped. Groups beyond the last row are not
// read.
inline Ref benchmark_rows(PyObject* reply, const Options& options) {
  std::optional<std::string_view> bytes = plain_utf8(reply);
  Ref groups;  // the generic road's groups
  std::string_view body;
  std::size_t group_count = 0;
  if (bytes) {
    body = without_last_percent(*bytes);
    group_count = groups_in(body);
  } else {
    groups = groups_of(without_last_percent(reply).get());
    group_count = static_cast<std::size_t>(PyList_GET_SIZE(groups.get()));
  }
  const Py_ssize_t rows = PyObject_Length(options[0]);
  if (rows < 0) throw PyError{};
  if (static_cast<std::size_t>(rows) > group_count / kRowCells) too_few_groups();
  Ref table = own(PyList_New(rows));
  const char* at = body.data();
  const char* const end = body.data() + body.size();
  for (Py_ssize_t j = 0; j < rows; ++j) {
    Ref row = own(PyList_New(kRowCells));
    for (Py_ssize_t cell = 0; cell < kRowCells; ++cell) {
      Ref figure;
      if (bytes) {
        const std::string_view group = next_group(at, end);
        if (group.find(',') != std::string_view::npos) surplus_figure();
        figure = figure_of(group);
      } else {
        Ref figures = list_to_floats(PyList_GET_ITEM(groups.get(), j * kRowCells + cell));
        if (PyList_GET_SIZE(figures.get()) != 1) surplus_figure();
        figure = Ref::borrow(PyList_GET_ITEM(figures.get(), 0));
      }
      PyList_SET_ITEM(row.get(), cell, figure.release());
    }
    PyList_SET_ITEM(table.get(), j, row.release());
  }
  return table;
}

// A matrix: one trailing "%" dropped before the table reader drops its own, so up to two go.
inline Ref matrix_rows(PyObject* reply, const Options&) {
  if (std::optional<std::string_view> bytes = plain_utf8(reply)) {
    return table_to_floats(without_last_percent(*bytes));
  }
  return table_to_floats(without_last_percent(reply).get());
}

}  // namespace orlenta::analytics::reply_groups
