"""The login handshake `Orlenta_Login`: its four requests, what each way of
ending leaves on the client, and how it reports failures."""
import pytest

import orlenta_corvane as oc
from client_support import (API_KEY, LOGIN_PATHS, PASSWORD, SERVER_PATH, USER, VERSION, host_error,
                            login_replies, script_login)

R = oc.OrlentaResponse
FORM = "application/x-www-form-urlencoded"
FAIL = {"status": 500}


def machine_key(client):
    return oc._a(client._clientKey)


@pytest.mark.parametrize("arguments, credentials, x509_pair", [
    ({}, f"&username={USER}&password={PASSWORD}", ""),
    ({"password": "p+w&x=%"}, f"&username={USER}&password=p%2Bw%26x%3D%25", ""),
    ({"username": "a&ticker=b"}, f"&username=a%26ticker%3Db&password={PASSWORD}", ""),
    ({"x509": "a+b+=c"}, f"&username={USER}&password={PASSWORD}", "&x509=a%2Bb%2B%3Dc"),
    ({"x509": "++&"}, f"&username={USER}&password={PASSWORD}", "&x509=%2B%2B%26"),
    ({"x509": "-----BEGIN-----\nMII/é,\n"}, f"&username={USER}&password={PASSWORD}",
     "&x509=-----BEGIN-----\nMII/é,\n"),
])
def test_four_requests_byte_for_byte(client, service, log_in, arguments, credentials, x509_pair):
    client._error, client._exceptionError = R.LENGTH_ERROR, "before"
    assert log_in(client, assets="XXXAAPL,MSFTYYYY", limit="12", **arguments) is True

    key = machine_key(client)
    assert key and "&" not in key
    bodies = [credentials + "&macAddress=" + key, credentials, credentials,
              credentials + "&macAddress=" + key + "&version=" + VERSION + x509_pair]
    requests = service.requests
    assert [r.path for r in requests] == ["/" + path for path in LOGIN_PATHS]
    assert [r.body for r in requests] == [body.encode("utf-8") for body in bodies]
    assert all(r.method == "POST" and r.headers["Content-Type"] == FORM for r in requests)
    assert not any(API_KEY in r.text for r in requests)

    assert client.LoggedIn is True and client._apiKey == API_KEY
    assert oc._a(client._OrlentaServer) == service.base_url + SERVER_PATH
    assert oc._a(client._assetList) == "XXXAAPL,MSFTYYYY"
    assert client._posLimit == 12 and type(client._posLimit) is int
    assert client.FX == "USD" and client._aHttp.Timeout == 5
    assert client._aHttp.UserAgent == "Orlenta Python Client Version 1.0.014"
    assert (client._error, client._exceptionError) == (R.LENGTH_ERROR, "before")


def test_login_values_reach_the_session_part(client, service, log_in):
    assert log_in(client, username="a&b", password="p+w&x=%") is True
    service.reply("done")
    assert client._Orlenta__execute("calc.zpx", "code=K") == "done"
    assert service.last.text == "code=K&username=a%26b&password=p%2Bw%26x%3D%25&version=1.0.014"


# Endings ----------------------------------------------------------------------

OLD_ASSETS, OLD_LIMIT = "OLDAAPL,MSFTEND!", "100"
NEW_ASSETS, NEW_LIMIT = "NEWIBM,GOOGEND!", "7"
SENT_BEFORE = {"APIKey": "KEY2", "username": "user2", "password": "pw2", "timeout": 4}


def new_replies(service, verdict):
    return (service.base_url + "an2/", NEW_ASSETS, NEW_LIMIT, verdict)


