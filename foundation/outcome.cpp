/*
 * Maps the twelve Outcome values to their member names and reply texts, builds the Python
 * enumeration OrlentaResponse from them, and exposes responseExtensions, a class of four static
 * reply classifiers. make_outcome_enum must run before member, as_outcome, friendly_string or
 * ToOrlentaResponse are used, because it fills the process-wide members and texts arrays they
 * read. Every lookup goes through index_of, which turns the 1-based enum values into 0-based array
 * slots. Reply texts are matched against the cached texts, while enumeration values are matched
 * first by identity and then by equality against the members.
 */
#include "foundation/outcome.hpp"

#include <array>

#include "module/binding.hpp"
#include "module/facilities.hpp"

namespace orlenta {
namespace {

// name becomes the Python member's name; text is what a reply must equal to map to that member,
// and what ToFriendlyString returns for it.
struct OutcomeInfo {
  const char* name;
  const char* text;
};

// In value order, 1 to 12.
constexpr std::array<OutcomeInfo, 12> kOutcomes{{
    {"ACCESS_DENIED", "ACCESS DENIED"},
    {"NOT_LOGGED_IN", "NOT LOGGED IN"},
    {"LENGTH_ERROR", "LENGTH ERROR"},
    {"SERIALIZATION_ERROR", "SERIALIZATION ERROR"},
    {"TIMEOUT", "TIMEOUT"},
    {"POSITION_LIMIT_ERROR", "POSITION LIMIT ERROR"},
    {"WINSIZE_ERROR", "WINSIZE ERROR"},
    {"PROXY_ERROR", "PROXY ERROR"},
    {"ERROR", "ERROR"},
    {"TRUE", "TRUE"},
    {"FALSE", "FALSE"},
    {"OK", ""},
}};

// PySequence_Contains on a str is a substring test, so IsOrlentaResponse is true for "TIMEOUT" and
// also for any fragment of this list, such as "ERROR" or ", ".
constexpr const char* kOutcomeList =
    "ACCESS DENIED, NOT LOGGED IN, LENGTH ERROR, SERIALIZATION ERROR, TIMEOUT, "
    "POSITION LIMIT ERROR, WINSIZE ERROR, PROXY ERROR, ERROR, TRUE, FALSE, OK";

// The orders in which the two translations test their candidates.
constexpr std::array kTextOrder{Outcome::AccessDenied,
                                Outcome::NotLoggedIn,
                                Outcome::LengthError,
                                Outcome::SerializationError,
                                Outcome::PositionLimitError,
                                Outcome::WinsizeError,
                                Outcome::ProxyError,
                                Outcome::Timeout,
                                Outcome::True,
                                Outcome::False,
                                Outcome::Error};
// kMemberOrder differs from kTextOrder only in testing Error before True and False. Neither list
// holds Ok, which both translations use as the fallback.
constexpr std::array kMemberOrder{Outcome::AccessDenied,
                                  Outcome::NotLoggedIn,
                                  Outcome::LengthError,
                                  Outcome::SerializationError,
                                  Outcome::PositionLimitError,
                                  Outcome::WinsizeError,
                                  Outcome::ProxyError,
                                  Outcome::Timeout,
                                  Outcome::Error,
                                  Outcome::True,
                                  Outcome::False};

// The enumeration's members and their outcome texts, made once and kept for the process.
std::array<PyObject*, 12> members{};
// Both arrays hold owned references, with slot i for value i + 1. members is replaced on every
// make_outcome_enum, while texts is filled only the first time.
std::array<PyObject*, 12> texts{};

// Valid for the twelve declared values: AccessDenied (1) gives slot 0 and Ok (12) gives slot 11.
std::size_t index_of(Outcome outcome) { return static_cast<std::size_t>(outcome) - 1; }

// Compares against the member name "ACCESS_DENIED", with its underscore, not the outcome text
// "ACCESS DENIED", and builds a fresh str on each call.
Ref is_access_denied_response(PyObject*, const Args& args) {
  Ref name = text(outcome_name(Outcome::AccessDenied));
  return boolean(equal(args[0], name.get()));
}

Ref is_orlenta_response(PyObject*, const Args& args) {
  Ref list = own(PyUnicode_FromString(kOutcomeList));
  return boolean(check(PySequence_Contains(list.get(), args[0])) != 0);
}

// Returns the first member in kTextOrder whose text equals the message, e.g. "TIMEOUT" gives
// Timeout. Anything else, including "timeout" or "", gives OK.
Ref to_orlenta_response(PyObject*, const Args& args) {
  for (Outcome candidate : kTextOrder) {
    if (equal(args[0], texts[index_of(candidate)])) return Ref::borrow(member(candidate));
  }
  return Ref::borrow(member(Outcome::Ok));
}

Ref to_friendly_string(PyObject*, const Args& args) { return friendly_string(args[0]); }

constexpr Param kMessage[] = {arg("message")};
constexpr Param kEn[] = {arg("en")};
constexpr Callable kIsAccessDenied =
    function("IsAccessDeniedResponse", kMessage, is_access_denied_response);
constexpr Callable kIsOrlentaResponse =
    function("IsOrlentaResponse", kMessage, is_orlenta_response);
constexpr Callable kToOrlentaResponse =
    function("ToOrlentaResponse", kMessage, to_orlenta_response);
constexpr Callable kToFriendlyString = function("ToFriendlyString", kEn, to_friendly_string);

}  // namespace

std::string_view outcome_name(Outcome outcome) { return kOutcomes[index_of(outcome)].name; }
std::string_view outcome_text(Outcome outcome) { return kOutcomes[index_of(outcome)].text; }

// Borrowed reference, null until make_outcome_enum has run.
PyObject* member(Outcome outcome) { return members[index_of(outcome)]; }

// Identity only: an object that is equal to a member but not that member gives nullopt.
std::optional<Outcome> as_outcome(PyObject* value) {
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (members[i] == value) return static_cast<Outcome>(i + 1);
  }
  return std::nullopt;
}

