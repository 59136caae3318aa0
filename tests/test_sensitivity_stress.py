"""Option and rate sensitivities, stress impact, volatility, expected return and returns
analysis: what each sends, how it reads the reply, and what it returns when it fails, including
the checks that run while the request text is being built."""
from urllib.parse import parse_qs

import pytest

import orlenta_corvane as oc
from client_support import (access_denied, error_reply, logged_out, refused_connection, sent_after,
                            sent_with_both_end_dates, unequal_quantities)

R = oc.OrlentaResponse
PREFIX = "code=KEY&ticker=A,B&quantity=100,50"
ZERO_LIST, ZERO_PAIR = [0], [[0], [0]]

# The arguments each operation cannot do without.
REQUIRED = {
    "Orlenta_Sensitivity": {"greek": "delta"},
    "Orlenta_RateSensitivity": {"rateshift": 0.01, "total": True},
    "Orlenta_StressImpact": {"method": 1, "spotstress": -0.1, "volstress": 0.05, "indexstress": -0.2},
    "Orlenta_Volatility": {"voltype": 1},
    "Orlenta_ExpectedReturn": {},
    "Orlenta_ReturnsAnalysis": {"method": 1, "returntype": 2},
}


@pytest.fixture
def client(plain_logged_in):
    return plain_logged_in


def call(client, operation, *args, symbol=["A", "B"], quantity=[100, 50], **kwargs):
    return getattr(client, operation)(symbol, quantity, *args, **kwargs)


def run(client, operation, **kwargs):
    """The operation with its required arguments, as keywords, under `kwargs`."""
    return call(client, operation, **{**REQUIRED[operation], **kwargs})


def sent(service, endpoint, prefix=PREFIX):
    return sent_after(service, endpoint, prefix)


def same(result, expected):
    """Equal, with the same kinds of number (0 is not 0.0)."""
    return repr(result) == repr(expected)


# Request texts ---------------------------------------------------------------------

OPTION, RATE, STRESS = "optionprice.zpx", "ratesensitivity.zpx", "stressimpact.zpx"
VOL, EXPECTED, RETURNS = "volatility.zpx", "expectedreturn.zpx", "returnsanalysis.zpx"
STRESS_ARGS = (1, -0.1, 0.05, -0.2)
STRESS_BASE = "&method=1&output=0&spotstress=-0.1&volstress=0.05&indexstress=-0.2&fxstress=0&timestress=0"

