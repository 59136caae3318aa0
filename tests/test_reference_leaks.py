"""Reference and memory leaks: every public callable, called many times on its
success path and on each of its failure paths, must leave the process's memory
and the reference counts of the objects it touches where they were.

Each case is a cycle of scenarios, run a number of times per round. After
warm-up rounds the meters are read at the end of every further round (after a
collection, and with the host's type attribute cache emptied, which otherwise
keeps attribute names alive for a while); a meter fails when it grew by more
than its per-call bound in all rounds but one (the one a burst of freeing by
another thread may hide). So one-off growth (a cache filled, a free list
refilled, the service's thread doing its own work) does not fail a case while a
leak of one object per call does. When a case fails, each of its scenarios is
measured alone so that the message names the ones that leak.

Meters:
  python   allocated pymalloc blocks; under PYTHONMALLOC=malloc, where there are
           none, the bytes tracemalloc traces instead
  heap     bytes the C library's malloc holds (mallinfo2), which sees the
           native side: libcurl, the transport's buffers, large Python objects;
           not with a sanitizer runtime, whose allocator it does not see
  resident the resident size (/proc/self/statm), with a generous slack; not
           with a sanitizer runtime, whose quarantine grows it by design
  refs     reference counts of the objects a call touches: None, True, False,
           the outcome members, interned names, the arguments and the client

Set ORLENTA_LEAK_REPORT=1 to print, per case, the calls per round and what each
meter did.
"""
from __future__ import annotations

import array
import base64
import ctypes
import gc
import os
import sys
import tracemalloc
from dataclasses import dataclass
from typing import Callable

import pytest

import orlenta_corvane as oc
from client_support import LOGIN_PATHS, SERVER_PATH

R = oc.OrlentaResponse

WARMUP_ROUNDS = 2
MEASURED_ROUNDS = 5
# Rounds that may grow less than a leak would: other threads (the service's, say) free what
# they held at moments of their own, which can hide one round's growth.
QUIET_ROUNDS_ALLOWED = 1
PAGE = os.sysconf("SC_PAGE_SIZE")
REPORT = os.environ.get("ORLENTA_LEAK_REPORT") == "1"


# --- meters -----------------------------------------------------------------------------------

def _sanitizer_loaded() -> bool:
    process = ctypes.CDLL(None)
    return any(hasattr(process, name) for name in ("__asan_init", "__tsan_init", "__msan_init"))


class _MallInfo2(ctypes.Structure):
    _fields_ = [(name, ctypes.c_size_t) for name in (
        "arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks",
        "fordblks", "keepcost")]


def _heap_reader() -> Callable[[], int] | None:
    if _sanitizer_loaded():
        return None
    try:
        mallinfo2 = ctypes.CDLL(None).mallinfo2
    except AttributeError:
        return None
    mallinfo2.restype = _MallInfo2
    mallinfo2.argtypes = []

    def read() -> int:
        info = mallinfo2()
        return info.uordblks + info.hblkhd  # in use, in the arenas and mapped alone
    return read


def _resident() -> int:
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * PAGE


@dataclass(frozen=True)
class Meter:
    name: str
    read: Callable[[], int]
    per_call: float  # growth allowed per call, in the meter's unit
    per_round: int   # growth allowed per round whatever the number of calls


PYMALLOC = sys.getallocatedblocks() > 0
HEAP = _heap_reader()
SANITIZED = _sanitizer_loaded()


def meters() -> list[Meter]:
    found = []
    if PYMALLOC:
        found.append(Meter("python blocks", sys.getallocatedblocks, per_call=0.1, per_round=16))
    else:
        found.append(Meter("python bytes (tracemalloc)", lambda: tracemalloc.get_traced_memory()[0],
                           per_call=4, per_round=1024))
    if HEAP is not None:
        found.append(Meter("heap bytes", HEAP, per_call=8, per_round=64 << 10))
    if not SANITIZED:
        found.append(Meter("resident bytes", _resident, per_call=0, per_round=2 << 20))
    return found


@pytest.fixture(scope="module", autouse=True)
def traced_when_pymalloc_is_off():
    if PYMALLOC:
        yield
        return
    tracemalloc.start(1)
    try:
        yield
    finally:
        tracemalloc.stop()


# Objects nearly every call touches; a reference kept on any of them is a leak.
SHARED = [None, True, False, *R] + [sys.intern(name) for name in (
    "", ",", "%", "&", "=", "ERROR", "TRUE", "FALSE", "ACCESS_DENIED", "retrieve", "TimeoutHit",
    "_timeout", "_timeoutHit", "strip", "encode", "split", "args", "_Orlenta__execute",
    "_Orlenta__var", "_error", "_exceptionError", "_isloggedin", "_aHttp", "_OrlentaServer",
    "_posLimit", "_samplerate", "_throwExceptions", "_apiKey", "_fx", "_assetList")]


# --- the harness ------------------------------------------------------------------------------

Scenario = Callable[[], object]


def attempt(function, *args, **kwargs):
    """Calls and hands back the result, or the type of the exception it raised."""
    try:
        return function(*args, **kwargs)
    except Exception as error:  # noqa: BLE001 - every failure path is a path to measure
        return type(error)


@dataclass
class Case:
    scenarios: dict[str, Scenario]
    cycles: int                      # cycles of every scenario per round
    watched: tuple = ()              # objects whose reference counts must stay put
    between: Callable[[], None] | None = None  # run at the end of each round

    @property
    def calls_per_round(self) -> int:
        return self.cycles * len(self.scenarios)


def _read(case: Case, active: list[Meter], watched: list, into: array.array, at: int) -> None:
    """Stores the readings at into[at:]: an array filled in place keeps no object of its own
    alive, so reading the meters does not move them."""
    if case.between is not None:
        case.between()
    gc.collect()
    # The type attribute cache keeps up to 4096 attribute names alive, among them names made
    # afresh for one lookup (by the host's own code too); filled slowly, it reads as growth.
    sys._clear_type_cache()
    for index, meter in enumerate(active):
        into[at + index] = meter.read()
    for index, obj in enumerate(watched, start=at + len(active)):
        into[index] = sys.getrefcount(obj)


