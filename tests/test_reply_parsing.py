"""Reply parsers, value conversions and argument gates, checked against the host's own rules."""
import math

import pytest
from hypothesis import example, given, settings, strategies as st

import orlenta_corvane as oc
from host_reference import check_parsers, same


# --- conversions -------------------------------------------------------------------------------

@pytest.mark.parametrize("value, expected", [
    (" 2.5 ", 2.5), ("abc", 0.0), ("", 0.0), (None, 0.0), ([1], 0.0), ("1e999", math.inf),
    (True, 1.0), (False, 0.0), (7, 7.0), (10**400, 0.0), ("1_000.5", 1000.5), ("1__0", 0.0),
    ("+5", 5.0), ("-0", -0.0), (".5", 0.5), ("5.", 5.0), ("\u20031.5\n", 1.5), ("\u0663", 3.0),
    ("-Infinity", -math.inf), (b"2.5", 2.5), ("0x10", 0.0), ("1e-400", 0.0), ("5e-324", 5e-324),
])
def test_to_float_follows_host_float(value, expected):
    assert same(oc._toFloat(value), expected)


def test_to_float_returns_the_float_itself_and_nan():
    value = 2.75
    assert oc._toFloat(value) is value
    assert math.isnan(oc._toFloat("nan"))


def test_to_float_swallows_errors_of_the_value_own_conversion():
    class Broken:
        def __float__(self):
            raise RuntimeError("no")
    assert oc._toFloat(Broken()) == 0.0


@pytest.mark.parametrize("convert", [oc._toFloat, oc._toInt])
@pytest.mark.parametrize("interrupt", [KeyboardInterrupt, SystemExit])
def test_conversions_let_an_interrupt_through(convert, interrupt):
    class Interrupted:
        def __float__(self):
            raise interrupt

        def __int__(self):
            raise interrupt
    with pytest.raises(interrupt):
        convert(Interrupted())


@pytest.mark.parametrize("value, expected", [
    (" 42 ", 42), ("1.5", 0), ("1e3", 0), ("", 0), (4.9, 4), (-4.9, -4), (None, 0), (True, 1),
    (float("inf"), 0), (float("nan"), 0), ("1_000", 1000), ("-7", -7), (10**30, 10**30),
])
def test_to_int_follows_host_int(value, expected):
    result = oc._toInt(value)
    assert result == expected and type(result) is int


@pytest.mark.parametrize("value, expected", [
    ("0.95", True), (0.95, True), (7, True), (" 7 ", True), ("", False), ("0,95", False),
    ("abc", False), ("nan", True), ("1e999", True),
])
def test_is_numeric(value, expected):
    assert oc._is_numeric(value) is expected


@pytest.mark.parametrize("value, error", [(None, TypeError), ([1], TypeError), (10**400, OverflowError)])
def test_is_numeric_lets_other_errors_through(value, error):
    with pytest.raises(error):
        oc._is_numeric(value)


@pytest.mark.parametrize("value, expected", [
    ("", False), ("2020-01-31", True), ("31/01/2020", True), ("31 Jan 2020", True),
    ("2020.01.31 10:30", True), ("   ", False), ("banana", False), ("2020-01-32", False),
])
def test_is_date(value, expected):
    assert oc._is_date(value) is expected


@pytest.mark.parametrize("value", [None, 20200131, [1]])
def test_is_date_lets_the_parser_refusal_through(value):
    with pytest.raises(TypeError):
        oc._is_date(value)


# --- reply lists and tables --------------------------------------------------------------------

@pytest.mark.parametrize("function, reply, expected", [
    (oc._listToDArray, "", [0.0]),
    (oc._listToDArray, "1,,2", [1.0, 0.0, 2.0]),
    (oc._listToDArray, "1,2,", [1.0, 2.0, 0.0]),
    (oc._listToDArray, "1,x,3", [1.0, 0.0, 3.0]),
    (oc._listToDArray, " 1 ,1_0,-0,nan,é,1e999", [1.0, 10.0, -0.0, math.nan, 0.0, math.inf]),
    (oc._listToArray, "a, b,", ["a", " b", ""]),
    (oc._listToArray, "", [""]),
    (oc._listTo2DArray, "1,2,%3,4,%", [[1.0, 2.0], [3.0, 4.0]]),
    (oc._listTo2DArray, "1,2%%3", [[1.0, 2.0], [0.0], [3.0]]),
    (oc._listTo2DArray, "1,2%%", [[1.0, 2.0], [0.0]]),
    (oc._listTo2DArray, "1,2,,", [[1.0, 2.0, 0.0]]),
    (oc._listTo2DArray, "", [[0.0]]),
    (oc._listTo2DArray, "%", [[0.0]]),
    (oc._listTo2DSArray, "a,b,%c%", [["a", "b", ""], ["c"]]),
    (oc._listTo2DSArray, "", [[""]]),
    (oc._listTo2DSArray, "%%", [[""], [""]]),
])
def test_parsers(function, reply, expected):
    assert same(function(reply), expected)


