"""Portfolio risk measures: value at risk, risk attribution, position value,
standard deviation, daily profit and the profit-and-loss distribution: what
each sends, how it reads the reply and what it returns when it fails."""
import math

import pytest

import orlenta_corvane as oc
from client_support import error_reply, logged_out, refused_connection, sent_after, sent_with_both_end_dates, status_500, unequal_quantities

R = oc.OrlentaResponse
PREFIX = "code=KEY&ticker=A,B&quantity=100,50"


@pytest.fixture
def client(plain_logged_in):
    return plain_logged_in


def call(client, operation, *args, symbol=("A", "B"), quantity=(100, 50), **kwargs):
    return getattr(client, operation)(list(symbol), list(quantity), *args, **kwargs)


def sent(service, endpoint, prefix=PREFIX):
    return sent_after(service, endpoint, prefix)


def same(result, expected):
    """Equal, with the same kinds of number (0 is not 0.0) and nan equal to nan."""
    return repr(result) == repr(expected)


# Request texts ---------------------------------------------------------------------

VAR = "portfoliorisk.zpx"
VAR_DEFAULT = "&method=1&voltype=1&lambda=-1&output={}&confidence=0.95"
ATTRIBUTION_DEFAULT = "&method=1&voltype=1&lambda=-1&confidence=0.95"
ATTRIBUTION_DATED = "&method=1&voltype=1&lambda=-1&startdate=2020-01-31&enddate=2020-12-31&confidence=0.95"
DISTRIBUTION_DEFAULT = "&returntype=1&bins=0&max=0&min=0&automax=true"