def _growth(case: Case, scenarios: list[Scenario]) -> tuple[list[str], list[str]]:
    """(failures, report lines) of one measurement of the scenarios together."""
    active = meters()
    watched = SHARED + list(case.watched)
    calls = case.cycles * len(scenarios)
    width = len(active) + len(watched)
    samples = array.array("q", bytes(8 * width * (MEASURED_ROUNDS + 1)))
    for round_number in range(WARMUP_ROUNDS + MEASURED_ROUNDS):
        for _ in range(case.cycles):
            for scenario in scenarios:
                scenario()
        if round_number >= WARMUP_ROUNDS - 1:
            _read(case, active, watched, samples, (round_number - WARMUP_ROUNDS + 1) * width)
    names = [meter.name for meter in active] + [f"references to {obj!r:.60}" for obj in watched]
    limits = [max(meter.per_call * calls, meter.per_round) for meter in active]
    limits += [max(0.1 * calls, 2)] * len(watched)
    failures, report = [], []
    for index, (name, limit) in enumerate(zip(names, limits)):
        series = samples[index::width]
        steps = [later - earlier for earlier, later in zip(series, series[1:])]
        if sum(step > limit for step in steps) >= len(steps) - QUIET_ROUNDS_ALLOWED:
            failures.append(f"{name} grew round after round, by {steps} (limit {limit:g} a round)")
        if index < len(active):
            report.append(f"{name}: {steps}")
    return failures, report


def assert_no_leak(case: Case, label: str) -> None:
    failures, report = _growth(case, list(case.scenarios.values()))
    if REPORT:
        print(f"\n[leak] {label}: {case.calls_per_round} calls a round, "
              f"{MEASURED_ROUNDS} rounds after {WARMUP_ROUNDS} warm-up; " + "; ".join(report))
    if not failures:
        return
    culprits = [f"{name}: {'; '.join(alone)}"
                for name, scenario in case.scenarios.items()
                if (alone := _growth(case, [scenario])[0])]
    pytest.fail(f"{label} leaks:\n  " + "\n  ".join(failures)
                + "\nscenarios that leak alone:\n  " + ("\n  ".join(culprits) or "none alone"))


# --- the harness itself finds a leak -----------------------------------------------------------

@pytest.mark.parametrize("kind", ["object", "reference", "native"])
def test_harness_reports_a_leak_of_one_per_call(kind):
    if kind == "native" and HEAP is None:
        pytest.skip("no view of the C library's heap here")
    libc = ctypes.CDLL(None)
    libc.malloc.restype, libc.malloc.argtypes = ctypes.c_void_p, [ctypes.c_size_t]
    libc.free.argtypes = [ctypes.c_void_p]
    kept, blocks, shared = [], [], object()

    def leaky():
        if kind == "object":
            kept.append(object())
        elif kind == "reference":
            kept.append(shared)
        else:
            blocks.append(libc.malloc(1024))

    def clean():
        oc._toFloat("1.5")

    case = Case({"clean": clean, "leaky": leaky}, cycles=200, watched=(shared,))
    meter = {"object": "python", "reference": "references to <object", "native": "heap"}[kind]
    try:
        with pytest.raises(pytest.fail.Exception,
                           match=rf"(?s)\nscenarios that leak alone:.*leaky: .*{meter}[^\n]* grew round"):
            assert_no_leak(case, "a leaking case")
        assert not _growth(case, [clean])[0]
    finally:
        for block in blocks:
            libc.free(block)


# --- module functions --------------------------------------------------------------------------

SEALED = oc._b("sealed text")
KEY16 = b"k" * 16


def _not_utf8_under(key):
    """A sealed text whose plain bytes under `key` are no UTF-8."""
    for fill in range(256):
        sealed = base64.b64encode(bytes(8)) + base64.b64encode(bytes([fill]) * 11)
        try:
            oc._a(sealed, key)
        except UnicodeDecodeError:
            return sealed
    raise AssertionError("every candidate deciphered to UTF-8")


class Text(str):
    """A text subclass: the parsers take their generic road for it."""