REQUESTS = [
    # option sensitivity
    ("Orlenta_Sensitivity", ("delta",), {}, OPTION, "&greek=delta&output=0"),
    ("Orlenta_Sensitivity", ("vega", [0.2, 0.3], [150, 300], False, "2020-01-02", "2020-06-30", [0.5, 1]),
     {}, OPTION,
     "&greek=vega&vollist=0.2,0.3&spotlist=150,300&tlist=0.5,1&output=1&startdate=2020-01-02"
     "&enddate=2020-06-30"),
    ("Orlenta_Sensitivity", ("g",), {"T": [1, 2], "spot": [3.5, 4], "volatility": [1e-05, True]}, OPTION,
     "&greek=g&vollist=1e-05,True&spotlist=3.5,4&tlist=1,2&output=0"),
    ("Orlenta_Sensitivity", ("g",), {"volatility": [], "spot": None, "T": []}, OPTION, "&greek=g&output=0"),
    ("Orlenta_Sensitivity", ("g",), {"total": 0}, OPTION, "&greek=g&output=1"),
    ("Orlenta_Sensitivity", ("g",), {"total": None}, OPTION, "&greek=g&output=1"),
    ("Orlenta_Sensitivity", ("g",), {"total": ""}, OPTION, "&greek=g&output=1"),
    ("Orlenta_Sensitivity", ("g",), {"total": "no"}, OPTION, "&greek=g&output=0"),
    ("Orlenta_Sensitivity", ("",), {"startdate": "nope", "enddate": "31 Jan 2020"}, OPTION,
     "&greek=&output=0&enddate=31 Jan 2020"),
    # rate sensitivity: the end date is accepted and never looked at
    ("Orlenta_RateSensitivity", (0.01, True), {}, RATE, "&yieldshift=0.01&total=1"),
    ("Orlenta_RateSensitivity", (0.01, 0, "2020-01-02"), {}, RATE, "&yieldshift=0.01&total=0"),
    ("Orlenta_RateSensitivity", (-5, None), {"enddate": None}, RATE, "&yieldshift=-5&total=0"),
    ("Orlenta_RateSensitivity", ("x", "yes", 5), {}, RATE, "&yieldshift=x&total=1"),
    # stress impact
    ("Orlenta_StressImpact", STRESS_ARGS, {}, STRESS, STRESS_BASE),
    ("Orlenta_StressImpact", STRESS_ARGS,
     {"decay": 0.9, "enddate": "2020-06-30", "startdate": "2020-01-02", "total": True,
      "indexquantity": [10], "index": ["SPX"], "price": [1.5, 2.5], "spot": [150, 300],
      "volatility": [0.2, 0.3], "spotstresses": [-0.1, -0.2], "mrindexstress": [-0.1],
      "fxstress": 0.01, "timestress": 5}, STRESS,
     "&method=1&output=1&spotstress=-0.1&volstress=0.05&indexstress=-0.2&fxstress=0.01&timestress=5"
     "&vollist=0.2,0.3&spotlist=150,300&pricelist=1.5,2.5&spotstresslist=-0.1,-0.2&index=SPX"
     "&indexquantity=10&mrindexlist=-0.1&decay=0.9&startdate=2020-01-02&enddate=2020-06-30"),
    ("Orlenta_StressImpact", STRESS_ARGS, {"index": ["SPX", "NDX"], "mrindexstress": [-0.1, -0.2]},
     STRESS, STRESS_BASE + "&mrindexlist=-0.1,-0.2"),
    ("Orlenta_StressImpact", STRESS_ARGS, {"indexquantity": [10, 20, 30]}, STRESS, STRESS_BASE),
    ("Orlenta_StressImpact", STRESS_ARGS, {"index": ["SPX"], "indexquantity": []}, STRESS, STRESS_BASE),
    ("Orlenta_StressImpact", STRESS_ARGS,
     {"volatility": [], "spot": [], "price": None, "spotstresses": [], "mrindexstress": []}, STRESS,
     STRESS_BASE),
    ("Orlenta_StressImpact", STRESS_ARGS, {"total": "x", "decay": -0.5}, STRESS,
     STRESS_BASE.replace("output=0", "output=1")),
    ("Orlenta_StressImpact", STRESS_ARGS, {"decay": False, "startdate": "nope"}, STRESS, STRESS_BASE),
    ("Orlenta_StressImpact", STRESS_ARGS, {"decay": True}, STRESS, STRESS_BASE + "&decay=True"),
    # volatility
    ("Orlenta_Volatility", (1,), {}, VOL, "&output=1&annualized=true&startdate="),
    ("Orlenta_Volatility", (2, "2020-01-02", "2020-06-30", 0.94, False, True, [0.2, 0.3], 0.5), {}, VOL,
     "&output=2&annualized=true&startdate=2020-01-02&all=1&enddate=2020-06-30&lambda=0.94"
     "&shortvalue=true&corfactor=0.5&vollist=0.2,0.3"),
    ("Orlenta_Volatility", (1,), {"total": 0}, VOL, "&output=1&annualized=true&startdate=&all=1"),
    ("Orlenta_Volatility", (1,), {"total": 0.0}, VOL, "&output=1&annualized=true&startdate=&all=1"),
    ("Orlenta_Volatility", (1,), {"total": None}, VOL, "&output=1&annualized=true&startdate="),
    ("Orlenta_Volatility", (1,), {"total": ""}, VOL, "&output=1&annualized=true&startdate="),
    ("Orlenta_Volatility", (1,), {"total": []}, VOL, "&output=1&annualized=true&startdate="),
    ("Orlenta_Volatility", (1,), {"decay": -1.0, "correlationFactor": 1.0}, VOL,
     "&output=1&annualized=true&startdate="),
    ("Orlenta_Volatility", (1,), {"decay": 0, "correlationFactor": True, "volatility": []}, VOL,
     "&output=1&annualized=true&startdate=&lambda=0"),
    ("Orlenta_Volatility", ("x",), {"startdate": "soon", "correlationFactor": 0, "shortvalue": 0}, VOL,
     "&output=x&annualized=true&startdate=soon&corfactor=0"),
    # expected return
    ("Orlenta_ExpectedReturn", (), {}, EXPECTED, "&nonlognormal=1&startdate=&all=1&yearly=1"),
    ("Orlenta_ExpectedReturn", ("2020-01-02", "2020-06-30", True, 2, False, True), {}, EXPECTED,
     "&nonlognormal=2&startdate=2020-01-02&enddate=2020-06-30&shortvalue=true"),
    ("Orlenta_ExpectedReturn", (), {"total": None, "startdate": "soon", "enddate": "nope"}, EXPECTED,
     "&nonlognormal=1&startdate=soon&yearly=1"),
    # returns analysis
    ("Orlenta_ReturnsAnalysis", (1, 2), {}, RETURNS, "&method=1&returntype=2&all=1&yearly=1"),
    ("Orlenta_ReturnsAnalysis", (1, 2, "2020-01-02", "2020-06-30", True, 0), {}, RETURNS,
     "&method=1&returntype=2&startdate=2020-01-02&enddate=2020-06-30"),
    ("Orlenta_ReturnsAnalysis", (3, None), {"startdate": "soon", "total": 0.0, "annualized": "y"}, RETURNS,
     "&method=3&returntype=None&all=1&yearly=1"),
]


