"""Market and reference data, basket and custom-series uploads and factor indices: what each
sends, how it reads the reply and what it returns when it fails."""
import pytest

import orlenta_corvane as oc
from client_support import sent_with_both_end_dates
from host_reference import same

R = oc.OrlentaResponse
SESSION = "&username=u&password=p&version=1.0.014"

SYMBOLS = {"symbol": ["A", "B"]}
FACTOR = {**SYMBOLS, "quantile": 5, "method": 1, "metric": 2, "item": "PE", "lookback": 252, "index": "SPX"}
# Each operation's arguments unless a test says otherwise.
ARGUMENTS = {
    "Orlenta_GetLastPrice": SYMBOLS,
    "Orlenta_Industries": SYMBOLS,
    "Orlenta_Sectors": SYMBOLS,
    "Orlenta_FundamentalData": {**SYMBOLS, "mode": 7},
    "Orlenta_CheckSymbols": SYMBOLS,
    "Orlenta_CurrentMarketDate": {},
    "Orlenta_RegisterBasket": {**SYMBOLS, "quantity": [1, 2.5], "basketsymbol": "MYB", "startdate": ""},
    "Orlenta_CustomData": {"dates": ["2024-01-02", "2024-01-03"], "values": [1, 2.5], "customsymbol": "CS1"},
    "Orlenta_FactorIndex": {**FACTOR, "notional": 100.0, "returns": True, "startdate": ""},
    "Orlenta_FactorIndexQuantile": {**FACTOR, "quantiledate": "2024-01-01", "startdate": ""},
}
ENDPOINTS = {
    "Orlenta_GetLastPrice": "getlastprice.zpx", "Orlenta_Industries": "getindustries.zpx",
    "Orlenta_Sectors": "getsectors.zpx", "Orlenta_FundamentalData": "getfundamental.zpx",
    "Orlenta_CheckSymbols": "checktickers.zpx", "Orlenta_CurrentMarketDate": "marketdate.zpx",
    "Orlenta_RegisterBasket": "registerbasket.zpx", "Orlenta_CustomData": "customdata.zpx",
    "Orlenta_FactorIndex": "factorindex.zpx", "Orlenta_FactorIndexQuantile": "factorquantile.zpx",
}
UPLOADS = ("Orlenta_RegisterBasket", "Orlenta_CustomData")


@pytest.fixture
def client(plain_logged_in):
    return plain_logged_in


def call(client, operation, **kwargs):
    return getattr(client, operation)(**{**ARGUMENTS[operation], **kwargs})


def sent(service, operation):
    """The one request sent: its body after the API key, without the session part."""
    [request] = service.requests
    assert request.endpoint == "an/" + ENDPOINTS[operation]
    assert request.text.startswith("code=KEY") and request.text.endswith(SESSION)
    return request.text[len("code=KEY"): -len(SESSION)]


# Request texts ---------------------------------------------------------------------

FACTOR_PAIRS = "&ticker=A,B&quantile=5&method=1&metric=2&item=PE&lookback=252&index=SPX"

