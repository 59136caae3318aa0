// The analytics operation frame. An operation is one constant description: its public name, its
// parameters with their defaults, its steps (checks and request pieces, in the order they run),
// its endpoint, its error-reply test, its parsing and its placeholders per kind of failure. The
// callable is generated from the description, and `run` carries out every description alike.
//
// Descriptions name parameters by text; `describe` resolves every name against the operation's
// own parameters at compile time, so a misspelt or foreign name does not build.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "client/request_layout.hpp"
#include "foundation/outcome.hpp"
#include "module/callable.hpp"

namespace orlenta::frame {

using ArgIndex = std::uint8_t;
inline constexpr ArgIndex kNoArg = 0xFF;

// A parameter, by name; `describe` fills in its index.
struct Name {
  const char* text = nullptr;
  ArgIndex index = kNoArg;

  constexpr Name() = default;
  constexpr Name(const char* name) : text(name) {}
  constexpr bool given() const { return text != nullptr; }
};

// What an operation returns instead of data when it fails without raising.
enum class Placeholder : std::uint8_t {
  Unset,          // a check: the operation's own rule; a parse: no parse-failure handler
  ZeroList,       // [0]
  ZeroPair,       // [[0], [0]]
  ZeroTable,      // [[0]]
  EmptyTextList,  // [""]
  EmptyTextPair,  // [[""], [""]]
  Zero,           // 0
  OutcomeText,    // the failure's outcome text, such as "LENGTH ERROR"
};

// A placeholder, or one of two chosen by the truth of an argument.
struct PlaceholderRule {
  Placeholder otherwise = Placeholder::Unset;
  Placeholder when_set = Placeholder::Unset;
  Name chosen_by;

  constexpr PlaceholderRule() = default;
  constexpr PlaceholderRule(Placeholder placeholder)
      : otherwise(placeholder), when_set(placeholder) {}
  constexpr PlaceholderRule(Name argument, Placeholder set, Placeholder unset)
      : otherwise(unset), when_set(set), chosen_by(argument) {}
  constexpr bool given() const { return otherwise != Placeholder::Unset; }
};

// A value compared with, or handed over: one of the kinds a default can have.
constexpr Default constant(int value) { return {Default::Kind::Int, value}; }
constexpr Default constant(bool value) { return {Default::Kind::Bool, value}; }

// When a step runs. Truth tests and comparisons are the host's own.
struct Condition {
  enum class Kind : std::uint8_t {
    Always,
    Set,        // the argument passes the truth test
    Decided,    // the argument passed the truth test taken by its `decide` step
    IsDate,     // the date gate accepts it
    IsNumeric,  // the number gate accepts it
    Compare,    // `argument <op> constant` holds
  };
  Kind kind = Kind::Always;
  Name arg;
  int op = Py_EQ;
  Default value;
};

constexpr Condition is_set(Name arg) { return {Condition::Kind::Set, arg}; }
constexpr Condition compared(Name arg, int op, Default value) {
  return {Condition::Kind::Compare, arg, op, value};
}

struct Step {
  enum class Kind : std::uint8_t {
    // Checks: a failure leaves through the check exit with `outcome`, nothing sent.
    LoggedIn,    // `_isloggedin` equals True
    SameLength,  // `arg` and `other` have the same length
    Refuse,      // fails when `when` holds
    // Control.
    When,    // the next `span` steps run only when `when` holds
    Decide,  // takes the truth test of `arg` here, for pieces later in the request
    // Request pieces, each appended only when `when` holds (else `otherwise`, if any).
    ApiKey,           // "code=" and the API key: the head of every request text
    Literal,          // `text`
    TextForm,         // `text` and str(arg)
    Text,             // `text` and arg, which must be a text
    JoinedTexts,      // `text` and ",".join(arg)
    JoinedTextForms,  // `text` and the str() of each item of arg, joined by ","
  };
  Kind kind = Kind::Literal;
  const char* text = nullptr;
  Name arg;
  Name other;
  Condition when;
  const char* otherwise = nullptr;
  Outcome outcome = Outcome::Ok;
  Placeholder placeholder = Placeholder::Unset;  // a check's own, else the operation's
  bool none_mismatches = false;                  // SameLength: an `other` of None never matches
  std::uint8_t span = 0;
};

// A list of at most N items, built at compile time; a longer one does not build.
template <class T, std::size_t N>
struct Bounded {
  T items[N]{};
  std::uint8_t count = 0;

