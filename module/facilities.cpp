#include "module/facilities.hpp"

namespace orlenta {
namespace {

// Held for the life of the process, like everything the module builds.
PyObject* bound_enum_base = nullptr;
PyObject* bound_date_parser = nullptr;

PyObject* load(const char* module_name, const char* attribute) {
  Ref module = own(PyImport_ImportModule(module_name));
  return own(PyObject_GetAttrString(module.get(), attribute)).release();
}

}  // namespace

void bind_facilities() {
  if (bound_enum_base == nullptr) bound_enum_base = load("enum", "Enum");
  if (bound_date_parser == nullptr) bound_date_parser = load("dateutil.parser", "parse");
}

PyObject* enum_base() { return bound_enum_base; }
PyObject* date_parser() { return bound_date_parser; }

}  // namespace orlenta