REQUESTS = [
    ("Orlenta_GetLastPrice", {}, "&ticker=A,B&Days=1"),
    ("Orlenta_GetLastPrice", {"enddate": "2024-01-31"}, "&ticker=A,B&Days=1&enddate=2024-01-31"),
    ("Orlenta_GetLastPrice", {"enddate": "31 Jan 2024", "symbol": []}, "&ticker=&Days=1&enddate=31 Jan 2024"),
    ("Orlenta_GetLastPrice", {"enddate": "nope"}, "&ticker=A,B&Days=1"),
    ("Orlenta_Industries", {}, "&ticker=A,B"),
    ("Orlenta_Sectors", {"symbol": ("X",)}, "&ticker=X"),
    ("Orlenta_CheckSymbols", {"symbol": ["A+", "B C"]}, "&ticker=A%2B,B C"),
    ("Orlenta_FundamentalData", {}, "&ticker=A,B&item=7"),
    ("Orlenta_FundamentalData", {"mode": "P+E"}, "&ticker=A,B&item=P%2BE"),
    ("Orlenta_FundamentalData", {"mode": 2.0}, "&ticker=A,B&item=2.0"),
    ("Orlenta_CurrentMarketDate", {}, ""),
    ("Orlenta_RegisterBasket", {}, "&ticker=A,B&quantity=1,2.5&basketsymbol=MYB"),
    ("Orlenta_RegisterBasket", {"startdate": "2024-01-01", "enddate": "2024-02-01"},
     "&ticker=A,B&quantity=1,2.5&basketsymbol=MYB&startdate=2024-01-01&enddate=2024-02-01"),
    ("Orlenta_RegisterBasket", {"symbol": [], "quantity": [], "basketsymbol": "B+1", "enddate": "x"},
     "&ticker=&quantity=&basketsymbol=B%2B1"),
    # Values that would add pairs go encoded.
    ("Orlenta_RegisterBasket", {"basketsymbol": "a&code=b%"},
     "&ticker=A,B&quantity=1,2.5&basketsymbol=a%26code%3Db%25"),
    ("Orlenta_CustomData", {}, "&date=2024-01-02,2024-01-03&value=1,2.5&customsymbol=CS1"),
    ("Orlenta_CustomData", {"dates": ["a", "b", "", "2024-01-05"], "values": [100.0, 0.00001, 1e16, "7"]},
     "&date=a,b,,2024-01-05&value=100.0,1e-05,1e%2B16,7&customsymbol=CS1"),
    ("Orlenta_CustomData", {"dates": [], "values": ()}, "&date=&value=&customsymbol=CS1"),
    ("Orlenta_FactorIndex", {}, FACTOR_PAIRS + "&notional=100.0&returns=true"),
    ("Orlenta_FactorIndex", {"returns": "false", "startdate": "2023-01-01", "enddate": "2023-12-31"},
     FACTOR_PAIRS + "&notional=100.0&returns=true&startdate=2023-01-01&enddate=2023-12-31"),
    ("Orlenta_FactorIndex", {"returns": 0, "notional": 5, "quantile": "top", "enddate": "x"},
     FACTOR_PAIRS.replace("=5", "=top") + "&notional=5&returns=false"),
    ("Orlenta_FactorIndex", {"returns": None, "symbol": [], "item": "a+b", "index": ""},
     "&ticker=&quantile=5&method=1&metric=2&item=a%2Bb&lookback=252&index=&notional=100.0&returns=false"),
    ("Orlenta_FactorIndexQuantile", {}, FACTOR_PAIRS),
    ("Orlenta_FactorIndexQuantile", {"quantile": 0.2, "startdate": "2023-01-01"},
     FACTOR_PAIRS.replace("=5", "=0.2") + "&startdate=2023-01-01"),
    ("Orlenta_FactorIndexQuantile", {"quantiledate": None}, FACTOR_PAIRS),
    ("Orlenta_FactorIndexQuantile", {"quantiledate": object(), "enddate": "2023-12-31"},
     FACTOR_PAIRS + "&enddate=2023-12-31"),
]


@pytest.mark.parametrize("operation, kwargs, pairs", REQUESTS)
def test_request_text(client, service, operation, kwargs, pairs):
    service.reply("1")
    call(client, operation, **kwargs)
    assert sent(service, operation) == pairs