@pytest.mark.parametrize("logged_in", [{"assets": OLD_ASSETS, "limit": OLD_LIMIT}], indirect=True)
@pytest.mark.parametrize("throw", [False, True], ids=["returns", "throws"])
@pytest.mark.parametrize("fail_at, verdict, reached, logged, timed_out", [
    (1, None, 0, True, True),
    (2, None, 1, True, True),
    (3, None, 2, True, True),
    (4, None, 3, False, True),
    (None, "FALSE", 3, False, False),
    (None, "TRUE", 3, True, False),
], ids=["fail-1", "fail-2", "fail-3", "fail-4", "refused", "accepted"])
def test_what_each_ending_leaves(logged_in, service, throw, fail_at, verdict, reached, logged, timed_out):
    client = logged_in
    client.ThrowExceptions = throw
    client._error, client._exceptionError = R.LENGTH_ERROR, "before"
    old_server, old_key = client._OrlentaServer, client._clientKey
    replies = new_replies(service, verdict)
    script_login(service, *(replies if fail_at is None else replies[:fail_at - 1] + (FAIL,)))

    if timed_out and throw:
        with pytest.raises(Exception) as caught:
            client.Orlenta_Login(**SENT_BEFORE)
        assert type(caught.value) is Exception and str(caught.value) == "TIMEOUT"
        assert str(caught.value.args[0]) == "TIMEOUT"
    else:
        assert client.Orlenta_Login(**SENT_BEFORE) is (verdict == "TRUE")

    assert len(service.requests) == (fail_at or 4)
    server = oc._a(client._OrlentaServer)
    if reached >= 1:
        assert server == replies[0]
    else:  # the first request failed: its failure text is held as the address
        assert client._OrlentaServer != old_server
        service.reply(**FAIL)
        assert server == oc._http().retrieve(service.url("x"), 1, "") and server != replies[0]
    assert oc._a(client._assetList) == (NEW_ASSETS if reached >= 2 else OLD_ASSETS)
    assert client._posLimit == (int(NEW_LIMIT) if reached >= 3 else int(OLD_LIMIT))
    assert client.LoggedIn is logged
    assert client._error is (R.TIMEOUT if timed_out else R.LENGTH_ERROR)
    assert client._exceptionError == ("TIMEOUT" if timed_out and throw else "before")
    # What the login stored before its requests stays, whatever the ending.
    assert (client._apiKey, client._username, client._password) == ("KEY2", "user2", "pw2")
    assert client._aHttp.Timeout == 4 and client.FX == "USD" and client._clientKey is old_key


@pytest.mark.parametrize("throw", [False, True])
def test_refused_connection_is_a_timeout(client, closed_port_url, throw):
    client._endpoint = oc._b(closed_port_url)
    client.ThrowExceptions = throw
    if throw:
        with pytest.raises(Exception, match="^TIMEOUT$"):
            client.Orlenta_Login(API_KEY, USER, PASSWORD, 5)
    else:
        assert client.Orlenta_Login(API_KEY, USER, PASSWORD, 5) is False
    assert client.LastErrorCode is R.TIMEOUT and client.LoggedIn is False
    assert client._exceptionError == ("TIMEOUT" if throw else "")


def test_logged_in_client_whose_login_fails_at_once_stays_logged_in_but_cannot_send(logged_in, service):
    script_login(service, FAIL)
    assert logged_in.Orlenta_Login(API_KEY, USER, PASSWORD, 5) is False
    assert logged_in.LoggedIn is True
    service.reset()
    assert logged_in._Orlenta__execute("calc.zpx", "code=K") is R.ERROR
    assert logged_in.LastErrorCode is R.TIMEOUT and service.requests == []


@pytest.mark.parametrize("logged_in", [{"assets": OLD_ASSETS, "limit": OLD_LIMIT}], indirect=True)
@pytest.mark.parametrize("verdict, accepted", [
    ("TRUE", True), (" TRUE\r\n", True), ("true", False), ("True", False), ("FALSE", False),
    ("ERROR", False), ("ACCESS_DENIED", False), ("", False), ("TRUE1", False),
])
def test_verdict(logged_in, service, verdict, accepted):
    logged_in.ThrowExceptions = True
    logged_in._error, logged_in._exceptionError = R.POSITION_LIMIT_ERROR, "before"
    script_login(service, *login_replies(service, verdict=verdict))
    assert logged_in.Orlenta_Login(API_KEY, USER, PASSWORD, 5) is accepted
    assert logged_in.LoggedIn is accepted
    assert (logged_in._error, logged_in._exceptionError) == (R.POSITION_LIMIT_ERROR, "before")