@pytest.mark.parametrize("operation, args, kwargs, endpoint, pairs", REQUESTS)
def test_request_text(client, service, operation, args, kwargs, endpoint, pairs):
    service.reply("1")
    call(client, operation, *args, **kwargs)
    assert sent(service, endpoint) == pairs


def test_stress_request_byte_for_byte(client, service):
    service.reply("1,2,%3,4,%")
    result = client.Orlenta_StressImpact(["AAPL", "MSFT"], [100, 200], 1, -0.1, 0.05, -0.2,
                                         volatility=[0.2, 0.3], decay=0.9)
    assert same(result, [[1.0, 2.0], [3.0, 4.0]])
    [request] = service.requests
    assert request.path == "/an/stressimpact.zpx"
    assert request.body == (b"code=KEY&ticker=AAPL,MSFT&quantity=100,200&method=1&output=0"
                            b"&spotstress=-0.1&volstress=0.05&indexstress=-0.2&fxstress=0&timestress=0"
                            b"&vollist=0.2,0.3&decay=0.9&username=u&password=p&version=1.0.014")


@pytest.mark.parametrize("operation", ["Orlenta_Sensitivity", "Orlenta_StressImpact", "Orlenta_Volatility",
                                       "Orlenta_ExpectedReturn", "Orlenta_ReturnsAnalysis"])
def test_end_date_setting_and_own_end_date_both_go_out_own_first(client, service, operation):
    own, session = sent_with_both_end_dates(
        client, service, lambda date: run(client, operation, enddate=date))
    assert "&enddate=2019-12-31" in own
    assert session.endswith("&enddate=2020-01-31") and service.last.text.count("&enddate=") == 2


# Each value lands whole in its own pair: the service reads back exactly the given text.
INJECTIONS = [
    ("Orlenta_Sensitivity", {"greek": "d&x=1+%"}, "greek", "d&x=1+%"),
    ("Orlenta_Sensitivity", {"spot": ["1&x=2", "=+"]}, "spotlist", "1&x=2,=+"),
    ("Orlenta_RateSensitivity", {"rateshift": "0&total=9"}, "yieldshift", "0&total=9"),
    ("Orlenta_StressImpact", {"index": ["S&x=1", "N+D"], "indexquantity": [1, 2]}, "index", "S&x=1,N+D"),
    ("Orlenta_StressImpact", {"method": "1&output=1"}, "method", "1&output=1"),
    ("Orlenta_Volatility", {"startdate": "2020&all=1"}, "startdate", "2020&all=1"),
    ("Orlenta_ExpectedReturn", {"startdate": "a=b&c%d"}, "startdate", "a=b&c%d"),
    ("Orlenta_ReturnsAnalysis", {"returntype": "2&yearly=0"}, "returntype", "2&yearly=0"),
]


