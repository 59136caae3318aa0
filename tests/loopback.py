"""Scriptable loopback HTTP service for the test suite.

One threaded server on 127.0.0.1 (ephemeral port) answers POST and GET on any
path over HTTP/1.1 with keep-alive. Tests script the replies and inspect the
recorded requests.

Reply chosen for each request, first match wins:
  1. the oldest queued reply (``reply()``) whose path matches the request's
     endpoint; a reply queued with ``path=None`` matches any request;
  2. the route function (``route()``), unless it returns None;
  3. the default reply (``set_default()``), initially status 200 with body b"".

Recorded request (``Request``):
  .method       "POST" or "GET"
  .path         request target as sent, e.g. "/login.zpx?x=1"
  .endpoint     that path without the leading "/" and the query: "login.zpx"
  .query        "x=1" ("" when there is none)
  .body         bytes; .text is the body decoded as UTF-8 with surrogateescape
  .headers      case-insensitive mapping (http.client.HTTPMessage)
  .client_port  the client's TCP port
  .connection   serial number of the TCP connection it came on (1, 2, ...)

A client that finds its kept-alive connection closed without a reply may send
the request again on a new connection (libcurl does, once): a `close` reply then
shows up as two requests, the second answered by whatever comes next.

Everything is bounded: sockets time out after SOCKET_TIMEOUT seconds, a delay
or a whole trickle lasts at most MAX_WAIT seconds, and reset() and shutdown()
cut any of them short by closing that connection.

LoopbackService(tls=context) serves https with that server context instead.
SilentServer accepts connections and never answers; it tells when a client hangs up.

Example:
    service.reply("ok=1", path="login.zpx")
    service.reply(status=500)                 # next request, whatever its path
    service.reply(b"x" * 100, cut_after=10)   # 10 of 100 announced bytes, then close
    ... client posts to service.url("login.zpx") ...
    assert service.last.text == "user=a"
"""

from __future__ import annotations

import socket
import ssl
import sys
import time
import threading
import traceback
from dataclasses import dataclass
from email.message import Message
from http import HTTPStatus
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from socketserver import TCPServer
from typing import Callable, Mapping, Union

SOCKET_TIMEOUT = 5.0
MAX_WAIT = 10.0
DEFAULT_CHUNK = 1024
WRITE_SLICE = 256 * 1024  # the socket timeout bounds each slice, not a whole large body


@dataclass(frozen=True)
class Request:
    method: str
    path: str
    body: bytes
    headers: Message
    client_port: int
    connection: int

    @property
    def endpoint(self) -> str:
        return self.path.partition("?")[0].lstrip("/")

    @property
    def query(self) -> str:
        return self.path.partition("?")[2]

    @property
    def text(self) -> str:
        return self.body.decode("utf-8", "surrogateescape")


@dataclass(frozen=True)
class Reply:
    """One scripted reply; build it with make_reply(), which checks the bounds."""

    body: bytes = b""
    status: int = 200
    delay: float = 0.0
    headers: tuple[tuple[str, str], ...] = ()
    cut_after: int | None = None
    chunk_size: int | None = None  # None: Content-Length framing
    trickle: float = 0.0
    close: bool = False
    location: str | None = None


