"""The steps every analytics operation shares: login and length guards, the
request prefix, the date and number gates, the call of the request pipeline,
the error-reply test, the failure placeholders and when anything is raised.

The steps are driven through Orlenta_DifferentialRisk, whose own pairs are
"&method=1&voltype=1&lambda=-1", the gated start and end dates and the gated
confidence."""
from urllib.parse import parse_qs

import pytest

import orlenta_corvane as oc

R = oc.OrlentaResponse
SESSION = "&username=u&password=p&version=1.0.014"
ENDPOINT = "an/differentialrisk.zpx"
OWN_PAIRS = "&method=1&voltype=1&lambda=-1&confidence=0.95"


@pytest.fixture
def client(plain_logged_in):
    return plain_logged_in


def run(client, symbol=None, quantity=None, **options):
    """Orlenta_DifferentialRisk, by default for the positions A 100 and B 50."""
    if symbol is None and quantity is None:
        symbol, quantity = ["A", "B"], [100, 50]
    return client.Orlenta_DifferentialRisk(symbol, quantity, **options)


def sent(service):
    """The one request sent, as its body without the session part."""
    [request] = service.requests
    assert request.endpoint == ENDPOINT
    assert request.text.endswith(SESSION)
    return request.text[: -len(SESSION)]


def state(client):
    return client._error, client._exceptionError


# Login guard -------------------------------------------------------------------


@pytest.mark.parametrize("logged_in", [True, 1, 1.0])
def test_login_guard_passes_values_equal_to_true(client, service, logged_in):
    client._isloggedin = logged_in
    service.reply("2.5,1")
    assert run(client) == [2.5, 1.0]
    assert sent(service) == "code=KEY&ticker=A,B&quantity=100,50" + OWN_PAIRS


@pytest.mark.parametrize("logged_in", [False, None, 0, "x", "True", 2])
def test_login_guard_refuses_everything_else(client, service, logged_in):
    client._isloggedin = logged_in
    assert repr(run(client)) == "[0]"
    assert client._error is R.NOT_LOGGED_IN
    assert service.requests == []


def test_login_guard_runs_before_the_length_guard(client, service):
    client._isloggedin = False
    assert repr(run(client, ["A", "B"], [1, 2, 3])) == "[0]"
    assert client._error is R.NOT_LOGGED_IN
    assert service.requests == []


def test_a_fresh_client_is_refused_without_a_request(service):
    c = oc.Orlenta()
    assert repr(c.Orlenta_DifferentialRisk(["A"], [1])) == "[0]"
    assert c.LastErrorCode is R.NOT_LOGGED_IN and c.LastError == "NOT LOGGED IN"
    assert service.requests == []


# Check exit ----------------------------------------------------------------------

CHECK_FAILURES = [
    pytest.param({"_isloggedin": False}, (["A"], [1]), R.NOT_LOGGED_IN, "NOT LOGGED IN", id="logged-out"),
    pytest.param({}, (["A", "B"], [1, 2, 3]), R.LENGTH_ERROR, "LENGTH ERROR", id="length-2-3"),
    pytest.param({}, (["A", "B", "C"], [1]), R.LENGTH_ERROR, "LENGTH ERROR", id="length-3-1"),
    pytest.param({}, ([], [1]), R.LENGTH_ERROR, "LENGTH ERROR", id="length-0-1"),
    pytest.param({}, ("ABCD", [1, 2, 3]), R.LENGTH_ERROR, "LENGTH ERROR", id="text-symbol-4-3"),
]


@pytest.mark.parametrize("fields, lists, code, text", CHECK_FAILURES)
def test_check_exit_without_throwing_keeps_the_earlier_exception_text(
        client, service, fields, lists, code, text):
    client._exceptionError = "an earlier failure"
    for name, value in fields.items():
        setattr(client, name, value)
    assert repr(run(client, *lists)) == "[0]"
    assert client._error is code
    assert client._exceptionError == "an earlier failure"
    assert client.LastError == "an earlier failure" and client.LastErrorCode is code
    assert service.requests == []


