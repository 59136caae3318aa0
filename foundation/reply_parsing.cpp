/*
 * Converts server replies and argument values into Python floats, ints, lists and tables. Exact
 * str replies take fast paths that read their UTF-8 bytes in place. Any other object takes a
 * generic road that makes the same split, endswith and slice calls Python code would make. Lists
 * are comma-separated. Tables are rows separated by "%", where each row may end in a "," and the
 * whole table in a "%". Numeric conversions turn an ordinary conversion failure into 0.0 or 0
 * instead of raising. The exports namespace wraps each function for the module's calling
 * convention.
 */
#include "foundation/reply_parsing.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "foundation/decimal.hpp"
#include "module/facilities.hpp"

namespace orlenta {

// Only exact str qualifies, so a subclass keeps its own split and friends through the generic
// road. The view borrows the str's internal UTF-8 buffer and is valid only while value is alive.
std::optional<std::string_view> plain_utf8(PyObject* value) {
  if (!PyUnicode_CheckExact(value)) return std::nullopt;
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(value, &size);
  if (data == nullptr) {
    clear_ordinary_error();
    return std::nullopt;
  }
  return std::string_view(data, static_cast<std::size_t>(size));
}

namespace {


Ref zero_float() { return own(PyFloat_FromDouble(0.0)); }

// float() of one piece of a reply that is not a plain decimal, 0.0 when it is no number.
PyObject* float_of_unusual_piece(std::string_view piece) {
  Ref text =
      own(PyUnicode_DecodeUTF8(piece.data(), static_cast<Py_ssize_t>(piece.size()), nullptr));
  // float() syntax applies here, so pieces like " 7 ", "1e3" or "inf" still read as numbers.
  PyObject* value = PyFloat_FromString(text.get());
  if (value == nullptr) {
    clear_ordinary_error();
    return zero_float().release();
  }
  return value;
}

std::size_t count_of(std::string_view text, char separator) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), separator));
}

// Calls f on each piece of `text` split on `separator`: count + 1 pieces, empty ones included.
template <class F>
void for_each_piece(std::string_view text, char separator, F&& f) {
  // Example: "a,,b" calls f(0, "a"), f(1, ""), f(2, "b"), and "" calls f(0, "") once.
  std::size_t index = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t stop = text.find(separator, start);
    if (stop == std::string_view::npos) {
      f(index, text.substr(start));
      return;
    }
    f(index++, text.substr(start, stop - start));
    start = stop + 1;
  }
}

// The hot path of every numeric reply: split and read in one pass over the bytes.
Ref floats_of(std::string_view row) {
  // One slot per piece, counted the same way as for_each_piece. The loop fills every slot because
  // each pass consumes exactly one piece and its comma.
  const auto count = static_cast<Py_ssize_t>(count_of(row, ',') + 1);
  Ref list = own(PyList_New(count));
  const char* p = row.data();
  const char* const end = p + row.size();
  for (Py_ssize_t i = 0; i < count; ++i) {
    const char* const start = p;
    PyObject* value = nullptr;
    // On success scan_plain_decimal leaves p at the piece's comma or end. On failure p is
    // recomputed from start by searching for the next comma, so the whole piece goes to
    // float_of_unusual_piece.
    if (std::optional<double> parsed = scan_plain_decimal(p, end, ',')) {
      value = PyFloat_FromDouble(*parsed);
      // Slots not yet filled are still null, which the list's deallocation tolerates when list is
      // released.
      if (value == nullptr) throw PyError{};
    } else {
      const void* comma = std::memchr(start, ',', static_cast<std::size_t>(end - start));
      p = comma != nullptr ? static_cast<const char*>(comma) : end;
      value = float_of_unusual_piece({start, static_cast<std::size_t>(p - start)});
    }
    PyList_SET_ITEM(list.get(), i, value);
    if (p != end) ++p;  // past the comma
  }
  return list;
}

// Removes at most one character, so "1,2,," becomes "1,2,".
std::string_view without_last(std::string_view text, char last) {
  if (!text.empty() && text.back() == last) text.remove_suffix(1);
  return text;
}

// The generic road, for values that are not plain texts: the same calls Python code would make.
Ref call(PyObject* object, PyObject* method, PyObject* argument) {
  return own(PyObject_CallMethodOneArg(object, method, argument));
}

Ref split(PyObject* object, PyObject* separator) {
  return call(object, interned<"split">(), separator);
}

// `s[:-1] if s.endswith(last) else s`
Ref drop_last(PyObject* object, PyObject* last) {
  // When the text does not end in last, object is returned unchanged, as a borrowed reference.
  if (!truth(call(object, interned<"endswith">(), last).get())) return Ref::borrow(object);
  Ref minus_one = own(PyLong_FromLong(-1));
  Ref slice = own(PySlice_New(nullptr, minus_one.get(), nullptr));
  return own(PyObject_GetItem(object, slice.get()));
}

