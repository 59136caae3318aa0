// How every failure the client detects is reported: the outcome is recorded on the client, then
// the caller gets an exception when the client throws and a fallback value when it does not.
#pragma once

#include <utility>

#include "client/fields.hpp"
#include "foundation/outcome.hpp"

namespace orlenta {

inline void record(PyObject* client, Outcome outcome) {
  set_field<"_error">(client, member(outcome));
}

// Records the outcome together with its text, which `LastError` then shows.
inline void record_with_text(PyObject* client, Outcome outcome) {
  record(client, outcome);
  set_field<"_exceptionError">(client, friendly_string(member(outcome)).get());
}

// `fallback` when the client does not throw; otherwise `raise_it`, which must not return.
template <class Raise>
Ref settle(PyObject* client, Ref fallback, Raise&& raise_it) {
  if (!truth(field<"_throwExceptions">(client).get())) return fallback;
  std::forward<Raise>(raise_it)();
  raise(PyExc_SystemError, "a failure was not raised");
}

// A failed check: recorded; raised as the general exception carrying its outcome text when the
// client throws, else answered with `fallback`.
inline Ref refuse(PyObject* client, Outcome outcome, Ref fallback) {
  record(client, outcome);
  return settle(client, std::move(fallback), [&] {
    record_with_text(client, outcome);
    raise_exception(field<"_exceptionError">(client).get());
  });
}

}  // namespace orlenta
