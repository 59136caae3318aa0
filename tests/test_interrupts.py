"""Signals while a request waits: handlers run during the wait, and one that raises ends the
request at once, closes its connection and leaves the client usable."""
import json
import os
import signal
import subprocess
import sys
import threading
import time
from pathlib import Path

import pytest

import orlenta_corvane as oc
from client_support import API_KEY, LOGIN_PATHS, PASSWORD, SERVER_PATH, USER, login_replies, script_login
from loopback import MAX_WAIT, SilentServer

# Far beyond the wait slice, far below the request time-out: an interrupt that had to wait for
# the time-out (20 s) or for a silent server's delay (MAX_WAIT) fails, a slow machine does not.
PROMPT = 3.0


class Stop(BaseException):
    """What a program's own handler might raise: no error, so it passes through."""


@pytest.fixture
def silent():
    with SilentServer() as server:
        yield server


@pytest.fixture
def signal_in():
    """signal_in(seconds, handler): SIGUSR1 to this process after `seconds`, handled by
    `handler`; returns a list that receives the time it was sent."""
    previous = signal.getsignal(signal.SIGUSR1)
    timers = []

    def arm(seconds, handler):
        sent = []
        signal.signal(signal.SIGUSR1, handler)
        timer = threading.Timer(seconds, lambda: (sent.append(time.monotonic()),
                                                  os.kill(os.getpid(), signal.SIGUSR1)))
        timers.append(timer)
        timer.start()
        return sent

    yield arm
    for timer in timers:
        timer.cancel()
        timer.join()
    signal.signal(signal.SIGUSR1, previous)


def raising(error):
    def handler(signum, frame):
        raise error
    return handler


@pytest.mark.parametrize("error", [Stop("stop"), KeyboardInterrupt(), SystemExit(3)],
                         ids=lambda e: type(e).__name__)
def test_raising_handler_abandons_the_request_and_passes_through(service, silent, signal_in, error):
    transport = oc._http()
    transport.Timeout = 20
    sent = signal_in(0.3, raising(error))
    with pytest.raises(type(error)) as caught:
        transport.retrieve(silent.url + "hung", 1, "q=1")
    assert time.monotonic() - sent[0] < PROMPT
    assert caught.value is error
    assert transport.TimeoutHit is False
    # Its connection is closed, not kept for the next request.
    assert silent.hung_up.wait(PROMPT)

    service.reply("fresh", path="after")
    assert transport.retrieve(service.url("after"), 1, "q=2") == "fresh"
    assert transport.TimeoutHit is False


def test_handler_raising_an_error_fails_the_request_at_once(silent, signal_in):
    # An ordinary error from a handler is an error of the request, like any other.
    transport = oc._http()
    transport.Timeout = 20
    sent = signal_in(0.3, raising(LookupError("  from the handler \n")))
    assert transport.retrieve(silent.url + "hung", 1, "q=1") == "from the handler"
    assert time.monotonic() - sent[0] < PROMPT
    assert transport.TimeoutHit is True
    assert silent.hung_up.wait(PROMPT)


def test_handler_that_returns_runs_during_the_wait_and_the_request_goes_on(service, signal_in):
    handled = []
    transport = oc._http()
    service.reply("late reply", path="slow", delay=1.0)
    sent = signal_in(0.2, lambda signum, frame: handled.append(time.monotonic()))
    assert transport.retrieve(service.url("slow"), 1, "q") == "late reply"
    received = time.monotonic()
    assert transport.TimeoutHit is False
    assert len(handled) == 1 and handled[0] - sent[0] < received - handled[0]


def test_request_on_another_thread_is_not_abandoned(service, signal_in):
    transport = oc._http()
    service.reply("worker's reply", path="slow", delay=1.0)
    results = []
    worker = threading.Thread(target=lambda: results.append(
        (transport.retrieve(service.url("slow"), 1, "q"), transport.TimeoutHit)))
    worker.start()
    signal_in(0.2, raising(Stop()))
    with pytest.raises(Stop):
        time.sleep(MAX_WAIT)  # the handler raises here, on the main thread
    worker.join(MAX_WAIT)
    assert results == [("worker's reply", False)]