@pytest.mark.parametrize("fields, lists, code, text", CHECK_FAILURES)
def test_check_exit_with_throwing_raises_the_outcome_text(client, service, fields, lists, code, text):
    client._exceptionError = "an earlier failure"
    client.ThrowExceptions = True
    for name, value in fields.items():
        setattr(client, name, value)
    with pytest.raises(Exception) as raised:
        run(client, *lists)
    assert type(raised.value) is Exception and raised.value.args == (text,)
    assert state(client) == (code, text)
    assert client.LastError == text
    assert service.requests == []


@pytest.mark.parametrize("throws", [1, "yes", [0]])
def test_check_exit_tests_throwing_by_truth(client, throws):
    client._throwExceptions = throws
    with pytest.raises(Exception, match="^LENGTH ERROR$"):
        run(client, ["A"], [])


@pytest.mark.parametrize("throws", [0, None, ""])
def test_check_exit_does_not_raise_for_false_values(client, throws):
    client._throwExceptions = throws
    assert repr(run(client, ["A"], [])) == "[0]"


def test_placeholders_are_new_each_time(client):
    first = run(client, ["A"], [])
    first.append("changed")
    second = run(client, ["A"], [])
    assert repr(second) == "[0]" and second is not first


def test_success_after_a_failure_leaves_the_failure_code(client, service):
    run(client, ["A"], [])
    service.reply("1")
    assert run(client) == [1.0]
    assert client.LastErrorCode is R.LENGTH_ERROR and client._exceptionError == ""


# Length guard and request prefix --------------------------------------------------


def test_two_empty_lists_pass_and_send_empty_values(client, service):
    service.reply("")
    assert run(client, [], []) == [0.0]
    assert sent(service) == "code=KEY&ticker=&quantity=" + OWN_PAIRS


def test_a_text_symbol_counts_and_goes_as_its_characters(client, service):
    service.reply("1,2,3")
    assert run(client, "ABC", [1, 2, 3]) == [1.0, 2.0, 3.0]
    assert sent(service).startswith("code=KEY&ticker=A,B,C&quantity=1,2,3&")


@pytest.mark.parametrize("throws", [False, True])
@pytest.mark.parametrize("symbol, quantity", [
    (["A"], None), (None, [1]), (["A"], 5), (3, [1]),
])
def test_lists_without_a_length_fail_with_the_hosts_error(client, service, throws, symbol, quantity):
    client.ThrowExceptions = throws
    client._exceptionError = "before"
    with pytest.raises(TypeError):
        run(client, symbol, quantity)
    assert state(client) == (R.OK, "before")
    assert service.requests == []


@pytest.mark.parametrize("throws", [False, True])
@pytest.mark.parametrize("symbol", [["A", 1], [b"A"], ["A", None]])
def test_a_symbol_that_is_no_text_fails_before_sending(client, service, throws, symbol):
    client.ThrowExceptions = throws
    with pytest.raises(TypeError):
        run(client, symbol, [1] * len(symbol))
    assert state(client) == (R.OK, "")
    assert service.requests == []


@pytest.mark.parametrize("key", [None, 123, b"KEY"])
def test_an_api_key_that_is_no_text_fails_before_sending(client, service, key):
    client._apiKey = key
    with pytest.raises(TypeError):
        run(client)
    assert client._error is R.OK
    assert service.requests == []


@pytest.mark.parametrize("quantity, text", [
    ([100, -50], "100,-50"),
    ([100.0, 2.5], "100.0,2.5"),
    ([0.00001, 1.5e-07], "1e-05,1.5e-07"),
    ([1e16, 1.5e17], "1e%2B16,1.5e%2B17"),
    ([-0.0, float("inf"), float("-inf"), float("nan")], "-0.0,inf,-inf,nan"),
    ([True, None], "True,None"),
    ([10**20, "7"], "100000000000000000000,7"),
], ids=["ints", "floats", "small-floats", "big-floats", "special-floats", "bool-none", "big-int-text"])
def test_quantities_go_in_their_text_form(client, service, quantity, text):
    service.reply("0")
    run(client, ["S"] * len(quantity), quantity)
    assert sent(service) == f"code=KEY&ticker={','.join(['S'] * len(quantity))}&quantity={text}" + OWN_PAIRS


