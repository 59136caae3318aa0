// Platform facilities bound once at module start; a missing one makes the import fail.
#pragma once

#include "module/ref.hpp"

namespace orlenta {

void bind_facilities();

// The host's enumeration base `enum.Enum`.
PyObject* enum_base();
// The permissive date-text parser (dateutil's `parser.parse`).
PyObject* date_parser();

}  // namespace orlenta
