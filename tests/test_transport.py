"""The transport class `_http` against the loopback service."""
import re
import time
from typing import Callable, NamedTuple

import pytest

import orlenta_corvane as oc

FORM = "application/x-www-form-urlencoded"
# Everything else on a request would be a header of ours (or of a proxy).
CLIENT_HEADERS = {"host", "accept", "content-length", "content-type"}


def host_error(action):
    try:
        action()
    except Exception as error:
        return str(error)
    raise AssertionError("no error")


class Unencodable:
    def encode(self, *args):
        raise ValueError("  no encoding for this \n")


class Fault(NamedTuple):
    arrange: Callable  # (service, transport, refused_url) -> url
    expected: object   # the exact text, or a pattern it must contain
    method: object = 1
    data: object = "q=1"
    timeout: object = 5
    min_seconds: float = 0.0


def at(*replies, default=None):
    """Queues the replies (make_reply kwargs) and returns the service's URL."""
    def arrange(service, transport, refused_url):
        for reply in replies:
            service.reply(path="fault", **reply)
        if default is not None:
            service.set_default(**default)
        return service.url("fault")
    return arrange


def fixed(url):
    return lambda service, transport, refused_url: url


def without_timeout_attribute(service, transport, refused_url):
    del transport._timeout
    return service.url("fault")


def url_with_nul(service, transport, refused_url):
    # libcurl reads C strings: the part before the NUL must not be requested instead.
    service.set_default("wrong resource")
    return service.url("fault") + "\0/elsewhere"


# Would answer a request that ought not to be sent.
ACCEPTING = at(default=dict(body="ok"))
STALLED = re.compile("timed out")
NOT_SUPPORTED = re.compile(r'Protocol "?(file|ftp)"? not supported')

FAULTS = {
    "refused": Fault(lambda s, t, refused: refused, re.compile("Failed to connect|Couldn't connect")),
    "unknown host": Fault(fixed("http://nonexistent.invalid/"),
                          re.compile(r"resolve host: nonexistent\.invalid")),
    "stall before reply": Fault(at(dict(body="late", delay=5)), STALLED, timeout=0.5, min_seconds=0.45),
    "stall inside body": Fault(at(dict(body="ab", trickle=3)), STALLED, timeout=0.5, min_seconds=0.45),
    "status 404": Fault(at(dict(body="not found page", status=404)),
                        "The requested URL returned error: 404"),
    "status 500": Fault(at(dict(body="server trace", status=500)),
                        "The requested URL returned error: 500"),
    "body cut short": Fault(at(dict(body=b"x" * 100, cut_after=10)), re.compile("transfer closed")),
    "chunked body cut short": Fault(at(dict(body=b"x" * 100, chunked=16, cut_after=40)),
                                    re.compile("transfer closed")),
    "empty reply": Fault(at(default=dict(close=True)), "Empty reply from server"),
    "body not utf-8": Fault(at(dict(body=b"ok \xff")), host_error(lambda: b"ok \xff".decode("utf-8"))),
    "redirect loop": Fault(at(default=dict(location="/loop")), re.compile("redirects")),
    "file url": Fault(fixed("file:///etc/hostname"), NOT_SUPPORTED),
    "ftp url": Fault(fixed("ftp://127.0.0.1/"), NOT_SUPPORTED),
    "redirect to file": Fault(at(dict(location="file:///etc/hostname")), NOT_SUPPORTED),
    "redirect to ftp": Fault(at(dict(location="ftp://127.0.0.1/", status=301)), NOT_SUPPORTED),
    "url with nul": Fault(url_with_nul, re.compile("URL")),
    "url not a text": Fault(fixed(b"http://127.0.0.1/"), re.compile(".")),
    "timeout text": Fault(ACCEPTING, re.compile("timeout"), timeout="5"),
    "timeout zero": Fault(ACCEPTING, re.compile("timeout"), timeout=0),
    "timeout negative": Fault(ACCEPTING, re.compile("timeout"), timeout=-1.5),
    "timeout nan": Fault(ACCEPTING, re.compile("timeout"), timeout=float("nan")),
    "timeout none": Fault(ACCEPTING, re.compile("timeout"), timeout=None),
    "timeout attribute gone": Fault(without_timeout_attribute, re.compile("_timeout")),
    "post of None": Fault(ACCEPTING, host_error(lambda: None.encode("utf-8")), data=None),
    "post of lone surrogate": Fault(ACCEPTING, host_error(lambda: "a\ud800".encode("utf-8")),
                                    data="a\ud800"),
    "post whose encode fails": Fault(ACCEPTING, "no encoding for this", data=Unencodable()),
    "text without method 1": Fault(ACCEPTING, re.compile("."), method=0, data="q=1"),
    "bytearray without method 1": Fault(ACCEPTING, re.compile("."), method=2,
                                        data=bytearray(b"q")),
}


