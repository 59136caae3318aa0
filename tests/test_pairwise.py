"""Statistics between the two portfolios of a pair and multiple regression: the request builder
`_Orlenta__correlation`, its twelve public forms, and the two regressions: what each sends,
what it hands over, how it reads the reply and what it returns when it fails."""
import sys
from pathlib import Path

import pytest

import orlenta_corvane as oc
from client_support import error_reply, refused_connection, sent_after, status_500

R = oc.OrlentaResponse
S1, Q1, S2, Q2 = ["A", "B"], [100, 50], ["C"], [7]
PREFIX = "code=KEY&ticker1=A,B&quantity1=100,50&ticker2=C&quantity2=7"
SINGLE, VECTOR = "correlation.zpx", "vectorcorrelation.zpx"
SUMMARY, SECTIONS = "multipleregression.zpx", "vectormultipleregression.zpx"


@pytest.fixture
def client(plain_logged_in):
    return plain_logged_in


def call(client, operation, *args, pair=(S1, Q1, S2, Q2), **kwargs):
    return getattr(client, operation)(*pair, *args, **kwargs)


def sent(service, endpoint, prefix=PREFIX):
    return sent_after(service, endpoint, prefix)


def same(result, expected):
    """Equal, with the same kinds of number: the integer 0 of a failure is not 0.0."""
    return repr(result) == repr(expected)


class Loud:
    """Fails whenever it is looked at: by a truth test or for its text form."""

    def __bool__(self):
        raise AssertionError("tested")

    def __str__(self):
        raise AssertionError("written")


# The builder -------------------------------------------------------------------------------

BUILDER = "_Orlenta__correlation"
DATES = ("2020-01-31", "2020-12-31")

BUILDER_REQUESTS = [
    # arguments after the two portfolios, keywords, endpoint, pairs
    ((1, "2020-01-31"), {}, SINGLE, "&output=1&startdate=2020-01-31"),
    ((2, "nope"), {}, SINGLE, "&output=2"),
    (("3", *DATES, True, 1, "x", [1], 2.0, "y", 5, True, 0.94), {}, SINGLE,
     "&output=3&multflag=1&excludefx=1&piecewise=1&shortvalue=true&filtered=true&level=5"
     "&above=true&decay=0.94&startdate=2020-01-31&enddate=2020-12-31"),
    ((2.0, ""), {"total": False}, VECTOR, "&output=2.0"),
    ((None, ""), {"total": 0, "enddate": "2020-12-31"}, VECTOR, "&output=None&enddate=2020-12-31"),
    ((1, ""), {"total": None, "mult": True}, VECTOR, "&output=1&multflag=1"),
    ((1, ""), {"total": "", "excludeFX": 0, "piecewise": None, "shortvalue": []}, VECTOR, "&output=1"),
    ((1, ""), {"filtered": True}, SINGLE, "&output=1&filtered=true&level=0"),
    ((1, ""), {"filtered": 1, "level": 2.5, "above": ""}, SINGLE, "&output=1&filtered=true&level=2.5"),
    ((1, ""), {"filtered": False, "level": 5, "above": True}, SINGLE, "&output=1"),
    ((1, ""), {"decay": 0}, SINGLE, "&output=1"),
    ((1, ""), {"decay": -0.5}, SINGLE, "&output=1"),
    ((1, ""), {"decay": 0.0}, SINGLE, "&output=1"),
    ((1, ""), {"decay": 1e-05}, SINGLE, "&output=1&decay=1e-05"),
    ((1, ""), {"decay": 3}, SINGLE, "&output=1&decay=3"),
]


@pytest.mark.parametrize("args, kwargs, endpoint, pairs", BUILDER_REQUESTS)
def test_builder_request_text_and_endpoint(client, service, args, kwargs, endpoint, pairs):
    service.reply("1")
    call(client, BUILDER, *args, **kwargs)
    assert sent(service, endpoint) == pairs