def _module_cases() -> dict[str, Case]:
    not_utf8 = _not_utf8_under(KEY16)
    function_cases = {
        "_b": {"ok": lambda: oc._b("hello é"), "empty": lambda: oc._b(""),
               "bytes": lambda: attempt(oc._b, b"x"), "int": lambda: attempt(oc._b, 5),
               "surrogate": lambda: attempt(oc._b, "\ud800")},
        "_a": {"ok": lambda: oc._a(SEALED), "own key": lambda: attempt(oc._a, SEALED, KEY16),
               "not utf-8": lambda: attempt(oc._a, not_utf8, KEY16),
               "short": lambda: attempt(oc._a, "abc"), "not base64": lambda: attempt(oc._a, "!" * 20),
               "not ascii": lambda: attempt(oc._a, "é" * 20), "none": lambda: attempt(oc._a, None),
               "key kind": lambda: attempt(oc._a, SEALED, "k"),
               "key length": lambda: attempt(oc._a, SEALED, b"k")},
        "_getKey": {"ok": oc._getKey},
        "_urlParamLength": {"ok": lambda: oc._urlParamLength("a=1&ticker=A,B", "ticker"),
                            "missing": lambda: oc._urlParamLength("a=1", "ticker"),
                            "no value": lambda: attempt(oc._urlParamLength, "ticker&x=1", "ticker"),
                            "subclass": lambda: oc._urlParamLength(Text("ticker=A,B"), "ticker"),
                            "none": lambda: attempt(oc._urlParamLength, None, "ticker"),
                            "bytes": lambda: attempt(oc._urlParamLength, b"ticker=A", "ticker")},
        "_is_date": {"ok": lambda: oc._is_date("2020-01-31"), "blank": lambda: oc._is_date(" "),
                     "no date": lambda: oc._is_date("banana"), "int": lambda: attempt(oc._is_date, 5)},
        "_is_numeric": {"ok": lambda: oc._is_numeric("0.5"), "no": lambda: oc._is_numeric("x"),
                        "none": lambda: attempt(oc._is_numeric, None),
                        "huge": lambda: attempt(oc._is_numeric, 10**400)},
        "_toFloat": {"plain": lambda: oc._toFloat("2.5"), "unusual": lambda: oc._toFloat(" 1_0 "),
                     "no number": lambda: oc._toFloat("x"), "none": lambda: oc._toFloat(None),
                     "huge": lambda: oc._toFloat(10**400), "float": lambda: oc._toFloat(2.5)},
        "_toInt": {"ok": lambda: oc._toInt(" 42 "), "no number": lambda: oc._toInt("1.5"),
                   "none": lambda: oc._toInt(None), "big": lambda: oc._toInt(10**30)},
    }
    for name in ("_listToDArray", "_listToArray", "_listTo2DArray", "_listTo2DSArray"):
        parse = getattr(oc, name)
        function_cases[name] = {
            "table": lambda parse=parse: parse("1,2.5,x,%3,4e5,nan,%" * 20),
            "surrogate": lambda parse=parse: parse("1,\ud800%2"),
            "subclass": lambda parse=parse: parse(Text("1,2%3,")),
            "none": lambda parse=parse: attempt(parse, None),
            "bytes": lambda parse=parse: attempt(parse, b"1,2"),
        }
    extensions = oc.responseExtensions
    function_cases["responseExtensions"] = {
        "access denied": lambda: extensions.IsAccessDeniedResponse("ACCESS_DENIED"),
        "is response": lambda: extensions.IsOrlentaResponse("TIMEOUT"),
        "is response kind": lambda: attempt(extensions.IsOrlentaResponse, 5),
        "to response": lambda: extensions.ToOrlentaResponse("LENGTH ERROR"),
        "to response none": lambda: extensions.ToOrlentaResponse("nothing"),
        "friendly": lambda: extensions.ToFriendlyString(R.TIMEOUT),
        "friendly other": lambda: extensions.ToFriendlyString(object()),
        "count": lambda: attempt(extensions.ToFriendlyString),
    }
    cases = {}
    for name, scenarios in function_cases.items():
        function = getattr(oc, name, None)
        if function is not None:  # argument errors, as every function raises them
            scenarios["too many"] = lambda f=function: attempt(f, *range(5))
            scenarios["keyword"] = lambda f=function: attempt(f, nonsense=1)
        cycles = 20 if name in ("_getKey", "_is_date") else 100
        cases[name] = Case(scenarios, cycles=cycles, watched=(SEALED, KEY16))
    return cases


MODULE_CASES = _module_cases()


@pytest.mark.parametrize("name", MODULE_CASES)
def test_module_function(name):
    assert_no_leak(MODULE_CASES[name], name)


# --- the transport -----------------------------------------------------------------------------

BODY = b"0123456789abcdef" * 4096  # 64 KiB: a reply kept by mistake shows in every meter


def _transport_route(request):
    return {"ok": dict(body=BODY), "fail": dict(body="server trace", status=500),
            "bad": dict(body=b"\xff" * 10), "cut": dict(body=b"x" * 100, chunked=16, cut_after=40),
            "moved": dict(body="gone", status=301)}.get(request.endpoint.rpartition("/")[2])


@pytest.fixture
def routed(service):
    """The service answering by the last part of the path (see _transport_route);
    returns the function that forgets the records, for the end of each round."""
    def forget():
        service.reset()
        service.route(_transport_route)
    forget()
    return forget


def test_transport(service, closed_port_url, routed):
    transport = oc._http()
    transport.Timeout = 5
    ok, fail = service.url("ok"), service.url("fail")
    data, proxy = "q=1&é", "http://127.0.0.1:9/"
    scenarios = {
        "construct": oc._http,
        "construct with arguments": lambda: attempt(oc._http, 1),
        "Timeout": lambda: transport.Timeout,
        "Timeout set": lambda: setattr(transport, "Timeout", 5),
        "TimeoutHit": lambda: transport.TimeoutHit,
        "TimeoutHit set": lambda: attempt(setattr, transport, "TimeoutHit", True),
        "setProxy": lambda: transport.setProxy(proxy, "user", "secret"),
        "setProxy count": lambda: attempt(transport.setProxy, proxy),
        "retrieve": lambda: transport.retrieve(ok, 1, data),
        "retrieve get": lambda: transport.retrieve(ok, 0, None),
        "retrieve bytes": lambda: transport.retrieve(ok, 0, b"raw"),
        "retrieve 500": lambda: transport.retrieve(fail, 1, data),
        "retrieve not utf-8": lambda: transport.retrieve(service.url("bad"), 1, data),
        "retrieve cut": lambda: transport.retrieve(service.url("cut"), 1, data),
        "retrieve redirect without target": lambda: transport.retrieve(service.url("moved"), 1, data),
        "retrieve refused": lambda: transport.retrieve(closed_port_url, 1, data),
        "retrieve url kind": lambda: transport.retrieve(b"http://127.0.0.1/", 1, data),
        "retrieve url nul": lambda: transport.retrieve(ok + "\0", 1, data),
        "retrieve data kind": lambda: transport.retrieve(ok, 1, None),
        "retrieve surrogate": lambda: transport.retrieve(ok, 1, "\ud800"),
        "retrieve count": lambda: attempt(transport.retrieve, ok),
        "retrieve keyword": lambda: attempt(transport.retrieve, ok, 1, data, extra=1),
        "retrieve without object": lambda: attempt(oc._http.retrieve),
    }
    watched = (transport, ok, fail, data, proxy, BODY)
    assert_no_leak(Case(scenarios, cycles=30, watched=watched, between=routed), "_http")


