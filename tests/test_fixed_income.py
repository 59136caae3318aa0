"""Fixed-income valuation: bond valuation, PV01, swap valuation and mapped PV01: what each
sends, how it reads the reply and what it returns when it fails."""
import pytest

import orlenta_corvane as oc
from client_support import (error_reply, refused_connection, sent_after, sent_with_both_end_dates,
                            unequal_quantities)
from host_reference import same

R = oc.OrlentaResponse
PREFIX = "code=KEY&ticker=A,B&quantity=100,2.5"
TABLE_OPERATIONS = ("Orlenta_MappedPv01",)


@pytest.fixture
def client(plain_logged_in):
    return plain_logged_in


def call(client, operation, *args, symbol=("A", "B"), quantity=(100, 2.5), **kwargs):
    """The operation on the position list; method 1 and total True unless given."""
    if operation not in TABLE_OPERATIONS and not args:
        kwargs = {"method": 1, "total": True, **kwargs}
    return getattr(client, operation)(list(symbol), list(quantity), *args, **kwargs)


def sent(service, endpoint, prefix=PREFIX):
    return sent_after(service, endpoint, prefix)


# Request texts ---------------------------------------------------------------------

BOND, PV01, IRS, MAPPED = "bondprice.zpx", "pv01.zpx", "irsprice.zpx", "mappedpv01s.zpx"
DATE = "&enddate=2020-06-30"

REQUESTS = [
    ("Orlenta_BondValuation", (1, True), {}, BOND, "&method=1&total=1"),
    ("Orlenta_BondValuation", (1, False, [0.01, 0.02], "2020-06-30", [99.5, 101]), {}, BOND,
     "&method=1&total=0" + DATE + "&creditspreadlist=0.01,0.02&pricelist=99.5,101"),
    ("Orlenta_BondValuation", ("A1", 0), {"price": ["99", 1e16]}, BOND,
     "&method=A1&total=0&pricelist=99,1e%2B16"),
    ("Orlenta_BondValuation", (2.0, "no"), {"creditspread": [], "price": 0, "enddate": "nope"}, BOND,
     "&method=2.0&total=1"),
    ("Orlenta_BondValuation", (1, None), {"creditspread": (0.00001, 100.0), "enddate": "31 Jan 2020"},
     BOND, "&method=1&total=0&enddate=31 Jan 2020&creditspreadlist=1e-05,100.0"),
    ("Orlenta_PV01", (1, True), {}, PV01, "&total=1"),
    ("Orlenta_PV01", ("anything", ""), {"creditspread": [1, 2], "price": [3, 4], "enddate": "2020-06-30"},
     PV01, "&total=0" + DATE + "&creditspreadlist=1,2&pricelist=3,4"),
    ("Orlenta_PV01", (None, []), {"price": [0.5, 0.25]}, PV01, "&total=0&pricelist=0.5,0.25"),
    ("Orlenta_IRSValuation", (1, True, "2020-06-30"), {}, IRS, "&method=1&total=1" + DATE),
    ("Orlenta_IRSValuation", (2.0, 0), {}, IRS, "&method=2.0&total=0"),
    ("Orlenta_IRSValuation", ("fixed", "text"), {"enddate": "nope"}, IRS, "&method=fixed&total=1"),
    ("Orlenta_MappedPv01", (), {}, MAPPED, ""),
    ("Orlenta_MappedPv01", ("2020-06-30",), {}, MAPPED, DATE),
    ("Orlenta_MappedPv01", (), {"enddate": "x"}, MAPPED, ""),
]


@pytest.mark.parametrize("operation, args, kwargs, endpoint, pairs", REQUESTS)
def test_request_text(client, service, operation, args, kwargs, endpoint, pairs):
    service.reply("1")
    call(client, operation, *args, **kwargs)
    assert sent(service, endpoint) == pairs


def test_swap_valuation_worked_request_byte_for_byte(client, service):
    service.reply("1234.5")
    assert same(client.Orlenta_IRSValuation(["A", "B"], [100, 2.5], 1, True, "2020-06-30"), [1234.5])
    [request] = service.requests
    assert request.path == "/an/irsprice.zpx"
    assert request.body == (b"code=KEY&ticker=A,B&quantity=100,2.5&method=1&total=1&enddate=2020-06-30"
                            b"&username=u&password=p&version=1.0.014")


