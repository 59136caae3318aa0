"""Rolling historical series: value, value at risk and volatility of a position list, the
rolling statistics and the rolling regression of a portfolio pair. What each sends, the order of
its checks, what it returns when it fails and how its public forms reach the builder."""
import math

import pytest

import orlenta_corvane as oc
from client_support import sent_with_both_end_dates

R = oc.OrlentaResponse
SESSION = "&username=u&password=p&version=1.0.014"
ROWS = [[""], [""]]  # two rows of one empty text
ZERO = [0]
ZERO_ROWS = [[0], [0]]

BUILDER = "_Orlenta__historicalCorrelation"
FORMS = {"Orlenta_HistoricalCorrelation": 1, "Orlenta_HistoricalBeta": 2, "Orlenta_HistoricalRSquared": 3,
         "Orlenta_HistoricalCovariance": 4, "Orlenta_HistoricalAlpha": 5}
ENDPOINTS = {
    "Orlenta_HistoricalValue": "historicalvalue.zpx",
    "Orlenta_HistoricalRisk": "historicalrisk_pm.zpx",
    "Orlenta_HistoricalVol": "historicalrisk_pm.zpx",
    BUILDER: "historicalCorrelation.zpx",
    **{form: "historicalCorrelation.zpx" for form in FORMS},
    "Orlenta_HistoricalMultipleRegression": "historicalmr.zpx",
}

POSITIONS = {"symbol": ["A", "B"], "quantity": [100, 2.5]}
PAIR = {"symbol1": ["A", "B"], "quantity1": [10, 20], "symbol2": ["C"], "quantity2": [1]}
# The arguments each operation is called with unless a case says otherwise.
REQUIRED = {
    "Orlenta_HistoricalValue": {**POSITIONS, "startdate": "2021-03-01"},
    "Orlenta_HistoricalRisk": POSITIONS,
    "Orlenta_HistoricalVol": POSITIONS,
    BUILDER: {**PAIR, "winsize": 30, "mode": 2, "startdate": "2021-03-01"},
    **{form: {**PAIR, "winsize": 30, "startdate": "2021-03-01"} for form in FORMS},
    "Orlenta_HistoricalMultipleRegression": {**PAIR, "winsize": 60, "startdate": "2021-03-01"},
}
PAIR_OPERATIONS = [BUILDER, *FORMS, "Orlenta_HistoricalMultipleRegression"]
WINDOWED = ["Orlenta_HistoricalVol", *PAIR_OPERATIONS]


@pytest.fixture
def client(plain_logged_in):
    return plain_logged_in


def call(client, operation, **changes):
    return getattr(client, operation)(**{**REQUIRED[operation], **changes})


def sent(service, operation):
    """The one request sent: its body without the session part."""
    [request] = service.requests
    assert request.endpoint == "an/" + ENDPOINTS[operation]
    assert request.text.startswith("code=KEY&") and request.text.endswith(SESSION)
    return request.text[len("code=KEY"): -len(SESSION)]


def same(result, expected):
    """Equal, with the same kinds (0 is not 0.0 nor "0")."""
    return repr(result) == repr(expected)


# Request texts -----------------------------------------------------------------------------------

def test_worked_requests_byte_for_byte(client, service):
    service.reply("2021-03-01,1%")
    service.reply("2021-03-01,0.5%")
    service.reply("2021-03-01,0.5,0.1%")
    client.Orlenta_HistoricalValue(["A", "B"], [100, 2.5], "2021-03-01")
    client.Orlenta_HistoricalBeta(["A", "B"], [10, 20], ["C"], [1], 30, "2021-03-01")
    client.Orlenta_HistoricalMultipleRegression(["A", "B"], [10, 20], ["C", "D"], [5, 1], 60, "2021-03-01")
    assert [(r.path, r.body) for r in service.requests] == [
        ("/an/historicalvalue.zpx",
         b"code=KEY&ticker=A,B&quantity=100,2.5&wddx=false&startdate=2021-03-01" + SESSION.encode()),
        ("/an/historicalCorrelation.zpx",
         b"code=KEY&ticker1=A,B&quantity1=10,20&ticker2=C&quantity2=1&winsize=30&output=2"
         b"&startdate=2021-03-01" + SESSION.encode()),
        ("/an/historicalmr.zpx",
         b"code=KEY&ticker1=A,B&quantity1=10,20&ticker2=C,D&quantity2=5,1&winsize=60&output=1"
         b"&startdate=2021-03-01" + SESSION.encode()),
    ]