def test_builder_byte_for_byte_with_the_end_date_setting(client, service):
    client.EndDate = "2021-01-31"
    service.reply("0.45")
    result = client._Orlenta__correlation(["A", "B", "C"], [1, 2.5, -3], ["D"], [10], 4, *DATES,
                                          decay=0.9)
    assert same(result, [0.45])
    [request] = service.requests
    assert request.path == "/an/correlation.zpx"
    assert request.body == (b"code=KEY&ticker1=A,B,C&quantity1=1,2.5,-3&ticker2=D&quantity2=10"
                            b"&output=4&decay=0.9&startdate=2020-01-31&enddate=2020-12-31"
                            b"&username=u&password=p&version=1.0.014&enddate=2021-01-31")


def test_builder_looks_at_level_and_above_only_when_filtered(client, service):
    service.reply("1")
    call(client, BUILDER, 1, "", filtered=False, level=Loud(), above=Loud())
    assert sent(service, SINGLE) == "&output=1"


def test_empty_portfolios_of_equal_lengths_send_empty_values(client, service):
    service.reply("1")
    call(client, BUILDER, 1, "", pair=([], [], [], []))
    assert sent(service, SINGLE, prefix="code=KEY&ticker1=&quantity1=&ticker2=&quantity2=") == "&output=1"


def test_values_are_encoded_and_commas_go_as_they_are(client, service):
    service.reply("1")
    service.reply("1%2%3%4")
    pair = (["A&x=1", "B+C"], ["50%", 2], ["D,E"], [1])
    call(client, BUILDER, "1&y", "", pair=pair)
    call(client, "Orlenta_MultipleRegression", "1&y", "", pair=pair)
    for request in service.requests:
        assert request.text.startswith("code=KEY&ticker1=A%26x%3D1,B%2BC&quantity1=50%25,2"
                                       "&ticker2=D,E&quantity2=1&output=1%26y&username=")


BUILDER_PARSES = [
    (True, "0.45", [0.45]),
    (True, "0.45,0.12", [0.0]),
    (True, "", [0.0]),
    (True, "n/a", [0.0]),
    (False, "0.45,,0.12", [0.45, 0.0, 0.12]),
    (False, "1,2,", [1.0, 2.0, 0.0]),
    (False, "", [0.0]),
    (False, "-0.5", [-0.5]),
]


@pytest.mark.parametrize("total, reply, expected", BUILDER_PARSES)
def test_builder_reply_parsing(client, service, total, reply, expected):
    service.reply(reply)
    assert same(call(client, BUILDER, 1, "", total=total), expected)


@pytest.mark.parametrize("throwing", [False, True])
@pytest.mark.parametrize("pair, kwargs", [
    ((S1, Q1, S2, Q2), {"decay": None}),
    ((S1, Q1, S2, Q2), {"decay": "1"}),
    ((S1, Q1, S2, Q2), {"decay": [1]}),
    (([1, 2], Q1, S2, Q2), {}),
    ((S1, Q1, S2, Q2), {"startdate": None}),
    ((S1, Q1, S2, Q2), {"enddate": 5}),
    ((S1, Q1, 5, 7), {}),
])
def test_builder_arguments_of_the_wrong_kind_reach_the_caller(client, service, throwing, pair, kwargs):
    client.ThrowExceptions = throwing
    kwargs = {"method": 1, "startdate": "", **kwargs}
    with pytest.raises(TypeError):
        client._Orlenta__correlation(*pair, **kwargs)
    assert (client._error, client._exceptionError) == (R.OK, "")
    assert service.requests == []


def test_guards_in_order_and_no_check_between_the_portfolios(client, service):
    # Logged out wins over unequal lists; unequal first lists win over a second pair with no length.
    client._isloggedin = False
    assert same(call(client, BUILDER, 1, "", pair=(S1, [1], 5, 5)), [0])
    assert client._error is R.NOT_LOGGED_IN
    client._isloggedin = True
    assert same(call(client, BUILDER, 1, "", pair=(S1, [1], 5, 5)), [0])
    assert client._error is R.LENGTH_ERROR
    client._error = R.OK
    assert same(call(client, BUILDER, 1, "", pair=(S1, Q1, ["C"], [])), [0])
    assert client._error is R.LENGTH_ERROR
    assert service.requests == []
    service.reply("0.5")
    assert same(call(client, BUILDER, 1, "", pair=(["A", "B", "C"], [1, 2, 3], ["D"], [4])), [0.5])
    assert len(service.requests) == 1