@pytest.mark.parametrize("operation, kwargs, key, value", INJECTIONS)
def test_no_value_adds_pairs(client, service, operation, kwargs, key, value):
    service.reply("1")
    run(client, operation, **kwargs)
    [request] = service.requests
    pairs = parse_qs(request.text, keep_blank_values=True)
    assert pairs[key] == [value]
    assert all(len(values) == 1 for values in pairs.values())
    assert "x" not in pairs and request.text.count("&") == len(pairs) - 1


# Replies -------------------------------------------------------------------------

PARSES = [
    ("Orlenta_Sensitivity", {}, "0.25", [0.25]),
    ("Orlenta_Sensitivity", {}, "1,2", [0.0]),
    ("Orlenta_Sensitivity", {}, "", [0.0]),
    ("Orlenta_Sensitivity", {"total": False}, "1.5,,2", [1.5, 0.0, 2.0]),
    ("Orlenta_Sensitivity", {"total": None}, "0.25", [0.25]),
    ("Orlenta_Sensitivity", {"total": ""}, "", [0.0]),
    ("Orlenta_RateSensitivity", {}, "-3", [-3.0]),
    ("Orlenta_RateSensitivity", {}, "-3,4", [0.0]),
    ("Orlenta_RateSensitivity", {"total": 0}, "1,x,", [1.0, 0.0, 0.0]),
    ("Orlenta_StressImpact", {}, "1,2,%3,4,%", [[1.0, 2.0], [3.0, 4.0]]),
    ("Orlenta_StressImpact", {"total": True}, "1,2,%3,4,%", [[1.0, 2.0], [3.0, 4.0]]),
    ("Orlenta_StressImpact", {}, "5", [[5.0]]),
    ("Orlenta_StressImpact", {}, "", [[0.0]]),
    ("Orlenta_StressImpact", {}, "x,1%%", [[0.0, 1.0], [0.0]]),
    ("Orlenta_Volatility", {}, "0.25", [0.25]),
    ("Orlenta_Volatility", {}, "0.1,0.2", [0.0]),
    ("Orlenta_Volatility", {"total": 0}, "0.1,0.2", [0.1, 0.2]),
    ("Orlenta_Volatility", {"total": None}, "0.1,0.2", [0.1, 0.2]),
    ("Orlenta_Volatility", {"total": []}, "", [0.0]),
    ("Orlenta_ExpectedReturn", {}, "1.5,,2", [1.5, 0.0, 2.0]),
    ("Orlenta_ExpectedReturn", {"total": True}, "1.5,2", [0.0]),
    ("Orlenta_ExpectedReturn", {"total": 1}, " 0.25 ", [0.25]),
    ("Orlenta_ReturnsAnalysis", {}, "", [0.0]),
    ("Orlenta_ReturnsAnalysis", {"total": "yes"}, "-2e-3", [-0.002]),
    ("Orlenta_ReturnsAnalysis", {"total": None}, "1,n/a", [1.0, 0.0]),
]


@pytest.mark.parametrize("operation, kwargs, reply, expected", PARSES)
def test_reply_parsing(client, service, operation, kwargs, reply, expected):
    service.reply(reply)
    assert same(run(client, operation, **kwargs), expected)


# Failure placeholders ------------------------------------------------------------

OPERATIONS = [
    # operation, extra keywords, placeholder
    ("Orlenta_Sensitivity", {}, ZERO_LIST),
    ("Orlenta_Sensitivity", {"total": False}, ZERO_LIST),
    ("Orlenta_RateSensitivity", {"total": 0}, ZERO_LIST),
    ("Orlenta_StressImpact", {}, ZERO_PAIR),
    ("Orlenta_Volatility", {"total": False}, ZERO_LIST),
    ("Orlenta_ExpectedReturn", {}, ZERO_LIST),
    ("Orlenta_ReturnsAnalysis", {}, ZERO_LIST),
]


FAILURES = [
    pytest.param(logged_out, R.NOT_LOGGED_IN, 0, id="logged-out"),
    pytest.param(unequal_quantities, R.LENGTH_ERROR, 0, id="unequal-lengths"),
    pytest.param(error_reply, R.OK, 1, id="reply-ERROR"),
    pytest.param(refused_connection, R.TIMEOUT, 0, id="refused-connection"),
    pytest.param(access_denied, R.ACCESS_DENIED, 1, id="access-denied"),
]