POSITIONAL = [
    ("Orlenta_GetLastPrice", (["A"], "2024-01-31"), "&ticker=A&Days=1&enddate=2024-01-31"),
    ("Orlenta_FundamentalData", (["A"], "PE"), "&ticker=A&item=PE"),
    ("Orlenta_RegisterBasket", (["A"], [3], "MYB", "2024-01-01", "2024-02-01"),
     "&ticker=A&quantity=3&basketsymbol=MYB&startdate=2024-01-01&enddate=2024-02-01"),
    ("Orlenta_CustomData", (["d"], [1], "CS"), "&date=d&value=1&customsymbol=CS"),
    ("Orlenta_FactorIndex", (["A"], 1, 2, 3, "I", 4, "X", 5, 0, "2023-01-01", "2023-12-31"),
     "&ticker=A&quantile=1&method=2&metric=3&item=I&lookback=4&index=X&notional=5&returns=false"
     "&startdate=2023-01-01&enddate=2023-12-31"),
    ("Orlenta_FactorIndexQuantile", (["A"], 1, "q", 2, 3, "I", 4, "X", "2023-01-01", "2023-12-31"),
     "&ticker=A&quantile=1&method=2&metric=3&item=I&lookback=4&index=X&startdate=2023-01-01&enddate=2023-12-31"),
]


@pytest.mark.parametrize("operation, args, pairs", POSITIONAL)
def test_arguments_by_position(client, service, operation, args, pairs):
    service.reply("1")
    getattr(client, operation)(*args)
    assert sent(service, operation) == pairs


@pytest.mark.parametrize("operation", ["Orlenta_GetLastPrice", "Orlenta_RegisterBasket", "Orlenta_FactorIndex",
                                       "Orlenta_FactorIndexQuantile"])
def test_end_date_setting_and_own_end_date_both_go_out_own_first(client, service, operation):
    own, session = sent_with_both_end_dates(
        client, service, lambda date: call(client, operation, enddate=date))
    assert own.endswith("&enddate=2019-12-31")
    assert session.endswith("&version=1.0.014&enddate=2020-01-31")


@pytest.mark.parametrize("operation, kwargs", [
    ("Orlenta_GetLastPrice", {"enddate": None}),
    ("Orlenta_Industries", {"symbol": [1]}),
    ("Orlenta_CheckSymbols", {"symbol": 5}),
    ("Orlenta_RegisterBasket", {"basketsymbol": 5}),
    ("Orlenta_RegisterBasket", {"startdate": 20240101}),
    ("Orlenta_RegisterBasket", {"quantity": None}),
    ("Orlenta_CustomData", {"customsymbol": None}),
    ("Orlenta_CustomData", {"dates": [1, 2]}),
    ("Orlenta_FactorIndex", {"item": 5}),
    ("Orlenta_FactorIndex", {"startdate": None}),
    ("Orlenta_FactorIndexQuantile", {"index": None}),
])
def test_arguments_of_the_wrong_kind_fail_before_sending(client, service, operation, kwargs):
    client.ThrowExceptions = True
    with pytest.raises(TypeError):
        call(client, operation, **kwargs)
    assert (client._error, client._exceptionError) == (R.OK, "")
    assert service.requests == []


# Replies -------------------------------------------------------------------------

PARSES = [
    ("Orlenta_GetLastPrice", "101.5,x,,2,", [101.5, 0.0, 0.0, 2.0, 0.0]),
    ("Orlenta_GetLastPrice", "", [0.0]),
    ("Orlenta_GetLastPrice", "error", [0.0]),
    ("Orlenta_Industries", "Software, Banks,12,", ["Software", " Banks", "12", ""]),
    ("Orlenta_Sectors", "", [""]),
    ("Orlenta_FundamentalData", "12.5,8.25,x", ["12.5", "8.25", "x"]),
    ("Orlenta_CheckSymbols", "TRUE,FALSE", ["TRUE", "FALSE"]),
    ("Orlenta_CurrentMarketDate", "2024-03-28", "2024-03-28"),
    ("Orlenta_CurrentMarketDate", "", ""),
    ("Orlenta_CurrentMarketDate", "ERROR", "ERROR"),
    ("Orlenta_RegisterBasket", "TRUE", "TRUE"),
    ("Orlenta_RegisterBasket", "", ""),
    ("Orlenta_CustomData", " 3 rows,\n", "3 rows,"),
    ("Orlenta_FactorIndex", "1,2,3,%4,5,6,%", [[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]]),
    ("Orlenta_FactorIndex", "1,x,,%", [[1.0, 0.0, 0.0]]),
    ("Orlenta_FactorIndex", "FALSE", [[0.0]]),
    ("Orlenta_FactorIndex", "error", [[0.0]]),
    ("Orlenta_FactorIndexQuantile", "", [[0.0]]),
    ("Orlenta_FactorIndexQuantile", "0.5%1.5", [[0.5], [1.5]]),
]


