// Declaring exported callables: their arguments, defaults and the one argument parser.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "module/ref.hpp"

namespace orlenta {

// A default value, fixed when the module starts; only immutable kinds are possible.
struct Default {
  enum class Kind : std::uint8_t { Required, None, Int, Float, Text, Bool };
  Kind kind = Kind::Required;
  long long int_value = 0;
  double float_value = 0.0;
  const char* text_value = nullptr;
};

struct Param {
  const char* name;
  Default fallback;
};

struct NoneDefault {};
inline constexpr NoneDefault none_default{};

constexpr Param arg(const char* name) { return {name, {}}; }
constexpr Param arg(const char* name, int value) { return {name, {Default::Kind::Int, value}}; }
constexpr Param arg(const char* name, double value) {
  return {name, {Default::Kind::Float, 0, value}};
}
constexpr Param arg(const char* name, const char* value) {
  return {name, {Default::Kind::Text, 0, 0.0, value}};
}
constexpr Param arg(const char* name, bool value) { return {name, {Default::Kind::Bool, value}}; }
constexpr Param arg(const char* name, NoneDefault) { return {name, {Default::Kind::None}}; }

inline constexpr std::size_t kMaxParams = 24;

// Borrowed argument values in parameter order (defaults filled in).
class Args {
 public:
  explicit Args(std::size_t count = 0) : count_(count) {}

  // Operations resolve their indices at compile time; this catches a table that slipped past.
  PyObject* operator[](std::size_t index) const {
    if (index >= count_) raise(PyExc_SystemError, "argument index out of range");
    return values_[index];
  }
  PyObject*& slot(std::size_t index) { return values_[index]; }
  std::size_t size() const { return count_; }

 private:
  std::array<PyObject*, kMaxParams> values_{};
  std::size_t count_;
};

// How a callable receives its first object: methods count it as a positional argument. A method
// that reaches its class's native state accepts only instances of that class (or a subclass).
enum class Receiver : std::uint8_t { None, Object, Instance };

using Body = Ref (*)(PyObject* self, const Args& args);

struct Callable {
  const char* name;
  std::span<const Param> params;
  Body body;
  Receiver receiver = Receiver::None;
};

constexpr Callable function(const char* name, std::span<const Param> params, Body body) {
  return {name, params, body, Receiver::None};
}
constexpr Callable method(const char* name, std::span<const Param> params, Body body) {
  return {name, params, body, Receiver::Object};
}
constexpr Callable native_method(const char* name, std::span<const Param> params, Body body) {
  return {name, params, body, Receiver::Instance};
}

// Binds positional and keyword arguments, raising TypeError in the host's wording.
Args parse_arguments(const Callable& callable, PyObject* const* defaults, PyObject* const* args,
                     Py_ssize_t nargs, PyObject* kwnames);

// A method called without any object at all.
[[noreturn]] void raise_missing_object(const Callable& callable);

// Refuses an object of another kind than `holder`, the class that made the method, as the host
// refuses one for its own methods, before any of the object is read or written.
void check_instance(const Callable& callable, PyObject* holder, PyObject* self);

// The object a declared value stands for (new reference); a required value has none.
Ref make_value(const Default& value);

// Makes the default objects of a callable, once, at module start.
void make_defaults(const Callable& callable, std::array<PyObject*, kMaxParams>& defaults);

// Per-callable C entry point and method table entry, instantiated for each declared callable.
template <const Callable& C>
struct Entry {
  static_assert(C.params.size() <= kMaxParams, "too many parameters");

  // For methods the object arrives as the first positional argument, as it does for a function
  // bound by a class; `holder` is the class that made it (none for a module function).
  static PyObject* call(PyObject* holder, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames) {
    return boundary([&] {
      nargs = PyVectorcall_NARGS(nargs);
      PyObject* self = nullptr;
      if constexpr (C.receiver != Receiver::None) {
        if (nargs == 0) raise_missing_object(C);
        self = *args++;
        --nargs;
      }
      if constexpr (C.receiver == Receiver::Instance) check_instance(C, holder, self);
      Args bound = parse_arguments(C, defaults.data(), args, nargs, kwnames);
      return C.body(self, bound);
    });
  }

  static PyMethodDef* definition() {
    if (!ready) {
      make_defaults(C, defaults);
      ready = true;
    }
    return &def;
  }

  static inline std::array<PyObject*, kMaxParams> defaults{};
  static inline bool ready = false;
  static inline PyMethodDef def{
      C.name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&Entry::call)),
      METH_FASTCALL | METH_KEYWORDS, nullptr};
};

}  // namespace orlenta
