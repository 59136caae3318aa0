"""The request pipeline `_Orlenta__execute`: the session part it appends, the
position limit, the encoding of the values it inserts, and how it reports
failures."""
import pytest

import orlenta_corvane as oc
from client_support import PASSWORD, SERVER_PATH, SESSION, USER, VERSION, host_error

R = oc.OrlentaResponse
ENDPOINT = "calc.zpx"


def execute(client, apidata="code=K", endpoint=ENDPOINT):
    return client._Orlenta__execute(endpoint, apidata)


def names(count):
    return ",".join(f"S{i}" for i in range(count))


# Session part ---------------------------------------------------------------

@pytest.mark.parametrize("settings, tail", [
    ({}, ""),
    ({"EndDate": "2020-01-31"}, "&enddate=2020-01-31"),
    ({"AccountID": "ACC-7"}, "&accountid=ACC-7"),
    ({"UnrollSplits": True}, "&splitadjust=True"),
    ({"UnrollSplits": 1}, "&splitadjust=1"),
    ({"UnrollSplits": 1.0}, "&splitadjust=1.0"),
    ({"UnrollSplits": "True"}, ""),
    ({"UnrollSplits": 2}, ""),
    ({"BackFill": False}, "&decompress=false"),
    ({"BackFill": 0}, "&decompress=false"),
    ({"BackFill": None}, "&decompress=false"),
    ({"BackFill": ""}, "&decompress=false"),
    ({"BackFill": []}, "&decompress=false"),
    ({"BackFill": "no"}, ""),
    ({"SampleRate": 5}, "&samplerate=5"),
    ({"SampleRate": 5, "Sliding": True}, "&samplerate=-5"),
    ({"SampleRate": 5, "Sliding": "yes"}, "&samplerate=-5"),
    ({"SampleRate": 5, "Sliding": 0}, "&samplerate=5"),
    ({"SampleRate": 2.5}, "&samplerate=2.5"),
    ({"SampleRate": 2.5, "Sliding": True}, "&samplerate=-2.5"),
    ({"SampleRate": 1e16}, "&samplerate=1e%2B16"),
    ({"SampleRate": 1}, ""),
    ({"SampleRate": 0}, ""),
    ({"SampleRate": -3, "Sliding": True}, ""),
    ({"SampleRate": True}, ""),
    ({"EndDate": "2020-01-31", "AccountID": "A", "UnrollSplits": True, "BackFill": False,
      "SampleRate": 3, "Sliding": True},
     "&enddate=2020-01-31&accountid=A&splitadjust=True&decompress=false&samplerate=-3"),
])
def test_session_part_follows_the_settings(logged_in, service, settings, tail):
    for name, value in settings.items():
        setattr(logged_in, name, value)
    service.reply("done")
    assert execute(logged_in) == "done"
    (request,) = service.requests
    assert (request.method, request.path) == ("POST", "/" + SERVER_PATH + ENDPOINT)
    assert request.text == "code=K" + SESSION + tail


@pytest.mark.parametrize("logged_in", [{"assets": "XXXAAPL,MSFTYYYY"}], indirect=True)
def test_asset_list_and_period_precede_the_credentials(logged_in, service):
    logged_in.Period = "1Y"
    logged_in.EndDate = "2020-01-31"
    execute(logged_in, "code=K+1&x=1+2")
    assert service.last.text == ("code=K%2B1&x=1%2B2&assets=USDAAPL,MSFT&period=1y" + SESSION
                                 + "&enddate=2020-01-31")


@pytest.mark.parametrize("assets, fx, value", [
    ("XXXAAPL,MSFTYYYY", "EUR", "EURAAPL,MSFT"),
    ("ABCDEFGH", "USD", "USDD"),
    ("ABCDEFG", "USD", "USD"),
    ("AB", "GBP", "GBP"),
    ("", "USD", "USD"),
])
def test_assets_value_is_fx_and_the_inner_slice(logged_in, service, assets, fx, value):
    logged_in._assetList = oc._b(assets)
    logged_in.FX = fx
    execute(logged_in)
    assert service.last.text == f"code=K&assets={value}" + SESSION


def test_operation_end_date_goes_out_twice_its_own_first(logged_in, service):
    logged_in.EndDate = "2020-01-31"
    execute(logged_in, "code=K&enddate=2019-12-31")
    assert service.last.text == "code=K&enddate=2019-12-31" + SESSION + "&enddate=2020-01-31"


def test_period_assigned_empty_sends_none(logged_in, service):
    logged_in.Period = "1Y"
    logged_in.Period = ""
    execute(logged_in)
    assert service.last.text == "code=K" + SESSION


# Encoding of the values the pipeline inserts ---------------------------------