PAIR_TEXT = "&ticker1=A,B&quantity1=10,20&ticker2=C&quantity2=1"
REQUESTS = [
    # value: the fixed "&wddx=false" right after the quantities, whatever follows
    ("Orlenta_HistoricalValue", {"startdate": ""}, "&ticker=A,B&quantity=100,2.5&wddx=false"),
    ("Orlenta_HistoricalValue", {"startdate": "no date", "enddate": "2021-06-30", "shortvalue": 1},
     "&ticker=A,B&quantity=100,2.5&wddx=false&enddate=2021-06-30&shortvalue=true"),
    ("Orlenta_HistoricalValue", {"symbol": [], "quantity": [], "shortvalue": False},
     "&ticker=&quantity=&wddx=false&startdate=2021-03-01"),
    # risk: every model key always, the confidence last, any window sent
    ("Orlenta_HistoricalRisk", {},
     "&ticker=A,B&quantity=100,2.5&winsize=30&method=1&voltype=1&lambda=-1&confidence=0.95"),
    ("Orlenta_HistoricalRisk", {"startdate": "2021-03-01", "enddate": "2021-06-30", "confidence": "0.9"},
     "&ticker=A,B&quantity=100,2.5&winsize=30&method=1&voltype=1&lambda=-1&startdate=2021-03-01"
     "&enddate=2021-06-30&confidence=0.9"),
    ("Orlenta_HistoricalRisk", {"winsize": 1, "method": 2, "voltype": 3, "decay": 0.94, "confidence": "high"},
     "&ticker=A,B&quantity=100,2.5&winsize=1&method=2&voltype=3&lambda=0.94"),
    ("Orlenta_HistoricalRisk", {"winsize": -5, "decay": 0},
     "&ticker=A,B&quantity=100,2.5&winsize=-5&method=1&voltype=1&lambda=0&confidence=0.95"),
    ("Orlenta_HistoricalRisk", {"winsize": None},
     "&ticker=A,B&quantity=100,2.5&winsize=None&method=1&voltype=1&lambda=-1&confidence=0.95"),
    # volatility: the fixed "&confidence=0" between the volatility type and the decay, no method
    ("Orlenta_HistoricalVol", {}, "&ticker=A,B&quantity=100,2.5&winsize=30&voltype=1&confidence=0&lambda=-1"),
    ("Orlenta_HistoricalVol", {"winsize": 30.0, "startdate": "2021-03-01", "enddate": "2021-06-30",
                               "voltype": 2, "decay": 0.5, "shortvalue": True},
     "&ticker=A,B&quantity=100,2.5&winsize=30.0&voltype=2&confidence=0&lambda=0.5&startdate=2021-03-01"
     "&enddate=2021-06-30&shortvalue=true"),
    ("Orlenta_HistoricalVol", {"winsize": 2, "shortvalue": ""},
     "&ticker=A,B&quantity=100,2.5&winsize=2&voltype=1&confidence=0&lambda=-1"),
    # pairwise builder: shortvalue before piecewise, then a decay that is set
    (BUILDER, {"enddate": "2021-06-30", "piecewise": True, "shortvalue": True, "decay": -1},
     PAIR_TEXT + "&winsize=30&output=2&startdate=2021-03-01&enddate=2021-06-30&shortvalue=true"
     "&piecewise=true&decay=-1"),
    (BUILDER, {"piecewise": 1, "decay": 0.0}, PAIR_TEXT + "&winsize=30&output=2&startdate=2021-03-01&piecewise=true"),
    (BUILDER, {"mode": "x", "winsize": 2.0, "startdate": "", "decay": "0"},
     PAIR_TEXT + "&winsize=2.0&output=x&decay=0"),
    (BUILDER, {"symbol1": ["A", "B", "E"], "quantity1": [1, 2, 3], "winsize": float("nan")},
     "&ticker1=A,B,E&quantity1=1,2,3&ticker2=C&quantity2=1&winsize=nan&output=2&startdate=2021-03-01"),
    *[(form, {}, PAIR_TEXT + f"&winsize=30&output={code}&startdate=2021-03-01") for form, code in FORMS.items()],
    ("Orlenta_HistoricalAlpha", {"shortvalue": True, "piecewise": True, "decay": 0.97},
     PAIR_TEXT + "&winsize=30&output=5&startdate=2021-03-01&shortvalue=true&piecewise=true&decay=0.97"),
    # regression: the method as "&output=", no piecewise and no decay
    ("Orlenta_HistoricalMultipleRegression", {"method": 3, "winsize": 30.0, "startdate": "never"},
     PAIR_TEXT + "&winsize=30.0&output=3"),
    ("Orlenta_HistoricalMultipleRegression", {"symbol2": [], "quantity2": [], "enddate": "2021-06-30",
                                              "shortvalue": True},
     "&ticker1=A,B&quantity1=10,20&ticker2=&quantity2=&winsize=60&output=1&startdate=2021-03-01"
     "&enddate=2021-06-30&shortvalue=true"),
]


