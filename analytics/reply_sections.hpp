// Readers of replies made of "%"-separated sections, for the families whose replies are so made.
// Plain texts are read natively from their UTF-8 bytes; any other reply (a text subclass, lone
// surrogates) takes the generic road, which makes the same calls Python code would.
#pragma once

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "foundation/reply_parsing.hpp"

namespace orlenta::analytics::reply_groups {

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

[[noreturn]] inline void too_few_sections() {
  raise(PyExc_ValueError, "the reply holds fewer sections than its reader needs");
}

// One trailing "%" dropped, then each "%"-separated section a list of figures read as it is (a
// trailing "," gives a last 0.0). `wanted` > 0 reads only that many sections and refuses a reply
// with fewer; 0 reads them all.
inline Ref figure_sections(PyObject* reply, Py_ssize_t wanted) {
  if (std::optional<std::string_view> bytes = plain_utf8(reply)) {
    const std::string_view body = without_last_percent(*bytes);
    const auto found = static_cast<Py_ssize_t>(groups_in(body));
    if (found < wanted) too_few_sections();
    const Py_ssize_t kept = wanted > 0 ? wanted : found;
    Ref result = own(PyList_New(kept));
    const char* at = body.data();
    for (Py_ssize_t i = 0; i < kept; ++i) {
      PyList_SET_ITEM(result.get(), i,
                      list_to_floats(next_group(at, body.data() + body.size())).release());
    }
    return result;
  }
  Ref groups = groups_of(without_last_percent(reply).get());
  const Py_ssize_t found = PyList_GET_SIZE(groups.get());
  if (found < wanted) too_few_sections();
  if (wanted > 0) check(PyList_SetSlice(groups.get(), wanted, found, nullptr));
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(groups.get()); ++i) {
    check(PyList_SetItem(groups.get(), i,
                         list_to_floats(PyList_GET_ITEM(groups.get(), i)).release()));
  }
  return groups;
}

}  // namespace orlenta::analytics::reply_groups
