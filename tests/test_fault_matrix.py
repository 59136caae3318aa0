"""Faults of the network and of the analytics server, seen through an analytics operation of a
logged-in client: what the operation returns or raises, the outcome it records, how long the
fault takes to surface, and that the same client answers its next request normally."""
from __future__ import annotations

import math
import time
from typing import Callable, NamedTuple

import pytest

import orlenta_corvane as oc
from client_support import SERVER_PATH

R = oc.OrlentaResponse
TIMEOUT = 1  # seconds: the login's time-out, which the client's transport keeps
MARGIN = 2   # seconds a failure may take beyond the time-out (slow machines, sanitizer builds)
ENDPOINT = SERVER_PATH + "portfoliorisk.zpx"
FIGURE = "12.5"


class Fault(NamedTuple):
    arrange: Callable  # (client, service, setting) -> None, before the operation
    result: object     # what the operation returns without exceptions: 0, or the parsed figure
    code: R            # the outcome it records
    requests: int      # requests that reach the service
    min_seconds: float = 0.0
    max_seconds: float = TIMEOUT + MARGIN


class Setting(NamedTuple):
    closed_port_url: str
    log_in: Callable
    tmp_path: object


def server_at(url):
    def arrange(client, service, setting):
        client._OrlentaServer = oc._b(url)
    return arrange


def refused(client, service, setting):
    client._OrlentaServer = oc._b(setting.closed_port_url)


def reply(body=FIGURE, **options):
    def arrange(client, service, setting):
        service.reply(body, path=ENDPOINT, **options)
    return arrange


def redirected(client, service, setting):
    service.reply(status=301, location="/moved/figure", path=ENDPOINT)
    service.reply(FIGURE, path="moved/figure")


def login_handing_out(address):
    """A new login whose first reply, the analytics server address, is `address`
    (a callable gets the setting and gives the address)."""
    def arrange(client, service, setting):
        server = address(setting) if callable(address) else address
        assert setting.log_in(client, server=server, timeout=TIMEOUT) is True
        assert oc._a(client._OrlentaServer) == server
        service.reset()
    return arrange


def readable_figure_folder(setting):
    # The request would name this very file: were file URLs read, the operation would answer 12.5.
    (setting.tmp_path / "portfoliorisk.zpx").write_text(FIGURE)
    return setting.tmp_path.as_uri() + "/"


FIFTY_MEGABYTES = "0" * 50_000_000 + FIGURE  # one figure, written with fifty million leading zeros

FAULTS = {
    "refused connection": Fault(refused, 0, R.TIMEOUT, requests=0),
    "unknown host": Fault(server_at("http://nonexistent.invalid/an/"), 0, R.TIMEOUT, requests=0),
    "stall past the time-out": Fault(reply(delay=5), 0, R.TIMEOUT, requests=1,
                                     min_seconds=TIMEOUT * 0.9),
    "301 to 200": Fault(redirected, 12.5, R.OK, requests=2),
    "301 without a Location": Fault(reply("moved", status=301), 0, R.TIMEOUT, requests=1),
    "status 404": Fault(reply("not here", status=404), 0, R.TIMEOUT, requests=1),
    "status 500": Fault(reply("server trace", status=500), 0, R.TIMEOUT, requests=1),
    "body cut off": Fault(reply(FIGURE * 100, cut_after=10), 0, R.TIMEOUT, requests=1),
    "body not utf-8": Fault(reply(FIGURE.encode() + b"\xff"), 0, R.TIMEOUT, requests=1),
    # Only silences are bounded by the time-out, not a steady transfer: a reply whose chunk
    # framing alone keeps arriving for longer than the time-out, and a large one.
    "steady chunked trickle": Fault(reply("7", chunked=True, trickle=0.2), 7.0, R.OK, requests=1,
                                    min_seconds=TIMEOUT, max_seconds=2 + MARGIN),
    "50 MB body": Fault(reply(FIFTY_MEGABYTES), 12.5, R.OK, requests=1, max_seconds=30),
    "server address file:///etc/passwd": Fault(login_handing_out("file:///etc/passwd"), 0, R.TIMEOUT,
                                               requests=0),
    "server address a file of a figure": Fault(login_handing_out(readable_figure_folder), 0,
                                               R.TIMEOUT, requests=0),
}


def same(result, expected):
    """Equal, with the same kind of number (0 is not 0.0)."""
    return type(result) is type(expected) and (result == expected or math.isnan(result) and
                                               math.isnan(expected))


@pytest.mark.parametrize("logged_in", [{"timeout": TIMEOUT}], indirect=True)
@pytest.mark.parametrize("throwing", [False, True], ids=["returns", "raises"])
@pytest.mark.parametrize("fault", FAULTS.values(), ids=FAULTS.keys())
def test_fault(logged_in, service, closed_port_url, log_in, tmp_path, fault, throwing):
    client = logged_in
    fault.arrange(client, service, Setting(closed_port_url, log_in, tmp_path))
    client.ThrowExceptions = throwing

    started = time.monotonic()
    if throwing and fault.code is not R.OK:
        with pytest.raises(Exception) as raised:
            client.Orlenta_PortfolioRisk(["A", "B"], [100, 50])
        elapsed = time.monotonic() - started
        assert type(raised.value) is Exception and raised.value.args == (fault.code,)
    else:
        result = client.Orlenta_PortfolioRisk(["A", "B"], [100, 50])
        elapsed = time.monotonic() - started
        assert same(result, fault.result)
    assert fault.min_seconds <= elapsed < fault.max_seconds
    assert client.LastErrorCode is fault.code
    assert client.LastError == ("TIMEOUT" if fault.code is R.TIMEOUT else "")
    assert client._aHttp.TimeoutHit is (fault.code is R.TIMEOUT)
    assert len(service.requests) == fault.requests

    # The same client, pointed back at the service, answers its next request.
    service.reset()
    client._OrlentaServer = oc._b(service.base_url + SERVER_PATH)
    service.reply("7.25", path=ENDPOINT)
    assert same(client.Orlenta_PortfolioRisk(["A", "B"], [100, 50]), 7.25)
    assert client._aHttp.TimeoutHit is False
    assert [request.endpoint for request in service.requests] == [ENDPOINT]