# Run as its own process: Ctrl-C as a user presses it, with Python's own SIGINT handling.
PROGRAM = r"""
import json, os, signal, sys, threading, time
import orlenta_corvane as oc

config = json.loads(sys.argv[1])
base = config["base"]
# Python leaves SIGINT alone when it starts with the signal ignored, as in a background job.
signal.signal(signal.SIGINT, signal.default_int_handler)


def interrupted(call):
    # Seconds from a SIGINT sent 0.5 s into call() to its KeyboardInterrupt; None without one.
    sent = []
    timer = threading.Timer(0.5, lambda: (sent.append(time.monotonic()),
                                          os.kill(os.getpid(), signal.SIGINT)))
    timer.start()
    try:
        call()
    except KeyboardInterrupt:
        return time.monotonic() - sent[0]
    finally:
        timer.cancel()
    return None


report = {}
if config["scenario"] == "retrieve":
    transport = oc._http()
    transport.Timeout = 20
    report["latency"] = interrupted(lambda: transport.retrieve(base + "silent", 1, "q=1"))
    report["flag"] = transport.TimeoutHit
    report["next"] = transport.retrieve(base + "after", 1, "q=2")
    report["next flag"] = transport.TimeoutHit
else:
    client = oc.Orlenta()
    client._endpoint = oc._b(base)
    login = lambda: client.Orlenta_Login(*config["credentials"], timeout=20)
    if config["scenario"] == "login":
        operation = login
    else:
        assert login() is True
        operation = lambda: client.Orlenta_PortfolioRisk(["SPX", "NDX"], [100, -50])
    outcome = (client.LastErrorCode, client._exceptionError)
    report["latency"] = interrupted(operation)
    report["flag"] = client._aHttp.TimeoutHit
    report["recorded"] = (client.LastErrorCode, client._exceptionError) != outcome
    report["next"] = operation()
    report["next flag"] = client._aHttp.TimeoutHit
print(json.dumps(report))
"""

OPERATION = SERVER_PATH + "portfoliorisk.zpx"


# Each scripts the service and returns the paths the program sends, in order, the place of the
# one left hanging among them, and the answer of the call that follows the interrupt.
def script_retrieve(service):
    service.reply(path="silent", delay=MAX_WAIT)
    service.reply(" fresh\n", path="after")
    return ["silent", "after"], 0, "fresh"


def script_login_interrupted_at_its_second_request(service):
    replies = login_replies(service)
    service.reply(replies[0], path=LOGIN_PATHS[0])
    service.reply(path=LOGIN_PATHS[1], delay=MAX_WAIT)
    script_login(service, *replies)
    return [*LOGIN_PATHS[:2], *LOGIN_PATHS], 1, True


def script_operation(service):
    script_login(service, *login_replies(service))
    service.reply(path=OPERATION, delay=MAX_WAIT)
    service.reply("12.5", path=OPERATION)
    return [*LOGIN_PATHS, OPERATION, OPERATION], len(LOGIN_PATHS), 12.5


@pytest.mark.parametrize("scenario, arrange", [
    ("retrieve", script_retrieve),
    ("login", script_login_interrupted_at_its_second_request),
    ("operation", script_operation),
])
def test_ctrl_c_ends_a_hung_request_and_the_client_goes_on(service, scenario, arrange):
    paths, hung, answer = arrange(service)
    config = {"scenario": scenario, "base": service.base_url,
              "credentials": [API_KEY, USER, PASSWORD]}
    run = subprocess.run([sys.executable, "-c", PROGRAM, json.dumps(config)],
                         capture_output=True, text=True, timeout=60,
                         cwd=Path(__file__).parent)
    assert run.returncode == 0, run.stderr
    report = json.loads(run.stdout.splitlines()[-1])

    assert report["latency"] is not None and report["latency"] < PROMPT
    assert report["flag"] is False
    assert report.get("recorded", False) is False
    assert (report["next"], report["next flag"]) == (answer, False)
    requests = service.requests
    assert [request.endpoint for request in requests] == paths
    # The hung request's connection carries nothing more.
    assert all(later.connection != requests[hung].connection for later in requests[hung + 1:])


DAEMON_PROGRAM = """
import socket, sys, threading, time
import orlenta_corvane as oc

listener = socket.create_server(("127.0.0.1", 0))
held = []
threading.Thread(target=lambda: [held.append(listener.accept()) for _ in range(4)],
                 daemon=True).start()


def wait_forever():
    transport = oc._http()
    transport.Timeout = 20
    transport.retrieve(f"http://127.0.0.1:{listener.getsockname()[1]}/", 1, "q=1")


for _ in range(4):
    threading.Thread(target=wait_forever, daemon=True).start()
time.sleep(0.5)  # every request is waiting when the program ends
"""


def test_requests_waiting_in_daemon_threads_let_the_program_end():
    run = subprocess.run([sys.executable, "-c", DAEMON_PROGRAM], capture_output=True, text=True,
                         timeout=60, cwd=Path(__file__).parent)
    assert run.returncode == 0, run.stderr
