#include "module/binding.hpp"

#include <structmember.h>

#include <deque>
#include <string>

namespace orlenta {
namespace {

int instance_traverse(PyObject* self, visitproc visit, void* arg) {
  Py_VISIT(reinterpret_cast<Instance*>(self)->dict);
  Py_VISIT(Py_TYPE(self));
  return 0;
}

int instance_clear(PyObject* self) {
  Py_CLEAR(reinterpret_cast<Instance*>(self)->dict);
  return 0;
}

PyMemberDef instance_members[] = {
    {"__dictoffset__", T_PYSSIZET, offsetof(Instance, dict), READONLY, nullptr},
    {"__weaklistoffset__", T_PYSSIZET, offsetof(Instance, weakrefs), READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

PyGetSetDef instance_getset[] = {
    {"__dict__", PyObject_GenericGetDict, PyObject_GenericSetDict, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Type specs must outlive their types, which live as long as the process.
struct TypeSpec {
  std::string name;
  PyType_Slot slots[6];
  PyType_Spec spec;
};
std::deque<TypeSpec> type_specs;

}  // namespace

void destroy_instance(PyObject* self, void (*release_native)(PyObject*)) {
  PyTypeObject* type = Py_TYPE(self);
  PyObject_GC_UnTrack(self);
  if (reinterpret_cast<Instance*>(self)->weakrefs != nullptr) PyObject_ClearWeakRefs(self);
  if (release_native != nullptr) release_native(self);
  instance_clear(self);
  type->tp_free(self);
  Py_DECREF(type);
}

void instance_dealloc(PyObject* self) { destroy_instance(self); }

Ref module_name() { return Ref::borrow(interned<"orlenta_corvane">()); }

Ref make_function(PyMethodDef* def) {
  Ref module = module_name();
  return own(PyCFunction_NewEx(def, nullptr, module.get()));
}

ClassBuilder::ClassBuilder(const char* name, Py_ssize_t basic_size, destructor dealloc) {
  TypeSpec& storage = type_specs.emplace_back();
  storage.name = std::string("orlenta_corvane.") + name;
  storage.slots[0] = {Py_tp_dealloc, reinterpret_cast<void*>(dealloc)};
  storage.slots[1] = {Py_tp_traverse, reinterpret_cast<void*>(&instance_traverse)};
  storage.slots[2] = {Py_tp_clear, reinterpret_cast<void*>(&instance_clear)};
  storage.slots[3] = {Py_tp_members, instance_members};
  storage.slots[4] = {Py_tp_getset, instance_getset};
  storage.slots[5] = {0, nullptr};
  storage.spec = {storage.name.c_str(), static_cast<int>(basic_size), 0,
                  Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_HAVE_GC, storage.slots};
  type_ = own(PyType_FromSpec(&storage.spec));
  // Renamed to the bare name, as a class statement names it: error messages show it.
  check(PyObject_SetAttrString(type_.get(), "__name__", own(PyUnicode_FromString(name)).get()));
}

// A function held by the class: its qualified name reads "Class.name".
Ref ClassBuilder::class_function(PyMethodDef* def) {
  Ref module = module_name();
  return own(PyCFunction_NewEx(def, type_.get(), module.get()));
}

ClassBuilder& ClassBuilder::add_method(const char* attribute, PyMethodDef* def) {
  // Bound to an instance on access, so the object arrives as the first argument.
  Ref method = own(PyInstanceMethod_New(class_function(def).get()));
  check(PyObject_SetAttrString(type_.get(), attribute, method.get()));
  return *this;
}

ClassBuilder& ClassBuilder::add_static(PyMethodDef* def) {
  Ref wrapped = own(PyStaticMethod_New(class_function(def).get()));
  check(PyObject_SetAttrString(type_.get(), def->ml_name, wrapped.get()));
  return *this;
}

// Binds as a class body does, telling the property its name (its error messages use it).
void ClassBuilder::bind_property(const char* name, PyObject* property) {
  Ref attribute = own(PyUnicode_FromString(name));
  check(PyObject_SetAttr(type_.get(), attribute.get(), property));
  Ref named =
      own(PyObject_CallMethod(property, "__set_name__", "OO", type_.get(), attribute.get()));
}

ClassBuilder& ClassBuilder::add_property(PyMethodDef* getter, PyMethodDef* setter) {
  Ref get = class_function(getter);
  Ref property = own(PyObject_CallOneArg(reinterpret_cast<PyObject*>(&PyProperty_Type), get.get()));
  bind_property(getter->ml_name, property.get());
  if (setter == nullptr) return *this;
  // As a class body's `@X.setter` does: look the property up again and attach the setter.
  PyObject* bound = PyDict_GetItemString(type()->tp_dict, getter->ml_name);
  if (bound == nullptr) raise(PyExc_SystemError, "property vanished from its class");
  Ref set = class_function(setter);
  Ref with_setter = own(PyObject_CallMethod(bound, "setter", "O", set.get()));
  bind_property(getter->ml_name, with_setter.get());
  return *this;
}

}  // namespace orlenta