@pytest.mark.parametrize("arrange, code, requests", FAILURES)
@pytest.mark.parametrize("operation, kwargs, placeholder", OPERATIONS)
def test_failure_placeholders(client, service, closed_port_url, arrange, code, requests,
                              operation, kwargs, placeholder):
    lists = arrange(client, service, closed_port_url)
    result = run(client, operation, **{**kwargs, **lists})
    assert same(result, placeholder)
    assert client._error is code and client._exceptionError == ""
    assert len(service.requests) == requests


@pytest.mark.parametrize("operation, kwargs, placeholder", OPERATIONS)
def test_placeholders_are_new_objects(client, service, operation, kwargs, placeholder):
    service.reply("ERROR")
    service.reply("ERROR")
    first, second = run(client, operation, **kwargs), run(client, operation, **kwargs)
    assert first is not second
    if isinstance(first[0], list):
        assert first[0] is not second[0] and first[0] is not first[1]


@pytest.mark.parametrize("operation, kwargs, placeholder", OPERATIONS)
def test_with_throwing_checks_raise_and_reply_error_does_not(client, service, operation, kwargs,
                                                             placeholder):
    client.ThrowExceptions = True
    with pytest.raises(Exception, match="^LENGTH ERROR$"):
        run(client, operation, quantity=[1], **kwargs)
    assert client._exceptionError == "LENGTH ERROR"
    service.reply("ERROR")
    assert same(run(client, operation, **kwargs), placeholder)
    assert (client._error, client._exceptionError) == (R.LENGTH_ERROR, "")
    client._isloggedin = None
    with pytest.raises(Exception, match="^NOT LOGGED IN$"):
        run(client, operation, **kwargs)
    assert len(service.requests) == 1


# Checks while the request text is being built: a late mismatch still sends nothing.
LATE_MISMATCHES = [
    ("Orlenta_Sensitivity", {"volatility": [0.2]}, ZERO_LIST),
    ("Orlenta_Sensitivity", {"volatility": [0.2, 0.3], "spot": [1, 2, 3]}, ZERO_LIST),
    ("Orlenta_Sensitivity", {"volatility": [0.2, 0.3], "spot": [1, 2], "T": [1, 2, 3],
                             "startdate": "2020-01-02"}, ZERO_LIST),
    ("Orlenta_StressImpact", {"volatility": [0.2, 0.3], "spot": [1]}, ZERO_PAIR),
    ("Orlenta_StressImpact", {"price": [1, 2, 3]}, ZERO_PAIR),
    ("Orlenta_StressImpact", {"spotstresses": ["x"]}, ZERO_PAIR),
    ("Orlenta_StressImpact", {"index": ["SPX", "NDX", "DAX"], "indexquantity": [1, 2]}, ZERO_PAIR),
    ("Orlenta_StressImpact", {"index": ["SPX"], "indexquantity": [1], "mrindexstress": [1, 2]}, ZERO_PAIR),
    ("Orlenta_StressImpact", {"index": ["SPX", "NDX"], "mrindexstress": [1]}, ZERO_PAIR),
    ("Orlenta_StressImpact", {"mrindexstress": [1]}, ZERO_PAIR),  # no index list at all
    ("Orlenta_StressImpact", {"index": [], "mrindexstress": [1]}, ZERO_PAIR),
    ("Orlenta_StressImpact", {"index": "", "mrindexstress": [1]}, ZERO_PAIR),
    ("Orlenta_Volatility", {"volatility": [0.2]}, ZERO_PAIR),
    ("Orlenta_Volatility", {"volatility": [1, 2, 3], "total": False, "enddate": "2020-06-30",
                            "decay": 0.94, "shortvalue": True, "correlationFactor": 0.5}, ZERO_PAIR),
]


@pytest.mark.parametrize("operation, kwargs, placeholder", LATE_MISMATCHES)
def test_late_mismatches_send_nothing(client, service, operation, kwargs, placeholder):
    client._exceptionError = "earlier"
    assert same(run(client, operation, **kwargs), placeholder)
    assert client._error is R.LENGTH_ERROR and client._exceptionError == "earlier"
    client.ThrowExceptions = True
    with pytest.raises(Exception, match="^LENGTH ERROR$") as raised:
        run(client, operation, **kwargs)
    assert type(raised.value) is Exception and client._exceptionError == "LENGTH ERROR"
    assert service.requests == []


