// Reply parsing, value conversions and argument gates.
#pragma once

#include <optional>
#include <string_view>

#include "module/callable.hpp"

namespace orlenta {

// The conversions and parsers as the operations use them (same semantics as the exports).
Ref to_float(PyObject* value);                          // _toFloat
Ref to_int(PyObject* value);                            // _toInt
bool is_numeric(PyObject* value);                       // _is_numeric
bool is_date(PyObject* value);                          // _is_date
Ref list_to_floats(PyObject* reply);                    // _listToDArray
Ref list_to_texts(PyObject* reply);                     // _listToArray
Ref table_to_floats(PyObject* reply);                   // _listTo2DArray
Ref table_to_texts(PyObject* reply);                    // _listTo2DSArray
Ref url_param_length(PyObject* query, PyObject* name);  // _urlParamLength
// The same readings of a text's UTF-8 bytes, for parsers that take a reply apart themselves.
// The UTF-8 bytes of an exact text, read in place; nullopt for anything else or a text that has
// none (lone surrogates), which then takes the host's own road.
std::optional<std::string_view> plain_utf8(PyObject* value);
Ref list_to_floats(std::string_view utf8);
Ref table_to_floats(std::string_view utf8);

// Exported module functions.
namespace exports {
Ref url_param_length(PyObject*, const Args&);
Ref is_date(PyObject*, const Args&);
Ref is_numeric(PyObject*, const Args&);
Ref to_float(PyObject*, const Args&);
Ref to_int(PyObject*, const Args&);
Ref list_to_floats(PyObject*, const Args&);
Ref list_to_texts(PyObject*, const Args&);
Ref table_to_floats(PyObject*, const Args&);
Ref table_to_texts(PyObject*, const Args&);

inline constexpr Param kQueryAndName[] = {arg("query"), arg("paramname")};
inline constexpr Param kString[] = {arg("string")};
inline constexpr Param kS[] = {arg("s")};
}  // namespace exports

inline constexpr Callable kUrlParamLengthFunction =
    function("_urlParamLength", exports::kQueryAndName, exports::url_param_length);
inline constexpr Callable kIsDateFunction =
    function("_is_date", exports::kString, exports::is_date);
inline constexpr Callable kIsNumericFunction =
    function("_is_numeric", exports::kS, exports::is_numeric);
inline constexpr Callable kToFloatFunction = function("_toFloat", exports::kS, exports::to_float);
inline constexpr Callable kToIntFunction = function("_toInt", exports::kS, exports::to_int);
inline constexpr Callable kListToDArrayFunction =
    function("_listToDArray", exports::kS, exports::list_to_floats);
inline constexpr Callable kListToArrayFunction =
    function("_listToArray", exports::kS, exports::list_to_texts);
inline constexpr Callable kListTo2DArrayFunction =
    function("_listTo2DArray", exports::kS, exports::table_to_floats);
inline constexpr Callable kListTo2DSArrayFunction =
    function("_listTo2DSArray", exports::kS, exports::table_to_texts);

}  // namespace orlenta
