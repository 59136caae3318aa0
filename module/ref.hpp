// Ownership of Python references and the one boundary where C++ errors become Python errors.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <new>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <unistd.h>

namespace orlenta {

// Thrown while a Python exception is set; the entry-point boundary returns NULL for it.
struct PyError {};

// Once the interpreter finalizes, 3.11 ends every other thread that asks for the GIL with
// pthread_exit, whose forced unwinding would run our frames' cleanups without the GIL (or meet a
// noexcept frame and abort). A thread so ended stops here instead and waits for the process to
// end, as later interpreters make such threads do themselves.
[[noreturn]] inline void park_thread() noexcept {
  for (;;) pause();
}

// Whether this thread may touch reference counts: not while the interpreter unwinds it (above)
// without the GIL. The finalizing test comes first, as it alone is cheap.
inline bool may_release_references() noexcept {
  return !_Py_IsFinalizing() || PyGILState_Check();
}

// The one owning handle for a PyObject*. Raw pointers elsewhere are borrowed.
class Ref {
 public:
  Ref() noexcept = default;
  static Ref steal(PyObject* object) noexcept { return Ref(object); }
  static Ref borrow(PyObject* object) noexcept {
    Py_XINCREF(object);
    return Ref(object);
  }

  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Ref& operator=(Ref&& other) noexcept {
    if (this != &other) Py_XSETREF(object_, std::exchange(other.object_, nullptr));
    return *this;
  }
  ~Ref() {
    // What a thread ended at exit still holds is left to the ending process.
    if (object_ != nullptr && may_release_references()) Py_DECREF(object_);
  }

  PyObject* get() const noexcept { return object_; }
  // Hands ownership to the caller (usually the interpreter, as a return value).
  PyObject* release() noexcept { return std::exchange(object_, nullptr); }
  explicit operator bool() const noexcept { return object_ != nullptr; }

 private:
  explicit Ref(PyObject* object) noexcept : object_(object) {}
  PyObject* object_ = nullptr;
};

// Takes a new reference returned by the C API; NULL means a Python error is set.
inline Ref own(PyObject* result) {
  if (result == nullptr) throw PyError{};
  return Ref::steal(result);
}

inline int check(int status) {
  if (status < 0) throw PyError{};
  return status;
}

[[noreturn]] inline void raise(PyObject* type, const char* message) {
  PyErr_SetString(type, message);
  throw PyError{};
}

inline Ref none() { return Ref::borrow(Py_None); }
inline Ref boolean(bool value) { return Ref::borrow(value ? Py_True : Py_False); }
inline Ref text(std::string_view utf8) {
  return own(PyUnicode_FromStringAndSize(utf8.data(), static_cast<Py_ssize_t>(utf8.size())));
}

// The host's truth test and comparisons, as Python code spells them (no identity shortcut).
inline bool truth(PyObject* value) { return check(PyObject_IsTrue(value)) != 0; }
inline bool compare(PyObject* left, PyObject* right, int op) {
  Ref result = own(PyObject_RichCompare(left, right, op));
  return truth(result.get());
}
inline bool equal(PyObject* left, PyObject* right) { return compare(left, right, Py_EQ); }
inline bool not_equal(PyObject* left, PyObject* right) { return compare(left, right, Py_NE); }

// Runs an entry point's body; exactly here C++ failures turn into a Python exception.
template <class Body>
PyObject* boundary(Body&& body) noexcept {
  try {
    return body().release();
  } catch (const PyError&) {
    return nullptr;
  } catch (const std::bad_alloc&) {
    return PyErr_NoMemory();
  } catch (const std::exception& failure) {
    PyErr_SetString(PyExc_SystemError, failure.what());
    return nullptr;
  } catch (...) {
    // Not an exception of ours: the unwinding of a thread that the finalizing interpreter ended
    // inside a call back into Python. Anything else still ends the process, as before.
    if (std::current_exception() != nullptr) std::terminate();
    park_thread();
  }
}

// Releases the GIL for the lifetime of the object (blocking I/O only; no Python calls inside).
class WithoutGil {
 public:
  WithoutGil() noexcept : main_thread_(_PyOS_IsMainThread() != 0), saved_(PyEval_SaveThread()) {}
  ~WithoutGil() { take_back(); }
  WithoutGil(const WithoutGil&) = delete;
  WithoutGil& operator=(const WithoutGil&) = delete;