def test_transport_timeout_kinds(service):
    transport = oc._http()
    url = service.url("never")  # refused before anything is sent
    values = ["5", None, 0, -1.5, float("nan"), 10**400]

    def bad_timeouts():
        for value in values:
            transport.Timeout = value
            transport.retrieve(url, 1, "q")

    def attribute_gone():
        del transport._timeout
        transport.retrieve(url, 1, "q")
        transport._timeout = 5

    case = Case({"bad timeouts": bad_timeouts, "attribute gone": attribute_gone}, cycles=100,
                watched=(transport, url, *values))
    assert_no_leak(case, "_http time-outs")
    assert service.requests == []


def test_transports_made_and_dropped_after_a_request(service, routed):
    # Each transport opens its own connection and holds its own libcurl handles.
    ok = service.url("ok")
    case = Case({"new transport": lambda: oc._http().retrieve(ok, 1, "q")}, cycles=25,
                watched=(ok,), between=routed)
    assert_no_leak(case, "_http made, used and dropped")


# --- the client --------------------------------------------------------------------------------

class FakeTransport:
    """Stands in for `_http`: answers every request with `reply`, reports `TimeoutHit`, or raises
    a new error when `broken`."""

    def __init__(self):
        self.reply, self.TimeoutHit, self.broken = "", False, False

    def retrieve(self, url, method, data):
        if self.broken:
            raise RuntimeError("transport broke")
        return self.reply


def _fields(obj, **values):
    """A scenario step that sets fields, runs, and puts the former values back."""
    def around(action):
        def run():
            saved = {name: getattr(obj, name) for name in values}
            for name, value in values.items():
                setattr(obj, name, value)
            try:
                return action()
            finally:
                for name, value in saved.items():
                    setattr(obj, name, value)
        return run
    return around


def _pipeline_scenarios(client, fake, good_reply, call) -> dict[str, Scenario]:
    """Each way a request through the pipeline ends, with exceptions off and on."""
    ways = {
        "success": _fields(fake, reply=good_reply),
        "not logged in": _fields(client, _isloggedin=False),
        "position limit": _fields(client, _posLimit=0),
        "timeout": _fields(fake, TimeoutHit=True, reply="transfer failed"),
        "access denied": _fields(fake, reply="ACCESS_DENIED"),
        "error reply": _fields(fake, reply="ERROR"),
        "unexpected error": _fields(client, SampleRate=None),
        "transport raises": _fields(fake, broken=True),
        "session settings": _fields(client, SampleRate=3, Sliding=True, EndDate="2020-01-31",
                                    AccountID="a&b", UnrollSplits=True, BackFill=False, Period="1Y",
                                    _assetList=oc._b("XXXAAPL,MSFTYYYY")),
    }
    scenarios = {}
    for throwing in (False, True):
        suffix = ", raising" if throwing else ""
        for name, around in ways.items():
            scenarios[name + suffix] = _fields(client, ThrowExceptions=throwing)(
                around(lambda: attempt(call)))
    return scenarios


@pytest.fixture
def faked(logged_in):
    """`logged_in` whose requests go to a FakeTransport: (client, fake)."""
    fake = FakeTransport()
    logged_in._aHttp = fake
    return logged_in, fake


def test_execute(faked):
    client, fake = faked
    endpoint, apidata = "calc.zpx", "code=K&ticker=A,B&quantity=1,2+3"
    scenarios = _pipeline_scenarios(client, fake, "1.5,2",
                                    lambda: client._Orlenta__execute(endpoint, apidata))
    scenarios |= {
        "endpoint kind": lambda: attempt(client._Orlenta__execute, 5, apidata),
        "apidata kind": lambda: attempt(client._Orlenta__execute, endpoint, None),
        "surrogate": lambda: attempt(client._Orlenta__execute, endpoint, "a=\ud800"),
        "count": lambda: attempt(client._Orlenta__execute, endpoint),
        "keyword": lambda: attempt(client._Orlenta__execute, endpoint, apidata, more=1),
    }
    case = Case(scenarios, cycles=40, watched=(client, fake, endpoint, apidata))
    assert_no_leak(case, "_Orlenta__execute")


def test_execute_through_the_transport(logged_in, service, closed_port_url, routed):
    client = logged_in
    good = client._OrlentaServer
    refused = oc._b(closed_port_url)
    scenarios = {
        "success": lambda: client._Orlenta__execute("ok", "code=K"),
        "status 500": lambda: client._Orlenta__execute("fail", "code=K"),
        "refused": _fields(client, _OrlentaServer=refused)(
            lambda: client._Orlenta__execute("x", "code=K")),
        "refused, raising": _fields(client, _OrlentaServer=refused, ThrowExceptions=True)(
            lambda: attempt(client._Orlenta__execute, "x", "code=K")),
    }
    case = Case(scenarios, cycles=25, watched=(client, good, refused), between=routed)
    assert_no_leak(case, "_Orlenta__execute through _http")