  constexpr Bounded() = default;
  constexpr Bounded(std::initializer_list<T> list) {
    for (const T& item : list) add(item);
  }
  constexpr void add(const T& item) {
    if (count == N) throw "too many items";
    items[count++] = item;
  }
  constexpr std::span<const T> view() const { return {items, count}; }
};

inline constexpr std::size_t kMaxSteps = 40;

// Steps in order; pieces join by nesting, so shared fragments are written once.
struct Steps : Bounded<Step, kMaxSteps> {
  constexpr Steps() = default;
  constexpr Steps(const Step& step) { add(step); }
  constexpr Steps(std::initializer_list<Steps> parts) {
    for (const Steps& part : parts) {
      for (const Step& step : part.view()) add(step);
    }
  }
};

// Checks.
constexpr Step logged_in() {
  return {.kind = Step::Kind::LoggedIn, .outcome = Outcome::NotLoggedIn};
}
constexpr Step same_length(Name first, Name second, Placeholder placeholder = Placeholder::Unset,
                           bool none_mismatches = false) {
  return {.kind = Step::Kind::SameLength,
          .arg = first,
          .other = second,
          .outcome = Outcome::LengthError,
          .placeholder = placeholder,
          .none_mismatches = none_mismatches};
}
// The window of a rolling statistic spans at least two dates.
constexpr Step window(Name winsize, Placeholder placeholder = Placeholder::Unset) {
  return {.kind = Step::Kind::Refuse,
          .when = compared(winsize, Py_LT, constant(2)),
          .outcome = Outcome::WinsizeError,
          .placeholder = placeholder};
}

// Takes the truth test of an argument at this point, once: an operation that settles a flag
// before it builds its request sends it later with `decided_flag`.
constexpr Step decide(Name arg) { return {.kind = Step::Kind::Decide, .arg = arg}; }

// Steps that run only when `condition` holds (it is tested once).
constexpr Steps when(Condition condition, Steps inner) {
  Steps steps(Step{.kind = Step::Kind::When, .when = condition, .span = inner.count});
  for (std::size_t i = 0; i < inner.count; ++i) steps.add(inner.items[i]);
  return steps;
}

// Request pieces.
constexpr Step api_key() { return {.kind = Step::Kind::ApiKey}; }
constexpr Step literal(const char* text) { return {.kind = Step::Kind::Literal, .text = text}; }
constexpr Step text_form(const char* key, Name arg) {
  return {.kind = Step::Kind::TextForm, .text = key, .arg = arg};
}
constexpr Step as_is(const char* key, Name arg) {
  return {.kind = Step::Kind::Text, .text = key, .arg = arg};
}
constexpr Step joined_texts(const char* key, Name arg) {
  return {.kind = Step::Kind::JoinedTexts, .text = key, .arg = arg};
}
constexpr Step joined_text_forms(const char* key, Name arg) {
  return {.kind = Step::Kind::JoinedTextForms, .text = key, .arg = arg};
}
// The key and the date unchanged, when the date gate accepts it.
constexpr Step date(const char* key, Name arg) {
  Step step = as_is(key, arg);
  step.when = {Condition::Kind::IsDate, arg};
  return step;
}
// The key and the value's text form, when the number gate accepts it.
constexpr Step number(const char* key, Name arg) {
  Step step = text_form(key, arg);
  step.when = {Condition::Kind::IsNumeric, arg};
  return step;
}
// One fixed text when the argument is set, another (or nothing) when it is not.
constexpr Step flag(Name arg, const char* set, const char* unset = nullptr) {
  Step step = literal(set);
  step.when = is_set(arg);
  step.otherwise = unset;
  return step;
}
// A flag whose truth test an earlier `decide` step took.
constexpr Step decided_flag(Name arg, const char* set, const char* unset = nullptr) {
  Step step = flag(arg, set, unset);
  step.when.kind = Condition::Kind::Decided;
  return step;
}
// Any piece, sent only when `condition` holds.
constexpr Step only_when(Condition condition, Step step) {
  step.when = condition;
  return step;
}

// The parallel lists of one position list: symbols joined, then the quantities' text forms.
constexpr Steps position_list(const PositionKeys& keys, Name symbols, Name quantities) {
  return {joined_texts(keys.symbols, symbols), joined_text_forms(keys.quantities, quantities)};
}

// A per-symbol list that may be left out: when set, its length must match `against`, and it is
// sent as the text forms of its items.
constexpr Steps optional_list(const char* key, Name list, Name against = "symbol",
                              Placeholder placeholder = Placeholder::Unset,
                              bool none_mismatches = false) {
  return when(is_set(list), {same_length(list, against, placeholder, none_mismatches),
                             joined_text_forms(key, list)});
}

// The heads most requests share: checks, then the API key and the lists that name positions.
inline constexpr Steps kPositionListChecks = {logged_in(), same_length("symbol", "quantity")};
inline constexpr Steps kPositionListRequest = {api_key(),
                                               position_list(kPositions, "symbol", "quantity")};
inline constexpr Steps kPositionListHead = {kPositionListChecks, kPositionListRequest};
inline constexpr Steps kPortfolioPairHead = {
    logged_in(),
    same_length("symbol1", "quantity1"),
    same_length("symbol2", "quantity2"),
    api_key(),
    position_list(kFirstPortfolio, "symbol1", "quantity1"),
    position_list(kSecondPortfolio, "symbol2", "quantity2")};
inline constexpr Steps kSymbolsOnlyHead = {logged_in(), api_key(),
                                           joined_texts(kPositions.symbols, "symbol")};

// The endpoint: fixed, or one of two chosen by the truth of an argument.
struct Endpoint {
  const char* otherwise = nullptr;
  const char* when_set = nullptr;
  Name chosen_by;