@pytest.mark.parametrize("key, symbol, prefix", [
    ("KEY", ["A&ticker=B"], "code=KEY&ticker=A%26ticker%3DB"),
    ("KEY", ["A+B"], "code=KEY&ticker=A%2BB"),
    ("KEY", ["50%", "x=y"], "code=KEY&ticker=50%25,x%3Dy"),
    ("KEY", ["A,B"], "code=KEY&ticker=A,B"),
    ("K+Y=&%", ["A"], "code=K%2BY%3D%26%25&ticker=A"),
    ("KEY", [" A ", "Ä€", ""], "code=KEY&ticker= A ,Ä€,"),
    ("", ["BRK.B", "^GSPC", "a-b_c"], "code=&ticker=BRK.B,^GSPC,a-b_c"),
])
def test_api_key_and_symbols_are_encoded_only_where_they_would_break_the_text(
        client, service, key, symbol, prefix):
    client._apiKey = key
    service.reply("0")
    run(client, symbol, [1] * len(symbol))
    assert sent(service).startswith(prefix + "&quantity=")


def test_a_symbol_cannot_add_pairs_to_the_request(client, service):
    client._posLimit = 1
    service.reply("7")
    assert run(client, ["A&ticker=B&quantity=2"], [1]) == [7.0]
    fields = parse_qs(sent(service), keep_blank_values=True)
    assert fields["ticker"] == ["A&ticker=B&quantity=2"] and fields["quantity"] == ["1"]


def test_an_api_key_cannot_slip_a_request_past_the_position_limit(client, service):
    # Were the key copied plainly, its own "ticker" pair would be the first one
    # counted, and the three positions after it would go unchecked.
    client._apiKey = "KEY&ticker=X"
    client._posLimit = 2
    assert repr(run(client, ["A", "B", "C"], [1, 2, 3])) == "[0]"
    assert client._error is R.POSITION_LIMIT_ERROR
    assert service.requests == []


# Date and number gates -----------------------------------------------------------


@pytest.mark.parametrize("startdate, pair", [
    ("", ""),
    ("2020-01-31", "&startdate=2020-01-31"),
    ("31 Jan 2020", "&startdate=31 Jan 2020"),
    ("nope", ""),
    ("2020-01-31T10:00:00+01:00", "&startdate=2020-01-31T10:00:00%2B01:00"),
])
def test_date_gate(client, service, startdate, pair):
    service.reply("0")
    run(client, startdate=startdate, enddate="2020-12-31")
    assert sent(service) == ("code=KEY&ticker=A,B&quantity=100,50&method=1&voltype=1&lambda=-1"
                             + pair + "&enddate=2020-12-31&confidence=0.95")


@pytest.mark.parametrize("dates", [{"startdate": None}, {"enddate": None}, {"enddate": 20200131}])
def test_date_gate_lets_the_parsers_error_through(client, service, dates):
    client.ThrowExceptions = True
    with pytest.raises(TypeError):
        run(client, **dates)
    assert state(client) == (R.OK, "")
    assert service.requests == []


@pytest.mark.parametrize("confidence, pair", [
    (0, "&confidence=0"),
    (0.99, "&confidence=0.99"),
    ("0.99", "&confidence=0.99"),
    (" 0.5 ", "&confidence= 0.5 "),
    ("1e+3", "&confidence=1e%2B3"),
    ("high", ""),
    ("", ""),
])
def test_number_gate_sends_the_value_as_given(client, service, confidence, pair):
    service.reply("0")
    run(client, confidence=confidence)
    assert sent(service) == "code=KEY&ticker=A,B&quantity=100,50&method=1&voltype=1&lambda=-1" + pair


@pytest.mark.parametrize("confidence", [None, [1]])
def test_number_gate_lets_type_errors_through(client, service, confidence):
    with pytest.raises(TypeError):
        run(client, confidence=confidence)
    assert client._error is R.OK
    assert service.requests == []


# Pipeline call and error-reply test ---------------------------------------------