REQUESTS = [
    # value at risk
    ("Orlenta_PortfolioRisk", (), {}, VAR, VAR_DEFAULT.format(1)),
    ("Orlenta_IndividualRisk", (), {}, VAR, VAR_DEFAULT.format(2)),
    ("Orlenta_PortfolioRisk", (2, 0.99, 3, 0.94, "2020-01-31", "2020-12-31", True), {}, VAR,
     "&method=2&voltype=3&lambda=0.94&output=1&startdate=2020-01-31&enddate=2020-12-31"
     "&confidence=0.99&conditional=true"),
    ("Orlenta_IndividualRisk", (), {"enddate": "nope", "startdate": "31 Jan 2020"}, VAR,
     "&method=1&voltype=1&lambda=-1&output=2&startdate=31 Jan 2020&confidence=0.95"),
    ("Orlenta_PortfolioRisk", (), {"confidence": "high", "conditional": "x"}, VAR,
     "&method=1&voltype=1&lambda=-1&output=1&conditional=true"),
    ("Orlenta_PortfolioRisk", (), {"conditional": 1}, VAR, VAR_DEFAULT.format(1) + "&conditional=true"),
    ("Orlenta_PortfolioRisk", (), {"conditional": 0}, VAR, VAR_DEFAULT.format(1)),
    ("Orlenta_PortfolioRisk", (), {"conditional": None}, VAR, VAR_DEFAULT.format(1)),
    ("Orlenta_PortfolioRisk", (), {"conditional": ""}, VAR, VAR_DEFAULT.format(1)),
    ("Orlenta_PortfolioRisk", (), {"method": "15", "voltype": None, "decay": 1e-05}, VAR,
     "&method=15&voltype=None&lambda=1e-05&output=1&confidence=0.95"),
    ("_Orlenta__var", (1,), {}, VAR, VAR_DEFAULT.format(2)),
    ("_Orlenta__var", (1,), {"total": 0}, VAR, VAR_DEFAULT.format(2)),
    ("_Orlenta__var", (1,), {"total": "yes", "confidence": 0}, VAR,
     "&method=1&voltype=1&lambda=-1&output=1&confidence=0"),
    # risk attribution
    ("Orlenta_DifferentialRisk", (), {}, "differentialrisk.zpx", ATTRIBUTION_DEFAULT),
    ("Orlenta_ComponentRisk", (), {}, "componentrisk.zpx", ATTRIBUTION_DEFAULT),
    ("Orlenta_MarginalRisk", (), {}, "marginalrisk.zpx",
     "&method=1&voltype=1&lambda=-1&increment=0.01&confidence=0.95"),
    ("Orlenta_DifferentialRisk", (), {"startdate": "2020-01-31", "enddate": "2020-12-31"},
     "differentialrisk.zpx", ATTRIBUTION_DATED),
    ("Orlenta_ComponentRisk", (1, 0.95, 1, -1, "2020-01-31", "2020-12-31"), {},
     "componentrisk.zpx", ATTRIBUTION_DATED),
    ("Orlenta_MarginalRisk", (None, "0.99", 0.00001, 2, 0.94, "", "2020-12-31"), {}, "marginalrisk.zpx",
     "&method=None&voltype=2&lambda=0.94&increment=1e-05&enddate=2020-12-31&confidence=0.99"),
    ("Orlenta_DifferentialRisk", (), {"confidence": 0, "decay": None}, "differentialrisk.zpx",
     "&method=1&voltype=1&lambda=None&confidence=0"),
    # position value, standard deviation, daily profit
    ("Orlenta_Value", (), {}, "dailyValue.zpx", ""),
    ("Orlenta_Value", (False,), {}, "dailyValue.zpx", ""),
    ("Orlenta_StandardDev", (), {}, "standarddeviation.zpx", "&method=1&output=1"),
    ("Orlenta_StandardDev", (0,), {}, "standarddeviation.zpx", "&method=1&output=2"),
    ("Orlenta_StandardDev", ([],), {}, "standarddeviation.zpx", "&method=1&output=2"),
    ("Orlenta_StandardDev", ("",), {}, "standarddeviation.zpx", "&method=1&output=2"),
    ("Orlenta_StandardDev", ("no",), {}, "standarddeviation.zpx", "&method=1&output=1"),
    ("Orlenta_StandardDev", (None, "2020-01-31", "2020-12-31", 3, 1), {}, "standarddeviation.zpx",
     "&method=3&output=2&startdate=2020-01-31&enddate=2020-12-31&shortvalue=true"),
    ("Orlenta_StandardDev", (), {"method": "3", "shortvalue": True, "startdate": "nope"},
     "standarddeviation.zpx", "&method=3&output=1&shortvalue=true"),
    ("Orlenta_StandardDev", (), {"method": 2.0, "shortvalue": None}, "standarddeviation.zpx",
     "&method=2.0&output=1"),
    ("Orlenta_DailyProfit", (), {}, "dailyprofit.zpx", "&output=1"),
    ("Orlenta_DailyProfit", (None,), {}, "dailyprofit.zpx", "&output=2"),
    ("Orlenta_DailyProfit", (), {"total": 0.0}, "dailyprofit.zpx", "&output=2"),
    # distribution
    ("Orlenta_Distribution", (), {}, "distribution.zpx", DISTRIBUTION_DEFAULT),
    ("Orlenta_Distribution", (), {"min": 5, "max": 10, "automax": False, "simulations": 1000},
     "distribution.zpx", "&returntype=1&bins=0&max=10&min=5&automax=false&simulations=1000"),
    ("Orlenta_Distribution", ("2020-01-31", "", 2, 50, 5, 10, 0, 1), {}, "distribution.zpx",
     "&returntype=2&bins=50&max=10&min=5&startdate=2020-01-31&automax=false&simulations=1"),
    ("Orlenta_Distribution", (), {"automax": None, "simulations": 0}, "distribution.zpx",
     "&returntype=1&bins=0&max=0&min=0&automax=false"),
    ("Orlenta_Distribution", (), {"automax": "", "simulations": -1}, "distribution.zpx",
     "&returntype=1&bins=0&max=0&min=0&automax=false"),
    ("Orlenta_Distribution", (), {"automax": "no", "simulations": 0.5, "min": -2.5}, "distribution.zpx",
     "&returntype=1&bins=0&max=0&min=-2.5&automax=true&simulations=0.5"),
]


@pytest.mark.parametrize("operation, args, kwargs, endpoint, pairs", REQUESTS)
def test_request_text(client, service, operation, args, kwargs, endpoint, pairs):
    service.reply("1")
    call(client, operation, *args, **kwargs)
    assert sent(service, endpoint) == pairs


def test_worked_request_byte_for_byte(client, service):
    service.reply("1.5,-0.25,3")
    assert same(client.Orlenta_DifferentialRisk(["A", "B"], [100, 50]), [1.5, -0.25, 3.0])
    [request] = service.requests
    assert request.path == "/an/differentialrisk.zpx"
    assert request.body == (b"code=KEY&ticker=A,B&quantity=100,50&method=1&voltype=1&lambda=-1"
                            b"&confidence=0.95&username=u&password=p&version=1.0.014")