# operation, keywords, a reply it parses
OPERATIONS = [
    ("Orlenta_Distribution", {}, "1,2%3,4%"),
    ("_Orlenta__var", {"method": 1}, "1.5,2.5"),
    ("_Orlenta__var", {"method": 15, "conditional": True, "total": True}, "3.25"),
    ("Orlenta_IndividualRisk", {"method": 15, "conditional": True}, "1.5,2.5"),
    ("Orlenta_PortfolioRisk", {}, "12.5"),
    ("Orlenta_DifferentialRisk", {}, "1.5,-0.25"),
    ("Orlenta_MarginalRisk", {"startdate": "2020-01-31"}, "1.5,-0.25"),
    ("Orlenta_ComponentRisk", {"confidence": "x"}, "1.5,-0.25"),
    ("Orlenta_Value", {}, "1.5,-2.5"),
    ("Orlenta_Value", {"total": False}, "1.5,-2.5"),
    ("Orlenta_StandardDev", {"shortvalue": True}, "0.25"),
    ("Orlenta_StandardDev", {"total": False}, "0.1,0.2"),
    ("Orlenta_DailyProfit", {}, "-3"),
    ("Orlenta_DailyProfit", {"total": False}, "1,2"),

    # Sensitivities, stress, volatility and returns
    ("Orlenta_Sensitivity", {"greek": "delta"}, "0.25"),
    ("Orlenta_Sensitivity", {"greek": "vega", "volatility": [0.2, 0.3], "spot": [1, 2], "T": [0.5, 1],
                             "total": False, "startdate": "2020-01-31"}, "1,2"),
    ("Orlenta_Sensitivity", {"greek": "rho", "T": [1]}, "1"),
    ("Orlenta_RateSensitivity", {"rateshift": 0.01, "total": True}, "-3"),
    ("Orlenta_RateSensitivity", {"rateshift": 0.01, "total": 0}, "1,2"),
    ("Orlenta_StressImpact", {"method": 1, "spotstress": -0.1, "volstress": 0.05, "indexstress": -0.2},
     "1,2%3,4%"),
    ("Orlenta_StressImpact", {"method": 1, "spotstress": -0.1, "volstress": 0.05, "indexstress": -0.2,
                              "volatility": [0.2, 0.3], "spot": [1, 2], "price": [3, 4],
                              "spotstresses": [-0.1, -0.2], "index": ["SPX"], "indexquantity": [10],
                              "mrindexstress": [-0.1], "total": True, "decay": 0.9}, "1,2,%"),
    ("Orlenta_StressImpact", {"method": 1, "spotstress": -0.1, "volstress": 0.05, "indexstress": -0.2,
                              "mrindexstress": [1]}, "1"),
    ("Orlenta_Volatility", {"voltype": 1}, "0.25"),
    ("Orlenta_Volatility", {"voltype": 2, "total": 0, "decay": 0.94, "correlationFactor": 0.5,
                            "volatility": [0.2, 0.3]}, "1,2"),
    ("Orlenta_Volatility", {"voltype": 2, "shortvalue": True, "volatility": [1]}, "1"),
    ("Orlenta_ExpectedReturn", {}, "1,2"),
    ("Orlenta_ExpectedReturn", {"total": True, "startdate": "x", "shortvalue": True}, "0.5"),
    ("Orlenta_ReturnsAnalysis", {"method": 1, "returntype": 2}, "1,2"),
    ("Orlenta_ReturnsAnalysis", {"method": 1, "returntype": 2, "total": True}, "1.5"),

    # Pairwise statistics and regression

    # Active risk and covariance matrices
    ("Orlenta_CorrelationMatrix", {"startdate": "2020-01-31", "decay": 0.94}, "1,0.5%0.5,1%"),
    ("Orlenta_VarianceCovarianceMatrix", {"startdate": "", "voltype": 2}, "0.04,x,%0.012,0.09%%%"),

    # Rolling historical series
    ("Orlenta_HistoricalValue", {"startdate": "2021-03-01"}, "2021-03-01,1.5,-2.5%2021-03-02,1,"),
    ("Orlenta_HistoricalRisk", {"startdate": "2021-03-01", "confidence": "x"}, "2021-03-01,1.5%"),
    ("Orlenta_HistoricalVol", {"winsize": 2, "shortvalue": True}, "2021-03-01,0.2%2021-03-02,0.3%"),

    # Fixed-income valuation
    ("Orlenta_BondValuation", {"method": 1, "total": True}, "1234.5"),
    ("Orlenta_BondValuation", {"method": 1, "total": False, "creditspread": [0.01, 0.02], "price": [99, 101]},
     "1,2"),
    ("Orlenta_PV01", {"method": 1, "total": False}, "1,2"),
    ("Orlenta_PV01", {"method": 1, "total": True, "creditspread": [1]}, "1"),  # the list's own check
    ("Orlenta_IRSValuation", {"method": "x", "total": True}, "3"),
    ("Orlenta_MappedPv01", {}, "1,2,%3,4,%"),

    # Market and reference data, registrations and factor indices
]


@pytest.mark.parametrize("operation, keywords, reply", OPERATIONS,
                         ids=[f"{o}{'-' + '-'.join(k) if k else ''}" for o, k, _ in OPERATIONS])
def test_operation(faked, operation, keywords, reply):
    client, fake = faked
    run = getattr(client, operation)
    symbol, quantity, longer = ["A", "B"], [100, 50.5], [1, 2, 3]
    scenarios = _pipeline_scenarios(client, fake, reply, lambda: run(symbol, quantity, **keywords))
    scenarios |= {
        "unequal lengths": lambda: run(symbol, longer, **keywords),
        "unequal lengths, raising": _fields(client, ThrowExceptions=True)(
            lambda: attempt(run, symbol, longer, **keywords)),
        "symbol kind": lambda: attempt(run, 5, quantity, **keywords),
        "symbols not texts": lambda: attempt(run, [1, 2], quantity, **keywords),
        "gate kind": lambda: attempt(run, symbol, quantity, **keywords, enddate=None),
        "count": lambda: attempt(run),
        "too many": lambda: attempt(run, *range(12)),
        "keyword": lambda: attempt(run, symbol, quantity, nonsense=1),
    }
    case = Case(scenarios, cycles=20, watched=(client, fake, symbol, quantity, longer))
    assert_no_leak(case, operation)