def test_the_pipeline_is_looked_up_on_the_client_at_each_call(client, service):
    calls = []

    def fake(*args, **kwargs):
        calls.append((args, kwargs))
        return "4,5"

    client._Orlenta__execute = fake
    assert run(client, ["A"], [1]) == [4.0, 5.0]
    assert calls == [(("differentialrisk.zpx",
                       "code=KEY&ticker=A&quantity=1&method=1&voltype=1&lambda=-1&confidence=0.95"), {})]
    del client._Orlenta__execute
    service.reply("6")
    assert run(client, ["A"], [1]) == [6.0]
    assert len(service.requests) == 1


def test_a_subclass_pipeline_is_used(service):
    class Recording(oc.Orlenta):
        def _Orlenta__execute(self, apiURL, apidata):
            self.seen = (apiURL, apidata)
            return oc.OrlentaResponse.ERROR

    c = Recording()
    c._isloggedin = True
    c._apiKey = "K"
    assert repr(c.Orlenta_DifferentialRisk([], [])) == "[0]"
    assert c.seen == ("differentialrisk.zpx", "code=K&ticker=&quantity=&method=1&voltype=1&lambda=-1&confidence=0.95")
    assert service.requests == []


@pytest.mark.parametrize("throws", [False, True])
@pytest.mark.parametrize("reply", ["ERROR", " ERROR\r\n"])
def test_reply_error_gives_the_placeholder_and_records_nothing(client, service, throws, reply):
    run(client, ["A"], [])                       # leaves LENGTH_ERROR behind
    client.ThrowExceptions = throws
    client._exceptionError = "stale"
    service.reply(reply)
    assert repr(run(client)) == "[0]"
    assert state(client) == (R.LENGTH_ERROR, "")
    assert client.LastError == "LENGTH ERROR"
    assert len(service.requests) == 1


@pytest.mark.parametrize("reply, expected", [("error", [0.0]), ("ERRORS", [0.0]), ("ACCESS DENIED", [0.0])])
def test_replies_that_only_resemble_error_are_parsed(client, service, reply, expected):
    service.reply(reply)
    assert run(client) == expected
    assert client._error is R.OK


def _refuse(client, service, closed_port_url):
    client._OrlentaServer = oc._b(closed_port_url)


def _status_500(client, service, closed_port_url):
    service.reply("ERROR", status=500)


def _access_denied(client, service, closed_port_url):
    service.reply("ACCESS_DENIED")


def _over_limit(client, service, closed_port_url):
    client._posLimit = 1


PIPELINE_FAILURES = [
    pytest.param(_refuse, R.TIMEOUT, 0, id="refused-connection"),
    pytest.param(_status_500, R.TIMEOUT, 1, id="status-500"),
    pytest.param(_access_denied, R.ACCESS_DENIED, 1, id="access-denied"),
    pytest.param(_over_limit, R.POSITION_LIMIT_ERROR, 0, id="position-limit"),
]


@pytest.mark.parametrize("arrange, code, requests", PIPELINE_FAILURES)
def test_pipeline_failure_gives_the_error_reply_placeholder(
        client, service, closed_port_url, arrange, code, requests):
    arrange(client, service, closed_port_url)
    assert repr(run(client)) == "[0]"
    assert state(client) == (code, "")
    assert client.LastError == oc.responseExtensions.ToFriendlyString(code)
    assert len(service.requests) == requests


@pytest.mark.parametrize("arrange, code, requests", PIPELINE_FAILURES)
def test_pipeline_failure_with_throwing_passes_through(
        client, service, closed_port_url, arrange, code, requests):
    client.ThrowExceptions = True
    arrange(client, service, closed_port_url)
    with pytest.raises(Exception) as raised:
        run(client)
    assert type(raised.value) is Exception and raised.value.args == (code,)
    assert state(client) == (code, "")


def test_other_pipeline_errors_pass_through_unchanged(client, service):
    client.EndDate = None
    assert repr(run(client)) == "[0]"
    assert client._error is R.OK and "str" in client._exceptionError
    client.ThrowExceptions = True
    with pytest.raises(TypeError):
        run(client)
    assert service.requests == []