def test_keyword_call(client, service):
    service.reply("3")
    assert same(client.Orlenta_PortfolioRisk(symbol=["A", "B"], quantity=[100, 50], confidence=0.99), 3.0)
    assert sent(service, VAR) == "&method=1&voltype=1&lambda=-1&output=1&confidence=0.99"


@pytest.mark.parametrize("operation, pairs_after_own", [
    ("Orlenta_PortfolioRisk", "&confidence=0.95"),
    ("Orlenta_IndividualRisk", "&confidence=0.95"),
    ("Orlenta_DifferentialRisk", "&confidence=0.95"),
    ("Orlenta_MarginalRisk", "&confidence=0.95"),
    ("Orlenta_ComponentRisk", "&confidence=0.95"),
    ("Orlenta_StandardDev", ""),
    ("Orlenta_Distribution", "&automax=true"),
])
def test_end_date_setting_and_own_end_date_both_go_out_own_first(client, service, operation, pairs_after_own):
    own, session = sent_with_both_end_dates(
        client, service, lambda date: call(client, operation, enddate=date))
    assert own.endswith("&enddate=2019-12-31" + pairs_after_own)
    assert session.endswith("&version=1.0.014&enddate=2020-01-31")
    assert service.last.text.count("&enddate=") == 2


@pytest.mark.parametrize("simulations", [None, "5", [1]])
def test_distribution_simulations_that_do_not_compare_fail_before_sending(client, service, simulations):
    client.ThrowExceptions = True
    with pytest.raises(TypeError):
        call(client, "Orlenta_Distribution", simulations=simulations)
    assert client._error is R.OK
    assert service.requests == []


@pytest.mark.parametrize("operation, kwargs", [
    ("Orlenta_PortfolioRisk", {"startdate": None}),
    ("Orlenta_IndividualRisk", {"confidence": None}),
    ("Orlenta_MarginalRisk", {"enddate": 5}),
    ("Orlenta_StandardDev", {"startdate": None}),
    ("Orlenta_Distribution", {"enddate": None}),
])
def test_gated_arguments_of_the_wrong_kind_fail_before_sending(client, service, operation, kwargs):
    with pytest.raises(TypeError):
        call(client, operation, **kwargs)
    assert client._error is R.OK
    assert service.requests == []


def test_var_needs_a_method(client, service):
    with pytest.raises(TypeError):
        client._Orlenta__var(["A"], [1])
    assert service.requests == []


# Replies -------------------------------------------------------------------------

PARSES = [
    ("Orlenta_PortfolioRisk", {}, "12.5", 12.5),
    ("Orlenta_PortfolioRisk", {}, "", 0.0),
    ("Orlenta_PortfolioRisk", {}, "1.5,2.5", 0.0),
    ("Orlenta_IndividualRisk", {}, "1.5,2.5", [1.5, 2.5]),
    ("Orlenta_IndividualRisk", {}, "", [0.0]),
    ("Orlenta_IndividualRisk", {}, "1,2,3", [1.0, 2.0, 3.0]),
    ("Orlenta_IndividualRisk", {}, "x,-2", [0.0, -2.0]),
    ("_Orlenta__var", {"method": 1, "total": 1}, "4.5", 4.5),
    ("Orlenta_DifferentialRisk", {}, "1.5,-0.25,3", [1.5, -0.25, 3.0]),
    ("Orlenta_MarginalRisk", {}, "", [0.0]),
    ("Orlenta_ComponentRisk", {}, "n/a,7", [0.0, 7.0]),
    ("Orlenta_Value", {}, "1.5,-2.5,0", [4.0]),
    ("Orlenta_Value", {"total": False}, "1.5,-2.5,0", [1.5, -2.5, 0.0]),
    ("Orlenta_Value", {}, "", [0.0]),
    ("Orlenta_Value", {}, "n/a,-2", [2.0]),
    ("Orlenta_Value", {}, "nan,1", [math.nan]),
    ("Orlenta_Value", {"total": False}, "n/a,-2", [0.0, -2.0]),
    ("Orlenta_Value", {}, "0.1,0.2,-0.3", [abs(0.1) + abs(0.2) + abs(-0.3)]),
    ("Orlenta_StandardDev", {}, "0.1,0.2", [0.0]),
    ("Orlenta_StandardDev", {}, "0.25", [0.25]),
    ("Orlenta_StandardDev", {"total": False}, "0.1,0.2", [0.1, 0.2]),
    ("Orlenta_DailyProfit", {}, "0.1,0.2", [0.0]),
    ("Orlenta_DailyProfit", {}, "-3", [-3.0]),
    ("Orlenta_DailyProfit", {"total": ""}, "", [0.0]),
    ("Orlenta_Distribution", {}, "1,2%3,4%", [["1", "2"], ["3", "4"]]),
    ("Orlenta_Distribution", {}, "1,2,", [["1", "2", ""]]),
    ("Orlenta_Distribution", {}, "", [[""]]),
    ("Orlenta_Distribution", {}, "-1.5,0%", [["-1.5", "0"]]),
]