def test_login(client, service, closed_port_url):
    server = service.base_url + SERVER_PATH
    replies = dict(zip(LOGIN_PATHS, [server, "XXXAAPL,MSFTYYYY", "12", "TRUE"]))

    def route(request):
        return replies.get(request.endpoint)

    def forget():
        service.reset()
        service.route(route)

    forget()
    good, refused = client._endpoint, oc._b(closed_port_url)
    login = client.Orlenta_Login
    scenarios = {
        "success": lambda: login("key", "user", "pw", 5),
        "proxy and x509": lambda: login("key", "user", "pw", 5, "http://127.0.0.1:9/", "u", "p", "x"),
        "refused": _fields(client, _endpoint=refused)(lambda: login("key", "user", "pw", 5)),
        "refused, raising": _fields(client, _endpoint=refused, ThrowExceptions=True)(
            lambda: attempt(login, "key", "user", "pw", 5)),
        "timeout kind": lambda: login("key", "user", "pw", "soon"),
        "timeout kind, raising": _fields(client, ThrowExceptions=True)(
            lambda: attempt(login, "key", "user", "pw", "soon")),
        "username kind": lambda: login("key", 5, "pw", 5),
        "count": lambda: attempt(login, "key"),
        "keyword": lambda: attempt(login, "key", "user", "pw", nonsense=1),
    }
    case = Case(scenarios, cycles=25, watched=(client, good, refused), between=forget)
    assert_no_leak(case, "Orlenta_Login")


def test_client_construction_and_settings():
    client = oc.Orlenta()
    client.FX = "USD"
    values = {"AccountID": "acc", "EndDate": "2020-01-31", "FX": "EUR", "SampleRate": 2,
              "ThrowExceptions": False, "UnrollSplits": True, "BackFill": False, "Period": "1Y",
              "Sliding": True}
    scenarios = {"construct": oc.Orlenta, "construct with arguments": lambda: attempt(oc.Orlenta, 1)}
    for name, member in vars(oc.Orlenta).items():
        if not isinstance(member, property):
            continue
        scenarios[name] = lambda name=name: getattr(client, name)
        scenarios[name + " count"] = lambda getter=member.fget: attempt(getter, client, 1)
        scenarios[name + " without object"] = lambda getter=member.fget: attempt(getter)
        if member.fset is not None:
            scenarios[name + " set"] = lambda name=name: setattr(client, name, values[name])
    scenarios["read-only set"] = lambda: attempt(setattr, client, "LoggedIn", True)
    scenarios["Period set kind"] = lambda: attempt(setattr, client, "Period", 5)
    scenarios["LastError held"] = _fields(client, _exceptionError="held")(lambda: client.LastError)
    scenarios["FX absent"] = lambda: attempt(getattr, oc.Orlenta(), "FX")
    assert_no_leak(Case(scenarios, cycles=40, watched=(client, *values.values())), "Orlenta settings")


# Operations whose arguments are no position list have cases of their own below; each family
# names them here.
COVERED_BY_OWN_CASES: set[str] = set()

# --- Sensitivities, stress, volatility and returns ---


# --- Pairwise statistics and regression ---

# operation, arguments after the portfolio pair, a reply it parses
PAIRWISE = [
    ("_Orlenta__correlation", (1, "2020-01-31"), "0.45"),
    ("_Orlenta__correlation", (1, "", "", False, True, True, True, True, True, 2, True, 0.5), "0.45,,0.12"),
    ("Orlenta_Correlation", ("",), "0.45"),
    ("Orlenta_Beta", ("", "", True, True, True, 2, True, 0.5), "0.45"),
    ("Orlenta_Alpha", ("",), "0.45"),
    ("Orlenta_Covariance", ("",), "0.45"),
    ("Orlenta_RSquared", ("",), "0.45"),
    ("Orlenta_TrackingError", (1, ""), "0.45"),
    ("Orlenta_VectorCorrelation", ("",), "0.45,0.12"),
    ("Orlenta_VectorBeta", ("", "", True, True, True, True, True, 2, True, 0.5), "0.45,0.12"),
    ("Orlenta_VectorAlpha", ("",), "0.45,0.12"),
    ("Orlenta_VectorCovariance", ("",), "0.45,0.12"),
    ("Orlenta_VectorRSquared", ("",), "0.45,0.12"),
    ("Orlenta_VectorTrackingError", (1.5, ""), "0.45,0.12"),
    ("Orlenta_MultipleRegression", (1, "2020-01-31"), "1,2%3,4%5,6%7,8%9"),
    ("Orlenta_VectorMultipleRegression", (1, ""), "1,2%3,4%"),
]


@pytest.mark.parametrize("operation, args, reply", PAIRWISE,
                         ids=[f"{o}-{len(a)}" for o, a, _ in PAIRWISE])
def test_pairwise_operation(faked, operation, args, reply):
    client, fake = faked
    run = getattr(client, operation)
    s1, q1, s2, q2, longer = ["A", "B"], [100, 50.5], ["C"], [7], [1, 2, 3]
    scenarios = _pipeline_scenarios(client, fake, reply, lambda: run(s1, q1, s2, q2, *args))
    scenarios |= {
        "first unequal": lambda: run(s1, longer, s2, q2, *args),
        "second unequal, raising": _fields(client, ThrowExceptions=True)(
            lambda: attempt(run, s1, q1, s2, longer, *args)),
        "symbol kind": lambda: attempt(run, s1, q1, 5, q2, *args),
        "symbols not texts": lambda: attempt(run, [1, 2], q1, s2, q2, *args),
        "last argument none": lambda: attempt(run, s1, q1, s2, q2, *args[:-1], None),
        "short reply": _fields(fake, reply="1%2")(lambda: attempt(run, s1, q1, s2, q2, *args)),
        "method kind": lambda: attempt(run, s1, q1, s2, q2, "1", ""),
        "count": lambda: attempt(run),
        "too many": lambda: attempt(run, *range(17)),
        "keyword": lambda: attempt(run, s1, q1, s2, q2, *args, nonsense=1),
    }
    watched = (client, fake, s1, q1, s2, q2, longer, sys.intern("_Orlenta__correlation"))
    assert_no_leak(Case(scenarios, cycles=15, watched=watched), operation)


COVERED_BY_OWN_CASES |= {operation for operation, _, _ in PAIRWISE}


# --- Active risk and covariance matrices ---

