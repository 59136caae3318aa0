// The module `orlenta_corvane`: multi-phase start-up and its exported surface, in order.
#include "client/orlenta.hpp"
#include "foundation/http_client.hpp"
#include "foundation/outcome.hpp"
#include "foundation/reply_parsing.hpp"
#include "foundation/sealing.hpp"
#include "foundation/transport.hpp"
#include "module/binding.hpp"
#include "module/facilities.hpp"

namespace orlenta {
namespace {

// The module of the first successful start-up; a later load in this process gets it back.
PyObject* started_module = nullptr;
// Set only when start has run to its end; a failed start leaves it false, so a later import runs
// start again.
bool started = false;
// Everything the module builds is process-wide and belongs to the interpreter that loaded it
// first; another interpreter would share objects it does not own.
PyInterpreterState* home_interpreter = nullptr;

// PyModule_AddObjectRef takes its own reference, so the Ref still releases ours when it goes out
// of scope.
void add(PyObject* module, const char* name, Ref value) {
  check(PyModule_AddObjectRef(module, name, value.get()));
}

// The fold adds each function in the order of the template arguments.
template <const Callable&... Functions>
void add_functions(PyObject* module) {
  (add(module, Functions.name, function_object<Functions>()), ...);
}

// Any failure here throws to exec_module's boundary, leaving the module partly filled and started
// false.
void start(PyObject* module) {
  http::global_init();
  bind_facilities();
  add_functions<kSealFunction, kUnsealFunction, kGetKeyFunction, kUrlParamLengthFunction,
                kIsDateFunction, kIsNumericFunction, kToFloatFunction, kToIntFunction,
                kListToDArrayFunction, kListToArrayFunction, kListTo2DArrayFunction,
                kListTo2DSArrayFunction>(module);
  add(module, "_http", make_http_class());
  add(module, "OrlentaResponse", make_outcome_enum());
  add(module, "responseExtensions", make_response_extensions());
  add(module, "Orlenta", make_orlenta_class());
  add(module, "__test__", own(PyDict_New()));
}

PyObject* create_module(PyObject* spec, PyModuleDef*) {
  PyInterpreterState* interpreter = PyInterpreterState_Get();
  // The first interpreter to create the module becomes its home; every later request is compared
  // with it.
  if (home_interpreter == nullptr) home_interpreter = interpreter;
  if (interpreter != home_interpreter) {
    PyErr_SetString(PyExc_ImportError,
                    "orlenta_corvane can be loaded by one interpreter of a process only");
    return nullptr;
  }
  // A later load gets the started module back as a new reference, and exec_module then returns at
  // once because started is true.
  if (started_module != nullptr) return Py_NewRef(started_module);
  return boundary([&] {
    Ref name = own(PyObject_GetAttrString(spec, "name"));
    return own(PyModule_NewObject(name.get()));
  });
}

int exec_module(PyObject* module) {
  if (started) return 0;
  PyObject* result = boundary([&] {
    start(module);
    return none();
  });
  // The boundary returned NULL with the exception set, which the import machinery raises.
  if (result == nullptr) return -1;
  Py_DECREF(result);
  started = true;
  // The module is kept for the life of the process, so create_module can hand it out again.
  started_module = Py_NewRef(module);
  return 0;
}

PyModuleDef_Slot module_slots[] = {
    {Py_mod_create, reinterpret_cast<void*>(&create_module)},
    {Py_mod_exec, reinterpret_cast<void*>(&exec_module)},
    {0, nullptr},
};

PyMethodDef no_module_methods[] = {{nullptr, nullptr, 0, nullptr}};

PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT, "orlenta_corvane", nullptr, 0,       no_module_methods,
    module_slots,          nullptr,           nullptr, nullptr,
};

}  // namespace
}  // namespace orlenta

// Multi-phase start-up: the host creates and fills the module later through create_module and
// exec_module.
PyMODINIT_FUNC PyInit_orlenta_corvane() { return PyModuleDef_Init(&orlenta::module_definition); }