@pytest.mark.parametrize("operation, reply, expected", PARSES)
def test_reply_parsing(client, service, operation, reply, expected):
    service.reply(reply)
    assert same(call(client, operation), expected)


@pytest.mark.parametrize("operation", ["Orlenta_GetLastPrice", "Orlenta_CurrentMarketDate", "Orlenta_CustomData"])
def test_success_keeps_the_last_failure_code(client, service, operation):
    client._error, client._exceptionError = R.LENGTH_ERROR, "earlier"
    service.reply("1")
    call(client, operation)
    assert (client._error, client._exceptionError) == (R.LENGTH_ERROR, "")


@pytest.mark.parametrize("operation", ["Orlenta_FactorIndex", "Orlenta_FactorIndexQuantile"])
@pytest.mark.parametrize("throwing", [False, True])
def test_a_reply_the_factor_table_cannot_read(client, service, operation, throwing):
    client.ThrowExceptions = throwing
    client._Orlenta__execute = lambda endpoint, text: 5  # not a text: the parse raises
    assert same(call(client, operation), [[""], [""]])
    assert (client._error, client._exceptionError) == (R.SERIALIZATION_ERROR, "SERIALIZATION ERROR")


def test_only_the_factor_indices_guard_their_parsing(client):
    client._Orlenta__execute = lambda endpoint, text: 5
    with pytest.raises(AttributeError):
        call(client, "Orlenta_GetLastPrice")
    assert client._error is R.OK


# Failure placeholders ------------------------------------------------------------

ZERO_LIST, TEXT_LIST, TEXT_PAIR = [0], [""], [[""], [""]]
PLACEHOLDERS = {  # after a failed check, after an error reply, after a failure in the pipeline
    "Orlenta_GetLastPrice": (ZERO_LIST, ZERO_LIST, ZERO_LIST),
    "Orlenta_Industries": (ZERO_LIST, TEXT_LIST, TEXT_LIST),
    "Orlenta_Sectors": (ZERO_LIST, TEXT_LIST, TEXT_LIST),
    "Orlenta_FundamentalData": (ZERO_LIST, TEXT_LIST, TEXT_LIST),
    "Orlenta_CheckSymbols": (ZERO_LIST, TEXT_LIST, TEXT_LIST),
    "Orlenta_CurrentMarketDate": (ZERO_LIST, "ERROR", R.ERROR),
    "Orlenta_RegisterBasket": ("NOT LOGGED IN", "ERROR", R.ERROR),
    "Orlenta_CustomData": ("NOT LOGGED IN", "ERROR", R.ERROR),
    "Orlenta_FactorIndex": (TEXT_PAIR, TEXT_PAIR, TEXT_PAIR),
    "Orlenta_FactorIndexQuantile": (TEXT_PAIR, TEXT_PAIR, TEXT_PAIR),
}


def _logged_out(client, service, closed_port_url):
    client._isloggedin = False


def _error_reply(client, service, closed_port_url):
    service.reply("ERROR")


def _refused(client, service, closed_port_url):
    client._OrlentaServer = oc._b(closed_port_url)


def _access_denied(client, service, closed_port_url):
    service.reply("ACCESS_DENIED")