@pytest.mark.parametrize("operation, changes, text", REQUESTS)
def test_request_text(client, service, operation, changes, text):
    service.reply("1")
    call(client, operation, **changes)
    assert sent(service, operation) == text


def test_positional_calls_follow_the_parameter_order(client, service):
    service.reply("1")
    service.reply("1")
    client.Orlenta_HistoricalRisk(["A"], [1], 2, 0.99, 3, 0.9, 60, "2021-03-01", "")
    client.Orlenta_HistoricalVol(["A"], [1], 60, "2021-03-01", "", 3, 0.9, True)
    assert [r.text[len("code=KEY&ticker=A&quantity=1"): -len(SESSION)] for r in service.requests] == [
        "&winsize=60&method=2&voltype=3&lambda=0.9&startdate=2021-03-01&confidence=0.99",
        "&winsize=60&voltype=3&confidence=0&lambda=0.9&startdate=2021-03-01&shortvalue=true",
    ]


@pytest.mark.parametrize("operation", list(REQUIRED))
def test_end_date_setting_and_own_end_date_both_go_out_own_first(client, service, operation):
    own, session = sent_with_both_end_dates(
        client, service, lambda date: call(client, operation, enddate=date))
    assert "&enddate=2019-12-31" in own and session.endswith("&enddate=2020-01-31")
    assert service.last.text.count("&enddate=") == 2


# Checks and their order ----------------------------------------------------------------------------

def logged_out(client):
    client._isloggedin = None


GUARD_ORDER = [
    # two faults at once: the earlier check decides
    *[(op, {"winsize": 1, "quantity1": [1]}, None, R.WINSIZE_ERROR, ROWS) for op in PAIR_OPERATIONS],
    (BUILDER, {"winsize": 1.5, "quantity2": [1, 2]}, None, R.WINSIZE_ERROR, ROWS),
    ("Orlenta_HistoricalMultipleRegression", {"winsize": 0, "symbol1": [1, 2]}, None, R.WINSIZE_ERROR, ROWS),
    (BUILDER, {"winsize": 1}, logged_out, R.NOT_LOGGED_IN, ROWS),
    ("Orlenta_HistoricalBeta", {"winsize": "x"}, logged_out, R.NOT_LOGGED_IN, ROWS),
    ("Orlenta_HistoricalMultipleRegression", {"winsize": -1, "quantity1": [1]}, logged_out, R.NOT_LOGGED_IN, ROWS),
    (BUILDER, {"quantity1": [1], "quantity2": [1, 2]}, None, R.LENGTH_ERROR, ZERO),
    ("Orlenta_HistoricalCovariance", {"quantity2": [1, 2], "symbol1": None}, None, TypeError, None),
    ("Orlenta_HistoricalVol", {"winsize": 1, "quantity": [1]}, None, R.LENGTH_ERROR, ROWS),
    ("Orlenta_HistoricalVol", {"winsize": 1}, logged_out, R.NOT_LOGGED_IN, ROWS),
    ("Orlenta_HistoricalVol", {"winsize": 1, "symbol": [1, 2]}, None, R.WINSIZE_ERROR, ROWS),
    ("Orlenta_HistoricalRisk", {"quantity": [1]}, logged_out, R.NOT_LOGGED_IN, ZERO),
    ("Orlenta_HistoricalRisk", {"quantity": [1], "confidence": None}, None, R.LENGTH_ERROR, ZERO),
    ("Orlenta_HistoricalValue", {"quantity": [1, 2, 3]}, logged_out, R.NOT_LOGGED_IN, ZERO),
    ("Orlenta_HistoricalValue", {"quantity": [1, 2, 3], "startdate": None}, None, R.LENGTH_ERROR, ZERO),
]