  // Whether the GIL was released on the main thread, the one signal handlers run on.
  bool main_thread() const noexcept { return main_thread_; }

  // Runs `briefly` with the GIL held again, then releases it; `briefly` must not throw.
  template <class Body>
  auto held(Body&& briefly) noexcept {
    take_back();
    auto result = briefly();
    saved_ = PyEval_SaveThread();
    return result;
  }

 private:
  void take_back() noexcept {
    // A thread that would be ended for asking (see park_thread) does not ask; one that was
    // already waiting when finalization began is caught before any cleanup of ours runs.
    if (!main_thread_ && _Py_IsFinalizing()) park_thread();
    try {
      PyEval_RestoreThread(saved_);
    } catch (...) {  // nothing but that unwinding can leave the interpreter's C code
      park_thread();
    }
  }

  bool main_thread_;
  PyThreadState* saved_;
};

// A string literal usable as a template argument.
template <std::size_t N>
struct Literal {
  char chars[N];
  constexpr Literal(const char (&literal)[N]) { std::copy_n(literal, N, chars); }
};

// An interned Python text made on first use and kept for the life of the process.
template <Literal L>
PyObject* interned() {
  static PyObject* const value = [] {
    PyObject* made = PyUnicode_InternFromString(L.chars);
    if (made == nullptr) throw PyError{};
    return made;
  }();
  return value;
}

// The ordinary error (an Exception) now set, taken out of the error indicator. Anything else, a
// keyboard interrupt or an exit request, stays set and keeps propagating as PyError.
class CaughtError {
 public:
  static CaughtError take() {
    if (!PyErr_ExceptionMatches(PyExc_Exception)) throw PyError{};
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    if (traceback != nullptr) PyException_SetTraceback(value, traceback);
    return CaughtError(type, value, traceback);
  }

  PyObject* value() const { return value_.get(); }
  Ref text() const { return own(PyObject_Str(value_.get())); }
  // Sets the error again, unchanged, for the caller to receive.
  [[noreturn]] void raise_again() {
    PyErr_Restore(type_.release(), value_.release(), traceback_.release());
    throw PyError{};
  }

 private:
  CaughtError(PyObject* type, PyObject* value, PyObject* traceback)
      : type_(Ref::steal(type)), value_(Ref::steal(value)), traceback_(Ref::steal(traceback)) {}
  Ref type_, value_, traceback_;
};

// Raises the host's general exception, Exception(argument), optionally in the context of another.
[[noreturn]] inline void raise_exception(PyObject* argument, PyObject* context = nullptr) {
  Ref error = own(PyObject_CallOneArg(PyExc_Exception, argument));
  if (context != nullptr) PyException_SetContext(error.get(), Py_NewRef(context));
  PyErr_SetObject(PyExc_Exception, error.get());
  throw PyError{};
}

// For conversions that answer any failure with a fallback: an ordinary error (an Exception) now
// set is cleared; anything else, a keyboard interrupt or an exit request, keeps propagating.
inline void clear_ordinary_error() {
  if (!PyErr_ExceptionMatches(PyExc_Exception)) throw PyError{};
  PyErr_Clear();
}

// For gates: a value error now set means "no"; any other error keeps propagating.
inline bool false_on_value_error() {
  if (!PyErr_ExceptionMatches(PyExc_ValueError)) throw PyError{};
  PyErr_Clear();
  return false;
}

inline Ref get_attr(PyObject* object, PyObject* name) {
  return own(PyObject_GetAttr(object, name));
}
inline void set_attr(PyObject* object, PyObject* name, PyObject* value) {
  check(PyObject_SetAttr(object, name, value));
}

}  // namespace orlenta