FAILURES = [
    pytest.param(_logged_out, 0, R.NOT_LOGGED_IN, 0, id="logged-out"),
    pytest.param(_error_reply, 1, R.OK, 1, id="reply-ERROR"),
    pytest.param(_refused, 2, R.TIMEOUT, 0, id="refused-connection"),
    pytest.param(_access_denied, 2, R.ACCESS_DENIED, 1, id="ACCESS_DENIED"),
]


@pytest.mark.parametrize("arrange, kind, code, requests", FAILURES)
@pytest.mark.parametrize("operation", ENDPOINTS)
def test_failure_placeholders(client, service, closed_port_url, arrange, kind, code, requests, operation):
    arrange(client, service, closed_port_url)
    result = call(client, operation)
    assert same(result, PLACEHOLDERS[operation][kind])
    assert (client._error, client._exceptionError) == (code, "")
    assert len(service.requests) == requests
    if result == TEXT_PAIR:
        assert result[0] is not result[1]


@pytest.mark.parametrize("operation", UPLOADS)
def test_uploads_answer_unequal_lists_with_their_outcome_text(client, service, operation):
    longer = {"Orlenta_RegisterBasket": {"quantity": [1, 2, 3]}, "Orlenta_CustomData": {"values": [1]}}[operation]
    assert call(client, operation, **longer) == "LENGTH ERROR"
    assert (client._error, client._exceptionError) == (R.LENGTH_ERROR, "")
    client._isloggedin = False
    assert call(client, operation, **longer) == "NOT LOGGED IN"  # the login guard comes first
    client.ThrowExceptions = True
    client._isloggedin = True
    with pytest.raises(Exception, match="^LENGTH ERROR$") as raised:
        call(client, operation, **longer)
    assert type(raised.value) is Exception and client._exceptionError == "LENGTH ERROR"
    assert service.requests == []


@pytest.mark.parametrize("operation", ENDPOINTS)
def test_with_throwing_the_login_guard_raises_and_reply_error_does_not(client, service, operation):
    client.ThrowExceptions = True
    service.reply("ERROR")
    assert same(call(client, operation), PLACEHOLDERS[operation][1])
    assert (client._error, client._exceptionError) == (R.OK, "")
    client._isloggedin = 1  # equal to True
    client._OrlentaServer = oc._b("http://127.0.0.1:1/")
    with pytest.raises(Exception) as raised:
        call(client, operation)
    assert raised.value.args == (R.TIMEOUT,)
    client._isloggedin = "yes"
    with pytest.raises(Exception, match="^NOT LOGGED IN$") as raised:
        call(client, operation)
    assert type(raised.value) is Exception
    assert (client._error, client._exceptionError) == (R.NOT_LOGGED_IN, "NOT LOGGED IN")
    assert len(service.requests) == 1


@pytest.mark.parametrize("operation", [o for o in ENDPOINTS if o not in ("Orlenta_CurrentMarketDate",
                                                                         "Orlenta_CustomData")])
def test_position_limit_counts_the_symbols(client, service, operation):
    client._posLimit = 2
    service.reply("1")
    call(client, operation)
    assert len(service.requests) == 1
    result = call(client, operation, symbol=["A", "B", "C"], **(
        {"quantity": [1, 2, 3]} if operation == "Orlenta_RegisterBasket" else {}))
    assert same(result, PLACEHOLDERS[operation][2])
    assert client._error is R.POSITION_LIMIT_ERROR
    assert len(service.requests) == 1


@pytest.mark.parametrize("operation", ["Orlenta_CurrentMarketDate", "Orlenta_CustomData"])
def test_requests_without_symbols_are_never_refused_for_the_limit(client, service, operation):
    client._posLimit = 0
    service.reply("TRUE")
    assert call(client, operation, **({"dates": list("abc"), "values": [1, 2, 3]}
                                       if operation == "Orlenta_CustomData" else {})) == "TRUE"
    assert client._error is R.OK
