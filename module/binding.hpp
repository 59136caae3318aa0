// Making the host's function, method, property and class objects from declared callables.
#pragma once

#include "module/callable.hpp"

namespace orlenta {

// Every instance starts with this: attributes live in an ordinary instance dict.
struct Instance {
  PyObject_HEAD PyObject* dict;
  PyObject* weakrefs;
};

// Destroys an instance in the documented order; `release_native` frees what a kind holds
// beyond its dict (a kind with native state passes its own dealloc that calls this).
void destroy_instance(PyObject* self, void (*release_native)(PyObject*) = nullptr);
void instance_dealloc(PyObject* self);

Ref module_name();

// A module-level function object, recorded under the module's name.
Ref make_function(PyMethodDef* def);

template <const Callable& C>
Ref function_object() {
  return make_function(Entry<C>::definition());
}

// Builds a heap type (metatype `type`, base `object`, instance dict) and fills its namespace
// in declaration order, as a class body would.
class ClassBuilder {
 public:
  ClassBuilder(const char* name, Py_ssize_t basic_size = sizeof(Instance),
               destructor dealloc = instance_dealloc);

  template <const Callable& C>
  ClassBuilder& method(const char* attribute = C.name) {
    return add_method(attribute, Entry<C>::definition());
  }
  template <const Callable& C>
  ClassBuilder& static_method() {
    return add_static(Entry<C>::definition());
  }
  template <const Callable& Getter>
  ClassBuilder& property() {
    return add_property(Entry<Getter>::definition(), nullptr);
  }
  template <const Callable& Getter, const Callable& Setter>
  ClassBuilder& property() {
    return add_property(Entry<Getter>::definition(), Entry<Setter>::definition());
  }

  PyTypeObject* type() const { return reinterpret_cast<PyTypeObject*>(type_.get()); }
  Ref finish() { return std::move(type_); }

 private:
  ClassBuilder& add_method(const char* attribute, PyMethodDef* def);
  ClassBuilder& add_static(PyMethodDef* def);
  ClassBuilder& add_property(PyMethodDef* getter, PyMethodDef* setter);
  void bind_property(const char* name, PyObject* property);
  Ref class_function(PyMethodDef* def);

  Ref type_;
};

}  // namespace orlenta