# operation, a reply it reads, a reply it cannot read (None: it has none)
ACTIVE_RISK_OPERATIONS = [
    ("Orlenta_ActiveRisk", "0.1,0.2%0.3%", None),
    ("Orlenta_VectorActiveRisk", "0.1%0.2%0.3%0.4%0.5%0.6%", "0.1%0.2%0.3,0.4%"),
    ("Orlenta_MarginalActiveRisk", "0.1%0.2%0.3%0.4%0.5%0.6", "0.1%0.2%0.3%0.4%0.5"),
    ("Orlenta_ComponentActiveRisk", "0.1,0.2", None),
]
COVERED_BY_OWN_CASES |= {operation for operation, _, _ in ACTIVE_RISK_OPERATIONS}


@pytest.mark.parametrize("operation, reply, unreadable", ACTIVE_RISK_OPERATIONS)
def test_active_risk_operation(faked, operation, reply, unreadable):
    client, fake = faked
    run = getattr(client, operation)
    symbol1, quantity1, symbol2, quantity2 = ["A", "B"], [100, 50.5], ["C", "D"], [7, 8]
    longer, empty = [1, 2, 3], []
    scenarios = _pipeline_scenarios(client, fake, reply,
                                    lambda: run(symbol1, quantity1, symbol2, quantity2, 1, "2020-01-31"))
    scenarios |= {
        "empty benchmark": _fields(fake, reply=reply)(lambda: run(symbol1, quantity1, empty, empty, 1, "")),
        "unequal first": lambda: run(symbol1, longer, symbol2, quantity2, 1, ""),
        "unequal benchmark, raising": _fields(client, ThrowExceptions=True)(
            lambda: attempt(run, symbol1, quantity1, symbol2, longer, 1, "")),
        "symbol kind": lambda: attempt(run, symbol1, quantity1, 5, quantity2, 1, ""),
        "symbols not texts": lambda: attempt(run, symbol1, quantity1, [1, 2], quantity2, 1, ""),
        "gate kind": lambda: attempt(run, symbol1, quantity1, symbol2, quantity2, 1, None),
        "count": lambda: attempt(run, symbol1),
        "too many": lambda: attempt(run, *range(12)),
        "keyword": lambda: attempt(run, symbol1, quantity1, symbol2, quantity2, 1, "", nonsense=1),
    }
    if unreadable is not None:
        for throwing in (False, True):
            scenarios[f"unreadable {throwing}"] = _fields(fake, reply=unreadable)(
                _fields(client, ThrowExceptions=throwing)(
                    lambda: run(symbol1, quantity1, symbol2, quantity2, 1, "")))
    watched = (client, fake, symbol1, quantity1, symbol2, quantity2, longer, empty)
    assert_no_leak(Case(scenarios, cycles=20, watched=watched), operation)


class _Answering(oc.Orlenta):
    """Its pipeline hands back `reply` as it is: a text subclass, lone surrogates or no text."""

    def _Orlenta__execute(self, endpoint, text):
        return self.reply


def test_active_risk_and_matrix_replies_off_the_plain_road():
    client = _Answering()
    client._isloggedin, client._apiKey, client.reply = True, "KEY", ""
    pair = (["A"], [1], ["C"], [7], 1, "")
    replies = {"subclass": Text("0.1%0.2%0.3%"), "surrogate": "0.1%\ud800%0.3", "no text": 5,
               "subclass, short": Text("0.1%0.2")}
    scenarios = {}
    for name, reply in replies.items():
        for operation in ("Orlenta_ActiveRisk", "Orlenta_VectorActiveRisk", "Orlenta_MarginalActiveRisk",
                          "Orlenta_ComponentActiveRisk"):
            scenarios[f"{operation} {name}"] = _fields(client, reply=reply)(
                lambda run=getattr(client, operation): attempt(run, *pair))
        for operation in ("Orlenta_CorrelationMatrix", "Orlenta_VarianceCovarianceMatrix"):
            scenarios[f"{operation} {name}"] = _fields(client, reply=reply)(
                lambda run=getattr(client, operation): attempt(run, ["A"], [1], ""))
    assert_no_leak(Case(scenarios, cycles=10, watched=(client, *replies.values())),
                   "active risk and matrices off the plain road")


# --- Rolling historical series ---

HISTORICAL_PAIR_OPERATIONS = {  # name: its arguments after the portfolio pair and the window
    "_Orlenta__historicalCorrelation": (2, "2021-03-01"),
    "Orlenta_HistoricalCorrelation": ("2021-03-01",),
    "Orlenta_HistoricalBeta": ("2021-03-01",),
    "Orlenta_HistoricalRSquared": ("2021-03-01",),
    "Orlenta_HistoricalCovariance": ("2021-03-01",),
    "Orlenta_HistoricalAlpha": ("2021-03-01",),
    "Orlenta_HistoricalMultipleRegression": ("2021-03-01",),
}
COVERED_BY_OWN_CASES |= set(HISTORICAL_PAIR_OPERATIONS)


def _unparseable(client, call):
    """The call with a reply the table reader refuses (no text)."""
    def run():
        client._Orlenta__execute = lambda endpoint, text: 5
        try:
            return attempt(call)
        finally:
            del client._Orlenta__execute
    return run


