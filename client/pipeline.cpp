// The request pipeline `__execute`: completes a request text with the session part, enforces the
// position limit, posts it to the analytics server and reports failures uniformly.
#include "client/failure.hpp"
#include "client/fields.hpp"
#include "client/orlenta.hpp"
#include "client/request_layout.hpp"
#include "client/request_text.hpp"
#include "foundation/reply_parsing.hpp"
#include "foundation/sealing.hpp"

namespace orlenta::members {
namespace {

// The interned empty text, compared against fields to decide whether their optional pairs are
// written.
PyObject* empty_text() { return interned<"">(); }

// Made once and kept for the life of the process.
PyObject* intern(const char* name) { return own(PyUnicode_InternFromString(name)).release(); }

// A failure the pipeline detects itself: recorded, then raised carrying its outcome member.
[[noreturn]] void own_failure(PyObject* client, Outcome outcome) {
  // The outcome is recorded before raising, so it stays stored on the client after control leaves.
  record(client, outcome);
  raise_exception(member(outcome));
}

// `text[3:-4]`: the asset list without its first three and last four characters.
Ref asset_slice(PyObject* assets) {
  const Py_ssize_t length = PyUnicode_GET_LENGTH(assets);
  // Clamping start to the length, and stop to at least start, matches Python's slice on short
  // texts. Length 10 keeps characters 3 to 5, while length 5 or 2 gives an empty text.
  const Py_ssize_t start = std::min<Py_ssize_t>(3, length);
  const Py_ssize_t stop = std::max<Py_ssize_t>(length - 4, start);
  return own(PyUnicode_Substring(assets, start, stop));
}

// escape_plus runs once, after the assets and period pairs. It turns any "+" still raw in the
// text, such as one in apidata itself, into "%2B". Values added later are escaped by value()
// alone.
Ref completed_request(PyObject* client, PyObject* apidata) {
  RequestText request(apidata);
  Ref asset_list = field<"_assetList">(client);
  if (not_equal(asset_list.get(), empty_text())) {
    Ref fx = field<"_fx">(client);
    // The asset list is stored sealed, so it is unsealed before slicing.
    Ref assets = unseal_text(asset_list.get());
    request.literal("&assets=").value(fx.get()).value(asset_slice(assets.get()).get());
  }
  Ref period = field<"_period">(client);
  if (not_equal(period.get(), empty_text())) request.literal("&period=").value(period.get());
  request.escape_plus();

  request.literal("&username=").value(field<"_username">(client).get());
  request.literal("&password=").value(field<"_password">(client).get());
  request.literal("&version=").value(field<"_version">(client).get());
  Ref end_date = field<"_enddate">(client);
  if (not_equal(end_date.get(), empty_text())) request.literal("&enddate=").value(end_date.get());
  Ref account = field<"_accountid">(client);
  if (not_equal(account.get(), empty_text())) request.literal("&accountid=").value(account.get());
  Ref split_unroll = field<"_splitunroll">(client);
  // The pair is written with the value's str(), for example "&splitadjust=True".
  if (equal(split_unroll.get(), Py_True))
    request.literal("&splitadjust=").text_form(split_unroll.get());
  if (!truth(field<"_backfill">(client).get())) request.literal("&decompress=false");
  Ref sample_rate = field<"_samplerate">(client);
  Ref one = own(PyLong_FromLong(1));
  // A sample rate of 1 or less adds no pair. With Sliding set the rate is sent negated, so 5
  // becomes "&samplerate=-5".
  if (compare(sample_rate.get(), one.get(), Py_GT)) {
    request.literal("&samplerate=");
    if (truth(field<"_sliding">(client).get())) {
      request.text_form(own(PyNumber_Negative(sample_rate.get())).get());
    } else {
      request.text_form(sample_rate.get());
    }
  }
  return request.finish();
}

// Refuses a request that names positions and holds more of them than the account may send.
void check_position_limit(PyObject* client, PyObject* request) {
  // The names are built on the first call and kept, in the same order as kPositionLists. The
  // static_assert ties that table to these three entries.
  static PyObject* const names[] = {intern(kPositionLists[0].name), intern(kPositionLists[1].name),
                                    intern(kPositionLists[2].name)};
  static_assert(std::size(kPositionLists) == std::size(names));
  Ref counts[] = {url_param_length(request, names[0]), url_param_length(request, names[1]),
                  url_param_length(request, names[2])};
  Ref zero = own(PyLong_FromLong(0));
  bool named = false;
  for (const Ref& count : counts) {
    // The limit applies only when at least one count is above zero.
    if ((named = compare(count.get(), zero.get(), Py_GT))) break;
  }
  if (!named) return;
  for (const Ref& count : counts) {
    // Each count is compared on its own against _posLimit, so the limit holds per list, not for
    // their sum.
    if (compare(count.get(), field<"_posLimit">(client).get(), Py_GT)) {
      own_failure(client, Outcome::PositionLimitError);
    }
  }
}

Ref send(PyObject* client, PyObject* endpoint, PyObject* request) {
  // The server address is unsealed for each request, and the endpoint is appended to it as given.
  Ref server = unseal_text(field<"_OrlentaServer">(client).get());
  Ref address = own(PyUnicode_Concat(server.get(), endpoint));
  Ref transport = field<"_aHttp">(client);
  Ref one = own(PyLong_FromLong(1));
  // The timeout is tested before the reply text, so a timed-out call never reaches the
  // ACCESS_DENIED check.
  Ref reply = call_method<"retrieve">(transport.get(), address.get(), one.get(), request);
  if (truth(field<"TimeoutHit">(transport.get()).get())) own_failure(client, Outcome::Timeout);
  if (equal(reply.get(), interned<"ACCESS_DENIED">())) own_failure(client, Outcome::AccessDenied);
  return reply;
}

// Every ordinary error of a request ends here: recorded, then raised or answered with ERROR.
Ref handle_failure(PyObject* client) {
  // The pending Python error is taken here, so none is pending while it is inspected.
  CaughtError error = CaughtError::take();
  Ref error_args = get_attr(error.value(), interned<"args">());
  PyObject* first = PyTuple_Check(error_args.get()) && PyTuple_GET_SIZE(error_args.get()) > 0
                        ? PyTuple_GET_ITEM(error_args.get(), 0)
                        : nullptr;
  // If the first argument converts to an outcome, that outcome is recorded and the exception text
  // cleared, so LastError shows the outcome's text. Any other error stores its own text there.
  if (std::optional<Outcome> outcome = first != nullptr ? as_outcome(first) : std::nullopt) {
    set_field<"_exceptionError">(client, empty_text());
    record(client, *outcome);
  } else {
    set_field<"_exceptionError">(client, error.text().get());
  }
  // settle receives the ERROR member as the answer and a callback that raises the taken error
  // again.
  return settle(client, Ref::borrow(member(Outcome::Error)), [&] { error.raise_again(); });
}

}  // namespace

Ref execute(PyObject* self, const Args& args) {
  // The exception text is cleared first, so LastError reports only this call's exception.
  set_field<"_exceptionError">(self, empty_text());
  try {
    // Before login, this answers an empty text without building or sending anything.
    if (equal(field<"_isloggedin">(self).get(), Py_False)) return text("");
    // args[1] is apidata and args[0] the endpoint, in the order of kExecuteParams.
    Ref request = completed_request(self, args[1]);
    check_position_limit(self, request.get());
    return send(self, args[0], request.get());
  } catch (const PyError&) {
    return handle_failure(self);
  }
}

}  // namespace orlenta::members