@pytest.mark.parametrize("fault", FAULTS.values(), ids=FAULTS.keys())
def test_fault_returns_its_text_and_the_transport_recovers(service, closed_port_url, fault):
    transport = oc._http()
    transport.Timeout = fault.timeout
    url = fault.arrange(service, transport, closed_port_url)

    started = time.monotonic()
    text = transport.retrieve(url, fault.method, fault.data)
    elapsed = time.monotonic() - started

    assert transport.TimeoutHit is True
    assert type(text) is str and text == text.strip() and text
    if isinstance(fault.expected, str):
        assert text == fault.expected
    else:
        assert fault.expected.search(text), text
    limit = fault.timeout if type(fault.timeout) in (int, float) and fault.timeout > 0 else 5
    assert fault.min_seconds <= elapsed < limit + 2

    # The next request on the same transport gets its own reply and clears the flag.
    transport.Timeout = 5
    service.reply(" fresh \n", path="after")
    assert transport.retrieve(service.url("after"), 1, "again") == "fresh"
    assert transport.TimeoutHit is False
    assert service.last.endpoint == "after" and service.last.body == b"again"


@pytest.mark.parametrize("body, expected", [
    (" 1.5,2.5\r\n", "1.5,2.5"),
    (" \t\r\n\x0b\x0c", ""),
    ("", ""),
    ("\u3000\u2003 x  y\x85\x1c\u2028", "x  y"),
    ("\ufeffkept\x00", "\ufeffkept\x00"),  # not white space
    ("Grüße 日本", "Grüße 日本"),
])
@pytest.mark.parametrize("chunked", [False, 7])
def test_reply_body_is_decoded_and_trimmed(service, body, expected, chunked):
    transport = oc._http()
    service.reply(body, chunked=chunked)
    assert transport.retrieve(service.url("r"), 1, "q") == expected
    assert transport.TimeoutHit is False


@pytest.mark.parametrize("status", [301, 302, 303, 307])
def test_redirect_is_followed(service, status):
    transport = oc._http()
    service.reply(status=status, location="/moved", path="start")
    service.reply("arrived\n", path="moved")
    assert transport.retrieve(service.url("start"), 1, "q") == "arrived"
    assert transport.TimeoutHit is False
    assert [r.endpoint for r in service.requests] == ["start", "moved"]


@pytest.mark.parametrize("method, data, sent_method, sent_body", [
    (1, "a=1&b=é+%20", "POST", "a=1&b=é+%20".encode()),
    (1.0, "x", "POST", b"x"),
    (True, "x", "POST", b"x"),
    (1, "", "POST", b""),
    (1, "z" * (2 << 20), "POST", b"z" * (2 << 20)),  # large enough for libcurl to want to "Expect"
    (0, None, "GET", b""),
    (2, None, "GET", b""),
    ("1", None, "GET", b""),  # only the number 1 selects an encoded post
    (False, None, "GET", b""),
    (0, b"\x00\xff raw", "POST", b"\x00\xff raw"),
    (None, b"", "POST", b""),
])
def test_request_as_sent(service, method, data, sent_method, sent_body):
    transport = oc._http()
    service.reply("done")
    assert transport.retrieve(service.url("req"), method, data) == "done"
    assert transport.TimeoutHit is False
    request = service.last
    assert (request.method, request.body) == (sent_method, sent_body)
    assert {name.lower() for name in request.headers} <= CLIENT_HEADERS
    assert request.headers.get("Content-Type") == (FORM if sent_method == "POST" else None)