def make_reply(
    body: str | bytes = b"",
    *,
    status: int | None = None,
    delay: float = 0.0,
    headers: Mapping[str, str] | list[tuple[str, str]] | None = None,
    cut_after: int | None = None,
    chunked: bool | int = False,
    trickle: float = 0.0,
    location: str | None = None,
    close: bool = False,
) -> Reply:
    """Describe a reply.

    body       str (sent as UTF-8) or bytes.
    status     default 200, or 302 when `location` is given.
    delay      seconds to wait before the status line (or before closing).
    headers    extra header lines; a Content-Type or Content-Length given here
               replaces the service's own (text/plain; charset=utf-8, and the
               body's length).
    cut_after  send only that many body bytes, then close the connection. Without
               `chunked` the Content-Length still announces the whole body, so it
               must be below len(body); with `chunked` the cut falls inside a
               chunk (or right after a chunk header) and the last chunk never comes.
    chunked    True, or a chunk size in bytes (default 1024): chunked encoding.
    trickle    seconds between single bytes of the body (as sent on the wire).
    location   a redirect: Location header, status 302 unless given (e.g. 301).
    close      close the connection without sending anything.
    """
    if isinstance(body, str):
        body = body.encode("utf-8")
    if not isinstance(body, (bytes, bytearray)):
        raise TypeError("body must be str or bytes")
    body = bytes(body)
    if status is None:
        status = 302 if location is not None else 200
    if not 100 <= status <= 999:
        raise ValueError(f"status {status} out of range")
    if not 0 <= delay <= MAX_WAIT:
        raise ValueError(f"delay must be within 0..{MAX_WAIT} s")
    chunk_size = None
    if chunked:
        chunk_size = DEFAULT_CHUNK if chunked is True else int(chunked)
        if chunk_size <= 0:
            raise ValueError("chunk size must be positive")
    if cut_after is not None:
        limit = len(body) if chunk_size else len(body) - 1
        if not 0 <= cut_after <= limit:
            raise ValueError(f"cut_after must be within 0..{limit} for this body")
    if trickle < 0:
        raise ValueError("trickle must not be negative")
    if isinstance(headers, Mapping):
        headers = list(headers.items())
    reply = Reply(
        body=body,
        status=status,
        delay=float(delay),
        headers=tuple((str(k), str(v)) for k, v in headers or ()),
        cut_after=cut_after,
        chunk_size=chunk_size,
        trickle=float(trickle),
        close=bool(close),
        location=location,
    )
    if trickle and trickle * len(_wire_body(reply)[0]) > MAX_WAIT:
        raise ValueError(f"a trickle must end within {MAX_WAIT} s")
    return reply


def _wire_body(spec: Reply) -> tuple[bytes, bool]:
    """The body bytes as they go on the wire, and whether they stop short."""
    body, cut = spec.body, spec.cut_after
    if not spec.chunk_size:
        return (body if cut is None else body[:cut]), cut is not None
    out = []
    for start in range(0, len(body), spec.chunk_size):
        chunk = body[start : start + spec.chunk_size]
        end = start + len(chunk)
        out.append(b"%x\r\n" % len(chunk))
        # The cut lands in this chunk; on a chunk boundary that is the next
        # chunk, announced but empty. At the very end the terminator is missing.
        if cut is not None and (cut < end or cut == end == len(body)):
            out.append(chunk[: cut - start])
            return b"".join(out), True
        out.append(chunk + b"\r\n")
    if cut is not None:  # empty body
        return b"".join(out), True
    out.append(b"0\r\n\r\n")
    return b"".join(out), False


RouteResult = Union[Reply, Mapping, str, bytes, None]


def _as_reply(spec: RouteResult) -> Reply | None:
    if spec is None or isinstance(spec, Reply):
        return spec
    if isinstance(spec, (str, bytes)):
        return make_reply(spec)
    return make_reply(**spec)


def _endpoint(path: str | None) -> str | None:
    return None if path is None else path.partition("?")[0].lstrip("/")


