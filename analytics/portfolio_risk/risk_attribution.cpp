// How the risk of a portfolio is attributed to its positions: differential, marginal and
// component risk, each one figure per position.
#include "client/frame.hpp"
#include "client/orlenta.hpp"
#include "foundation/reply_parsing.hpp"

namespace orlenta::members {
namespace {

// Reads the reply as one float per position, and ignores the call arguments.
Ref parse(PyObject* reply, const Args&) { return list_to_floats(reply); }

using Keys = frame::Pairs<kAttribution>;
using MarginalKeys = frame::Pairs<kMarginalRisk>;

// Differential and component risk share these pairs. Decay goes out under the lambda key, and
// confidence is sent through number rather than always.
constexpr frame::Pair kPairs[] = {
    Keys::always("&method=", "method"), Keys::always("&voltype=", "voltype"),
    Keys::always("&lambda=", "decay"),  Keys::date("&startdate=", "startdate"),
    Keys::date("&enddate=", "enddate"), Keys::number("&confidence=", "confidence"),
};
// Marginal risk adds increment after the decay and before the dates.
constexpr frame::Pair kMarginalPairs[] = {
    MarginalKeys::always("&method=", "method"),
    MarginalKeys::always("&voltype=", "voltype"),
    MarginalKeys::always("&lambda=", "decay"),
    MarginalKeys::always("&increment=", "increment"),
    MarginalKeys::date("&startdate=", "startdate"),
    MarginalKeys::date("&enddate=", "enddate"),
    MarginalKeys::number("&confidence=", "confidence"),
};

// Only the endpoint and the pairs vary. The symbol and quantity indexes come from Keys for all
// three operations, including marginal risk, whose pairs come from MarginalKeys. The marginal
// description must therefore keep symbol and quantity where Keys puts them.
constexpr frame::Operation attribution(const char* endpoint, std::span<const frame::Pair> pairs) {
  return {
      .endpoint = endpoint,
      .prefix = frame::Prefix::Positions,
      .symbols = Keys::arg("symbol"),
      .quantities = Keys::arg("quantity"),
      .pairs = pairs,
      .on_failed_check = {frame::Placeholder::ZeroList},
      .on_error_reply = {frame::Placeholder::ZeroList},
      .parse = parse,
  };
}

// Differential and component risk send identical pairs and differ only in endpoint.
constexpr frame::Operation kDifferential = attribution("differentialrisk.zpx", kPairs);
constexpr frame::Operation kMarginal = attribution("marginalrisk.zpx", kMarginalPairs);
constexpr frame::Operation kComponent = attribution("componentrisk.zpx", kPairs);

}  // namespace

// Each public call hands its fixed operation to frame::run.
Ref differential_risk(PyObject* self, const Args& args) {
  return frame::run(kDifferential, self, args);
}
Ref marginal_risk(PyObject* self, const Args& args) { return frame::run(kMarginal, self, args); }
Ref component_risk(PyObject* self, const Args& args) { return frame::run(kComponent, self, args); }

}  // namespace orlenta::members