@pytest.mark.parametrize("logged_in", [{"assets": OLD_ASSETS, "limit": OLD_LIMIT}], indirect=True)
@pytest.mark.parametrize("assets_reply, limit_reply, assets, limit", [
    ("FALSE", "FALSE", OLD_ASSETS, 100),
    ("ERROR", "ERROR", "ERROR", 100),
    ("false", "-1", "false", -1),
    ("NEWLIST", "12", "NEWLIST", 12),
    ("", "+5", "", 5),
])
def test_keyword_replies_keep_the_asset_list_and_limit(logged_in, service, assets_reply, limit_reply,
                                                        assets, limit):
    script_login(service, *login_replies(service, assets_reply, limit_reply))
    assert logged_in.Orlenta_Login(API_KEY, USER, PASSWORD, 5) is True
    assert oc._a(logged_in._assetList) == assets
    assert logged_in._posLimit == limit and type(logged_in._posLimit) is int


def test_first_login_keeps_no_asset_list_on_false(client, service, log_in):
    assert log_in(client, assets="FALSE", limit="ERROR") is True
    assert client._assetList == "" and client._posLimit == 250


# General failures ------------------------------------------------------------------

def bad_field(name):
    def arrange(client):
        setattr(client, name, b"not sealed")
    return arrange


@pytest.mark.parametrize("logged_in", [{"limit": OLD_LIMIT}], indirect=True)
@pytest.mark.parametrize("throw", [False, True], ids=["returns", "throws"])
@pytest.mark.parametrize("arguments, arrange, limit_reply, host_failure, sent", [
    ({"timeout": "abc"}, None, "3", lambda: int("abc"), 0),
    ({"timeout": None}, None, "3", lambda: int(None), 0),
    ({"timeout": "4.5"}, None, "3", lambda: int("4.5"), 0),
    ({}, None, "1.5", lambda: int("1.5"), 3),
    ({}, None, "", lambda: int(""), 3),
    ({"username": 5}, None, "3", lambda: "" + 5, 0),
    ({"password": None}, None, "3", lambda: "" + None, 0),
    ({"x509": None}, None, "3", lambda: "" + None, 3),  # the limit "3" is stored before
    ({}, bad_field("_endpoint"), "3", lambda: oc._a(b"not sealed"), 0),
    ({}, bad_field("_assetServerURL"), "3", lambda: oc._a(b"not sealed"), 1),
    ({}, bad_field("_clientKey"), "3", lambda: oc._a(b"not sealed"), 0),
], ids=["timeout-text", "timeout-none", "timeout-decimal-text", "limit-decimal", "limit-empty",
        "username-not-text", "password-not-text", "x509-not-text", "endpoint-unsealable",
        "asset-path-unsealable", "machine-key-unsealable"])
def test_general_failures(logged_in, service, throw, arguments, arrange, limit_reply, host_failure, sent):
    client = logged_in
    client.ThrowExceptions = throw
    client._error = R.ACCESS_DENIED
    if arrange:
        arrange(client)
    script_login(service, *login_replies(service, limit=limit_reply))
    expected = host_error(host_failure)
    call = {"APIKey": API_KEY, "username": USER, "password": PASSWORD, "timeout": 5, **arguments}

    if throw:
        with pytest.raises(Exception) as caught:
            client.Orlenta_Login(**call)
        assert type(caught.value) is Exception and str(caught.value) == str(expected)
        assert type(caught.value.args[0]) is type(expected)
    else:
        assert client.Orlenta_Login(**call) is False
    assert client._exceptionError == client.LastError == str(expected)
    assert client._error is R.ACCESS_DENIED and client.LoggedIn is True
    assert client._posLimit == (3 if sent == 3 and limit_reply == "3" else int(OLD_LIMIT))
    assert len(service.requests) == sent