class LoopbackService:
    def __init__(self, tls: ssl.SSLContext | None = None) -> None:
        """tls: a server context, to serve https instead of http."""
        self._lock = threading.Lock()
        self._queue: list[tuple[str | None, Reply]] = []
        self._requests: list[Request] = []
        self._default = Reply()
        self._route: Callable[[Request], RouteResult] | None = None
        self._cancel = threading.Event()  # replaced by reset(); set to abandon waits
        self._connections: dict[socket.socket, int] = {}
        self._connection_count = 0
        self._stopped = False
        self.errors: list[str] = []  # tracebacks of failing route functions

        self._server = _Server(("127.0.0.1", 0), _Handler)
        self._server.service = self
        self._server.tls = tls
        self.port: int = self._server.server_address[1]
        self.base_url = f"{'https' if tls else 'http'}://127.0.0.1:{self.port}/"
        self._thread = threading.Thread(
            target=self._server.serve_forever,
            kwargs={"poll_interval": 0.05},
            name="loopback-service",
            daemon=True,
        )
        self._thread.start()

    # Scripting -----------------------------------------------------------

    def url(self, endpoint: str = "") -> str:
        return self.base_url + endpoint.lstrip("/")

    def reply(self, body: str | bytes = b"", *, path: str | None = None, **options) -> Reply:
        """Queue a reply (see make_reply for the options) for the next request
        to `path` ("login.zpx" or "/login.zpx"), or to any path if None."""
        spec = make_reply(body, **options)
        with self._lock:
            self._queue.append((_endpoint(path), spec))
        return spec

    def set_default(self, body: str | bytes = b"", **options) -> None:
        """The reply for requests that nothing queued or routed answers."""
        spec = make_reply(body, **options)
        with self._lock:
            self._default = spec

    def route(self, fn: Callable[[Request], RouteResult] | None) -> None:
        """fn(request) -> Reply, make_reply kwargs dict, str/bytes body, or None
        (None: fall through to the default). Runs on the service's thread; an
        exception is kept in .errors and answered with status 500."""
        with self._lock:
            self._route = fn

    def reset(self) -> None:
        """Forget queued replies, records, route and default; abandon pending
        delays and trickles (their connections are closed)."""
        with self._lock:
            self._queue.clear()
            self._requests.clear()
            self._default = Reply()
            self._route = None
            self.errors.clear()
            cancel, self._cancel = self._cancel, threading.Event()
        cancel.set()

    # Inspection ----------------------------------------------------------

    @property
    def requests(self) -> list[Request]:
        with self._lock:
            return list(self._requests)

    @property
    def last(self) -> Request:
        with self._lock:
            if not self._requests:
                raise LookupError("the loopback service has received no request")
            return self._requests[-1]

    @property
    def pending(self) -> int:
        """How many queued replies no request has taken yet."""
        with self._lock:
            return len(self._queue)

    # Lifetime ------------------------------------------------------------

    def shutdown(self) -> None:
        with self._lock:
            if self._stopped:
                return
            self._stopped = True
            self._cancel.set()
            open_sockets = list(self._connections)
        self._server.shutdown()
        self._server.server_close()
        for sock in open_sockets:  # wakes handlers blocked reading a kept-alive connection
            try:
                sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        self._thread.join(SOCKET_TIMEOUT)

    def __enter__(self) -> LoopbackService:
        return self

    def __exit__(self, *exc) -> None:
        self.shutdown()

    # Used by the handler -------------------------------------------------

    def _opened(self, sock: socket.socket) -> int:
        with self._lock:
            self._connection_count += 1
            self._connections[sock] = self._connection_count
            return self._connection_count

    def _closed(self, sock: socket.socket) -> None:
        with self._lock:
            self._connections.pop(sock, None)

    def _answer(self, request: Request) -> tuple[Reply, threading.Event]:
        with self._lock:
            self._requests.append(request)
            cancel = self._cancel
            for i, (path, spec) in enumerate(self._queue):
                if path is None or path == request.endpoint:
                    del self._queue[i]
                    return spec, cancel
            route, default = self._route, self._default
        if route is not None:
            try:
                spec = _as_reply(route(request))
            except Exception:
                with self._lock:
                    self.errors.append(traceback.format_exc())
                return make_reply("route function failed", status=500), cancel
            if spec is not None:
                return spec, cancel
        return default, cancel


class _Server(ThreadingHTTPServer):
    daemon_threads = True
    service: LoopbackService
    tls: ssl.SSLContext | None = None

    def get_request(self):
        connection, address = super().get_request()
        if self.tls is not None:
            # The handshake happens on the handler's thread, with its first read.
            connection = self.tls.wrap_socket(connection, server_side=True,
                                              do_handshake_on_connect=False)
        return connection, address

    def server_bind(self) -> None:
        # HTTPServer.server_bind would look the host name up in DNS.
        TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]

    def handle_error(self, request, client_address) -> None:
        # A client that hangs up is part of the tests; anything else is a fault here.
        if not isinstance(sys.exc_info()[1], OSError):
            super().handle_error(request, client_address)