@pytest.mark.parametrize("operation, changes, arrange, code, placeholder", GUARD_ORDER)
def test_the_first_failing_check_decides(client, service, operation, changes, arrange, code, placeholder):
    if arrange:
        arrange(client)
    if isinstance(code, type):
        with pytest.raises(code):
            call(client, operation, **changes)
        assert client._error is R.OK
    else:
        assert same(call(client, operation, **changes), placeholder)
        assert client._error is code
    assert client._exceptionError == ""
    assert service.requests == []


@pytest.mark.parametrize("operation", WINDOWED)
@pytest.mark.parametrize("winsize, passes", [(2, True), (2.0, True), (math.nan, True), (10**30, True),
                                             (1, False), (1.5, False), (1.999, False), (0, False),
                                             (-3, False), (True, False)])
def test_window_below_two_is_refused(client, service, operation, winsize, passes):
    service.reply("1")
    result = call(client, operation, winsize=winsize)
    assert len(service.requests) == passes
    assert client._error is (R.OK if passes else R.WINSIZE_ERROR)
    if not passes:
        assert same(result, ROWS)


@pytest.mark.parametrize("operation", WINDOWED)
@pytest.mark.parametrize("throwing", [False, True])
def test_window_the_host_cannot_compare_fails_as_the_host_does(client, service, operation, throwing):
    client.ThrowExceptions = throwing
    for winsize in ("30", None, [30]):
        with pytest.raises(TypeError):
            call(client, operation, winsize=winsize)
    assert (client._error, client._exceptionError) == (R.OK, "")
    assert service.requests == []


@pytest.mark.parametrize("operation, changes, message", [
    ("Orlenta_HistoricalVol", {"winsize": 1}, "WINSIZE ERROR"),
    ("Orlenta_HistoricalMultipleRegression", {"winsize": 1.5}, "WINSIZE ERROR"),
    ("Orlenta_HistoricalAlpha", {"quantity2": []}, "LENGTH ERROR"),
    ("Orlenta_HistoricalRisk", {"quantity": [1]}, "LENGTH ERROR"),
    ("Orlenta_HistoricalValue", {"symbol": []}, "LENGTH ERROR"),
    (BUILDER, {}, "NOT LOGGED IN"),
])
def test_with_throwing_a_failed_check_raises_its_outcome_text(client, service, operation, changes, message):
    client.ThrowExceptions = True
    if message == "NOT LOGGED IN":
        client._isloggedin = 1.0  # equal to True: logged in
        service.reply("1")
        call(client, operation)
        client._isloggedin = "True"
    with pytest.raises(Exception) as raised:
        call(client, operation, **changes)
    assert type(raised.value) is Exception and raised.value.args == (message,)
    assert client._exceptionError == message and client.LastError == message
    assert len(service.requests) == (message == "NOT LOGGED IN")


@pytest.mark.parametrize("operation, changes, error", [
    ("Orlenta_HistoricalValue", {"startdate": 20210301}, TypeError),
    ("Orlenta_HistoricalRisk", {"enddate": None}, TypeError),
    ("Orlenta_HistoricalRisk", {"confidence": [0.9]}, TypeError),
    ("Orlenta_HistoricalRisk", {"confidence": 10**400}, OverflowError),
    ("Orlenta_HistoricalVol", {"symbol": ["A", 1]}, TypeError),
    (BUILDER, {"symbol2": [1]}, TypeError),
    ("Orlenta_HistoricalMultipleRegression", {"quantity1": 5}, TypeError),
])
def test_arguments_of_the_wrong_kind_fail_as_the_host_does(client, service, operation, changes, error):
    client.ThrowExceptions = True
    with pytest.raises(error):
        call(client, operation, **changes)
    assert (client._error, client._exceptionError) == (R.OK, "")
    assert service.requests == []


# Failure placeholders -----------------------------------------------------------------------------

def _logged_out(client, service, changes, refusing):
    client._isloggedin = False


def _unequal(client, service, changes, refusing=None):
    changes["quantity" if "quantity" in changes else "quantity1"] = [1, 2, 3]


def _unequal_second(client, service, changes, refusing=None):
    changes["quantity2"] = [1, 2, 3]


def _window(client, service, changes, refusing=None):
    changes["winsize"] = 1


def _error_reply(client, service, changes, refusing=None):
    service.reply("ERROR")


