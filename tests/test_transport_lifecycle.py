"""The transport's native state across foreign objects, interpreter exit and fork: no memory error,
no abort, and no reply ever read from a connection another process speaks on."""
import json
import multiprocessing
import os
import subprocess
import sys
import threading
import time
from pathlib import Path
from urllib.parse import parse_qs

import pytest

import orlenta_corvane as oc
from client_support import SERVER_PATH
from loopback import MAX_WAIT

RUNS = 4  # per exit scenario; each failed every run before


def echo_ticker(request):
    """Replies with the request's own symbol, so a reply shows whose request it answers."""
    return parse_qs(request.text).get("ticker", ["?"])[0]


def run_program(source, *arguments):
    return subprocess.Popen([sys.executable, "-c", source, *arguments], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, cwd=Path(__file__).parent)


# --- a foreign object as the transport's `self` -------------------------------------------------

class Slotted:
    __slots__ = ("a", "b", "c")

    def __init__(self):
        self.a, self.b, self.c = "a", "b", "c"


class Borrower:
    retrieve = oc._http.__dict__["retrieve"]


FOREIGN = {
    "plain object": object,
    "client": oc.Orlenta,
    "slots": Slotted,
    "borrowed method": Borrower,
}


@pytest.mark.parametrize("make", FOREIGN.values(), ids=FOREIGN)
@pytest.mark.parametrize("call", [
    lambda obj, url: oc._http.retrieve(obj, url, 1, "q=1"),
    lambda obj, url: oc._http.__dict__["retrieve"](obj, url=url, method=1, data="q=1"),
    lambda obj, url: Borrower.retrieve(obj, url, 1, "q=1"),
], ids=["class attribute", "by keyword", "through another class"])
def test_retrieve_refuses_an_object_of_another_kind(service, make, call):
    obj = make()
    before = dict(vars(obj)) if hasattr(obj, "__dict__") else None
    with pytest.raises(TypeError) as refused:
        call(obj, service.url("never"))
    assert str(refused.value) == ("descriptor 'retrieve' for '_http' objects doesn't apply to a "
                                  f"'{type(obj).__name__}' object")
    assert service.requests == []
    if isinstance(obj, Slotted):
        assert (obj.a, obj.b, obj.c) == ("a", "b", "c")
    elif before is not None:
        assert vars(obj) == before


def test_subclasses_keep_their_transport(service):
    class Transport(oc._http):
        __slots__ = ("extra",)

    transport = Transport()
    transport.extra = "kept"
    service.set_default(" reply ")
    assert transport.retrieve(service.url("x"), 1, "q=1") == "reply"
    assert (transport.TimeoutHit, transport.extra) == (False, "kept")


def test_members_without_native_state_serve_any_object():
    # They read and write ordinary attributes only, as a plain class's methods would.
    obj = Borrower()
    oc._http.__init__(obj)
    oc._http.setProxy(obj, "proxy", "user", "secret")
    oc._http.__dict__["Timeout"].fset(obj, 7)
    assert (obj._proxyadr, obj._timeout, oc._http.__dict__["TimeoutHit"].fget(obj)) == (
        "proxy", 7, False)


# --- interpreter exit while calls are in flight ------------------------------------------------

# The service runs inside the program, so its threads contend for the interpreter lock with the
# callers': some are always waiting for it when the program ends.
EXIT_PROGRAM = r"""
import gc, sys, threading, time
import orlenta_corvane as oc
from loopback import LoopbackService

scenario = sys.argv[1]
service = LoopbackService()
service.set_default("1.5")
base = service.base_url


class SlowText:
    # Called back from inside an operation; the interpreter finalizes while it sleeps.
    def __str__(self):
        time.sleep(1.0)
        return "1"


def work():
    client = oc.Orlenta()
    client._isloggedin, client._apiKey, client._OrlentaServer = True, "KEY", oc._b(base)
    while True:
        if scenario == "retrieve":
            client._aHttp.retrieve(base + "x", 1, "q=1")
        elif scenario == "operation":
            client.Orlenta_IndividualRisk(["A"], [1])
        else:
            client.Orlenta_IndividualRisk(["A"], [SlowText()])


for _ in range(16):
    threading.Thread(target=work, daemon=True).start()
time.sleep(0.5)

if scenario == "callback":
    # Collected only while the interpreter finalizes; it sleeps there, so the threads wake from
    # their callbacks and ask for the interpreter lock in the midst of finalization.
    class SlowTeardown:
        def __del__(self, sleep=time.sleep):
            sleep(1.0)

    gc.disable()
    keeper = SlowTeardown()
    keeper.cycle = keeper
    del keeper
"""