class _Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    timeout = SOCKET_TIMEOUT
    disable_nagle_algorithm = True  # else a small body waits for the client's delayed ACK
    server: _Server

    def setup(self) -> None:
        super().setup()
        self._connection_id = self.server.service._opened(self.connection)

    def finish(self) -> None:
        try:
            super().finish()
        finally:
            self.server.service._closed(self.connection)

    def log_message(self, format, *args) -> None:
        pass

    def do_POST(self) -> None:
        request = Request(
            method=self.command,
            path=self.path,
            body=self._read_body(),
            headers=self.headers,
            client_port=self.client_address[1],
            connection=self._connection_id,
        )
        spec, cancel = self.server.service._answer(request)
        self._send(spec, cancel)

    do_GET = do_POST

    def _read_body(self) -> bytes:
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            parts = []
            while size := int(self.rfile.readline().split(b";")[0], 16):
                parts.append(self.rfile.read(size))
                self.rfile.readline()
            while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                pass  # trailers
            return b"".join(parts)
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length)
        if len(body) != length:
            raise ConnectionError("request body cut short")
        return body

    def _send(self, spec: Reply, cancel: threading.Event) -> None:
        if spec.delay and cancel.wait(spec.delay):
            self.close_connection = True
            return
        if spec.close:
            self.close_connection = True
            return

        try:
            reason = HTTPStatus(spec.status).phrase
        except ValueError:
            reason = "Unknown"
        given = {name.lower() for name, _ in spec.headers}
        lines = [f"HTTP/1.1 {spec.status} {reason}"]
        if "content-type" not in given:
            lines.append("Content-Type: text/plain; charset=utf-8")
        if spec.chunk_size:
            lines.append("Transfer-Encoding: chunked")
        elif "content-length" not in given:
            lines.append(f"Content-Length: {len(spec.body)}")
        if spec.location is not None:
            lines.append(f"Location: {spec.location}")
        lines += [f"{name}: {value}" for name, value in spec.headers]
        self.wfile.write(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1"))

        wire, cut = _wire_body(spec)
        if spec.trickle:
            for i in range(len(wire)):
                if i and cancel.wait(spec.trickle):
                    self.close_connection = True
                    return
                self.wfile.write(wire[i : i + 1])
        else:
            for start in range(0, len(wire), WRITE_SLICE):
                self.wfile.write(wire[start : start + WRITE_SLICE])
        if cut:
            self.close_connection = True


class SilentServer:
    """Accepts connections on 127.0.0.1 and reads whatever arrives without ever
    answering. `hung_up` is set once a client closes (or resets) its connection.
    Each connection is held for at most MAX_WAIT seconds."""

    def __init__(self) -> None:
        self._listener = socket.create_server(("127.0.0.1", 0))
        self._listener.settimeout(0.05)
        self.url = f"http://127.0.0.1:{self._listener.getsockname()[1]}/"
        self.accepted = 0
        self.hung_up = threading.Event()
        self._stop = threading.Event()
        self._threads = [threading.Thread(target=self._accept, name="silent-server", daemon=True)]
        self._threads[0].start()

    def _accept(self) -> None:
        while not self._stop.is_set():
            try:
                connection, _ = self._listener.accept()
            except TimeoutError:
                continue
            except OSError:
                return
            self.accepted += 1
            holder = threading.Thread(target=self._hold, args=(connection,), daemon=True)
            self._threads.append(holder)
            holder.start()

    def _hold(self, connection: socket.socket) -> None:
        deadline = time.monotonic() + MAX_WAIT
        with connection:
            connection.settimeout(0.05)
            while not self._stop.is_set() and time.monotonic() < deadline:
                try:
                    if not connection.recv(65536):
                        break
                except TimeoutError:
                    continue
                except OSError:
                    break
            else:
                return
            self.hung_up.set()

    def shutdown(self) -> None:
        self._stop.set()
        for thread in list(self._threads):
            thread.join(SOCKET_TIMEOUT)
        self._listener.close()

    def __enter__(self) -> SilentServer:
        return self

    def __exit__(self, *exc) -> None:
        self.shutdown()
