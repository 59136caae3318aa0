// Building request texts: key=value pairs joined by "&".
#pragma once

#include <string>
#include <string_view>

#include "module/ref.hpp"

namespace orlenta {

// Accumulates a request text as UTF-8. Every value is inserted with "%", "&", "+" and "="
// percent-encoded, so no value can add pairs or reach the service altered; keys and separators
// go in as written.
class RequestText {
 public:
  RequestText() = default;
  // Starts from a request text handed over whole (no encoding: it is already a request text).
  explicit RequestText(PyObject* request);

  // A literal part of the text, such as "&method=" or "&automax=true".
  RequestText& literal(std::string_view part);
  // A text value; anything else fails as concatenating it to a text would.
  RequestText& value(PyObject* text);
  // The text form of any value: its str().
  RequestText& text_form(PyObject* value);
  // ",".join(texts), each encoded; fails as the join would for an item that is no text.
  RequestText& joined_texts(PyObject* texts);
  // The text forms of the items of `values`, joined by ",".
  RequestText& joined_text_forms(PyObject* values);

  // Replaces every "+" by "%2B".
  void escape_plus();

  std::string_view utf8() const { return utf8_; }
  Ref finish() const;

 private:
  void append_encoded(std::string_view utf8);
  std::string utf8_;
  bool surrogates_ = false;  // texts with lone surrogates travel as UTF-8 with surrogatepass
};

// The UTF-8 bytes of a text; lone surrogates pass as themselves. Sets `surrogates` when they do.
std::string_view utf8_view(PyObject* text, Ref& holder, bool& surrogates);

}  // namespace orlenta