def test_proxy_settings_and_extra_attributes_change_no_request(service, closed_port_url,
                                                              monkeypatch):
    for name in ("http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"):
        monkeypatch.setenv(name, closed_port_url)
    transport = oc._http()
    transport.setProxy("http://127.0.0.1:9/", "user", "secret")
    transport.UserAgent = "agent/1.0"
    assert (transport._proxyadr, transport._proxyusername, transport._proxypassword) == (
        "http://127.0.0.1:9/", "user", "secret")
    service.reply("direct")
    assert transport.retrieve(service.url("p"), 1, "q") == "direct"
    assert {name.lower() for name in service.last.headers} <= CLIENT_HEADERS


def test_fields_and_properties():
    transport = oc._http()
    assert list(vars(transport).items()) == [
        ("_timeoutHit", False), ("_userAgent", ""), ("_proxyadr", ""),
        ("_proxyusername", ""), ("_proxypassword", ""), ("_timeout", 30)]
    assert transport.Timeout == 30 and transport.TimeoutHit is False
    for value in (5.5, 7, "not checked here"):
        transport.Timeout = value
        assert transport.Timeout is value and transport._timeout is value
    with pytest.raises(AttributeError):
        transport.TimeoutHit = True
    transport._timeoutHit = "mirrored"
    assert transport.TimeoutHit == "mirrored"


def test_slow_but_steady_reply_outlasts_the_timeout(service):
    # The time-out bounds each silence, not the whole transfer.
    transport = oc._http()
    transport.Timeout = 0.8
    service.reply("steady", trickle=0.3)
    started = time.monotonic()
    assert transport.retrieve(service.url("slow"), 1, "q") == "steady"
    assert time.monotonic() - started > 0.8 and transport.TimeoutHit is False


def test_fifty_megabyte_reply(service):
    transport = oc._http()
    body = b"0123456789" * 5_000_000
    service.reply(body + b"\n")
    text = transport.retrieve(service.url("big"), 1, "q")
    assert transport.TimeoutHit is False
    assert len(text) == len(body) and text == body.decode()


def test_https_certificate_is_verified(https_service, monkeypatch):
    transport = oc._http()
    https_service.set_default("secret reply")
    assert transport.retrieve(https_service.url("trusted"), 1, "q") == "secret reply"
    monkeypatch.delenv("SSL_CERT_FILE")
    transport.retrieve(https_service.url("untrusted"), 1, "q")
    assert transport.TimeoutHit is True
    assert [r.endpoint for r in https_service.requests] == ["trusted"]


@pytest.mark.parametrize("origin, target, status, followed", [
    ("https", "http", 307, False),
    ("https", "http", 308, False),
    ("https", "http", 302, False),
    ("HTTPS", "http", 307, False),  # a scheme is matched without regard to case
    ("https", "https", 307, True),
    ("http", "https", 307, True),
    ("http", "http", 307, True),
])
def test_redirect_never_leaves_https_for_http(service, https_service, origin, target, status,
                                              followed):
    services = {"http": service, "https": https_service}
    transport = oc._http()
    start = services[origin.lower()].url("start").replace(origin.lower(), origin, 1)
    services[origin.lower()].reply(status=status, location=services[target].url("moved"),
                                   path="start")
    services[target].reply("arrived", path="moved")
    reply = transport.retrieve(start, 1, "password=secret")
    assert transport.TimeoutHit is not followed
    landed = [(r.endpoint, r.body) for r in services[target].requests if r.endpoint == "moved"]
    if followed:
        assert reply == "arrived" and landed == [("moved", b"password=secret")]
    else:
        assert landed == []


def test_a_chain_that_reached_https_never_returns_to_http(service, https_service):
    # http -> https -> http: the step back to plain http is refused wherever it comes.
    transport = oc._http()
    service.reply(status=307, location=https_service.url("secure"), path="start")
    https_service.reply(status=307, location=service.url("plain"), path="secure")
    service.reply("arrived", path="plain")
    transport.retrieve(service.url("start"), 1, "password=secret")
    assert transport.TimeoutHit is True
    assert [r.endpoint for r in service.requests] == ["start"]