def _position_limit(client, service, changes, refusing=None):
    client._posLimit = 1  # two positions in the (first) portfolio


def _refused(client, service, changes, refusing):
    client._OrlentaServer = oc._b(refusing)


def _unparseable(client, service, changes, refusing=None):
    client._Orlenta__execute = lambda endpoint, text: b"2021-03-01,1%"  # no text: the parser raises


FAILURES = {
    "logged out": (_logged_out, R.NOT_LOGGED_IN),
    "unequal lengths": (_unequal, R.LENGTH_ERROR),
    "unequal second portfolio": (_unequal_second, R.LENGTH_ERROR),
    "window": (_window, R.WINSIZE_ERROR),
    "reply ERROR": (_error_reply, R.OK),
    "position limit": (_position_limit, R.POSITION_LIMIT_ERROR),
    "refused": (_refused, R.TIMEOUT),
    "unparseable": (_unparseable, R.SERIALIZATION_ERROR),
}
PAIR_PLACEHOLDERS = {"logged out": ROWS, "unequal lengths": ZERO, "unequal second portfolio": ZERO,
                     "window": ROWS, "reply ERROR": ROWS, "position limit": ROWS, "refused": ROWS,
                     "unparseable": ROWS}
PLACEHOLDERS = {
    "Orlenta_HistoricalValue": {"logged out": ZERO, "unequal lengths": ZERO, "reply ERROR": ZERO,
                                "position limit": ZERO, "refused": ZERO, "unparseable": [[0]]},
    "Orlenta_HistoricalRisk": {"logged out": ZERO, "unequal lengths": ZERO, "reply ERROR": ZERO_ROWS,
                               "position limit": ZERO_ROWS, "refused": ZERO_ROWS, "unparseable": TypeError},
    "Orlenta_HistoricalVol": {"logged out": ROWS, "unequal lengths": ROWS, "window": ROWS, "reply ERROR": ROWS,
                              "position limit": ROWS, "refused": ROWS, "unparseable": ROWS},
    **{operation: PAIR_PLACEHOLDERS for operation in PAIR_OPERATIONS},
}
CASES = [(operation, failure, expected) for operation, table in PLACEHOLDERS.items()
         for failure, expected in table.items()]


@pytest.mark.parametrize("operation, failure, expected", CASES)
def test_failure_placeholders(client, service, closed_port_url, operation, failure, expected):
    arrange, code = FAILURES[failure]
    changes = dict(REQUIRED[operation])
    arrange(client, service, changes, closed_port_url)
    client._error = R.ACCESS_DENIED  # what a failure leaves here must be its own, or this
    if isinstance(expected, type):
        with pytest.raises(expected):
            call(client, operation, **changes)
        assert client._error is R.ACCESS_DENIED
        return
    first = call(client, operation, **changes)
    assert same(first, expected)
    assert client._error is (R.ACCESS_DENIED if code is R.OK else code)
    assert client._exceptionError == ("SERIALIZATION ERROR" if code is R.SERIALIZATION_ERROR else "")
    assert len(service.requests) == (failure == "reply ERROR")
    if failure == "reply ERROR":
        service.reply("ERROR")
    second = call(client, operation, **changes)
    assert same(second, expected) and second is not first
    if isinstance(first[0], list):  # every row a list of its own
        assert second[0] is not first[0] and (len(first) == 1 or first[0] is not first[1])


@pytest.mark.parametrize("operation", list(PLACEHOLDERS))
def test_with_throwing_pipeline_failures_pass_through_and_an_unparseable_reply_does_not_raise(
        client, service, operation):
    client.ThrowExceptions = True
    client._posLimit = 1
    with pytest.raises(Exception) as raised:
        call(client, operation)
    assert type(raised.value) is Exception and raised.value.args == (R.POSITION_LIMIT_ERROR,)
    client._posLimit = 250
    service.reply("ERROR")
    expected = PLACEHOLDERS[operation]["reply ERROR"]
    assert same(call(client, operation), expected)
    assert (client._error, client._exceptionError) == (R.POSITION_LIMIT_ERROR, "")
    _unparseable(client, service, {})
    if operation == "Orlenta_HistoricalRisk":
        with pytest.raises(TypeError):
            call(client, operation)
    else:
        assert same(call(client, operation), PLACEHOLDERS[operation]["unparseable"])
        assert (client._error, client._exceptionError) == (R.SERIALIZATION_ERROR, "SERIALIZATION ERROR")
        assert client.LastError == "SERIALIZATION ERROR"