@pytest.mark.parametrize("throw", [False, True])
def test_error_in_the_api_key_comparison_reaches_the_caller(client, service, throw):
    class Unequal:
        def __ne__(self, other):
            raise LookupError("no comparison")

    client.ThrowExceptions = throw
    with pytest.raises(LookupError, match="no comparison"):
        client.Orlenta_Login(Unequal(), USER, PASSWORD, 5)
    assert (client._exceptionError, client._username, client._apiKey) == ("", "", "")
    assert service.requests == []


# What the login stores ----------------------------------------------------------------

@pytest.mark.parametrize("key, stored", [
    (0, "old"), (0.0, "old"), (False, "old"), ("", ""), (None, None), ("new", "new"), (1, 1), (True, True),
])
def test_api_key_equal_to_false_keeps_the_stored_one(client, log_in, key, stored):
    client._apiKey = "old"
    assert log_in(client, APIKey=key) is True
    assert client._apiKey == stored and type(client._apiKey) is type(stored)


@pytest.mark.parametrize("address, stored", [
    ("", ("", "", "")), (None, ("", "", "")), (0, ("", "", "")),
    ("http://proxy.invalid:3128", ("http://proxy.invalid:3128", "puser", "ppass")),
])
def test_proxy_is_stored_only_with_an_address(client, log_in, address, stored):
    assert log_in(client, proxyAddress=address, proxyUsername="puser", proxyPassword="ppass") is True
    transport = client._aHttp
    assert (transport._proxyadr, transport._proxyusername, transport._proxypassword) == stored


@pytest.mark.parametrize("timeout, seconds", [(7.99, 7), (-0.5, 0), ("6", 6), (3, 3), (True, 1)])
def test_timeout_is_the_integer_of_the_argument(client, log_in, timeout, seconds):
    # The transport refuses a time-out below one second: that login fails at its first request.
    assert log_in(client, timeout=timeout) is (seconds > 0)
    assert client._aHttp.Timeout == seconds and type(client._aHttp.Timeout) is int


def test_timeout_defaults_to_30_seconds(client, service):
    script_login(service, *login_replies(service))
    assert client.Orlenta_Login(API_KEY, USER, PASSWORD) is True
    assert client._aHttp.Timeout == 30


def test_second_login_reuses_the_machine_key(client, service, log_in):
    assert log_in(client) is True
    first_key = client._clientKey
    assert log_in(client) is True
    assert client._clientKey is first_key
    mac_pairs = [r.text.split("&macAddress=")[1].split("&")[0] for r in service.requests
                 if "&macAddress=" in r.text]
    assert len(mac_pairs) == 4 and len(set(mac_pairs)) == 1


def test_a_held_machine_key_is_sent_as_held(client, service, log_in):
    held = oc._b("10.0.0.1:feed")
    client._clientKey = held
    assert log_in(client) is True
    assert client._clientKey is held
    assert service.requests[0].text.endswith("&macAddress=10.0.0.1:feed")


def test_fx_becomes_usd_at_every_login(client, service):
    client.FX = "EUR"
    script_login(service, FAIL)
    assert client.Orlenta_Login(API_KEY, USER, PASSWORD, 5) is False
    assert client.FX == "USD"


def test_wrong_argument_count_sends_nothing(client, service):
    with pytest.raises(TypeError):
        client.Orlenta_Login(API_KEY, USER)
    with pytest.raises(TypeError):
        client.Orlenta_Login(API_KEY, USER, PASSWORD, 5, "", "", "", "", "surplus")
    assert service.requests == [] and client._username == ""
