#include "client/frame.hpp"

#include "client/fields.hpp"
#include "client/request_text.hpp"
#include "foundation/reply_parsing.hpp"

namespace orlenta::frame {
namespace {

Ref list_of(Ref item) {
  Ref list = own(PyList_New(1));
  PyList_SET_ITEM(list.get(), 0, item.release());
  return list;
}

Ref zero() { return own(PyLong_FromLong(0)); }

// Always a new object: callers may change what they are given.
Ref make(Placeholder placeholder) {
  switch (placeholder) {
    case Placeholder::ZeroList:
      return list_of(zero());
    case Placeholder::ZeroPair: {
      Ref pair = own(PyList_New(2));
      PyList_SET_ITEM(pair.get(), 0, list_of(zero()).release());
      PyList_SET_ITEM(pair.get(), 1, list_of(zero()).release());
      return pair;
    }
    case Placeholder::ZeroTable:
      return list_of(list_of(zero()));
    case Placeholder::EmptyTextList:
      return list_of(text(""));
    case Placeholder::EmptyTextPair: {
      Ref pair = own(PyList_New(2));
      PyList_SET_ITEM(pair.get(), 0, list_of(text("")).release());
      PyList_SET_ITEM(pair.get(), 1, list_of(text("")).release());
      return pair;
    }
    case Placeholder::Zero:
      return zero();
  }
  raise(PyExc_SystemError, "unknown placeholder");
}

Ref make(const PlaceholderRule& rule, const Args& args) {
  if (rule.chosen_by != kNoArg && truth(args[rule.chosen_by])) return make(rule.when_set);
  return make(rule.otherwise);
}

// A failed check: recorded; raised as its outcome text when the client throws, else answered
// with the placeholder. Nothing is sent.
Ref check_exit(PyObject* client, Outcome outcome, const PlaceholderRule& rule, const Args& args) {
  set_outcome(client, outcome);
  Ref placeholder = make(rule, args);
  if (!truth(field<"_throwExceptions">(client).get())) return placeholder;
  set_field<"_exceptionError">(client, friendly_string(member(outcome)).get());
  raise_exception(field<"_exceptionError">(client).get());
}

bool same_length(PyObject* first, PyObject* second) {
  const Py_ssize_t first_length = PyObject_Length(first);
  if (first_length < 0) throw PyError{};
  const Py_ssize_t second_length = PyObject_Length(second);
  if (second_length < 0) throw PyError{};
  return first_length == second_length;
}

void append(RequestText& request, const Pair& pair, PyObject* value) {
  switch (pair.kind) {
    case Pair::Kind::Always:
      request.literal(pair.key).text_form(value);
      return;
    case Pair::Kind::Date:
      if (is_date(value)) request.literal(pair.key).value(value);
      return;
    case Pair::Kind::Number:
      if (is_numeric(value)) request.literal(pair.key).text_form(value);
      return;
    case Pair::Kind::Flag:
      if (truth(value)) {
        request.literal(pair.key);
      } else if (pair.unset_text != nullptr) {
        request.literal(pair.unset_text);
      }
      return;
    case Pair::Kind::Above: {
      Ref threshold = own(PyLong_FromLongLong(pair.threshold));
      if (compare(value, threshold.get(), Py_GT)) request.literal(pair.key).text_form(value);
      return;
    }
  }
}

Ref request_text(const Operation& operation, PyObject* client, const Args& args) {
  RequestText request;
  request.literal("code=").value(field<"_apiKey">(client).get());
  request.literal("&ticker=").joined_texts(args[operation.symbols]);
  request.literal("&quantity=").joined_text_forms(args[operation.quantities]);
  for (const Pair& pair : operation.pairs) append(request, pair, args[pair.arg]);
  return request.finish();
}

// The error-reply test: the reply "ERROR" or the pipeline's member ERROR.
bool is_error_reply(PyObject* result) {
  Ref error_text = friendly_string(member(Outcome::Error));
  return !not_equal(result, error_text.get()) || !not_equal(result, member(Outcome::Error));
}

}  // namespace

Ref run(const Operation& operation, PyObject* client, const Args& args) {
  if (not_equal(field<"_isloggedin">(client).get(), Py_True)) {
    return check_exit(client, Outcome::NotLoggedIn, operation.on_failed_check, args);
  }
  if (!same_length(args[operation.symbols], args[operation.quantities])) {
    return check_exit(client, Outcome::LengthError, operation.on_failed_check, args);
  }
  Ref request = request_text(operation, client, args);
  Ref endpoint = text(operation.endpoint);
  Ref result = call_method<"_Orlenta__execute">(client, endpoint.get(), request.get());
  if (is_error_reply(result.get())) return make(operation.on_error_reply, args);
  return operation.parse(result.get(), args);
}

}  // namespace orlenta::frame
