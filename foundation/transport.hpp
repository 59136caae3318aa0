// The transport class `_http`: posts a request text and returns the trimmed reply, or the
// failure's text with `TimeoutHit` set. It never raises for a failed request.
#pragma once

#include "module/ref.hpp"

namespace orlenta {

Ref make_http_class();
// The class made at start-up, for constructing a client's transport.
PyObject* http_class();

}  // namespace orlenta