@pytest.mark.parametrize("function", [oc._listToDArray, oc._listToArray, oc._listTo2DArray,
                                      oc._listTo2DSArray])
@pytest.mark.parametrize("value, error", [
    (None, AttributeError), (5, AttributeError), (["1"], AttributeError),
    (oc.OrlentaResponse.ERROR, AttributeError), (b"1,2", TypeError),
])
def test_parsers_refuse_values_without_text_operations(function, value, error):
    with pytest.raises(error):
        function(value)


def test_parsers_take_text_subclasses_and_surrogates_like_texts():
    class Reply(str):
        pass
    assert oc._listTo2DArray(Reply("1,2,%3")) == [[1.0, 2.0], [3.0]]
    assert oc._listToArray(Reply("a,b")) == ["a", "b"]
    assert oc._listToDArray("1,\ud800,2") == [1.0, 0.0, 2.0]
    assert oc._listTo2DSArray("\ud800,a%b") == [["\ud800", "a"], ["b"]]


def test_parsers_return_new_lists_every_time():
    first, second = oc._listTo2DArray("1%2"), oc._listTo2DArray("1%2")
    assert first == second and first is not second and first[0] is not second[0]


# --- request parameter measuring ---------------------------------------------------------------

QUERY = "code=k&ticker=A,B,C&quantity=1,2,3"


@pytest.mark.parametrize("query, name, expected", [
    (QUERY, "ticker", 3), (QUERY, "ticker1", 0), (QUERY, "Ticker", 0), (QUERY, "quantity", 3),
    ("ticker=&x=1", "ticker", 1), ("ticker=A,B&ticker=C", "ticker", 2), ("ticker=A=B,C", "ticker", 1),
    ("a=1,&ticker=A,", "ticker", 2), ("", "ticker", 0), ("=1", "", 1), (QUERY, None, 0), (QUERY, 5, 0),
    ("x=é,ü&t=1", "x", 2),
])
def test_url_param_length(query, name, expected):
    assert oc._urlParamLength(query, name) == expected


def test_url_param_length_failures():
    with pytest.raises(IndexError, match="list index out of range"):
        oc._urlParamLength("ticker&ticker=A", "ticker")
    with pytest.raises(IndexError):
        oc._urlParamLength("a=1&&b=2", "")  # the empty item matches the empty name and has no "="
    with pytest.raises(AttributeError):
        oc._urlParamLength(None, "ticker")
    with pytest.raises(TypeError):
        oc._urlParamLength(b"ticker=A", "ticker")


# --- differential checks against the host ------------------------------------------------------

NUMBER_PIECES = st.one_of(
    st.floats(allow_nan=True, allow_infinity=True).map(repr),
    st.floats(allow_nan=False, allow_infinity=False).map(lambda f: f"{f:.6f}"),
    st.floats(allow_nan=False, allow_infinity=False).map(lambda f: f"{f:.17e}"),
    st.integers(min_value=-10**25, max_value=10**25).map(str),
    st.decimals(allow_nan=False, allow_infinity=False).map(str),
    st.text(alphabet="0123456789+-.eE_ inIfNa\u2003\u0663x", max_size=12),
)
REPLIES = st.one_of(
    st.lists(NUMBER_PIECES, max_size=12).map(",".join),
    st.lists(st.lists(NUMBER_PIECES, max_size=5).map(",".join), max_size=5).map("%".join),
    st.text(alphabet="0123456789.,%-e ", max_size=40),
    st.text(max_size=40),
)


@settings(max_examples=600, deadline=None)
@given(REPLIES)
@example("0.1,0.2%,%%,")
@example("9007199254740993,1e23,2.2250738585072011e-308,4.9406564584124654e-324")
def test_parsers_match_the_host(reply):
    check_parsers(oc, reply)
