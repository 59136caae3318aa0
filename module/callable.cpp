/*
 * Binds a vectorcall's arguments to a declared callable's parameters, raising TypeError in the
 * host's wording when they don't fit. parse_arguments copies the positional values first. It then
 * looks each remaining parameter up among the keyword names, and falls back to that parameter's
 * default object. If some keyword is left unmatched, reject_keywords works out which rule it
 * broke. make_defaults builds those default objects once, and parse_arguments later borrows them
 * through the defaults array.
 */
#include "module/callable.hpp"

#include <cstring>

namespace orlenta {
namespace {

// Counting stops at the first defaulted parameter, so params (a, b, c=1) give 2.
Py_ssize_t required_count(const Callable& callable) {
  Py_ssize_t count = 0;
  for (const Param& param : callable.params) {
    if (param.fallback.kind != Default::Kind::Required) break;
    ++count;
  }
  return count;
}

// "f() takes exactly 2 positional arguments (3 given)"; the object counts for methods.
[[noreturn]] void wrong_count(const Callable& callable, Py_ssize_t found) {
  // For methods the object counts toward both bounds and toward the number given, as the host
  // reports for bound functions.
  const Py_ssize_t self = callable.receiver != Receiver::None ? 1 : 0;
  const Py_ssize_t least = required_count(callable) + self;
  const Py_ssize_t most = static_cast<Py_ssize_t>(callable.params.size()) + self;
  found += self;
  // Example: a method with params (a, b=1) called with three values after the object gives least
  // 2, most 3 and found 4. That reads "takes at most 3 positional arguments (4 given)".
  const Py_ssize_t expected = found < least ? least : most;
  const char* bound = least == most ? "exactly" : found < least ? "at least" : "at most";
  PyErr_Format(PyExc_TypeError, "%s() takes %s %zd positional argument%s (%zd given)",
               callable.name, bound, expected, expected == 1 ? "" : "s", found);
  throw PyError{};
}

bool names(PyObject* keyword, const char* name) {
  return PyUnicode_Check(keyword) && PyUnicode_CompareWithASCIIString(keyword, name) == 0;
}

// Called only when some keyword matched no parameter still open: says which rule it broke.
[[noreturn]] void reject_keywords(const Callable& callable, Py_ssize_t nargs, PyObject* kwnames) {
  const Py_ssize_t count = PyTuple_GET_SIZE(kwnames);
  for (Py_ssize_t k = 0; k < count; ++k) {
    PyObject* keyword = PyTuple_GET_ITEM(kwnames, k);
    if (!PyUnicode_Check(keyword)) {
      PyErr_Format(PyExc_TypeError, "%s() keywords must be strings", callable.name);
      throw PyError{};
    }
    bool open = false;
    // For a method, a keyword named self collides with the object already taken from the
    // positional arguments.
    bool given = callable.receiver != Receiver::None && names(keyword, "self");
    for (std::size_t i = 0; i < callable.params.size(); ++i) {
      if (!names(keyword, callable.params[i].name)) continue;
      (static_cast<Py_ssize_t>(i) < nargs ? given : open) = true;
    }
    if (given) {
      PyErr_Format(PyExc_TypeError, "%s() got multiple values for keyword argument '%U'",
                   callable.name, keyword);
      throw PyError{};
    }
    if (!open) {
      PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", callable.name,
                   keyword);
      throw PyError{};
    }
  }
  // Reached only if every keyword passed both tests, which the caller's condition for calling this
  // excludes.
  raise(PyExc_SystemError, "keyword arguments could not be bound");
}

}  // namespace

// Passing -1 makes the count given 0 once the object's 1 is added.
void raise_missing_object(const Callable& callable) { wrong_count(callable, -1); }

void check_instance(const Callable& callable, PyObject* holder, PyObject* self) {
  // holder is the class passed to PyCFunction_NewEx by ClassBuilder; a module function has none.
  if (holder == nullptr || !PyType_Check(holder)) {
    raise(PyExc_SystemError, "a method for instances was made outside its class");
  }
  auto* kind = reinterpret_cast<PyTypeObject*>(holder);
  if (PyObject_TypeCheck(self, kind)) return;
  PyErr_Format(PyExc_TypeError,
               "descriptor '%s' for '%.100s' objects doesn't apply to a '%.100s' object",
               callable.name, kind->tp_name, Py_TYPE(self)->tp_name);
  throw PyError{};
}

Args parse_arguments(const Callable& callable, PyObject* const* defaults, PyObject* const* args,
                     Py_ssize_t nargs, PyObject* kwnames) {
  const auto count = static_cast<Py_ssize_t>(callable.params.size());
  // Too many positional values are refused before anything is bound.
  if (nargs > count) wrong_count(callable, nargs);

  Args bound(callable.params.size());
  for (Py_ssize_t i = 0; i < nargs; ++i) bound.slot(i) = args[i];

  const Py_ssize_t keywords = kwnames != nullptr ? PyTuple_GET_SIZE(kwnames) : 0;
  Py_ssize_t matched = 0;
  for (Py_ssize_t i = nargs; i < count; ++i) {
    PyObject* value = nullptr;
    // Keyword values follow the positional ones in args, at index nargs + k.
    for (Py_ssize_t k = 0; k < keywords && value == nullptr; ++k) {
      if (names(PyTuple_GET_ITEM(kwnames, k), callable.params[i].name)) value = args[nargs + k];
    }
    if (value != nullptr) {
      ++matched;
    } else if (defaults[i] == nullptr) {
      // Reports i given, the number of parameters bound before the missing one.
      wrong_count(callable, i);
    } else {
      value = defaults[i];
    }
    bound.slot(i) = value;
  }
  // Fewer matched parameters than keywords means some keyword named no open parameter.
  if (matched < keywords) reject_keywords(callable, nargs, kwnames);
  return bound;
}

Ref make_value(const Default& value) {
  switch (value.kind) {
    case Default::Kind::Required:
      break;
    case Default::Kind::None:
      return none();
    case Default::Kind::Int:
      return own(PyLong_FromLongLong(value.int_value));
    case Default::Kind::Float:
      return own(PyFloat_FromDouble(value.float_value));
    case Default::Kind::Text:
      return own(PyUnicode_FromString(value.text_value));
    case Default::Kind::Bool:
      return boolean(value.int_value != 0);
  }
  raise(PyExc_SystemError, "a required argument has no value");
}

void make_defaults(const Callable& callable, std::array<PyObject*, kMaxParams>& defaults) {
  for (std::size_t i = 0; i < callable.params.size(); ++i) {
    const Default& fallback = callable.params[i].fallback;
    // A required parameter's slot stays nullptr, which parse_arguments takes as "must be given".
    if (fallback.kind == Default::Kind::Required) continue;
    // Defaults live as long as the process, like the functions that use them.
    defaults[i] = make_value(fallback).release();
  }
}

}  // namespace orlenta
