// Outcome codes (`OrlentaResponse`) and the reply classifier (`responseExtensions`).
#pragma once

#include <optional>
#include <string_view>

#include "module/ref.hpp"

namespace orlenta {

enum class Outcome : int {
  AccessDenied = 1,
  NotLoggedIn,
  LengthError,
  SerializationError,
  Timeout,
  PositionLimitError,
  WinsizeError,
  ProxyError,
  Error,
  True,
  False,
  Ok,
};

// The member's name, e.g. "ACCESS_DENIED".
std::string_view outcome_name(Outcome outcome);
// The member's outcome text: its name with blanks for "_", and "" for OK.
std::string_view outcome_text(Outcome outcome);

// The enumeration member; valid once the module has started.
PyObject* member(Outcome outcome);
// Which member `value` is, if it is one.
std::optional<Outcome> as_outcome(PyObject* value);

// ToFriendlyString: the outcome text of a member, "" for OK and for anything else.
Ref friendly_string(PyObject* value);

Ref make_outcome_enum();
Ref make_response_extensions();

}  // namespace orlenta