@pytest.mark.parametrize("scenario", ["retrieve", "operation", "callback"])
def test_program_ends_cleanly_with_calls_in_flight(scenario):
    programs = [run_program(EXIT_PROGRAM, scenario) for _ in range(RUNS)]
    for program in programs:
        _, stderr = program.communicate(timeout=60)
        assert (program.returncode, stderr) == (0, "")


# --- fork ----------------------------------------------------------------------------------------

@pytest.fixture
def echoing(plain_logged_in, service):
    """A logged-in client whose service answers each reference lookup with its own symbol; it
    has made one call, so it holds a kept-alive connection: (client, that connection)."""
    service.route(echo_ticker)
    assert plain_logged_in.Orlenta_Industries(["first"]) == ["first"]
    return plain_logged_in, service.last.connection


shared_client = None  # the client a fork pool's workers inherit


def lookup(symbol):
    """One call in a worker: what came back, and the outcome it left."""
    result = shared_client.Orlenta_Industries([symbol])
    return symbol, result, shared_client.LastErrorCode.name, shared_client.LastError


def test_forked_pool_opens_its_own_connections(echoing, service):
    global shared_client
    shared_client, first = echoing
    symbols = [f"S{i}" for i in range(64)]
    with multiprocessing.get_context("fork").Pool(8) as pool:
        answers = pool.map(lookup, symbols, chunksize=1)
    assert answers == [(symbol, [symbol], "OK", "") for symbol in symbols]
    assert shared_client.Orlenta_Industries(["last"]) == ["last"]
    requests = service.requests
    # The parent goes on on its own connection, which no worker ever spoke on.
    assert requests[-1].connection == first
    assert all(request.connection != first for request in requests[1:-1])


def child(work):
    """Runs work() in a forked child; returns the child's pid and the end of a pipe on which
    it reports work()'s result as JSON. The child never returns into the test."""
    read_end, write_end = os.pipe()
    pid = os.fork()
    if pid == 0:
        status = 1
        try:
            os.close(read_end)
            os.write(write_end, json.dumps(work()).encode())
            status = 0
        finally:
            os._exit(status)
    os.close(write_end)
    return pid, read_end


def report_of(pid, read_end):
    with os.fdopen(read_end) as pipe:
        report = pipe.read()
    assert os.waitpid(pid, 0)[1] == 0
    return json.loads(report)


def test_parent_and_child_calling_at_once_each_get_their_own_replies(echoing):
    client, _ = echoing

    def wrong_replies(name):
        symbols = [f"{name}{i}" for i in range(200)]
        return [symbol for symbol in symbols if client.Orlenta_Industries([symbol]) != [symbol]]

    pid, read_end = child(lambda: wrong_replies("child"))
    assert wrong_replies("parent") == []
    assert report_of(pid, read_end) == []


def test_a_child_ending_leaves_the_parents_tls_connection_open(https_service):
    # Sending a TLS close notice on the shared connection would end the parent's session.
    transport = oc._http()
    https_service.set_default("reply")
    assert transport.retrieve(https_service.url("before"), 1, "q") == "reply"

    def drop_transport():
        nonlocal transport
        transport = None  # freed here, in the child
        return True

    assert report_of(*child(drop_transport)) is True
    assert transport.retrieve(https_service.url("after"), 1, "q") == "reply"
    before, after = https_service.requests
    assert after.connection == before.connection


def test_child_forked_during_a_request_can_send(service):
    transport = oc._http()
    service.reply("parent's reply", path="slow", delay=1.0)
    service.set_default("child's reply")
    results = []
    worker = threading.Thread(target=lambda: results.append(
        (transport.retrieve(service.url("slow"), 1, "q"), transport.TimeoutHit)))
    worker.start()
    deadline = time.monotonic() + MAX_WAIT
    while not service.requests and time.monotonic() < deadline:
        time.sleep(0.01)
    assert service.requests, "the parent's request never arrived"

    pid, read_end = child(lambda: [transport.retrieve(service.url("child"), 1, "q"),
                                   transport.TimeoutHit])
    assert report_of(pid, read_end) == ["child's reply", False]
    worker.join(MAX_WAIT)
    assert results == [("parent's reply", False)]