@pytest.mark.parametrize("operation", HISTORICAL_PAIR_OPERATIONS)
def test_historical_pair_operation(faked, operation):
    client, fake = faked
    run = getattr(client, operation)
    rest = HISTORICAL_PAIR_OPERATIONS[operation]
    s1, q1, s2, q2, longer = ["A", "B"], [100, 50.5], ["C"], [1], [1, 2, 3]
    scenarios = _pipeline_scenarios(client, fake, "2021-03-01,0.5%2021-03-02,0.25,%",
                                    lambda: run(s1, q1, s2, q2, 30, *rest, decay=-1, shortvalue=True))
    scenarios |= {
        "unequal first": lambda: run(s1, longer, s2, q2, 30, *rest),
        "unequal second": lambda: run(s1, q1, s2, longer, 30, *rest),
        "unequal, raising": _fields(client, ThrowExceptions=True)(
            lambda: attempt(run, s1, q1, s2, longer, 30, *rest)),
        "window": lambda: run(s1, q1, s2, q2, 1.5, *rest),
        "window, raising": _fields(client, ThrowExceptions=True)(
            lambda: attempt(run, s1, q1, s2, q2, 1, *rest)),
        "window kind": lambda: attempt(run, s1, q1, s2, q2, "30", *rest),
        "unparseable": _unparseable(client, lambda: run(s1, q1, s2, q2, 30, *rest)),
        "symbol kind": lambda: attempt(run, s1, q1, 5, q2, 30, *rest),
        "symbols not texts": lambda: attempt(run, s1, q1, [1], q2, 30, *rest),
        "gate kind": lambda: attempt(run, s1, q1, s2, q2, 30, *rest, enddate=None),
        "count": lambda: attempt(run, s1),
        "too many": lambda: attempt(run, *range(12)),
        "keyword": lambda: attempt(run, s1, q1, s2, q2, 30, *rest, nonsense=1),
    }
    case = Case(scenarios, cycles=20, watched=(client, fake, s1, q1, s2, q2, longer))
    assert_no_leak(case, operation)


def test_historical_unparseable_replies(faked):
    client, fake = faked
    symbol, quantity = ["A", "B"], [1, 2]
    scenarios = {
        name: _unparseable(client, lambda name=name, keywords=keywords: getattr(client, name)(
            symbol, quantity, **keywords))
        for name, keywords in [("Orlenta_HistoricalValue", {"startdate": ""}), ("Orlenta_HistoricalRisk", {}),
                               ("Orlenta_HistoricalVol", {})]}
    case = Case(scenarios, cycles=40, watched=(client, fake, symbol, quantity))
    assert_no_leak(case, "unparseable historical replies")


# --- Fixed-income valuation ---


# --- Market and reference data, registrations and factor indices ---

_MARKET_SYMBOLS = {"symbol": ["A", "B"]}
_FACTOR = {**_MARKET_SYMBOLS, "quantile": 5, "method": 1, "metric": 2, "item": "PE", "lookback": 252,
           "index": "SPX", "startdate": "2023-01-01"}
# operation: (arguments, a reply it parses, arguments that fail its length check or None)
_MARKET_DATA = {
    "Orlenta_GetLastPrice": ({**_MARKET_SYMBOLS, "enddate": "2024-01-31"}, "1.5,2", None),
    "Orlenta_Industries": (_MARKET_SYMBOLS, "Software,Banks", None),
    "Orlenta_Sectors": (_MARKET_SYMBOLS, "Energy,", None),
    "Orlenta_FundamentalData": ({**_MARKET_SYMBOLS, "mode": 7}, "12.5,x", None),
    "Orlenta_CheckSymbols": (_MARKET_SYMBOLS, "TRUE,FALSE", None),
    "Orlenta_CurrentMarketDate": ({}, "2024-03-28", None),
    "Orlenta_RegisterBasket": ({**_MARKET_SYMBOLS, "quantity": [1, 2.5], "basketsymbol": "MYB",
                                "startdate": "2024-01-01"}, "TRUE", {"quantity": [1]}),
    "Orlenta_CustomData": ({"dates": ["2024-01-02", "x"], "values": [1, 2.5], "customsymbol": "CS1"}, "TRUE",
                           {"values": [1]}),
    "Orlenta_FactorIndex": ({**_FACTOR, "notional": 100.0, "returns": "false"}, "1,2,%3,4,%", None),
    "Orlenta_FactorIndexQuantile": ({**_FACTOR, "quantiledate": "2023-06-30"}, "1,2,%3,4,%", None),
}
COVERED_BY_OWN_CASES |= set(_MARKET_DATA)


@pytest.mark.parametrize("operation", _MARKET_DATA)
def test_market_data_operation(faked, operation):
    client, fake = faked
    run = getattr(client, operation)
    arguments, reply, unequal = _MARKET_DATA[operation]
    scenarios = _pipeline_scenarios(client, fake, reply, lambda: run(**arguments))

    def unparseable():
        client._Orlenta__execute = lambda endpoint, text: 5
        try:
            return attempt(run, **arguments)
        finally:
            del client._Orlenta__execute

    scenarios |= {
        "reply not a text": unparseable,
        "count": lambda: attempt(run, *range(12)),
        "keyword": lambda: attempt(run, **arguments, nonsense=1),
    }
    if arguments:
        first = next(iter(arguments))
        scenarios["first argument kind"] = lambda: attempt(run, **{**arguments, first: [1, 2]})
    if unequal is not None:
        scenarios["unequal lengths"] = lambda: run(**{**arguments, **unequal})
        scenarios["unequal lengths, raising"] = _fields(client, ThrowExceptions=True)(
            lambda: attempt(run, **{**arguments, **unequal}))
    case = Case(scenarios, cycles=20, watched=(client, fake, *arguments.values()))
    assert_no_leak(case, operation)


# --- every public callable has a case above ------------------------------------------------------

def test_every_public_callable_is_covered():
    covered_functions = set(MODULE_CASES) - {"responseExtensions"}
    functions = {name for name, value in vars(oc).items()
                 if callable(value) and not isinstance(value, type) and not name.startswith("__")}
    assert functions == covered_functions
    operations = {name for name in vars(oc.Orlenta)
                  if name.startswith(("Orlenta_", "_Orlenta__")) and callable(getattr(oc.Orlenta, name))}
    assert operations - {"Orlenta_Login", "_Orlenta__execute"} == (
        {o for o, _, _ in OPERATIONS} | COVERED_BY_OWN_CASES)
    assert {name for name in vars(oc._http) if not name.startswith("__")} == {
        "Timeout", "TimeoutHit", "setProxy", "retrieve"}
