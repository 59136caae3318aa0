"""The loopback service does what its scripting promises, checked with plain
http.client and raw sockets so that its faults never pass for the client's."""

import http.client
import socket
import time

import pytest

from loopback import LoopbackService, make_reply


@pytest.fixture
def connect():
    """connect(service, timeout) -> HTTPConnection, closed when the test ends."""
    opened = []

    def open_connection(service, timeout=2.0):
        opened.append(http.client.HTTPConnection("127.0.0.1", service.port, timeout=timeout))
        return opened[-1]

    yield open_connection
    for conn in opened:
        conn.close()


def post(conn, path, body=b"", headers=None):
    conn.request("POST", path, body=body, headers=headers or {})
    response = conn.getresponse()
    return response, response.read()


def exchange_until_close(service, body=b"a=1"):
    """One keep-alive POST on a raw socket, read until the service closes the
    connection (a reply that keeps it open fails with a time-out)."""
    with socket.create_connection(("127.0.0.1", service.port), timeout=2.0) as sock:
        sock.sendall(b"POST /x HTTP/1.1\r\nHost: t\r\nContent-Length: %d\r\n\r\n%s" % (len(body), body))
        data = b""
        while chunk := sock.recv(65536):
            data += chunk
    head, _, rest = data.partition(b"\r\n\r\n")
    return head.decode("latin-1"), rest


def test_queued_replies_go_first_in_first_out_by_endpoint(service, connect):
    service.reply("for login", path="login.zpx")
    service.reply("for anyone")
    service.set_default("fallback", status=203)
    conn = connect(service)

    assert post(conn, "/other")[1] == b"for anyone"  # skips the reply kept for login.zpx
    assert service.pending == 1
    assert post(conn, "/login.zpx?x=1")[1] == b"for login"
    response, body = post(conn, "/login.zpx")
    assert (response.status, body) == (203, b"fallback")
    assert service.pending == 0


def test_requests_are_recorded_as_received(service, connect):
    conn = connect(service)
    post(conn, "/calc.zpx?a=1", b"k=\xff\x00", {"X-Probe": "yes"})
    conn.request("GET", "/status.zpx")
    conn.getresponse().read()

    first, second = service.requests
    assert (first.method, first.path, first.endpoint, first.query) == ("POST", "/calc.zpx?a=1", "calc.zpx", "a=1")
    assert first.body == b"k=\xff\x00"
    assert first.text == "k=\udcff\x00"
    assert first.headers["x-probe"] == "yes"
    assert first.client_port == conn.sock.getsockname()[1]
    assert (second.method, second.body, second.query) == ("GET", b"", "")
    assert service.last is second
    assert second.connection == first.connection  # kept alive

    other = connect(service)
    post(other, "/x")
    assert service.last.connection != first.connection


def test_reset_forgets_everything(service, connect):
    service.reply("queued")
    service.set_default("changed", status=201)
    service.route(lambda request: "routed")
    post(connect(service), "/x")

    service.reset()
    assert service.requests == [] and service.pending == 0
    with pytest.raises(LookupError):
        service.last
    response, body = post(connect(service), "/x")
    assert (response.status, body) == (200, b"")


@pytest.mark.parametrize(
    "options, status, headers",
    [
        ({"status": 500}, 500, {}),
        ({"location": "/next"}, 302, {"Location": "/next"}),
        ({"location": "http://elsewhere/", "status": 301}, 301, {"Location": "http://elsewhere/"}),
        ({"headers": {"Content-Type": "application/json", "X-A": "1"}}, 200, {"Content-Type": "application/json", "X-A": "1"}),
    ],
)
def test_status_and_headers(service, options, status, headers, connect):
    service.reply("body", **options)
    response, body = post(connect(service), "/x")
    assert (response.status, body) == (status, b"body")
    for name, value in headers.items():
        assert response.getheader(name) == value


def test_chunked_reply_is_well_formed(service, connect):
    payload = bytes(range(256)) * 10
    service.reply(payload, chunked=1000)
    response, body = post(connect(service), "/x")
    assert response.getheader("Transfer-Encoding") == "chunked"
    assert body == payload