  constexpr Endpoint() = default;
  constexpr Endpoint(const char* fixed) : otherwise(fixed), when_set(fixed) {}
  constexpr Endpoint(Name argument, const char* set, const char* unset)
      : otherwise(unset), when_set(set), chosen_by(argument) {}
};

// Which results of the pipeline count as an error reply.
enum class ErrorReply : std::uint8_t {
  TextOrMember,  // the reply "ERROR" or the pipeline's member ERROR
  Text,          // the reply "ERROR" only; the member passes through as the result
  None,          // no test: every result is parsed
};

inline constexpr std::size_t kMaxOptions = 3;

// The arguments a parser asked for, in the order it named them.
struct Options {
  PyObject* values[kMaxOptions] = {};
  // A parser that reads an argument its description does not name gets an error, not a null.
  PyObject* operator[](std::size_t index) const {
    if (index >= kMaxOptions || values[index] == nullptr) {
      raise(PyExc_SystemError, "a parser read an argument its operation does not name");
    }
    return values[index];
  }
};

// Turns a reply into the result. Raising an ordinary error marks the reply unparseable.
using Parser = Ref (*)(PyObject* reply, const Options& options);

// Whether a pointer was given is kept apart from the pointer: sanitizer builds do not let a
// constant expression compare an object's address with null.
struct Parse {
  Parser parser = nullptr;
  Name uses[kMaxOptions];
  bool given = false;

  constexpr Parse() = default;
  constexpr Parse(Parser chosen, Name first = {}, Name second = {}, Name third = {})
      : parser(chosen), uses{first, second, third}, given(true) {}
};

// One argument a public form hands to its builder, by the builder's parameter name. Builder
// parameters that no handover names receive the form's argument of the same name.
struct Handover {
  enum class Kind : std::uint8_t {
    Argument,  // the form's argument `arg`
    Fixed,     // `value`
    Sum,       // `arg + value`, with the host's addition
  };
  const char* to = nullptr;
  Kind kind = Kind::Argument;
  Name arg;
  Default value;
};

constexpr Handover fixed(const char* to, Default value) {
  return {.to = to, .kind = Handover::Kind::Fixed, .value = value};
}
constexpr Handover fixed(const char* to, int value) { return fixed(to, constant(value)); }
constexpr Handover fixed(const char* to, bool value) { return fixed(to, constant(value)); }
constexpr Handover sum(const char* to, Name arg, int value) {
  return {.to = to, .kind = Handover::Kind::Sum, .arg = arg, .value = constant(value)};
}

using Handovers = Bounded<Handover, kMaxParams>;

// What a public form returns of its builder's result.
enum class Result : std::uint8_t { Whole, FirstItem };

struct Operation;

// A public form that only hands its arguments to a builder, looked up on the client at each call.
struct Forward {
  const Operation* to = nullptr;
  Handovers handovers;
  Result result = Result::Whole;
  bool given = false;