@pytest.mark.parametrize("method", [1, "x", None, 2.0])
def test_pv01_sends_the_same_request_for_every_method(client, service, method):
    service.reply("1")
    client.Orlenta_PV01(symbol=["A", "B"], quantity=[100, 2.5], method=method, total=False)
    assert sent(service, PV01) == "&total=0"


@pytest.mark.parametrize("operation", ["Orlenta_BondValuation", "Orlenta_PV01", "Orlenta_IRSValuation",
                                       "Orlenta_MappedPv01"])
def test_empty_position_lists_are_sent(client, service, operation):
    service.reply("")
    call(client, operation, symbol=[], quantity=[])
    [request] = service.requests
    assert request.text.startswith("code=KEY&ticker=&quantity=")


@pytest.mark.parametrize("operation", ["Orlenta_BondValuation", "Orlenta_IRSValuation", "Orlenta_MappedPv01"])
def test_end_date_setting_and_own_end_date_both_go_out_own_first(client, service, operation):
    own, session = sent_with_both_end_dates(
        client, service, lambda date: call(client, operation, enddate=date))
    assert own.endswith("&enddate=2019-12-31")
    assert session.endswith("&version=1.0.014&enddate=2020-01-31")


@pytest.mark.parametrize("operation, kwargs", [
    ("Orlenta_BondValuation", {"enddate": None}),
    ("Orlenta_BondValuation", {"creditspread": 5}),
    ("Orlenta_PV01", {"price": object()}),
    # The date gate runs before the lists are looked at.
    ("Orlenta_PV01", {"enddate": 5, "creditspread": [1]}),
    ("Orlenta_IRSValuation", {"symbol": [1, 2]}),
    ("Orlenta_MappedPv01", {"quantity": 5}),
])
def test_arguments_of_the_wrong_kind_fail_before_sending(client, service, operation, kwargs):
    client.ThrowExceptions = True
    with pytest.raises(TypeError):
        call(client, operation, **kwargs)
    assert (client._error, client._exceptionError) == (R.OK, "")
    assert service.requests == []


# Replies -------------------------------------------------------------------------

PARSES = [
    ("Orlenta_BondValuation", True, "1234.5", [1234.5]),
    ("Orlenta_BondValuation", True, "1,2", [0.0]),
    ("Orlenta_BondValuation", True, "", [0.0]),
    ("Orlenta_BondValuation", "yes", "word", [0.0]),
    ("Orlenta_BondValuation", False, "10.5,-3", [10.5, -3.0]),
    ("Orlenta_BondValuation", 0, "x,,2,", [0.0, 0.0, 2.0, 0.0]),
    ("Orlenta_BondValuation", None, "", [0.0]),
    ("Orlenta_PV01", True, "-0.0425", [-0.0425]),
    ("Orlenta_PV01", [], "-0.0125,-0.03,7", [-0.0125, -0.03, 7.0]),
    ("Orlenta_IRSValuation", True, "1234.5", [1234.5]),
    ("Orlenta_IRSValuation", "", "10.5,-3", [10.5, -3.0]),
    ("Orlenta_IRSValuation", False, "4", [4.0]),
    ("Orlenta_MappedPv01", None, "1,2,%3,4,%", [[1.0, 2.0], [3.0, 4.0]]),
    ("Orlenta_MappedPv01", None, "1,2%3,4", [[1.0, 2.0], [3.0, 4.0]]),
    ("Orlenta_MappedPv01", None, "1,2,,%x,4", [[1.0, 2.0, 0.0], [0.0, 4.0]]),
    ("Orlenta_MappedPv01", None, "", [[0.0]]),
]


@pytest.mark.parametrize("operation, total, reply, expected", PARSES)
def test_reply_parsing(client, service, operation, total, reply, expected):
    service.reply(reply)
    kwargs = {} if operation in TABLE_OPERATIONS else {"total": total}
    assert same(call(client, operation, **kwargs), expected)


def test_success_keeps_the_last_failure_code(client, service):
    client._error, client._exceptionError = R.LENGTH_ERROR, "earlier"
    service.reply("1.5")
    assert same(call(client, "Orlenta_BondValuation"), [1.5])
    assert (client._error, client._exceptionError) == (R.LENGTH_ERROR, "")


# Failure placeholders ------------------------------------------------------------