def test_builder_is_class_private():
    builder = oc.Orlenta._Orlenta__correlation
    assert (builder.__name__, builder.__qualname__) == ("__correlation", "Orlenta.__correlation")
    assert not hasattr(oc.Orlenta(), "__correlation")


# The public forms: what each hands the builder ---------------------------------------------

F, T = False, True
PAIR = (S1, Q1, S2, Q2)
FIGURE_ARGS = ("s", "e", "p", "v", "d")  # startdate, enddate, piecewise, shortvalue, decay
VECTOR_ARGS = ("s", "e", "x", "p", "v", "d")  # startdate, enddate, excludeFX, piecewise, ...
FILTERED_ARGS = ("s", "e", "m", "x", "p", "v", "f", "l", "a", "d")

HANDOVERS = [
    # operation, the caller's arguments after the pair, the builder's 12 after the pair
    ("Orlenta_Correlation", ("s",), (1, "s", "", T, F, F, F, F, F, 0, F, 0)),
    ("Orlenta_Correlation", FIGURE_ARGS, (1, "s", "e", T, F, F, "p", "v", F, 0, F, "d")),
    ("Orlenta_Beta", ("s",), (2, "s", "", T, F, F, F, F, F, 0, F, 0)),
    ("Orlenta_Beta", ("s", "e", "p", "v", "f", "l", "a", "d"),
     (2, "s", "e", T, F, F, "p", "v", "f", "l", "a", "d")),
    ("Orlenta_Alpha", FIGURE_ARGS, (5, "s", "e", T, F, F, "p", "v", F, 0, F, "d")),
    ("Orlenta_Covariance", FIGURE_ARGS, (4, "s", "e", T, F, F, "p", "v", F, 0, F, "d")),
    ("Orlenta_RSquared", FIGURE_ARGS, (3, "s", "e", T, F, F, "p", "v", F, 0, F, "d")),
    ("Orlenta_TrackingError", (1, "s"), (6, "s", "", T, F, F, T, F, F, 0, F, 0)),
    ("Orlenta_TrackingError", (2.0, "s", "e", "v", "d"), (7.0, "s", "e", T, F, F, T, "v", F, 0, F, "d")),
    ("Orlenta_VectorCorrelation", ("s",), (1, "s", "", F, F, F, F, F, F, 0, F, 0)),
    ("Orlenta_VectorCorrelation", VECTOR_ARGS, (1, "s", "e", F, F, "x", "p", "v", F, 0, F, "d")),
    ("Orlenta_VectorCovariance", VECTOR_ARGS, (4, "s", "e", F, F, "x", "p", "v", F, 0, F, "d")),
    ("Orlenta_VectorRSquared", VECTOR_ARGS, (3, "s", "e", F, F, "x", "p", "v", F, 0, F, "d")),
    ("Orlenta_VectorBeta", ("s",), (2, "s", "", F, F, F, F, F, F, 0, F, 0)),
    ("Orlenta_VectorBeta", FILTERED_ARGS, (2, "s", "e", F, "m", "x", "p", "v", "f", "l", "a", "d")),
    ("Orlenta_VectorAlpha", FILTERED_ARGS, (5, "s", "e", F, "m", "x", "p", "v", "f", "l", "a", "d")),
    ("Orlenta_VectorTrackingError", (1, "s"), (6, "s", "", F, F, F, F, F, F, 0, F, 0)),
    ("Orlenta_VectorTrackingError", (1.5, "s", "e", "m", "x", "p", "v", "d"),
     (6.5, "s", "e", F, "m", "x", "p", "v", F, 0, F, "d")),
]


class Marker:
    def __init__(self, letter):
        self.letter = letter

    def __repr__(self):
        return self.letter


class Recording(oc.Orlenta):
    """Keeps what reaches the builder and answers with `answer`."""

    def _Orlenta__correlation(self, *args, **kwargs):
        self.calls.append((args, kwargs))
        return self.answer


