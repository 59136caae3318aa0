// Readers of the "%"-separated replies of the active-risk and matrix operations. Plain texts are
// read natively from their UTF-8 bytes; any other reply (a text subclass, lone surrogates) takes
// the generic road, which makes the same calls Python code would.
#pragma once

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "client/frame.hpp"
#include "foundation/decimal.hpp"
#include "foundation/reply_parsing.hpp"

namespace orlenta::analytics::reply_groups {

using frame::Options;

// The UTF-8 bytes of an exact text; nullopt sends the reply down the generic road.
inline std::optional<std::string_view> plain_bytes(PyObject* reply) {
  if (!PyUnicode_CheckExact(reply)) return std::nullopt;
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(reply, &size);
  if (data == nullptr) {
    clear_ordinary_error();
    return std::nullopt;
  }
  return std::string_view(data, static_cast<std::size_t>(size));
}

inline std::string_view without_last_percent(std::string_view text) {
  if (!text.empty() && text.back() == '%') text.remove_suffix(1);
  return text;
}

// `reply[:-1] if reply.endswith("%") else reply`
inline Ref without_last_percent(PyObject* reply) {
  Ref ends = own(PyObject_CallMethodOneArg(reply, interned<"endswith">(), interned<"%">()));
  if (!truth(ends.get())) return Ref::borrow(reply);
  Ref minus_one = own(PyLong_FromLong(-1));
  Ref slice = own(PySlice_New(nullptr, minus_one.get(), nullptr));
  return own(PyObject_GetItem(reply, slice.get()));
}

// `text.split("%")`, as a list.
inline Ref groups_of(PyObject* text) {
  Ref groups = own(PyObject_CallMethodOneArg(text, interned<"split">(), interned<"%">()));
  return own(PySequence_List(groups.get()));
}

inline std::size_t groups_in(std::string_view body) {
  return static_cast<std::size_t>(std::count(body.begin(), body.end(), '%')) + 1;
}

// The group that starts at `at`; `at` moves past its closing "%".
inline std::string_view next_group(const char*& at, const char* end) {
  const void* stop = std::memchr(at, '%', static_cast<std::size_t>(end - at));
  const char* const group_end = stop != nullptr ? static_cast<const char*>(stop) : end;
  const std::string_view group(at, static_cast<std::size_t>(group_end - at));
  at = group_end == end ? end : group_end + 1;
  return group;
}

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
inline Ref figure_groups(PyObject* reply, const Options&) {
  if (std::optional<std::string_view> bytes = plain_bytes(reply)) {
    const std::string_view body = without_last_percent(*bytes);
    const auto count = static_cast<Py_ssize_t>(groups_in(body));
    Ref result = own(PyList_New(count));
    const char* at = body.data();
    for (Py_ssize_t i = 0; i < count; ++i) {
      PyList_SET_ITEM(result.get(), i,
                      list_to_floats(next_group(at, body.data() + body.size())).release());
    }
    return result;
  }
  Ref groups = groups_of(without_last_percent(reply).get());
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(groups.get()); ++i) {
    check(PyList_SetItem(groups.get(), i,
                         list_to_floats(PyList_GET_ITEM(groups.get(), i)).release()));
  }
  return groups;
}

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
  std::optional<std::string_view> bytes = plain_bytes(reply);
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
  if (std::optional<std::string_view> bytes = plain_bytes(reply)) {
    return table_to_floats(without_last_percent(*bytes));
  }
  return table_to_floats(without_last_percent(reply).get());
}

}  // namespace orlenta::analytics::reply_groups
