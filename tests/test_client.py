"""The client object: its fields, its settings and status properties, and the
last outcome it reports."""
import pytest

import orlenta_corvane as oc
from client_support import host_error, script_login

R = oc.OrlentaResponse

SEALED = object()  # a sealed service address: bytes that unseal to a text
INITIAL_FIELDS = [
    ("_endpoint", SEALED), ("_loginServerURL", SEALED), ("_getOrlentaServerURL", SEALED),
    ("_assetServerURL", SEALED), ("_posLimitServerURL", SEALED), ("_keyServerURL", SEALED),
    ("_OrlentaServer", ""), ("_error", R.OK), ("_exceptionError", ""), ("_aHttp", oc._http),
    ("_version", "1.0.014"), ("_posLimit", 250), ("_period", ""), ("_enddate", ""),
    ("_accountid", ""), ("_splitunroll", False), ("_backfill", True), ("_samplerate", 1),
    ("_sliding", False), ("_isloggedin", False), ("_assetList", ""), ("_username", ""),
    ("_password", ""), ("_apiKey", ""), ("_clientKey", ""), ("_throwExceptions", False),
]

# Property, field behind it, value a new client reads.
PROPERTIES = [
    ("ClientVersion", "_version", "1.0.014"), ("LastErrorCode", "_error", R.OK),
    ("LoggedIn", "_isloggedin", False), ("LastError", None, ""),
    ("AccountID", "_accountid", ""), ("EndDate", "_enddate", ""), ("FX", "_fx", None),
    ("SampleRate", "_samplerate", 1), ("ThrowExceptions", "_throwExceptions", False),
    ("UnrollSplits", "_splitunroll", False), ("BackFill", "_backfill", True),
    ("Period", "_period", ""), ("Sliding", "_sliding", False),
]
READ_ONLY = ["ClientVersion", "LastErrorCode", "LoggedIn", "LastError"]
STORED_UNCHANGED = [(name, field) for name, field, _ in PROPERTIES
                    if name not in READ_ONLY and name != "Period"]


def test_constructor_sets_26_fields_in_order_with_their_kinds():
    client = oc.Orlenta()
    assert [name for name, _ in INITIAL_FIELDS] == list(vars(client))
    for name, expected in INITIAL_FIELDS:
        value = getattr(client, name)
        if expected is SEALED:
            assert isinstance(value, bytes) and isinstance(oc._a(value), str) and oc._a(value), name
        elif isinstance(expected, type):
            assert type(value) is expected, name
        else:
            assert type(value) is type(expected) and value == expected, name
    assert client._aHttp.Timeout == 30 and client._aHttp.TimeoutHit is False


@pytest.mark.parametrize("args, kwargs", [((1,), {}), ((), {"x": 1})])
def test_constructor_takes_no_argument(args, kwargs):
    with pytest.raises(TypeError):
        oc.Orlenta(*args, **kwargs)


def test_class_declares_the_thirteen_properties_first_and_in_order():
    namespace = vars(oc.Orlenta)
    assert oc.Orlenta.__bases__ == (object,)
    assert [name for name, value in namespace.items() if isinstance(value, property)] == \
        [name for name, _, _ in PROPERTIES]
    assert callable(namespace["_Orlenta__execute"]) and "__execute" not in namespace
    assert callable(namespace["Orlenta_Login"])


@pytest.mark.parametrize("name, expected", [(n, v) for n, _, v in PROPERTIES if n != "FX"])
def test_new_client_reads(name, expected):
    value = getattr(oc.Orlenta(), name)
    assert type(value) is type(expected) and value == expected


def test_fx_is_absent_until_assigned():
    client = oc.Orlenta()
    before = dict(vars(client))
    with pytest.raises(AttributeError) as caught:
        client.FX
    assert caught.value.name == "_fx" and "_fx" in str(caught.value)
    assert vars(client) == before
    client.FX = "EUR"
    assert client.FX == "EUR" and client._fx == "EUR"


@pytest.mark.parametrize("name", READ_ONLY)
def test_read_only_properties_refuse_assignment(name):
    client = oc.Orlenta()
    before = getattr(client, name)
    with pytest.raises(AttributeError, match="has no setter"):
        setattr(client, name, "changed")
    assert getattr(client, name) == before and name not in vars(client)


