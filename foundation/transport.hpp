// The transport class `_http`: posts a request text and returns the trimmed reply, or the
// failure's text with `TimeoutHit` set. It never raises for a failed request.
#pragma once

#include "module/ref.hpp"

namespace orlenta {

Ref make_http_class();

}  // namespace orlenta