ZERO_LIST, ZERO_PAIR = [0], [[0], [0]]
OPERATIONS = [
    ("Orlenta_BondValuation", {}, ZERO_LIST),
    ("Orlenta_BondValuation", {"total": False, "creditspread": [1, 2]}, ZERO_LIST),
    ("Orlenta_PV01", {"total": False}, ZERO_LIST),
    ("Orlenta_IRSValuation", {}, ZERO_LIST),
    ("Orlenta_IRSValuation", {"total": False}, ZERO_LIST),
    ("Orlenta_MappedPv01", {}, ZERO_PAIR),
]


def _logged_out(client, service, closed_port_url):
    client._isloggedin = None
    return {"quantity": [1, 2, 3]}  # the login guard comes first


def _position_limit(client, service, closed_port_url):
    client._posLimit = 1
    return {}


FAILURES = [
    pytest.param(_logged_out, R.NOT_LOGGED_IN, 0, id="logged-out"),
    pytest.param(unequal_quantities, R.LENGTH_ERROR, 0, id="unequal-lengths"),
    pytest.param(error_reply, R.OK, 1, id="reply-ERROR"),
    pytest.param(refused_connection, R.TIMEOUT, 0, id="refused-connection"),
    pytest.param(_position_limit, R.POSITION_LIMIT_ERROR, 0, id="position-limit"),
]


@pytest.mark.parametrize("arrange, code, requests", FAILURES)
@pytest.mark.parametrize("operation, kwargs, placeholder", OPERATIONS)
def test_failure_placeholders(client, service, closed_port_url, arrange, code, requests,
                              operation, kwargs, placeholder):
    result = call(client, operation, **{**kwargs, **arrange(client, service, closed_port_url)})
    assert same(result, placeholder)
    assert (client._error, client._exceptionError) == (code, "")
    assert len(service.requests) == requests
    if result == ZERO_PAIR:
        assert result[0] is not result[1]


@pytest.mark.parametrize("operation, kwargs, placeholder", OPERATIONS)
def test_with_throwing_checks_raise_and_reply_error_does_not(client, service, operation, kwargs,
                                                             placeholder):
    client.ThrowExceptions = True
    with pytest.raises(Exception, match="^LENGTH ERROR$") as raised:
        call(client, operation, **{**kwargs, "quantity": [1]})
    assert type(raised.value) is Exception and client._exceptionError == "LENGTH ERROR"
    service.reply("ERROR")
    assert same(call(client, operation, **kwargs), placeholder)
    assert (client._error, client._exceptionError) == (R.LENGTH_ERROR, "")
    client._isloggedin = 1.0  # equal to True: logged in
    client._posLimit = 1
    with pytest.raises(Exception) as raised:
        call(client, operation, **kwargs)
    assert raised.value.args == (R.POSITION_LIMIT_ERROR,)
    client._isloggedin = "True"
    with pytest.raises(Exception, match="^NOT LOGGED IN$"):
        call(client, operation, **kwargs)
    assert client._exceptionError == "NOT LOGGED IN"
    assert len(service.requests) == 1


# The optional per-position lists of bond valuation and PV01 ------------------------

@pytest.mark.parametrize("operation", ["Orlenta_BondValuation", "Orlenta_PV01"])
@pytest.mark.parametrize("lists", [
    {"creditspread": [0.01]},
    {"price": [1, 2, 3]},
    {"creditspread": [0.01, 0.02], "price": [99]},
    {"creditspread": [0.01], "price": [1, 2, 3]},
    {"creditspread": "0.5"},  # a text is a list of its characters
])
def test_a_list_of_another_length_than_the_symbols(client, service, operation, lists):
    assert same(call(client, operation, enddate="2020-06-30", **lists), ZERO_PAIR)
    assert (client._error, client._exceptionError) == (R.LENGTH_ERROR, "")
    client.ThrowExceptions = True
    with pytest.raises(Exception, match="^LENGTH ERROR$"):
        call(client, operation, **lists)
    assert client._exceptionError == "LENGTH ERROR"
    assert service.requests == []


def test_unequal_positions_are_found_before_the_lists(client, service):
    result = call(client, "Orlenta_BondValuation", quantity=[1], creditspread=[1])
    assert same(result, ZERO_LIST) and client._error is R.LENGTH_ERROR