def test_each_portfolio_is_counted_against_the_limit_alone(client, service):
    client._posLimit = 2
    service.reply("1")
    pair = {"symbol1": ["A", "B"], "quantity1": [1, 2], "symbol2": ["C", "D"], "quantity2": [1, 2]}
    assert same(call(client, "Orlenta_HistoricalCorrelation", **pair), [["1"]])
    assert same(call(client, "Orlenta_HistoricalCorrelation", **{**pair, "symbol2": ["C", "D", "E"],
                                                                  "quantity2": [1, 2, 3]}), ROWS)
    assert client._error is R.POSITION_LIMIT_ERROR
    assert len(service.requests) == 1


# Replies ----------------------------------------------------------------------------------------

@pytest.mark.parametrize("operation", list(REQUIRED))
@pytest.mark.parametrize("reply, rows", [
    ("2021-03-01,0.5,-1e-3%2021-03-02,0.25,7%", [["2021-03-01", "0.5", "-1e-3"], ["2021-03-02", "0.25", "7"]]),
    ("2021-03-01,1,", [["2021-03-01", "1", ""]]),
    ("a%%b%%", [["a"], [""], ["b"], [""]]),
    ("", [[""]]),
    (" 1 , 2 ", [["1 ", " 2"]]),  # the pipeline strips the reply, the parser nothing
    ("ERROR%", [["ERROR"]]),
])
def test_replies_become_rows_of_texts(client, service, operation, reply, rows):
    service.reply(reply)
    client._error = R.LENGTH_ERROR
    assert same(call(client, operation), rows)
    assert (client._error, client._exceptionError) == (R.LENGTH_ERROR, "")


# The public forms of the pairwise builder ---------------------------------------------------------

class Recording(oc.Orlenta):
    def _Orlenta__historicalCorrelation(self, *args, **kwargs):
        self.calls.append((args, kwargs))
        return self.result


@pytest.mark.parametrize("form, code", FORMS.items())
def test_public_forms_hand_eleven_positional_arguments_to_the_builder(service, form, code):
    c = Recording()
    c.calls, c.result = [], object()
    s1, q1, s2, q2 = ["A"], [1], ["B"], [2]
    assert getattr(c, form)(s1, q1, s2, q2, 30, "2021-03-01") is c.result
    assert getattr(c, form)(s1, q1, s2, q2, 1, "s", "e", "p", "v", "d") is c.result
    assert getattr(c, form)(decay=-1, startdate="s", winsize=2.5, quantity2=q2, symbol2=s2,
                            quantity1=q1, symbol1=s1) is c.result
    assert c.calls == [
        ((s1, q1, s2, q2, 30, code, "2021-03-01", "", False, False, 0), {}),
        ((s1, q1, s2, q2, 1, code, "s", "e", "p", "v", "d"), {}),
        ((s1, q1, s2, q2, 2.5, code, "s", "", False, False, -1), {}),
    ]
    assert c.calls[0][0][0] is s1 and c.calls[0][0][3] is q2 and type(c.calls[0][0][5]) is int
    assert service.requests == []


def test_public_forms_look_the_builder_up_at_each_call(client, service):
    client._Orlenta__historicalCorrelation = lambda *args: args[5]
    assert [call(client, form) for form in FORMS] == [1, 2, 3, 4, 5]

    def failing(*args):
        raise KeyError("from the builder")

    client._Orlenta__historicalCorrelation = failing
    with pytest.raises(KeyError, match="from the builder"):
        call(client, "Orlenta_HistoricalRSquared")
    del client._Orlenta__historicalCorrelation
    service.reply("2021-03-01,0.9%")
    assert same(call(client, "Orlenta_HistoricalRSquared"), [["2021-03-01", "0.9"]])
    assert sent(service, "Orlenta_HistoricalRSquared").endswith("&output=3&startdate=2021-03-01")


@pytest.mark.parametrize("form", FORMS)
def test_public_forms_pass_the_builders_failures_on(client, service, form):
    assert same(call(client, form, winsize=1, quantity1=[]), ROWS)
    assert client._error is R.WINSIZE_ERROR
    client.ThrowExceptions = True
    with pytest.raises(Exception, match="^LENGTH ERROR$"):
        call(client, form, quantity2=[])
    assert service.requests == []