@pytest.mark.parametrize("fields, apidata, expected", [
    ({}, "code=k&x=1+2", "code=k&x=1%2B2" + SESSION),
    ({}, "code=k&a=b=c&p=50%&q=a b", "code=k&a=b=c&p=50%&q=a b" + SESSION),
    ({}, "code=k+&s=A++B", "code=k%2B&s=A%2B%2BB" + SESSION),
    ({"_password": "p+w&x=%"}, "code=k",
     f"code=k&username={USER}&password=p%2Bw%26x%3D%25&version={VERSION}"),
    ({"_username": "u&ticker=A,B"}, "code=k",
     f"code=k&username=u%26ticker%3DA,B&password={PASSWORD}&version={VERSION}"),
    ({"_version": "1+0=0"}, "code=k", f"code=k&username={USER}&password={PASSWORD}&version=1%2B0%3D0"),
    ({"_period": "1y+&x="}, "code=k", "code=k&period=1y%2B%26x%3D" + SESSION),
    ({"_enddate": "2020+01=31&"}, "code=k", "code=k" + SESSION + "&enddate=2020%2B01%3D31%26"),
    ({"_accountid": "a&b=%2B"}, "code=k", "code=k" + SESSION + "&accountid=a%26b%3D%252B"),
    ({"_assetList": oc._b("XXXA+B&C=D%YYYY"), "_fx": "U=S"}, "code=k",
     "code=k&assets=U%3DSA%2BB%26C%3DD%25" + SESSION),
    ({"_password": "é ,;/?#"}, "code=k", f"code=k&username={USER}&password=é ,;/?#&version={VERSION}"),
])
def test_inserted_values_have_form_characters_encoded(logged_in, service, fields, apidata, expected):
    for name, value in fields.items():
        setattr(logged_in, name, value)
    execute(logged_in, apidata)
    assert service.last.body == expected.encode("utf-8")


def test_period_setter_value_is_encoded_once(logged_in, service):
    logged_in.Period = "1Y+&x="
    execute(logged_in, "code=k&q=1+1")
    assert service.last.text == "code=k&q=1%2B1&period=1y%2B%26x%3D" + SESSION


# Position limit ---------------------------------------------------------------

@pytest.mark.parametrize("apidata, limit, refused", [
    ("code=K&ticker=" + names(250), 250, False),
    ("code=K&ticker=" + names(251), 250, True),
    ("code=K&ticker1=" + names(300), 250, True),
    ("code=K&ticker1=A&ticker2=" + names(251), 250, True),
    ("code=K&ticker=A&ticker=" + names(300), 250, False),
    ("code=K&tickers=" + names(300) + "&symbol=" + names(300), 250, False),
    ("code=K&ticker=", 0, True),
    ("code=K&ticker=A", -1, True),
    ("code=K&ticker2=", -1, True),
    ("code=K&quantity=" + names(5), -1, False),
    ("code=K", -1, False),
])
def test_position_limit(logged_in, service, apidata, limit, refused):
    logged_in._posLimit = limit
    logged_in._exceptionError = "stale"
    if refused:
        logged_in._OrlentaServer = b"not even sealed"  # refused before the address is read
        assert execute(logged_in, apidata) is R.ERROR
        assert (logged_in.LastErrorCode, logged_in.LastError) == (R.POSITION_LIMIT_ERROR, "POSITION LIMIT ERROR")
        assert logged_in._exceptionError == "" and service.requests == []
    else:
        service.reply("sent")
        assert execute(logged_in, apidata) == "sent"
        assert logged_in.LastErrorCode is R.OK and logged_in._exceptionError == ""
        assert service.last.text == apidata + SESSION


@pytest.mark.parametrize("logged_in", [{"limit": "1"}], indirect=True)
def test_pairs_inside_values_are_not_counted(logged_in, service):
    logged_in._username = "u&ticker=A,B,C"
    logged_in.AccountID = "x&ticker1=A,B"
    assert logged_in._posLimit == 1
    service.reply("sent")
    assert execute(logged_in, "code=K&quantity=1") == "sent"
    assert logged_in.LastErrorCode is R.OK


# Failures ----------------------------------------------------------------------

@pytest.fixture(params=[False, True], ids=["returns", "throws"])
def throwing(request, logged_in):
    """`logged_in` with ThrowExceptions off, then on; its outcome fields hold
    a code and a stale text that the request has to replace or keep."""
    logged_in.ThrowExceptions = request.param
    logged_in._error = R.LENGTH_ERROR
    logged_in._exceptionError = "stale"
    return logged_in


def arrange_refused_connection(client, service, closed_port_url):
    client._OrlentaServer = oc._b(closed_port_url)


def arrange_status_500(client, service, closed_port_url):
    service.reply("server failed", status=500)


def arrange_reply(text):
    def arrange(client, service, closed_port_url):
        service.reply(text)
    return arrange


def arrange_position_limit(client, service, closed_port_url):
    client._posLimit = 0