@pytest.mark.parametrize("operation, kwargs, reply, expected", PARSES)
def test_reply_parsing(client, service, operation, kwargs, reply, expected):
    service.reply(reply)
    assert same(call(client, operation, **kwargs), expected)


def _packed(value):
    return (value - int(value)) * 10000000000 if math.isfinite(value) else value


CONDITIONAL = [
    ("Orlenta_PortfolioRisk", 15, True, "3.25", _packed(3.25)),
    ("Orlenta_PortfolioRisk", 15.0, 1, "-3.25", _packed(-3.25)),
    ("Orlenta_PortfolioRisk", 15, "yes", "0.0000012345", _packed(0.0000012345)),
    ("Orlenta_PortfolioRisk", 15, True, "", 0.0),
    ("Orlenta_PortfolioRisk", 15, True, "inf", math.inf),
    ("Orlenta_PortfolioRisk", 15, True, "nan", math.nan),
    ("Orlenta_PortfolioRisk", "15", True, "3.25", 3.25),
    ("Orlenta_PortfolioRisk", 15, False, "3.25", 3.25),
    ("Orlenta_PortfolioRisk", 14, True, "3.25", 3.25),
    ("Orlenta_IndividualRisk", 15, True, "1.5,2.25,-0.75",
     [_packed(1.5), _packed(2.25), _packed(-0.75)]),
    ("Orlenta_IndividualRisk", 15, True, "7,x,-inf", [0.0, 0.0, -math.inf]),
    ("Orlenta_IndividualRisk", 15.0, True, "", [0.0]),
    ("Orlenta_IndividualRisk", "15", True, "1.5,2.25", [1.5, 2.25]),
    ("Orlenta_IndividualRisk", 15, None, "1.5,2.25", [1.5, 2.25]),
]


@pytest.mark.parametrize("operation, method, conditional, reply, expected", CONDITIONAL)
def test_conditional_reply_of_method_15(client, service, operation, method, conditional, reply, expected):
    service.reply(reply)
    assert same(call(client, operation, method=method, conditional=conditional), expected)


def test_conditional_figures_are_decoded_in_reply_order(client, service):
    service.reply("1.1,2.2,3.3")
    result = client._Orlenta__var(["A", "B", "C"], [1, 2, 3], 15, conditional=True)
    assert same(result, [_packed(1.1), _packed(2.2), _packed(3.3)])
    assert result[0] < result[1] < result[2]


# Failure placeholders ------------------------------------------------------------

ZERO_LIST = [0]
OPERATIONS = [
    # operation, extra keywords, placeholder after a failed check, after an error reply
    ("Orlenta_PortfolioRisk", {}, ZERO_LIST, 0),
    ("Orlenta_IndividualRisk", {}, ZERO_LIST, ZERO_LIST),
    ("_Orlenta__var", {"method": 1, "total": True}, ZERO_LIST, 0),
    ("_Orlenta__var", {"method": 1}, ZERO_LIST, ZERO_LIST),
    ("Orlenta_PortfolioRisk", {"method": 15, "conditional": True}, ZERO_LIST, 0),
    ("Orlenta_DifferentialRisk", {}, ZERO_LIST, ZERO_LIST),
    ("Orlenta_MarginalRisk", {}, ZERO_LIST, ZERO_LIST),
    ("Orlenta_ComponentRisk", {}, ZERO_LIST, ZERO_LIST),
    ("Orlenta_Value", {}, ZERO_LIST, ZERO_LIST),
    ("Orlenta_Value", {"total": False}, ZERO_LIST, ZERO_LIST),
    ("Orlenta_StandardDev", {}, ZERO_LIST, ZERO_LIST),
    ("Orlenta_DailyProfit", {"total": False}, ZERO_LIST, ZERO_LIST),
    ("Orlenta_Distribution", {}, ZERO_LIST, [[0], [0]]),
]


