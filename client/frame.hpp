// The steps every analytics operation shares, driven by a constant description of the operation:
// login guard, length guards, request prefix, its own pairs (with the date and number gates),
// the call of the request pipeline, the error-reply test and the parsing of the reply.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "module/callable.hpp"

namespace orlenta::frame {

using ArgIndex = std::uint8_t;
inline constexpr ArgIndex kNoArg = 0xFF;

// The index of a named parameter; a misspelt name does not compile.
template <std::size_t N>
consteval ArgIndex at(const Param (&params)[N], std::string_view name) {
  for (std::size_t i = 0; i < N; ++i) {
    if (std::string_view(params[i].name) == name) return static_cast<ArgIndex>(i);
  }
  throw "no parameter of that name";
}

// What an operation returns instead of data when it fails without raising.
enum class Placeholder : std::uint8_t {
  ZeroList,       // [0]
  ZeroPair,       // [[0], [0]]
  ZeroTable,      // [[0]]
  EmptyTextList,  // [""]
  EmptyTextPair,  // [[""], [""]]
  Zero,           // 0
};

// A placeholder, or one of two chosen by the truth of an argument.
struct PlaceholderRule {
  Placeholder otherwise;
  Placeholder when_set = otherwise;
  ArgIndex chosen_by = kNoArg;
};

// One pair of the request text after the prefix.
struct Pair {
  enum class Kind : std::uint8_t {
    Always,  // key + text form of the argument
    Date,    // key + the argument unchanged, when the date gate accepts it
    Number,  // key + text form, when the number gate accepts it
    Flag,    // one fixed text when the argument is set, another (or nothing) when not
    Above,   // key + text form, when the argument compares greater than `threshold`
  };
  Kind kind;
  const char* key;  // for Flag: the text sent when the argument is set
  ArgIndex arg;
  const char* unset_text = nullptr;  // for Flag: the text sent when it is not (nullptr: nothing)
  long long threshold = 0;
};

// The lists every request begins with after "code=" and the API key.
enum class Prefix : std::uint8_t {
  Positions,  // "&ticker=" symbols, "&quantity=" quantities
};

// How a reply becomes the result; gets the operation's arguments for choices such as `total`.
using Parser = Ref (*)(PyObject* reply, const Args& args);

struct Operation {
  const char* endpoint;
  Prefix prefix;
  ArgIndex symbols;
  ArgIndex quantities;
  std::span<const Pair> pairs;
  PlaceholderRule on_failed_check;  // login guard, length guards
  PlaceholderRule on_error_reply;   // the pipeline's ERROR or the reply "ERROR"
  Parser parse;
};

// Runs the steps of `operation` on a client with the bound arguments.
Ref run(const Operation& operation, PyObject* client, const Args& args);

// Builders for pair tables, with parameter names checked at compile time.
template <const auto& Params>
struct Pairs {
  static consteval Pair always(const char* key, std::string_view arg) {
    return {Pair::Kind::Always, key, at(Params, arg)};
  }
  static consteval Pair date(const char* key, std::string_view arg) {
    return {Pair::Kind::Date, key, at(Params, arg)};
  }
  static consteval Pair number(const char* key, std::string_view arg) {
    return {Pair::Kind::Number, key, at(Params, arg)};
  }
  static consteval Pair flag(std::string_view arg, const char* set, const char* unset = nullptr) {
    return {Pair::Kind::Flag, set, at(Params, arg), unset};
  }
  static consteval Pair above(const char* key, std::string_view arg, long long threshold) {
    return {Pair::Kind::Above, key, at(Params, arg), nullptr, threshold};
  }
  static consteval ArgIndex arg(std::string_view name) { return at(Params, name); }
};

}  // namespace orlenta::frame