// Non-members are compared with == against each member in kMemberOrder, then fall back to OK's
// text "". The result borrows a cached text.
Ref friendly_string(PyObject* value) {
  // Members compare by identity, so a member needs no comparisons to be told apart.
  if (std::optional<Outcome> known = as_outcome(value)) return Ref::borrow(texts[index_of(*known)]);
  for (Outcome candidate : kMemberOrder) {
    if (equal(value, member(candidate))) return Ref::borrow(texts[index_of(candidate)]);
  }
  equal(value, member(Outcome::Ok));
  return Ref::borrow(texts[index_of(Outcome::Ok)]);
}

// Calls enum_base()("OrlentaResponse", [("ACCESS_DENIED", 1), …, ("OK", 12)], module=…,
// qualname="OrlentaResponse"), so member values equal the Outcome values.
Ref make_outcome_enum() {
  Ref entries = own(PyList_New(static_cast<Py_ssize_t>(kOutcomes.size())));
  for (std::size_t i = 0; i < kOutcomes.size(); ++i) {
    PyList_SET_ITEM(
        entries.get(), static_cast<Py_ssize_t>(i),
        own(Py_BuildValue("(sn)", kOutcomes[i].name, static_cast<Py_ssize_t>(i + 1))).release());
  }
  Ref name = text("OrlentaResponse");
  Ref call_args = own(PyTuple_Pack(2, name.get(), entries.get()));
  Ref keywords =
      own(Py_BuildValue("{sOsO}", "module", module_name().get(), "qualname", name.get()));
  Ref enumeration = own(PyObject_Call(enum_base(), call_args.get(), keywords.get()));
  // Taken from this enumeration every time: after a failed start-up the members of an earlier
  // one would no longer be the exported ones.
  for (std::size_t i = 0; i < kOutcomes.size(); ++i) {
    // Py_XSETREF releases the member kept from an earlier call, if any.
    Py_XSETREF(members[i],
               own(PyObject_GetAttrString(enumeration.get(), kOutcomes[i].name)).release());
    // Texts do not depend on the enumeration, so they are kept from the first call.
    if (texts[i] == nullptr) texts[i] = text(kOutcomes[i].text).release();
  }
  return enumeration;
}

Ref make_response_extensions() {
  return ClassBuilder("responseExtensions")
      .static_method<kIsAccessDenied>()
      .static_method<kIsOrlentaResponse>()
      .static_method<kToOrlentaResponse>()
      .static_method<kToFriendlyString>()
      .finish();
}

}  // namespace orlenta