@pytest.mark.parametrize("arrange, member, sends", [
    (arrange_refused_connection, R.TIMEOUT, 0),
    (arrange_status_500, R.TIMEOUT, 1),
    (arrange_reply("ACCESS_DENIED"), R.ACCESS_DENIED, 1),
    (arrange_reply(" ACCESS_DENIED\r\n"), R.ACCESS_DENIED, 1),
    (arrange_position_limit, R.POSITION_LIMIT_ERROR, 0),
], ids=["refused-connection", "status-500", "access-denied", "access-denied-trimmed", "position-limit"])
def test_own_failures(throwing, service, closed_port_url, arrange, member, sends):
    arrange(throwing, service, closed_port_url)
    if throwing.ThrowExceptions:
        with pytest.raises(Exception) as caught:
            execute(throwing, "code=K&ticker=A")
        assert type(caught.value) is Exception and caught.value.args == (member,)
    else:
        assert execute(throwing, "code=K&ticker=A") is R.ERROR
    assert throwing._error is member and throwing._exceptionError == ""
    assert throwing.LastError == oc.responseExtensions.ToFriendlyString(member)
    assert len(service.requests) == sends


@pytest.mark.parametrize("reply, result", [
    ("ERROR", "ERROR"), ("ACCESS DENIED", "ACCESS DENIED"), ("access_denied", "access_denied"),
    ("", ""), ("  1.5,2%3\n", "1.5,2%3"), ("TIMEOUT", "TIMEOUT"),
])
def test_other_replies_pass_unchanged(throwing, service, reply, result):
    service.reply(reply)
    value = execute(throwing)
    assert type(value) is str and value == result
    assert (throwing._error, throwing._exceptionError) == (R.LENGTH_ERROR, "")


def set_fields(**fields):
    def arrange(client):
        for name, value in fields.items():
            setattr(client, name, value)
    return arrange


@pytest.mark.parametrize("arrange, apidata, host_failure", [
    (set_fields(SampleRate=None), "code=K", lambda: None > 1),
    (set_fields(SampleRate="5"), "code=K", lambda: "5" > 1),
    (set_fields(EndDate=None), "code=K", lambda: "" + None),
    (set_fields(Period=""), 5, lambda: 5 + ""),
    (set_fields(_username=7), "code=K", lambda: "" + 7),
    (set_fields(_fx=None, _assetList=oc._b("XXXAAPLYYYY")), "code=K", lambda: "" + None),
    (set_fields(_OrlentaServer=b"not sealed"), "code=K", lambda: oc._a(b"not sealed")),
    (set_fields(_assetList=b"not sealed"), "code=K", lambda: oc._a(b"not sealed")),
    (set_fields(), "code=K&ticker", lambda: [][1]),
    (set_fields(), "code=K&ticker1=A&ticker2", lambda: [][1]),
], ids=["samplerate-none", "samplerate-text", "enddate-none", "apidata-not-text", "username-not-text",
        "fx-none", "server-unsealable", "assets-unsealable", "ticker-without-value",
        "ticker2-without-value"])
def test_other_errors_keep_the_code_and_record_their_text(throwing, service, arrange, apidata,
                                                          host_failure):
    arrange(throwing)
    expected = host_error(host_failure)
    if throwing.ThrowExceptions:
        with pytest.raises(type(expected)) as caught:
            execute(throwing, apidata)
        assert type(caught.value) is type(expected) and str(caught.value) == str(expected)
    else:
        assert execute(throwing, apidata) is R.ERROR
    assert (throwing._error, throwing._exceptionError) == (R.LENGTH_ERROR, str(expected))
    assert throwing.LastError == str(expected)
    assert service.requests == []


@pytest.mark.parametrize("state", [False, 0, 0.0])
@pytest.mark.parametrize("throw", [False, True])
def test_logged_out_call_sends_nothing(logged_in, service, state, throw):
    logged_in._isloggedin = state
    logged_in.ThrowExceptions = throw
    logged_in._error = R.TIMEOUT
    logged_in._exceptionError = "stale"
    logged_in.SampleRate = None  # would fail if the session part were built
    result = execute(logged_in, "code=K&ticker=" + names(300))
    assert type(result) is str and result == ""
    assert (logged_in._error, logged_in._exceptionError) == (R.TIMEOUT, "")
    assert service.requests == []


def test_new_client_call_returns_empty_text(client, service):
    client._exceptionError = "stale"
    assert execute(client) == "" and client._exceptionError == ""
    assert client.LastErrorCode is R.OK and service.requests == []


def test_login_state_other_than_false_sends(logged_in, service):
    logged_in._isloggedin = None
    service.reply("sent")
    assert execute(logged_in) == "sent"


def test_arguments_by_position_or_keyword(logged_in, service):
    service.reply("a")
    assert logged_in._Orlenta__execute(apiURL="x.zpx", apidata="code=K") == "a"
    assert service.last.path == "/" + SERVER_PATH + "x.zpx"
    with pytest.raises(TypeError):
        logged_in._Orlenta__execute("x.zpx")
    with pytest.raises(TypeError):
        logged_in._Orlenta__execute("x.zpx", "code=K", "extra")
    assert len(service.requests) == 1
