// The client's fields: ordinary instance attributes, read and written by name.
#pragma once

#include "foundation/outcome.hpp"
#include "module/ref.hpp"

namespace orlenta {

template <Literal Name>
Ref field(PyObject* object) {
  return get_attr(object, interned<Name>());
}

template <Literal Name>
void set_field(PyObject* object, PyObject* value) {
  set_attr(object, interned<Name>(), value);
}

inline void set_outcome(PyObject* client, Outcome outcome) {
  set_field<"_error">(client, member(outcome));
}

// Calls `object.name(args...)`.
template <Literal Name, class... Args>
Ref call_method(PyObject* object, Args*... args) {
  PyObject* stack[] = {object, args...};
  return own(PyObject_VectorcallMethod(interned<Name>(), stack, 1 + sizeof...(Args), nullptr));
}

}  // namespace orlenta
