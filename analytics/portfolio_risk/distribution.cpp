// The profit-and-loss distribution of a position list, as rows of texts.
#include "client/frame.hpp"
#include "client/orlenta.hpp"
#include "foundation/reply_parsing.hpp"

namespace orlenta::members {
namespace {

using Keys = frame::Pairs<kDistribution>;

// Reads the reply as a table of texts, and ignores the call arguments.
Ref parse(PyObject* reply, const Args&) { return table_to_texts(reply); }

// The range goes out upper end first.
constexpr frame::Pair kPairs[] = {
    Keys::always("&returntype=", "returntype"),
    Keys::always("&bins=", "bins"),
    Keys::always("&max=", "max"),
    Keys::always("&min=", "min"),
    Keys::date("&startdate=", "startdate"),
    Keys::date("&enddate=", "enddate"),
    Keys::flag("automax", "&automax=true", "&automax=false"),
    Keys::above("&simulations=", "simulations", 0),
};

// The position list is built from the symbol and quantity arguments. A failed check falls back to
// the ZeroList placeholder, but an error reply falls back to ZeroPair, so the two failure paths
// answer with different placeholders.
constexpr frame::Operation kOperation{
    .endpoint = "distribution.zpx",
    .prefix = frame::Prefix::Positions,
    .symbols = Keys::arg("symbol"),
    .quantities = Keys::arg("quantity"),
    .pairs = kPairs,
    .on_failed_check = {frame::Placeholder::ZeroList},
    .on_error_reply = {frame::Placeholder::ZeroPair},
    .parse = parse,
};

}  // namespace

// Hands the call to frame::run, which drives the checks, the request and the reply reading from
// kOperation.
Ref distribution(PyObject* self, const Args& args) { return frame::run(kOperation, self, args); }

}  // namespace orlenta::members
