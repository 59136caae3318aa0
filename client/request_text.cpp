/*
 * Builds a request text in a UTF-8 std::string and turns it back into a Python text at the end.
 * The constructor copies a whole request text as it is, literal() appends raw parts, and value()
 * and its helpers append percent-encoded texts. A text with lone surrogates is encoded with
 * surrogatepass, and finish() then decodes with the same handler once any such text has been
 * added.
 */
#include "client/request_text.hpp"

namespace orlenta {
namespace {

[[noreturn]] void concatenation_error(PyObject* value) {
  PyErr_Format(PyExc_TypeError, "can only concatenate str (not \"%.200s\") to str",
               Py_TYPE(value)->tp_name);
  throw PyError{};
}

}  // namespace

// The fast path views the UTF-8 held by the text object itself. Only on a UnicodeEncodeError is a
// bytes copy made in holder, and the view is then valid only while holder lives.
std::string_view utf8_view(PyObject* text, Ref& holder, bool& surrogates) {
  Py_ssize_t size = 0;
  if (const char* data = PyUnicode_AsUTF8AndSize(text, &size)) {
    return {data, static_cast<std::size_t>(size)};
  }
  // Any other error is left pending and thrown on.
  if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) throw PyError{};
  PyErr_Clear();
  holder = own(PyUnicode_AsEncodedString(text, "utf-8", "surrogatepass"));
  surrogates = true;
  return {PyBytes_AS_STRING(holder.get()),
          static_cast<std::size_t>(PyBytes_GET_SIZE(holder.get()))};
}

RequestText::RequestText(PyObject* request) {
  if (!PyUnicode_Check(request)) {
    PyErr_Format(PyExc_TypeError, "unsupported operand type(s) for +: '%.100s' and 'str'",
                 Py_TYPE(request)->tp_name);
    throw PyError{};
  }
  Ref holder;
  // Assigning the view to utf8_ copies the bytes, so holder may be released when the constructor
  // returns.
  utf8_ = utf8_view(request, holder, surrogates_);
}

RequestText& RequestText::literal(std::string_view part) {
  utf8_.append(part);
  return *this;
}

RequestText& RequestText::value(PyObject* text) {
  if (!PyUnicode_Check(text)) concatenation_error(text);
  Ref holder;
  append_encoded(utf8_view(text, holder, surrogates_));
  return *this;
}

RequestText& RequestText::text_form(PyObject* value) {
  // Only an exact text skips str(); a text subclass is converted through str() first.
  if (PyUnicode_CheckExact(value)) return this->value(value);
  Ref form = own(PyObject_Str(value));
  return this->value(form.get());
}

RequestText& RequestText::joined_texts(PyObject* texts) {
  Ref joined = own(PyUnicode_Join(interned<",">(), texts));
  return value(joined.get());
}

RequestText& RequestText::joined_text_forms(PyObject* values) {
  Ref iterator = own(PyObject_GetIter(values));
  bool first = true;
  // PyIter_Next returns null both at the end and on an error, which is why PyErr_Occurred is
  // checked after the loop. The commas go in unencoded.
  while (Ref item = Ref::steal(PyIter_Next(iterator.get()))) {
    if (!first) utf8_.push_back(',');
    first = false;
    text_form(item.get());
  }
  if (PyErr_Occurred()) throw PyError{};
  return *this;
}

void RequestText::append_encoded(std::string_view utf8) {
  // Only these four characters can change the structure of a form body or its decoding.
  while (!utf8.empty()) {
    // For example, "a=b&c" is appended as "a%3Db%26c".
    const std::size_t special = utf8.find_first_of("%&+=");
    utf8_.append(utf8.substr(0, special));
    if (special == std::string_view::npos) return;
    switch (utf8[special]) {
      case '%':
        utf8_.append("%25");
        break;
      case '&':
        utf8_.append("%26");
        break;
      case '+':
        utf8_.append("%2B");
        break;
      default:
        utf8_.append("%3D");
        break;
    }
    utf8.remove_prefix(special + 1);
  }
}

void RequestText::escape_plus() {
  if (utf8_.find('+') == std::string::npos) return;
  std::string escaped;
  // The extra 16 bytes cover eight "+" signs, since each one adds two bytes, before the string has
  // to grow.
  escaped.reserve(utf8_.size() + 16);
  for (char c : utf8_) {
    if (c == '+') {
      escaped.append("%2B");
    } else {
      escaped.push_back(c);
    }
  }
  utf8_.swap(escaped);
}

Ref RequestText::finish() const {
  // Decoding is strict unless a text carrying surrogates was added.
  return own(PyUnicode_DecodeUTF8(utf8_.data(), static_cast<Py_ssize_t>(utf8_.size()),
                                  surrogates_ ? "surrogatepass" : "strict"));
}

}  // namespace orlenta