template <class Convert>
Ref map_pieces(PyObject* pieces, Convert&& convert) {
  // PyIter_Next returns null both at the end and on error. The PyErr_Occurred check below tells
  // the two apart.
  Ref result = own(PyList_New(0));
  Ref iterator = own(PyObject_GetIter(pieces));
  while (Ref piece = Ref::steal(PyIter_Next(iterator.get()))) {
    Ref converted = convert(piece.get());
    check(PyList_Append(result.get(), converted.get()));
  }
  if (PyErr_Occurred()) throw PyError{};
  return result;
}

// The same error Python raises for kv[1] on a one-element list, so both roads of url_param_length
// fail alike.
[[noreturn]] void index_error() { raise(PyExc_IndexError, "list index out of range"); }

}  // namespace

// An exact float is returned as is, and an exact str holding a plain decimal is parsed without
// creating a str. Everything else goes through float(), so "1e3" gives 1000.0 and "abc" gives 0.0.
Ref to_float(PyObject* value) {
  if (PyFloat_CheckExact(value)) return Ref::borrow(value);
  if (std::optional<std::string_view> bytes = plain_utf8(value)) {
    if (std::optional<double> parsed = parse_plain_decimal(*bytes)) {
      return own(PyFloat_FromDouble(*parsed));
    }
  }
  PyObject* converted = PyNumber_Float(value);
  if (converted == nullptr) {
    clear_ordinary_error();  // every failure of the conversion means 0.0
    return zero_float();
  }
  return Ref::steal(converted);
}

// Uses int(), so 3.9 gives 3 and "3.5" gives 0, since int() refuses that text.
Ref to_int(PyObject* value) {
  if (PyLong_CheckExact(value)) return Ref::borrow(value);
  PyObject* converted = PyNumber_Long(value);
  if (converted == nullptr) {
    clear_ordinary_error();
    return own(PyLong_FromLong(0));
  }
  return Ref::steal(converted);
}

// True when float(value) succeeds, e.g. for "1e3" or 5. A failure is handed to
// false_on_value_error.
bool is_numeric(PyObject* value) {
  PyObject* converted = PyNumber_Float(value);
  if (converted != nullptr) {
    Py_DECREF(converted);
    return true;
  }
  return false_on_value_error();
}

namespace {

// The parser refuses every text of white space alone (the empty text included) with a value
// error; answering those here spares the parser's cost on the most common argument, "".
bool blank_text(PyObject* value) {
  if (!PyUnicode_CheckExact(value)) return false;
  const Py_ssize_t length = PyUnicode_GET_LENGTH(value);
  const int kind = PyUnicode_KIND(value);
  const void* data = PyUnicode_DATA(value);
  for (Py_ssize_t i = 0; i < length; ++i) {
    if (!Py_UNICODE_ISSPACE(PyUnicode_READ(kind, data, i))) return false;
  }
  return true;
}

}  // namespace

// Blank texts are answered without calling date_parser. Any other value is true exactly when the
// parser returns without raising.
bool is_date(PyObject* value) {
  if (blank_text(value)) return false;
  PyObject* parsed = PyObject_CallOneArg(date_parser(), value);
  if (parsed != nullptr) {
    Py_DECREF(parsed);
    return true;
  }
  return false_on_value_error();
}

// Example: "1,x,2" gives [1.0, 0.0, 2.0].
Ref list_to_floats(PyObject* reply) {
  if (std::optional<std::string_view> bytes = plain_utf8(reply)) return floats_of(*bytes);
  Ref pieces = split(reply, interned<",">());
  return map_pieces(pieces.get(), to_float);
}

Ref list_to_texts(PyObject* reply) {
  // Same as str.split(","), so "" gives [""].
  if (PyUnicode_CheckExact(reply)) return own(PyUnicode_Split(reply, interned<",">(), -1));
  return split(reply, interned<",">());
}

Ref list_to_floats(std::string_view utf8) { return floats_of(utf8); }

// Example: "1,2,%3,4,%" is trimmed to "1,2,%3,4,", split into rows "1,2," and "3,4,", each row's
// last comma is dropped, and the result is [[1.0, 2.0], [3.0, 4.0]]. An empty reply still gives
// one row.
Ref table_to_floats(std::string_view utf8) {
  const std::string_view table = without_last(utf8, '%');
  Ref rows = own(PyList_New(static_cast<Py_ssize_t>(count_of(table, '%') + 1)));
  // Rows of floats cannot take part in a cycle, so the collector need not look at them while
  // the table grows; they are handed back to it once the table is complete.
  for_each_piece(table, '%', [&](std::size_t i, std::string_view row) {
    Ref values = floats_of(without_last(row, ','));
    PyObject_GC_UnTrack(values.get());
    PyList_SET_ITEM(rows.get(), static_cast<Py_ssize_t>(i), values.release());
  });
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(rows.get()); ++i) {
    PyObject_GC_Track(PyList_GET_ITEM(rows.get(), i));
  }
  return rows;
}