# Host errors from arguments of the wrong kind surface where their piece is built: before a
# later check, after an earlier one. They record nothing and send nothing.
ORDER = [
    ("Orlenta_Sensitivity", {"greek": 5, "volatility": [1]}, TypeError),
    ("Orlenta_Sensitivity", {"volatility": [1], "enddate": None}, R.LENGTH_ERROR),
    ("Orlenta_Sensitivity", {"enddate": None}, TypeError),
    ("Orlenta_Sensitivity", {"volatility": 5}, TypeError),
    ("Orlenta_Sensitivity", {"T": [1], "symbol": 5, "quantity": 5}, TypeError),
    ("Orlenta_StressImpact", {"spot": [1], "decay": None, "startdate": None}, R.LENGTH_ERROR),
    ("Orlenta_StressImpact", {"mrindexstress": [1], "decay": None}, R.LENGTH_ERROR),
    ("Orlenta_StressImpact", {"decay": None}, TypeError),
    ("Orlenta_StressImpact", {"decay": "1"}, TypeError),
    ("Orlenta_StressImpact", {"index": 5, "mrindexstress": [1]}, TypeError),
    ("Orlenta_StressImpact", {"index": [5], "indexquantity": [1]}, TypeError),
    ("Orlenta_StressImpact", {"price": 3.5}, TypeError),
    ("Orlenta_StressImpact", {"symbol": ["A", 2], "spot": [1]}, TypeError),
    ("Orlenta_Volatility", {"startdate": None, "volatility": [1]}, TypeError),
    ("Orlenta_Volatility", {"enddate": 5, "volatility": [1]}, TypeError),
    ("Orlenta_Volatility", {"volatility": 1}, TypeError),
    ("Orlenta_ExpectedReturn", {"startdate": None}, TypeError),
    ("Orlenta_ReturnsAnalysis", {"enddate": 20200101}, TypeError),
    ("Orlenta_RateSensitivity", {"symbol": 5, "quantity": 5}, TypeError),
]


@pytest.mark.parametrize("operation, kwargs, outcome", ORDER)
def test_guard_order_against_host_errors(client, service, operation, kwargs, outcome):
    if outcome is TypeError:
        with pytest.raises(TypeError):
            run(client, operation, **kwargs)
        assert client._error is R.OK
    else:
        run(client, operation, **kwargs)
        assert client._error is outcome
    assert client._exceptionError == "" and service.requests == []


@pytest.mark.parametrize("operation, kwargs", [
    ("Orlenta_Sensitivity", {"greek": 5, "volatility": 5, "quantity": [1]}),
    ("Orlenta_StressImpact", {"decay": None, "mrindexstress": [1], "symbol": 5}),
    ("Orlenta_Volatility", {"startdate": None, "volatility": [1]}),
])
def test_login_guard_runs_before_anything_else(client, service, operation, kwargs):
    client._isloggedin = None
    result = run(client, operation, **kwargs)
    assert same(result, ZERO_PAIR if operation == "Orlenta_StressImpact" else ZERO_LIST)
    assert client._error is R.NOT_LOGGED_IN and service.requests == []


def test_rate_sensitivity_needs_its_total(client, service):
    with pytest.raises(TypeError, match="at least 5 positional arguments"):
        client.Orlenta_RateSensitivity(["A"], [1], 0.01)
    with pytest.raises(TypeError, match="unexpected keyword argument 't'"):
        client.Orlenta_Sensitivity(["A"], [1], "delta", t=[1])
    assert client._error is R.OK and service.requests == []


class Undecidable:
    """A flag whose truth test fails."""

    def __bool__(self):
        raise ValueError("no truth")


@pytest.mark.parametrize("operation", ["Orlenta_RateSensitivity", "Orlenta_StressImpact"])
def test_total_is_settled_before_the_request_is_built(client, service, operation):
    # Both faults at once: the flag's truth test comes before the symbols are joined.
    with pytest.raises(ValueError, match="no truth"):
        run(client, operation, total=Undecidable(), symbol=["A", 5])
    assert service.requests == []