@pytest.mark.parametrize("operation, args, handed", HANDOVERS)
def test_forms_hand_sixteen_positional_arguments_to_the_builder(service, operation, args, handed):
    client = Recording()
    client.calls, client.answer = [], ["first", "second"]
    # Each of the caller's letters is an object of its own, to be handed over as itself.
    markers = {letter: Marker(letter) for letter in "sexmpvfald"}
    pair = tuple(list(x) for x in PAIR)
    result = getattr(client, operation)(*pair, *(markers.get(a, a) for a in args))
    [(given, keywords)] = client.calls
    expected = pair + tuple(markers.get(h, h) if isinstance(h, str) and h else h for h in handed)
    assert keywords == {} and len(given) == 16
    for got, wanted in zip(given, expected):
        assert got is wanted or (type(got), got) == (type(wanted), wanted)
        if isinstance(wanted, (Marker, list, bool)):
            assert got is wanted
    if operation.startswith("Orlenta_Vector"):
        assert result is client.answer
    else:
        assert result == "first"
    assert service.requests == []


def test_forms_look_the_builder_up_at_each_call(client, service):
    client._Orlenta__correlation = lambda *args: [args[4], args[7]]
    assert client.Orlenta_Beta(*PAIR, "s") == 2
    assert client.Orlenta_VectorAlpha(*PAIR, "s") == [5, False]

    def failing(*args):
        raise KeyError("from the builder")

    client._Orlenta__correlation = failing
    with pytest.raises(KeyError, match="from the builder"):
        client.Orlenta_Correlation(*PAIR, "s")
    del client._Orlenta__correlation
    service.reply("0.25")
    assert same(client.Orlenta_Correlation(*PAIR, "s"), 0.25)


# The public forms through the builder -------------------------------------------------------

FORM_REQUESTS = [
    # operation, arguments after the pair, keywords, endpoint, pairs, reply, result
    ("Orlenta_Correlation", ("2020-01-31",), {}, SINGLE, "&output=1&startdate=2020-01-31", "0.45", 0.45),
    ("Orlenta_Beta", ("", "", True, True, False, 2, True, 0.5), {}, SINGLE,
     "&output=2&piecewise=1&shortvalue=true&decay=0.5", "-1", -1.0),
    ("Orlenta_Beta", ("",), {"filtered": True, "level": 2, "above": True}, SINGLE,
     "&output=2&filtered=true&level=2&above=true", "0.45,0.12", 0.0),
    ("Orlenta_Alpha", ("",), {}, SINGLE, "&output=5", "", 0.0),
    ("Orlenta_Covariance", ("",), {"piecewise": 1}, SINGLE, "&output=4&piecewise=1", "3e2", 300.0),
    ("Orlenta_RSquared", ("",), {"decay": -1}, SINGLE, "&output=3", "0.9", 0.9),
    ("Orlenta_TrackingError", (1, ""), {}, SINGLE, "&output=6&piecewise=1", "0.65", 0.65),
    ("Orlenta_TrackingError", (2, "", "", True), {}, SINGLE, "&output=7&piecewise=1&shortvalue=true",
     "1", 1.0),
    ("Orlenta_TrackingError", (1.0, ""), {}, SINGLE, "&output=6.0&piecewise=1", "1", 1.0),
    ("Orlenta_VectorCorrelation", ("", "", True), {}, VECTOR, "&output=1&excludefx=1", "0.45,,0.12",
     [0.45, 0.0, 0.12]),
    ("Orlenta_VectorCovariance", ("",), {"piecewise": True}, VECTOR, "&output=4&piecewise=1", "", [0.0]),
    ("Orlenta_VectorRSquared", ("",), {"decay": 0.9}, VECTOR, "&output=3&decay=0.9", "1", [1.0]),
    ("Orlenta_VectorBeta", ("", "", True), {}, VECTOR, "&output=2&multflag=1", "1,2", [1.0, 2.0]),
    ("Orlenta_VectorBeta", ("",), {"filtered": False, "level": 5, "above": True}, VECTOR, "&output=2",
     "1", [1.0]),
    ("Orlenta_VectorAlpha", ("", "", True, True, True, True, True, 3, True, 2), {}, VECTOR,
     "&output=5&multflag=1&excludefx=1&piecewise=1&shortvalue=true&filtered=true&level=3&above=true"
     "&decay=2", "1", [1.0]),
    ("Orlenta_VectorTrackingError", (1, ""), {}, VECTOR, "&output=6", "1", [1.0]),
    ("Orlenta_VectorTrackingError", (1.5, "", "", True), {"piecewise": True}, VECTOR,
     "&output=6.5&multflag=1&piecewise=1", "1", [1.0]),
]