@pytest.mark.parametrize(
    "options, wire",
    [
        ({"cut_after": 10}, b"0123456789"),
        ({"cut_after": 0}, b""),
        ({"chunked": 10, "cut_after": 15}, b"a\r\n0123456789\r\na\r\n01234"),
        ({"chunked": 10, "cut_after": 10}, b"a\r\n0123456789\r\na\r\n"),  # next chunk announced, never sent
        ({"chunked": 10, "cut_after": 20}, b"a\r\n0123456789\r\na\r\n0123456789"),  # no terminator
    ],
)
def test_cut_replies_stop_and_close(service, options, wire):
    service.reply(b"0123456789" * 2, **options)
    head, rest = exchange_until_close(service)
    assert rest == wire
    if "chunked" not in options:
        assert "Content-Length: 20" in head


def test_cut_reply_reads_as_incomplete(service, connect):
    service.reply(b"x" * 100, cut_after=10)
    with pytest.raises(http.client.IncompleteRead):
        post(connect(service), "/x")


def test_close_sends_nothing(service):
    service.reply(close=True)
    assert exchange_until_close(service) == ("", b"")


def test_delay_holds_the_reply_until_reset_abandons_it(service, connect):
    service.reply("late", delay=5)
    conn = connect(service, timeout=0.2)
    with pytest.raises(TimeoutError):
        post(conn, "/x")
    assert service.last.endpoint == "x"  # recorded before the wait

    service.reset()
    conn.sock.settimeout(2.0)
    assert conn.sock.recv(1) == b""  # connection closed, nothing sent
    assert post(connect(service), "/x")[1] == b""


def test_short_delay_then_reply(service, connect):
    service.reply("late", delay=0.2)
    start = time.monotonic()
    assert post(connect(service), "/x")[1] == b"late"
    assert time.monotonic() - start >= 0.2


def test_trickle_spaces_the_body_bytes(service, connect):
    service.reply("abcd", trickle=0.1)
    conn = connect(service, timeout=0.5)  # each byte comes well within this
    conn.request("POST", "/x")
    response = conn.getresponse()
    start = time.monotonic()
    assert response.read() == b"abcd"
    assert time.monotonic() - start >= 0.25  # three gaps of 0.1 s


def test_route_computes_replies(service, connect):
    def route(request):
        if request.endpoint == "echo":
            return request.body.upper()
        if request.endpoint == "fail":
            return {"status": 503}
        if request.endpoint == "boom":
            raise RuntimeError("route fault")
        return None

    service.route(route)
    service.set_default("default")
    service.reply("queued", path="echo")
    conn = connect(service)
    assert post(conn, "/echo", b"ab")[1] == b"queued"  # a queued reply comes first
    assert post(conn, "/echo", b"ab")[1] == b"AB"
    assert post(conn, "/fail")[0].status == 503
    assert post(conn, "/other")[1] == b"default"
    assert post(conn, "/boom")[0].status == 500
    assert "route fault" in service.errors[0]


def test_large_body(service, connect):
    payload = bytes(range(256)) * 40000  # 10 MB
    service.reply(payload)
    assert post(connect(service), "/x")[1] == payload


@pytest.mark.parametrize(
    "kwargs",
    [
        {"delay": 11},
        {"delay": -1},
        {"body": b"abc", "cut_after": 3},
        {"body": b"abc", "cut_after": -1},
        {"body": b"abc", "chunked": True, "cut_after": 4},
        {"body": b"x" * 200, "trickle": 0.1},
        {"chunked": -5},
        {"status": 42},
    ],
)
def test_unbounded_or_impossible_replies_are_refused(kwargs):
    with pytest.raises(ValueError):
        make_reply(**kwargs)


def test_closed_port_refuses(closed_port_url):
    port = int(closed_port_url.rstrip("/").rsplit(":", 1)[1])
    with pytest.raises(ConnectionRefusedError):
        socket.create_connection(("127.0.0.1", port), timeout=2.0)


def test_shutdown_ends_waits_and_connections(connect):
    service = LoopbackService()
    service.reply("late", delay=10)
    waiting = connect(service, timeout=5.0)
    waiting.request("POST", "/x")
    idle = connect(service)
    post(idle, "/y")  # kept alive, its handler blocked reading the next request

    service.shutdown()
    assert not service._thread.is_alive()
    with pytest.raises(http.client.RemoteDisconnected):
        waiting.getresponse()
    assert idle.sock.recv(1) == b""  # closed now, not after the idle time-out
    with pytest.raises(ConnectionRefusedError):
        socket.create_connection(("127.0.0.1", service.port), timeout=2.0)