FAILURES = [
    pytest.param(logged_out, "check", R.NOT_LOGGED_IN, 0, id="logged-out"),
    pytest.param(unequal_quantities, "check", R.LENGTH_ERROR, 0, id="unequal-lengths"),
    pytest.param(error_reply, "reply", R.OK, 1, id="reply-ERROR"),
    pytest.param(refused_connection, "reply", R.TIMEOUT, 0, id="refused-connection"),
    pytest.param(status_500, "reply", R.TIMEOUT, 1, id="status-500"),
]


@pytest.mark.parametrize("arrange, kind, code, requests", FAILURES)
@pytest.mark.parametrize("operation, kwargs, on_check, on_reply", OPERATIONS)
def test_failure_placeholders(client, service, closed_port_url, arrange, kind, code, requests,
                              operation, kwargs, on_check, on_reply):
    lists = arrange(client, service, closed_port_url)
    result = call(client, operation, **{**kwargs, **lists})
    assert same(result, on_check if kind == "check" else on_reply)
    assert client._error is code
    assert len(service.requests) == requests


@pytest.mark.parametrize("operation, kwargs, on_check, on_reply", OPERATIONS)
def test_placeholders_are_new_objects(client, service, operation, kwargs, on_check, on_reply):
    service.reply("ERROR")
    service.reply("ERROR")
    first, second = call(client, operation, **kwargs), call(client, operation, **kwargs)
    if isinstance(first, list):
        assert first is not second
        if isinstance(first[0], list):
            assert first[0] is not second[0] and first[0] is not first[1]


@pytest.mark.parametrize("operation, kwargs, on_check, on_reply", OPERATIONS)
def test_with_throwing_checks_raise_and_reply_error_does_not(client, service, operation, kwargs,
                                                             on_check, on_reply):
    client.ThrowExceptions = True
    with pytest.raises(Exception, match="^LENGTH ERROR$"):
        call(client, operation, quantity=[1], **kwargs)
    assert client._exceptionError == "LENGTH ERROR"
    service.reply("ERROR")
    assert same(call(client, operation, **kwargs), on_reply)
    assert (client._error, client._exceptionError) == (R.LENGTH_ERROR, "")
    client._isloggedin = None
    with pytest.raises(Exception, match="^NOT LOGGED IN$"):
        call(client, operation, **kwargs)
    assert len(service.requests) == 1


@pytest.mark.parametrize("operation", ["Orlenta_PortfolioRisk", "Orlenta_Distribution", "Orlenta_Value"])
def test_with_throwing_a_failed_transport_call_raises_timeout(client, service, closed_port_url, operation):
    client.ThrowExceptions = True
    client._OrlentaServer = oc._b(closed_port_url)
    with pytest.raises(Exception) as raised:
        call(client, operation)
    assert type(raised.value) is Exception and raised.value.args == (R.TIMEOUT,)
    assert client.LastErrorCode is R.TIMEOUT and client.LastError == "TIMEOUT"


# The public value-at-risk forms ------------------------------------------------


@pytest.mark.parametrize("operation, total", [("Orlenta_PortfolioRisk", True), ("Orlenta_IndividualRisk", False)])
def test_public_forms_hand_ten_positional_arguments_to_var(service, operation, total):
    class Recording(oc.Orlenta):
        def _Orlenta__var(self, *args, **kwargs):
            self.calls.append((args, kwargs))
            return "result"

    c = Recording()
    c.calls = []
    symbol, quantity = ["A"], [1]
    assert getattr(c, operation)(symbol, quantity) == "result"
    assert getattr(c, operation)(symbol, quantity, 2, 0.9, 3, 0.5, "s", "e", "c") == "result"
    assert c.calls == [
        ((symbol, quantity, 1, 0.95, 1, -1, "", "", False, total), {}),
        ((symbol, quantity, 2, 0.9, 3, 0.5, "s", "e", "c", total), {}),
    ]
    assert c.calls[0][0][0] is symbol and c.calls[0][0][9] is total
    assert service.requests == []


def test_public_forms_look_var_up_at_each_call(client, service):
    client._Orlenta__var = lambda *args: args[9]
    assert client.Orlenta_PortfolioRisk(["A"], [1]) is True
    assert client.Orlenta_IndividualRisk(["A"], [1]) is False

    def failing(*args):
        raise KeyError("from var")

    client._Orlenta__var = failing
    with pytest.raises(KeyError, match="from var"):
        client.Orlenta_PortfolioRisk(["A"], [1])
    del client._Orlenta__var
    service.reply("2.5")
    assert same(client.Orlenta_PortfolioRisk(["A"], [1]), 2.5)