@pytest.mark.parametrize("operation, args, kwargs, endpoint, pairs, reply, expected", FORM_REQUESTS)
def test_forms_through_the_builder(client, service, operation, args, kwargs, endpoint, pairs, reply,
                                   expected):
    service.reply(reply)
    assert same(call(client, operation, *args, **kwargs), expected)
    assert sent(service, endpoint) == pairs


@pytest.mark.parametrize("operation", ["Orlenta_TrackingError", "Orlenta_VectorTrackingError"])
@pytest.mark.parametrize("method", ["1", None, [1]])
@pytest.mark.parametrize("throwing", [False, True])
def test_a_method_that_does_not_add_fails_before_the_login_guard(client, service, operation, method,
                                                                 throwing):
    client._isloggedin, client.ThrowExceptions = False, throwing
    with pytest.raises(TypeError):
        call(client, operation, method, "")
    assert (client._error, client._exceptionError) == (R.OK, "")
    assert service.requests == []


@pytest.mark.parametrize("operation, kwargs", [
    ("Orlenta_VectorCorrelation", {"mult": True}),
    ("Orlenta_VectorCovariance", {"filtered": True}),
    ("Orlenta_VectorRSquared", {"level": 1}),
    ("Orlenta_Correlation", {"excludeFX": True}),
    ("Orlenta_TrackingError", {"piecewise": True}),
    ("Orlenta_VectorTrackingError", {"filtered": True}),
    ("Orlenta_Alpha", {"above": True}),
    ("Orlenta_MultipleRegression", {"decay": 1}),
])
def test_options_a_form_does_not_offer_are_refused(client, service, operation, kwargs):
    args = (1, "") if "Tracking" in operation or "Regression" in operation else ("",)
    with pytest.raises(TypeError, match="unexpected keyword argument"):
        call(client, operation, *args, **kwargs)
    assert service.requests == []


# Multiple regression ----------------------------------------------------------------------

REGRESSION_REQUESTS = [
    ((2, "2020-01-31"), {}, "&output=2&startdate=2020-01-31"),
    ((2.0, "nope", "2020-12-31"), {}, "&output=2.0&enddate=2020-12-31"),
    (("2", ""), {"excludeFX": "false", "piecewise": 1, "shortvalue": True},
     "&output=2&excludefx=1&piecewise=true&shortvalue=true"),
    ((None, ""), {"excludeFX": None, "piecewise": 0, "shortvalue": ""}, "&output=None"),
]


@pytest.mark.parametrize("operation, endpoint", [("Orlenta_MultipleRegression", SUMMARY),
                                                 ("Orlenta_VectorMultipleRegression", SECTIONS)])
@pytest.mark.parametrize("args, kwargs, pairs", REGRESSION_REQUESTS)
def test_regression_request_text(client, service, operation, endpoint, args, kwargs, pairs):
    service.reply("1%2%3%4%")
    call(client, operation, *args, **kwargs)
    assert sent(service, endpoint) == pairs


WORKED = "1.5,0.8%0.2,0.1%7.5,8.0%0.93,0.91"
WORKED_RESULT = [[1.5, 0.8], [0.2, 0.1], [7.5, 8.0], [0.93, 0.91]]
UNPARSEABLE = None

REGRESSION_PARSES = [
    # reply, summary result (None: unparseable), vector result
    (WORKED + "%", WORKED_RESULT, WORKED_RESULT),
    (WORKED, WORKED_RESULT, WORKED_RESULT),
    (WORKED + "%9,9%", WORKED_RESULT, WORKED_RESULT + [[9.0, 9.0]]),
    (WORKED + "%9,9%%", WORKED_RESULT, WORKED_RESULT + [[9.0, 9.0], [0.0]]),
    ("1%2%3%4%5,x", [[1.0], [2.0], [3.0], [4.0]], [[1.0], [2.0], [3.0], [4.0], [5.0, 0.0]]),
    ("1%2%3%%", [[1.0], [2.0], [3.0], [0.0]], [[1.0], [2.0], [3.0], [0.0]]),
    ("1%2%3", UNPARSEABLE, [[1.0], [2.0], [3.0]]),
    ("1%2%3%", UNPARSEABLE, [[1.0], [2.0], [3.0]]),
    ("", UNPARSEABLE, [[0.0]]),
    ("ERROR%", UNPARSEABLE, [[0.0]]),
    ("1,2%3,4%", UNPARSEABLE, [[1.0, 2.0], [3.0, 4.0]]),
    ("1,2%%3", UNPARSEABLE, [[1.0, 2.0], [0.0], [3.0]]),
    ("1,2,%n/a%%%", [[1.0, 2.0, 0.0], [0.0], [0.0], [0.0]], [[1.0, 2.0, 0.0], [0.0], [0.0], [0.0]]),
    ("%%%%%", [[0.0]] * 4, [[0.0]] * 5),
]