@pytest.mark.parametrize("name", [name for name, _, _ in PROPERTIES])
def test_no_property_can_be_deleted(name):
    client = oc.Orlenta()
    client.FX = "USD"
    before = dict(vars(client))
    with pytest.raises(AttributeError, match="has no deleter"):
        delattr(client, name)
    assert vars(client) == before


@pytest.mark.parametrize("name, field", STORED_UNCHANGED)
@pytest.mark.parametrize("value", [object(), None, "Mixed Case", 2.5, [1]])
def test_setters_store_the_value_itself(name, field, value):
    client = oc.Orlenta()
    setattr(client, name, value)
    assert getattr(client, field) is value and getattr(client, name) is value


def test_setter_argument_names():
    client = oc.Orlenta()
    vars(oc.Orlenta)["Sliding"].fset(client, sliding=True)
    vars(oc.Orlenta)["EndDate"].fset(client, value="2020-01-31")
    assert client.Sliding is True and client.EndDate == "2020-01-31"


@pytest.mark.parametrize("value, stored", [
    ("1Y", "1y"), ("ABC-Def_9", "abc-def_9"), ("", ""), ("already low", "already low"),
])
def test_period_is_stored_in_lower_case(value, stored):
    client = oc.Orlenta()
    client.Period = value
    assert client.Period == client._period == stored


@pytest.mark.parametrize("value", [5, None, ["A"], 1.5])
def test_period_refuses_a_non_text_and_keeps_its_value(value):
    client = oc.Orlenta()
    client.Period = "1Y"
    with pytest.raises(AttributeError, match="lower"):
        client.Period = value
    assert client._period == "1y"


def test_two_clients_share_nothing():
    first, second = oc.Orlenta(), oc.Orlenta()
    first.Period, first.ThrowExceptions, first._error = "1M", True, R.TIMEOUT
    assert (second.Period, second.ThrowExceptions, second.LastErrorCode) == ("", False, R.OK)
    assert first._aHttp is not second._aHttp


# Last outcome ---------------------------------------------------------------


def outcome(client):
    return client.LastErrorCode, client.LastError


def test_successes_reset_no_outcome(logged_in, service):
    client = logged_in
    service.reply("ACCESS_DENIED")
    client._Orlenta__execute("calc.zpx", "code=K")
    assert outcome(client) == (R.ACCESS_DENIED, "ACCESS DENIED")

    service.reply("1.5")
    assert client._Orlenta__execute("calc.zpx", "code=K") == "1.5"
    assert outcome(client) == (R.ACCESS_DENIED, "ACCESS DENIED")

    service.reply("ERROR")
    assert client._Orlenta__execute("calc.zpx", "code=K") == "ERROR"
    assert outcome(client) == (R.ACCESS_DENIED, "ACCESS DENIED")

    script_login(service, service.base_url + "an/", "FALSE", "FALSE", "TRUE")
    assert client.Orlenta_Login("K", "u", "p", 5) is True
    assert outcome(client) == (R.ACCESS_DENIED, "ACCESS DENIED")


def test_exception_text_wins_over_the_code_until_the_next_request(logged_in, service):
    client = logged_in
    service.reply(status=500)
    client._Orlenta__execute("calc.zpx", "code=K")
    assert outcome(client) == (R.TIMEOUT, "TIMEOUT")

    client.EndDate = None
    assert client._Orlenta__execute("calc.zpx", "code=K") is R.ERROR
    text = str(host_error(lambda: "" + None))
    assert outcome(client) == (R.TIMEOUT, text)

    # A login whose second request fails changes the code only.
    script_login(service, service.base_url + "an/", {"status": 500})
    assert client.Orlenta_Login("K", "u", "p", 5) is False
    assert outcome(client) == (R.TIMEOUT, text)
    client._error = R.ACCESS_DENIED
    assert outcome(client) == (R.ACCESS_DENIED, text)

    client.EndDate = ""
    service.reply("ERROR")
    assert client._Orlenta__execute("calc.zpx", "code=K") == "ERROR"
    assert outcome(client) == (R.ACCESS_DENIED, "ACCESS DENIED")
    assert service.last.text == "code=K&username=u&password=p&version=1.0.014"


def test_last_error_of_a_new_client_and_of_each_code():
    client = oc.Orlenta()
    assert outcome(client) == (R.OK, "")
    for member in R:
        client._error = member
        assert client.LastError == oc.responseExtensions.ToFriendlyString(member)
    client._exceptionError = "boom"
    assert outcome(client) == (R.OK, "boom")
