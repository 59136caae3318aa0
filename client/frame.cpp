/*
 * Carries out operation descriptions when their generated methods are called. `run` either hands
 * the call to a builder method through `forward`, or walks the steps in order: a failing check
 * leaves through `check_exit` with nothing sent, `When` and `Decide` steps steer later steps, and
 * every other step appends a piece to the request text. The finished text goes through the
 * client's `_Orlenta__execute` to an endpoint picked from the arguments. The reply is then tested
 * for an error and parsed. Each failure answer is built fresh by `make`, and host texts are
 * interned once into the caller's `Interned` slots.
 */
#include "client/frame.hpp"

#include <array>
#include <bitset>

#include "client/failure.hpp"
#include "client/fields.hpp"
#include "client/request_text.hpp"
#include "foundation/reply_parsing.hpp"

namespace orlenta::frame {
namespace {

Ref list_of(Ref item) {
  Ref list = own(PyList_New(1));
  // PyList_SET_ITEM steals the item's reference, so it is released here rather than copied.
  PyList_SET_ITEM(list.get(), 0, item.release());
  return list;
}

// `make_row` is called once per row, so the two rows are distinct lists; a caller that changes one
// row does not change the other.
Ref pair_of(Ref (*make_row)()) {
  Ref pair = own(PyList_New(2));
  PyList_SET_ITEM(pair.get(), 0, make_row().release());
  PyList_SET_ITEM(pair.get(), 1, make_row().release());
  return pair;
}

Ref zero() { return own(PyLong_FromLong(0)); }
Ref zero_list() { return list_of(zero()); }
Ref empty_text_list() { return list_of(text("")); }

// Always a new object: callers may change what they are given.
Ref make(Placeholder placeholder, Outcome outcome) {
  switch (placeholder) {
    case Placeholder::Unset:
      break;
    case Placeholder::ZeroList:
      return zero_list();
    case Placeholder::ZeroPair:
      return pair_of(zero_list);
    case Placeholder::ZeroTable:
      return list_of(zero_list());
    case Placeholder::EmptyTextList:
      return empty_text_list();
    case Placeholder::EmptyTextPair:
      return pair_of(empty_text_list);
    case Placeholder::Zero:
      return zero();
    case Placeholder::OutcomeText:
      return friendly_string(member(outcome));
  }
  // Only `Unset`, or a value outside the enum, reaches this raise.
  raise(PyExc_SystemError, "no placeholder for this failure");
}

Ref make(const PlaceholderRule& rule, const Args& args, Outcome outcome) {
  // For example, a rule chosen by `total` with `when_set` ZeroList and `otherwise` ZeroTable gives
  // [0] when total is truthy and [[0]] when it is falsy; a rule with no `chosen_by` always uses
  // `otherwise`.
  if (rule.chosen_by.given() && truth(args[rule.chosen_by.index])) {
    return make(rule.when_set, outcome);
  }
  return make(rule.otherwise, outcome);
}

// The truth tests that `decide` steps took, by argument.
using Decisions = std::bitset<kMaxParams>;

bool holds(const Condition& condition, const Args& args, const Decisions& decisions) {
  switch (condition.kind) {
    case Condition::Kind::Always:
      return true;
    case Condition::Kind::Set:
      return truth(args[condition.arg.index]);
    case Condition::Kind::Decided:
      // Reads the bit stored by the `Decide` step, so the truth test from that earlier point is
      // reused rather than taken again.
      return decisions[condition.arg.index];
    case Condition::Kind::IsDate:
      return is_date(args[condition.arg.index]);
    case Condition::Kind::IsNumeric:
      return is_numeric(args[condition.arg.index]);
    case Condition::Kind::Compare: {
      // The constant is built afresh on every test, not kept between calls.
      Ref value = make_value(condition.value);
      return compare(args[condition.arg.index], value.get(), condition.op);
    }
  }
  raise(PyExc_SystemError, "unknown condition");
}

Py_ssize_t length(PyObject* value) {
  const Py_ssize_t size = PyObject_Length(value);
  // PyObject_Length returns -1 with the host error set; throwing PyError carries that error to the
  // caller.
  if (size < 0) throw PyError{};
  return size;
}

bool same_length(const Step& step, const Args& args) {
  PyObject* second = args[step.other.index];
  // The first argument is measured before the None check, so an unsized first argument raises even
  // when `other` is None.
  const Py_ssize_t first_length = length(args[step.arg.index]);
  // With `none_mismatches`, a None second list counts as a mismatch and fails the check; without
  // it, length(None) raises instead.
  if (step.none_mismatches && second == Py_None) return false;
  return first_length == length(second);
}

// A failed check: recorded, then raised or answered with its placeholder. Nothing is sent.
Ref check_exit(const Operation& operation, const Step& step, PyObject* client, const Args& args) {
  // A step's own placeholder takes precedence; otherwise the operation's `on_failed_check`
  // applies, which `describe` requires to be given in that case.
  const PlaceholderRule rule = step.placeholder != Placeholder::Unset
                                   ? PlaceholderRule(step.placeholder)
                                   : operation.on_failed_check;
  return refuse(client, step.outcome, make(rule, args, step.outcome));
}

void append(RequestText& request, const Step& step, PyObject* client, const Args& args,
            const Decisions& decisions) {
  if (!holds(step.when, args, decisions)) {
    // A skipped piece may still send its `otherwise` text, as with a flag's unset text.
    if (step.otherwise != nullptr) request.literal(step.otherwise);
    return;
  }
  switch (step.kind) {
    case Step::Kind::ApiKey:
      request.literal("code=").value(field<"_apiKey">(client).get());
      return;
    case Step::Kind::Literal:
      request.literal(step.text);
      return;
    case Step::Kind::TextForm:
      request.literal(step.text).text_form(args[step.arg.index]);
      return;
    case Step::Kind::Text:
      request.literal(step.text).value(args[step.arg.index]);
      return;
    case Step::Kind::JoinedTexts:
      request.literal(step.text).joined_texts(args[step.arg.index]);
      return;
    case Step::Kind::JoinedTextForms:
      request.literal(step.text).joined_text_forms(args[step.arg.index]);
      return;
    default:
      raise(PyExc_SystemError, "not a request piece");
  }
}

PyObject* intern(PyObject*& slot, const char* text) {
  // The first call interns the text and keeps the reference in the slot for later calls; later
  // calls return the cached object.
  if (slot == nullptr) slot = own(PyUnicode_InternFromString(text)).release();
  return slot;
}

PyObject* endpoint(const Operation& operation, const Args& args, Interned& interned) {
  const Endpoint& endpoint = operation.endpoint;
  if (endpoint.chosen_by.given() && truth(args[endpoint.chosen_by.index])) {
    return intern(interned.endpoint_set, endpoint.when_set);
  }
  return intern(interned.endpoint_unset, endpoint.otherwise);
}

bool is_error_reply(ErrorReply test, PyObject* result) {
  if (test == ErrorReply::None) return false;
  // The outcome text is looked up at each test, as the pipeline's is.
  Ref error_text = friendly_string(member(Outcome::Error));
  // `not_equal` being false means equal: a reply equal to the outcome text counts as an error
  // reply.
  if (!not_equal(result, error_text.get())) return true;
  // Only `TextOrMember` also treats the pipeline's member ERROR as an error reply.
  return test == ErrorReply::TextOrMember && !not_equal(result, member(Outcome::Error));
}

Ref parse(const Operation& operation, PyObject* reply, PyObject* client, const Args& args) {
  Options options;
  for (std::size_t i = 0; i < kMaxOptions; ++i) {
    const Name& use = operation.parse.uses[i];
    if (use.given()) options.values[i] = args[use.index];
  }
  // Without a parse-failure placeholder, parser errors propagate to the caller unchanged.
  if (!operation.on_unparseable.given()) return operation.parse.parser(reply, options);
  try {
    return operation.parse.parser(reply, options);
  } catch (const PyError&) {
    // Ordinary errors only: an interrupt is no fault of the reply and keeps propagating.
    CaughtError::take();
    record_with_text(client, Outcome::SerializationError);
    return make(operation.on_unparseable, args, Outcome::SerializationError);
  }
}

// A public form: its arguments, in the builder's order, to the builder found on the client.
Ref forward(const Operation& operation, PyObject* client, const Args& args, Interned& interned) {
  const Forward& forward = operation.forward;
  const std::size_t count = forward.handovers.count;
  // Slot 0 is the client as self. `describe` has already put the handovers in the builder's
  // parameter order, so slot 1 + i is builder parameter i.
  std::array<PyObject*, 1 + kMaxParams> stack{client};
  // Holds the values built for Fixed and Sum handovers until the call returns, since the stack
  // only borrows them.
  std::array<Ref, kMaxParams> made;
  for (std::size_t i = 0; i < count; ++i) {
    const Handover& handover = forward.handovers.items[i];
    switch (handover.kind) {
      case Handover::Kind::Argument:
        stack[1 + i] = args[handover.arg.index];
        // `continue` skips the assignment at the end of the loop body, because the argument is
        // already placed.
        continue;
      case Handover::Kind::Fixed:
        made[i] = make_value(handover.value);
        break;
      case Handover::Kind::Sum:
        made[i] = own(PyNumber_Add(args[handover.arg.index], make_value(handover.value).get()));
        break;
    }
    stack[1 + i] = made[i].get();
  }
  PyObject* builder = intern(interned.builder, forward.to->attribute);
  Ref result = own(PyObject_VectorcallMethod(builder, stack.data(), 1 + count, nullptr));
  if (forward.result == Result::Whole) return result;
  // For `FirstItem`, the form returns result[0].
  Ref first = own(PyLong_FromLong(0));
  return own(PyObject_GetItem(result.get(), first.get()));
}

}  // namespace

Ref run(const Operation& operation, PyObject* client, const Args& args, Interned& interned) {
  if (operation.forward.given) return forward(operation, client, args, interned);
  RequestText request;
  Decisions decisions;
  const std::span<const Step> steps = operation.steps.view();
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    switch (step.kind) {
      case Step::Kind::LoggedIn:
        if (not_equal(field<"_isloggedin">(client).get(), Py_True)) {
          return check_exit(operation, step, client, args);
        }
        break;
      case Step::Kind::SameLength:
        if (!same_length(step, args)) return check_exit(operation, step, client, args);
        break;
      case Step::Kind::Refuse:
        if (holds(step.when, args, decisions)) return check_exit(operation, step, client, args);
        break;
      case Step::Kind::When:
        // Jumps over the guarded steps; with the loop's ++i, a `When` at index 3 with span 2 sets
        // i to 5, and the next step run is index 6.
        if (!holds(step.when, args, decisions)) i += step.span;
        break;
      case Step::Kind::Decide:
        // The bit is later read by `Decided` conditions, which `describe` only accepts after such
        // a step.
        decisions[step.arg.index] = truth(args[step.arg.index]);
        break;
      default:
        append(request, step, client, args, decisions);
        break;
    }
  }
  PyObject* address = endpoint(operation, args, interned);
  Ref result = call_method<"_Orlenta__execute">(client, address, request.finish().get());
  // An error reply is answered with `on_error_reply` and is never parsed.
  if (is_error_reply(operation.error_reply, result.get())) {
    return make(operation.on_error_reply, args, Outcome::Error);
  }
  return parse(operation, result.get(), client, args);
}

// Returns the reply itself as a new reference.
Ref unchanged(PyObject* reply, const Options&) { return Ref::borrow(reply); }
Ref floats(PyObject* reply, const Options&) { return list_to_floats(reply); }
Ref texts(PyObject* reply, const Options&) { return list_to_texts(reply); }
Ref float_table(PyObject* reply, const Options&) { return table_to_floats(reply); }
Ref text_table(PyObject* reply, const Options&) { return table_to_texts(reply); }

Ref figures_by_total(PyObject* reply, const Options& options) {
  // options[0] is the first argument named in the description's parse uses; when it is truthy, the
  // reply becomes a one-item list holding one float.
  if (!truth(options[0])) return list_to_floats(reply);
  return list_of(to_float(reply));
}

}  // namespace orlenta::frame