Ref table_to_floats(PyObject* reply) {
  if (std::optional<std::string_view> bytes = plain_utf8(reply)) return table_to_floats(*bytes);
  // Same steps through method calls: drop one trailing "%", split on "%", then for each row drop
  // one trailing "," and convert it.
  Ref table = drop_last(reply, interned<"%">());
  Ref rows = split(table.get(), interned<"%">());
  return map_pieces(rows.get(), [](PyObject* row) {
    Ref trimmed = drop_last(row, interned<",">());
    return list_to_floats(trimmed.get());
  });
}

Ref table_to_texts(PyObject* reply) {
  if (PyUnicode_CheckExact(reply)) {
    const Py_ssize_t length = PyUnicode_GET_LENGTH(reply);
    // Only the table's trailing "%" is removed, not a row's trailing ",": "a,b,%c%" gives [["a",
    // "b", ""], ["c"]].
    const bool closed = length > 0 && PyUnicode_READ_CHAR(reply, length - 1) == '%';
    Ref table = own(PyUnicode_Substring(reply, 0, closed ? length - 1 : length));
    Ref rows = own(PyUnicode_Split(table.get(), interned<"%">(), -1));
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(rows.get()); ++i) {
      Ref values = own(PyUnicode_Split(PyList_GET_ITEM(rows.get(), i), interned<",">(), -1));
      // PyList_SetItem takes over values and drops the row's str in that slot.
      check(PyList_SetItem(rows.get(), i, values.release()));
    }
    return rows;
  }
  Ref table = drop_last(reply, interned<"%">());
  Ref rows = split(table.get(), interned<"%">());
  return map_pieces(rows.get(), list_to_texts);
}

// Only the first item whose key matches counts. Its value is read up to any further "=", and its
// commas are counted plus one: "a=1&b=x,y,z&c=2" with "b" gives 3. A matching item with no "="
// raises IndexError, and no match gives 0.
Ref url_param_length(PyObject* query, PyObject* name) {
  std::optional<std::string_view> text = plain_utf8(query);
  // Both query and name must be exact str for the fast path.
  std::optional<std::string_view> wanted = text ? plain_utf8(name) : std::nullopt;
  if (text && wanted) {
    std::optional<std::size_t> count;
    bool broken = false;
    for_each_piece(*text, '&', [&](std::size_t, std::string_view item) {
      // Once a match or a broken item is found, later items are skipped, as the return does in the
      // generic loop.
      if (count || broken) return;
      const std::size_t equals = item.find('=');
      if (item.substr(0, equals) != *wanted) return;
      if (equals == std::string_view::npos) {
        broken = true;
        return;
      }
      const std::string_view value = item.substr(equals + 1);
      count = count_of(value.substr(0, value.find('=')), ',') + 1;
    });
    if (broken) index_error();
    return own(PyLong_FromSize_t(count.value_or(0)));
  }
  // `for item in query.split("&"): kv = item.split("="); if kv[0] == name: ...`
  Ref items = split(query, interned<"&">());
  Ref iterator = own(PyObject_GetIter(items.get()));
  while (Ref item = Ref::steal(PyIter_Next(iterator.get()))) {
    Ref parts = split(item.get(), interned<"=">());
    Ref key = own(PySequence_GetItem(parts.get(), 0));
    if (!equal(key.get(), name)) continue;
    Ref value = own(PySequence_GetItem(parts.get(), 1));
    Ref pieces = split(value.get(), interned<",">());
    const Py_ssize_t count = PyObject_Length(pieces.get());
    // PyObject_Length returns -1 with an error set when pieces has no length.
    if (count < 0) throw PyError{};
    return own(PyLong_FromSsize_t(count));
  }
  // Separates an iteration error from the normal end of items.
  if (PyErr_Occurred()) throw PyError{};
  return own(PyLong_FromLong(0));
}

namespace exports {
// Each wrapper reads its arguments by position, in the order of its Param list.
Ref url_param_length(PyObject*, const Args& a) { return orlenta::url_param_length(a[0], a[1]); }
Ref is_date(PyObject*, const Args& a) { return boolean(orlenta::is_date(a[0])); }
Ref is_numeric(PyObject*, const Args& a) { return boolean(orlenta::is_numeric(a[0])); }
Ref to_float(PyObject*, const Args& a) { return orlenta::to_float(a[0]); }
Ref to_int(PyObject*, const Args& a) { return orlenta::to_int(a[0]); }
Ref list_to_floats(PyObject*, const Args& a) { return orlenta::list_to_floats(a[0]); }
Ref list_to_texts(PyObject*, const Args& a) { return orlenta::list_to_texts(a[0]); }
Ref table_to_floats(PyObject*, const Args& a) { return orlenta::table_to_floats(a[0]); }
Ref table_to_texts(PyObject*, const Args& a) { return orlenta::table_to_texts(a[0]); }
}  // namespace exports

}  // namespace orlenta