  constexpr Forward() = default;
  constexpr Forward(const Operation* builder, Handovers handed = {}, Result form = Result::Whole)
      : to(builder), handovers(handed), result(form), given(true) {}
};

using Params = Bounded<Param, kMaxParams>;

inline constexpr std::size_t kMaxAttribute = 48;

struct Operation {
  const char* name = nullptr;  // the host's name; "__x" makes a class-private member
  Params params;
  Endpoint endpoint;
  Steps steps;
  PlaceholderRule on_failed_check;  // checks that name no placeholder of their own
  ErrorReply error_reply = ErrorReply::TextOrMember;
  PlaceholderRule on_error_reply;
  Parse parse;
  PlaceholderRule on_unparseable;      // given: the parse runs inside the parse-failure handler
  Forward forward;                     // given: a public form of a builder, and nothing else above
  char attribute[kMaxAttribute] = {};  // the class attribute: the name, or "_Orlenta" + name
};

namespace detail {

consteval ArgIndex index_of(const Params& params, std::string_view name) {
  for (std::size_t i = 0; i < params.count; ++i) {
    if (std::string_view(params.items[i].name) == name) return static_cast<ArgIndex>(i);
  }
  throw "no parameter of that name";
}

consteval void resolve(Name& name, const Params& params) {
  if (name.given()) name.index = index_of(params, name.text);
}

consteval void resolve(PlaceholderRule& rule, const Params& params) {
  resolve(rule.chosen_by, params);
}

consteval void name_attribute(Operation& operation) {
  const std::string_view name(operation.name);
  const bool private_name = name.starts_with("__") && !name.ends_with("__");
  const std::string_view prefix = private_name ? "_Orlenta" : "";
  if (prefix.size() + name.size() >= kMaxAttribute) throw "name too long";
  std::size_t at = 0;
  for (char c : prefix) operation.attribute[at++] = c;
  for (char c : name) operation.attribute[at++] = c;
}

consteval void resolve_forward(Operation& operation) {
  Forward& forward = operation.forward;
  const Params& builder = forward.to->params;
  for (std::size_t k = 0; k < forward.handovers.count; ++k) {
    index_of(builder, forward.handovers.items[k].to);  // names a parameter of the builder
  }
  // In the builder's order, one handover for every builder parameter.
  Handovers ordered;
  for (std::size_t i = 0; i < builder.count; ++i) {
    const std::string_view name(builder.items[i].name);
    Handover handover{.to = builder.items[i].name, .arg = builder.items[i].name};
    for (std::size_t k = 0; k < forward.handovers.count; ++k) {
      if (std::string_view(forward.handovers.items[k].to) == name) {
        handover = forward.handovers.items[k];
      }
    }
    resolve(handover.arg, operation.params);
    ordered.add(handover);
  }
  forward.handovers = ordered;
}

}  // namespace detail

// Resolves every name of a description and checks its shape; any fault fails the build.
consteval Operation describe(Operation operation) {
  detail::name_attribute(operation);
  const Params& params = operation.params;
  if (operation.forward.given) {
    if (operation.steps.count != 0) throw "a public form of a builder has no steps of its own";
    detail::resolve_forward(operation);
    return operation;
  }
  if (operation.endpoint.otherwise == nullptr) throw "no endpoint";
  detail::resolve(operation.endpoint.chosen_by, params);
  for (std::size_t i = 0; i < operation.steps.count; ++i) {
    Step& step = operation.steps.items[i];
    detail::resolve(step.arg, params);
    detail::resolve(step.other, params);
    detail::resolve(step.when.arg, params);
    const bool check = step.kind == Step::Kind::LoggedIn || step.kind == Step::Kind::SameLength ||
                       step.kind == Step::Kind::Refuse;
    if (check && step.placeholder == Placeholder::Unset && !operation.on_failed_check.given()) {
      throw "a check without a placeholder";
    }
    if (step.when.kind == Condition::Kind::Decided) {
      bool decided = false;
      for (std::size_t k = 0; k < i; ++k) {
        const Step& earlier = operation.steps.items[k];
        decided |= earlier.kind == Step::Kind::Decide && earlier.arg.index == step.when.arg.index;
      }
      if (!decided) throw "a decided flag without its decide step";
    }
    if (step.kind == Step::Kind::When && i + step.span >= operation.steps.count) {
      throw "a condition spans past the last step";
    }
  }
  if (operation.steps.count == 0 || operation.steps.items[0].kind != Step::Kind::LoggedIn) {
    throw "every operation checks the login first";
  }
  detail::resolve(operation.on_failed_check, params);
  detail::resolve(operation.on_error_reply, params);
  detail::resolve(operation.on_unparseable, params);
  if (operation.error_reply != ErrorReply::None && !operation.on_error_reply.given()) {
    throw "an error-reply test without a placeholder";
  }
  if (!operation.parse.given) throw "no parser";
  for (Name& use : operation.parse.uses) detail::resolve(use, params);
  return operation;
}

// Where a running operation keeps the host texts it makes on first use.
struct Interned {
  PyObject* endpoint_set = nullptr;
  PyObject* endpoint_unset = nullptr;
  PyObject* builder = nullptr;
};

// Runs the steps of a description on a client with the bound arguments.
Ref run(const Operation& operation, PyObject* client, const Args& args, Interned& interned);

template <const Operation& Op>
Ref invoke(PyObject* self, const Args& args) {
  static Interned interned;
  return run(Op, self, args, interned);
}

// The method generated from a description.
template <const Operation& Op>
inline constexpr Callable callable = method(Op.name, Op.params.view(), &invoke<Op>);

// Parsers every family uses.
Ref unchanged(PyObject* reply, const Options&);
Ref floats(PyObject* reply, const Options&);       // one figure per position
Ref texts(PyObject* reply, const Options&);        // one text per item
Ref float_table(PyObject* reply, const Options&);  // rows of figures
Ref text_table(PyObject* reply, const Options&);   // rows of texts
// One figure when the first option (`total`) is set, else one per position.
Ref figures_by_total(PyObject* reply, const Options& options);

}  // namespace orlenta::frame