@pytest.mark.parametrize("reply, summary, vector", REGRESSION_PARSES)
@pytest.mark.parametrize("throwing", [False, True])
def test_regression_sections(client, service, reply, summary, vector, throwing):
    client.ThrowExceptions = throwing
    client._error = R.TIMEOUT
    service.reply(reply)
    service.reply(reply)
    assert same(call(client, "Orlenta_VectorMultipleRegression", 1, ""), vector)
    assert client._error is R.TIMEOUT
    if summary is UNPARSEABLE:
        assert same(call(client, "Orlenta_MultipleRegression", 1, ""), [[0], [0]])
        assert (client._error, client._exceptionError) == (R.SERIALIZATION_ERROR, "SERIALIZATION ERROR")
        assert client.LastError == "SERIALIZATION ERROR"
    else:
        assert same(call(client, "Orlenta_MultipleRegression", 1, ""), summary)
        assert (client._error, client._exceptionError) == (R.TIMEOUT, "")


def test_an_unreadable_reply_from_a_replaced_pipeline_is_a_parse_failure(client, service):
    client._Orlenta__execute = lambda url, data: b"1%2%3%4"
    for operation in ("Orlenta_MultipleRegression", "Orlenta_VectorMultipleRegression"):
        client._error = R.OK
        assert same(call(client, operation, 1, ""), [[0], [0]])
        assert client._error is R.SERIALIZATION_ERROR


# Failures --------------------------------------------------------------------------------

Z, ZZ = [0], [[0], [0]]
FAILING = [
    # operation, arguments after the pair, placeholder of a failed check, of a failed reply
    (BUILDER, (1, ""), Z, Z),
    (BUILDER, (1, "", "", False), Z, Z),
    ("Orlenta_Correlation", ("",), 0, 0),
    ("Orlenta_Beta", ("",), 0, 0),
    ("Orlenta_Alpha", ("",), 0, 0),
    ("Orlenta_Covariance", ("",), 0, 0),
    ("Orlenta_RSquared", ("",), 0, 0),
    ("Orlenta_TrackingError", (1, ""), 0, 0),
    ("Orlenta_VectorCorrelation", ("",), Z, Z),
    ("Orlenta_VectorBeta", ("",), Z, Z),
    ("Orlenta_VectorAlpha", ("",), Z, Z),
    ("Orlenta_VectorCovariance", ("",), Z, Z),
    ("Orlenta_VectorRSquared", ("",), Z, Z),
    ("Orlenta_VectorTrackingError", (1, ""), Z, Z),
    ("Orlenta_MultipleRegression", (1, ""), Z, ZZ),
    ("Orlenta_VectorMultipleRegression", (1, ""), Z, ZZ),
]


def _logged_out(client, service, closed_port_url):
    client._isloggedin = None
    return {}


def _first_unequal(client, service, closed_port_url):
    return {"pair": (S1, [1], S2, Q2)}


def _second_unequal(client, service, closed_port_url):
    return {"pair": (S1, Q1, S2, [])}


def _position_limit(client, service, closed_port_url):
    client._posLimit = 1
    return {}


FAILURES = [
    pytest.param(_logged_out, "check", R.NOT_LOGGED_IN, 0, id="logged-out"),
    pytest.param(_first_unequal, "check", R.LENGTH_ERROR, 0, id="first-unequal"),
    pytest.param(_second_unequal, "check", R.LENGTH_ERROR, 0, id="second-unequal"),
    pytest.param(error_reply, "reply", R.ACCESS_DENIED, 1, id="reply-ERROR"),
    pytest.param(refused_connection, "reply", R.TIMEOUT, 0, id="refused-connection"),
    pytest.param(status_500, "reply", R.TIMEOUT, 1, id="status-500"),
    pytest.param(_position_limit, "reply", R.POSITION_LIMIT_ERROR, 0, id="position-limit"),
]


@pytest.mark.parametrize("arrange, kind, code, requests", FAILURES)
@pytest.mark.parametrize("operation, args, on_check, on_reply", FAILING)
def test_failure_placeholders(client, service, closed_port_url, arrange, kind, code, requests,
                              operation, args, on_check, on_reply):
    # A reply "ERROR" sets no code: the one set before stays.
    client._error = R.ACCESS_DENIED
    result = call(client, operation, *args, **arrange(client, service, closed_port_url))
    assert same(result, on_check if kind == "check" else on_reply)
    assert client._error is code
    assert len(service.requests) == requests


@pytest.mark.parametrize("operation, args, on_check, on_reply", FAILING)
def test_with_throwing_checks_raise_and_reply_error_does_not(client, service, operation, args,
                                                             on_check, on_reply):
    client.ThrowExceptions = True
    with pytest.raises(Exception, match="^LENGTH ERROR$") as raised:
        call(client, operation, *args, pair=(S1, Q1, S2, [1, 2]))
    assert type(raised.value) is Exception and client._exceptionError == "LENGTH ERROR"
    service.reply("ERROR")
    assert same(call(client, operation, *args), on_reply)
    assert (client._error, client._exceptionError) == (R.LENGTH_ERROR, "")
    client._posLimit = 1
    with pytest.raises(Exception) as raised:
        call(client, operation, *args)
    assert raised.value.args == (R.POSITION_LIMIT_ERROR,)
    client._isloggedin = False
    with pytest.raises(Exception, match="^NOT LOGGED IN$"):
        call(client, operation, *args)
    assert len(service.requests) == 1


@pytest.mark.parametrize("operation, args, on_check, on_reply", FAILING)
def test_placeholders_are_new_objects(client, service, operation, args, on_check, on_reply):
    service.reply("ERROR")
    service.reply("ERROR")
    first, second = call(client, operation, *args), call(client, operation, *args)
    if isinstance(first, list):
        assert first is not second
        if isinstance(first[0], list):
            assert first[0] is not second[0] and first[0] is not first[1]


# The stand-in service ---------------------------------------------------------------------

@pytest.fixture(scope="module")
def stand_in():
    sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "demo"))
    try:
        import standin_service
    finally:
        sys.path.pop(0)
    server = standin_service.start_in_thread()
    try:
        yield server, standin_service
    finally:
        server.shutdown()
        server.server_close()


def test_stand_in_answers_every_endpoint_in_shape(stand_in):
    server, module = stand_in
    client = oc.Orlenta()
    client._endpoint = oc._b(f"http://127.0.0.1:{server.server_port}/")
    assert client.Orlenta_Login(module.API_KEY, "demo", module.USERS["demo"], 5) is True
    pair = (["AAA", "BBB", "CCC"], [100, 50, 20], ["SPX", "NDX"], [1, 2])
    for operation in ("Orlenta_Correlation", "Orlenta_Beta", "Orlenta_Alpha", "Orlenta_Covariance",
                      "Orlenta_RSquared"):
        assert type(getattr(client, operation)(*pair, "")) is float, operation
    assert -1.0 <= client.Orlenta_Correlation(*pair, "") <= 1.0
    assert 0.0 <= client.Orlenta_RSquared(*pair, "") <= 1.0
    assert client.Orlenta_TrackingError(*pair, 1, "") > 0.0
    first = client.Orlenta_VectorBeta(*pair, "")
    assert len(first) == 3 and all(type(x) is float for x in first)
    assert first == client.Orlenta_VectorBeta(*pair, "")  # deterministic
    summary = client.Orlenta_MultipleRegression(*pair, 1, "")
    assert [len(section) for section in summary[:3]] == [3, 3, 3] and summary[3]
    sections = client.Orlenta_VectorMultipleRegression(*pair, 1, "")
    assert len(sections) == 3 and all(len(row) == 3 for row in sections)
    assert client._error is R.OK
    assert client.Orlenta_Correlation(["AAA"], [1], [], [], "") == 0  # the service's "ERROR"
