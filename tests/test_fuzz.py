"""Fuzzing of everything that reads outside input, each target checked against a reference
written here in Python: the reply parsers and value conversions, the operations' handling of
their replies, the login's four replies, the unsealer `_a` and the transport's reading of
whatever a server sends.

Runs a short bounded number of examples per target by default, so that the file fits the
ordinary suite; ORLENTA_FUZZ=long (scripts/fuzz.sh) runs many more, without a deadline."""
from __future__ import annotations

import base64
import os
import re
import time

import pytest
from cryptography.hazmat.primitives.ciphers.aead import AESCCM
from hypothesis import HealthCheck, Phase, example, given, reject, settings, strategies as st

import orlenta_corvane as oc
from client_support import LOGIN_PATHS, PASSWORD, USER, VERSION, StandIn
from host_reference import (check_parsers, float_table, floats, host_float, host_int, param_length, same, text_table,
                            without_last)

R = oc.OrlentaResponse

settings.register_profile(
    "orlenta-fuzz",
    deadline=None,
    phases=[Phase.explicit, Phase.reuse, Phase.generate, Phase.target, Phase.shrink],
    suppress_health_check=[HealthCheck.function_scoped_fixture, HealthCheck.too_slow,
                           HealthCheck.data_too_large, HealthCheck.filter_too_much],
)
settings.register_profile("orlenta-fuzz-long", settings.get_profile("orlenta-fuzz"),
                          print_blob=True)
LONG = os.environ.get("ORLENTA_FUZZ") == "long"
PROFILE = settings.get_profile("orlenta-fuzz-long" if LONG else "orlenta-fuzz")


def fuzz(short: int, long: int):
    """The settings of one target: `short` examples by default, `long` in a long run."""
    return settings(PROFILE, max_examples=long if LONG else short)


class Text(str):
    """A text subclass: the parsers take their generic road for it."""


# --- strategies ---------------------------------------------------------------------------------

ANY_CHAR = st.one_of(st.characters(), st.characters(min_codepoint=0xD800, max_codepoint=0xDFFF))
ANY_TEXT = st.text(ANY_CHAR, max_size=80)
DIGITS = st.text("0123456789", max_size=30)
# Numbers in every written form the reader has a path for, and some it must refuse.
SIGNS = st.sampled_from(["", "", "-", "+", "+-", "-+", "--", "++", " ", "\u2003"])


def written(sign, whole, fraction, exponent, tail):
    """sign, whole digits, "." and fraction digits (or None), "e" and exponent (or None), tail."""
    return (sign + whole + ("" if fraction is None else "." + fraction)
            + ("" if exponent is None else exponent) + tail)


WRITTEN_NUMBER = st.builds(
    written, SIGNS, DIGITS, st.none() | DIGITS,
    st.none() | st.builds("{}{}{}".format, st.sampled_from("eE"), st.sampled_from(["", "+", "-"]),
                          st.text("0123456789", max_size=7)),
    st.sampled_from(["", "", "", " ", "_", "x", ":", "/", "\x00", "\u0663", "é", "\ud800", "e", "."]),
)
NUMBER_JUNK = st.lists(st.sampled_from(list("0123456789" * 3) + list("+-.eE_ :/\t") +
                                       ["\u0663", "\uff11", "\u2003", "\x00", "é", "\ud800", "\U0001d7d8",
                                        "inf", "nan", "Infinity"]), max_size=30).map("".join)
PIECE = st.one_of(WRITTEN_NUMBER, NUMBER_JUNK, st.floats().map(repr),
                  st.floats(allow_nan=False, allow_infinity=False).map(lambda f: f"{f:.25e}"))
NUMBER_LIST = st.lists(PIECE, max_size=10).map(",".join)
NUMBER_TABLE = st.lists(st.lists(PIECE, max_size=5).map(",".join).map(
    lambda row: row + "," if len(row) % 3 == 0 else row), max_size=5).map("%".join)
SEPARATORS = st.lists(st.sampled_from([",", "%", ",,", "%%", "-0", "nan", "", " 1 "]), max_size=8).map("".join)
REPLY = st.one_of(NUMBER_LIST, NUMBER_TABLE, ANY_TEXT, PIECE, SEPARATORS)


# --- reply parsers and conversions --------------------------------------------------------------

@fuzz(short=400, long=30_000)
@given(REPLY)
@example("+-5,-+5,+-0,+-.5e3")
@example("-0,1e-400,1e400,4.9406564584124654e-324,9007199254740993,123456789012345678901234")
def test_parsers_match_the_references(reply):
    check_parsers(oc, reply)
    # A text subclass takes the generic road, which must agree with the fast one.
    subclass = Text(reply)
    assert same(oc._listToDArray(subclass), floats(reply))
    assert same(oc._listTo2DArray(subclass), float_table(reply))
    assert oc._listTo2DSArray(subclass) == text_table(reply)


@fuzz(short=12, long=300)
@given(st.lists(PIECE, min_size=1, max_size=12), st.integers(1, 8_000), st.sampled_from([",", "%", ",%"]),
       st.integers(0, 3_000))
def test_long_replies(pieces, repeats, separator, digit_run):
    # Long rows and tables, and numbers longer than any exact fast path.
    reply = separator.join(pieces * repeats)
    check_parsers(oc, reply)
    for number in ("1" * digit_run + ".5", "0." + "0" * digit_run + "1e" + str(digit_run),
                   "-" + "9" * digit_run + "e-" + str(digit_run)):
        check_parsers(oc, number)
        check_parsers(oc, ",".join([number] * 3))


@fuzz(short=300, long=20_000)
@given(st.one_of(ANY_TEXT, st.text(st.sampled_from("ticker=&,A1é\ud800"), max_size=40)),
       st.one_of(st.sampled_from(["ticker", "ticker1", "", "A", "é", "\ud800"]), ANY_TEXT))
@example("ticker=A,B&ticker", "ticker")
@example("x=1&\ud800=a,b", "\ud800")
def test_url_param_length_matches_the_reference(query, name):
    try:
        expected = param_length(query, name)
    except IndexError:
        with pytest.raises(IndexError):
            oc._urlParamLength(query, name)
    else:
        assert oc._urlParamLength(query, name) == expected
        assert oc._urlParamLength(Text(query), name) == expected


# --- the operations' replies, through a client whose transport is a stand-in ----------------------

def decoded(figure):
    """A conditional figure of method 15 from the fractional digits of its reply number,
    the whole part taken as _toInt takes it."""
    return (figure - host_int(figure)) * 10000000000.0


def var_reply(reply, method=1, total=False, conditional=False, **_):
    conditional = bool(conditional) and method == 15
    if total:
        figure = host_float(reply)
        return decoded(figure) if conditional else figure
    figures = floats(reply)
    return [decoded(f) for f in figures] if conditional else figures


def gross(reply):
    total = 0.0
    for figure in floats(reply):
        total += abs(figure)
    return [total]


def one_or_each(reply, total=True, **_):
    return [host_float(reply)] if total else floats(reply)


# operation: (how it reads a reply, what it returns for the reply "ERROR" or a failed request)
OPERATIONS = {
    "Orlenta_Distribution": (lambda reply, **_: text_table(reply), lambda **_: [[0], [0]]),
    "_Orlenta__var": (var_reply, lambda total=False, **_: 0 if total else [0]),
    "Orlenta_PortfolioRisk": (lambda reply, **k: var_reply(reply, total=True, **k), lambda **_: 0),
    "Orlenta_IndividualRisk": (lambda reply, **k: var_reply(reply, total=False, **k), lambda **_: [0]),
    "Orlenta_DifferentialRisk": (lambda reply, **_: floats(reply), lambda **_: [0]),
    "Orlenta_MarginalRisk": (lambda reply, **_: floats(reply), lambda **_: [0]),
    "Orlenta_ComponentRisk": (lambda reply, **_: floats(reply), lambda **_: [0]),
    "Orlenta_Value": (lambda reply, total=True, **_: gross(reply) if total else floats(reply),
                      lambda **_: [0]),
    "Orlenta_StandardDev": (one_or_each, lambda **_: [0]),
    "Orlenta_DailyProfit": (one_or_each, lambda **_: [0]),

    # Sensitivities, stress, volatility and returns
    "Orlenta_Sensitivity": (one_or_each, lambda **_: [0]),
    "Orlenta_RateSensitivity": (one_or_each, lambda **_: [0]),
    "Orlenta_StressImpact": (lambda reply, **_: float_table(reply), lambda **_: [[0], [0]]),
    "Orlenta_Volatility": (one_or_each, lambda **_: [0]),
    "Orlenta_ExpectedReturn": (lambda reply, total=False, **_: one_or_each(reply, total), lambda **_: [0]),
    "Orlenta_ReturnsAnalysis": (lambda reply, total=False, **_: one_or_each(reply, total), lambda **_: [0]),

    # Pairwise statistics and regression

    # Active risk and covariance matrices

    # Rolling historical series
    "Orlenta_HistoricalRisk": (lambda reply, **_: text_table(reply), lambda **_: [[0], [0]]),
    "Orlenta_HistoricalVol": (lambda reply, **_: text_table(reply), lambda **_: [[""], [""]]),

    # Fixed-income valuation
    "Orlenta_BondValuation": (one_or_each, lambda **_: [0]),
    "Orlenta_IRSValuation": (one_or_each, lambda **_: [0]),
    "Orlenta_PV01": (one_or_each, lambda **_: [0]),
    "Orlenta_MappedPv01": (lambda reply, **_: float_table(reply), lambda **_: [[0], [0]]),

    # Market and reference data, registrations and factor indices
}
KEYWORDS = {
    "_Orlenta__var": st.fixed_dictionaries({"method": st.sampled_from([1, 15, 15.0]), "total": st.booleans(),
                                            "conditional": st.sampled_from([False, True, 1, "yes"])}),
    "Orlenta_PortfolioRisk": st.fixed_dictionaries({"method": st.sampled_from([1, 15]),
                                                    "conditional": st.booleans()}),
    "Orlenta_IndividualRisk": st.fixed_dictionaries({"method": st.sampled_from([1, 15]),
                                                     "conditional": st.booleans()}),
    "Orlenta_Value": st.fixed_dictionaries({"total": st.booleans()}),
    "Orlenta_StandardDev": st.fixed_dictionaries({"total": st.booleans()}),
    "Orlenta_DailyProfit": st.fixed_dictionaries({"total": st.booleans()}),
    # Sensitivities, stress, volatility and returns
    **{name: st.fixed_dictionaries({**{k: st.just(v) for k, v in required.items()},
                                    "total": st.sampled_from([True, False, 0, 1.0, None, "", "x"])})
       for name, required in {
           "Orlenta_Sensitivity": {"greek": "delta"},
           "Orlenta_RateSensitivity": {"rateshift": 0.01},
           "Orlenta_StressImpact": {"method": 1, "spotstress": -0.1, "volstress": 0.05, "indexstress": -0.2},
           "Orlenta_Volatility": {"voltype": 1},
           "Orlenta_ExpectedReturn": {},
           "Orlenta_ReturnsAnalysis": {"method": 1, "returntype": 2},
       }.items()},
    # Fixed-income valuation
    **dict.fromkeys(["Orlenta_BondValuation", "Orlenta_PV01"], st.fixed_dictionaries({
        "method": st.sampled_from([1, "x"]), "total": st.sampled_from([True, False, 0, "yes", None]),
        "creditspread": st.sampled_from([None, [], [0.01, 0.02]]), "price": st.sampled_from([None, [99, 101.5]])})),
    "Orlenta_IRSValuation": st.fixed_dictionaries({"method": st.just(1), "total": st.booleans()}),
}
CALLS = st.sampled_from(sorted(OPERATIONS)).flatmap(
    lambda name: st.tuples(st.just(name), KEYWORDS.get(name, st.just({}))))
OPERATION_REPLY = st.one_of(REPLY, st.sampled_from(["ERROR", "ACCESS_DENIED", "TRUE", "", "-0", "-0.0,-0"]))


RAISED = object()


def answered(client, transport, call, reply, hit, throwing):
    """Runs `call()` on a client whose stand-in transport answers `reply` (or fails, with `hit`).
    Returns (result, the pipeline's own failure or None). When the client throws and the pipeline
    failed, checks the exception it raised instead, and the result is RAISED."""
    transport.reply, transport.TimeoutHit = reply, hit
    client.ThrowExceptions = throwing
    client._error, client._exceptionError = R.OK, ""
    failure = R.TIMEOUT if hit else R.ACCESS_DENIED if reply == "ACCESS_DENIED" else None
    if failure is not None and throwing:
        with pytest.raises(Exception) as raised:
            call()
        assert type(raised.value) is Exception and raised.value.args == (failure,)
        return RAISED, failure
    return call(), failure


@fuzz(short=400, long=20_000)
@given(call=CALLS, reply=OPERATION_REPLY, hit=st.booleans(), throwing=st.booleans())
@example(call=("Orlenta_PortfolioRisk", {"method": 15, "conditional": True}), reply="-0", hit=False,
         throwing=False)
def test_operation_replies(stand_in, call, reply, hit, throwing):
    client, transport = stand_in
    name, keywords = call
    parse, placeholder = OPERATIONS[name]
    result, failure = answered(client, transport,
                               lambda: getattr(client, name)(["A", "B"], [100, 50], **keywords),
                               reply, hit, throwing)
    if result is not RAISED:
        if failure is not None or reply == "ERROR":
            assert same(result, placeholder(**keywords))
        else:
            assert same(result, parse(reply, **keywords))
    assert client._error is (failure or R.OK)
    assert client._exceptionError == ""


# --- the login's replies --------------------------------------------------------------------------

def encoded(value):
    """How the request text carries an inserted value: the four form characters escaped."""
    return value.replace("%", "%25").replace("&", "%26").replace("+", "%2B").replace("=", "%3D")


class LoginStandIn(StandIn):
    """Answers each login request by its path: replies[path], hits[path]; any other request
    as a StandIn does."""

    def __init__(self, replies, hits):
        super().__init__()
        self.replies, self.hits = replies, hits

    def retrieve(self, url, method, data):
        for path in LOGIN_PATHS:
            if url.endswith(path):
                self.sent.append((url, method, data))
                self.TimeoutHit = self.hits[path]
                return self.replies[path]
        return super().retrieve(url, method, data)


LOGIN_TEXT = st.text(max_size=40)  # a transport hands out no lone surrogates
LOGIN_REPLIES = st.tuples(
    st.one_of(LOGIN_TEXT, st.just("http://127.0.0.1:1/an/")),
    st.one_of(LOGIN_TEXT, st.sampled_from(["FALSE", "XXXAAPL,MSFTYYYY", "ab&c=d+e%f"])),
    st.one_of(LOGIN_TEXT, st.integers(-5, 10**6).map(str), st.sampled_from(["FALSE", "ERROR", " 3 ", "1_0",
                                                                          "\u0663", "2.5", "1e3"])),
    st.one_of(LOGIN_TEXT, st.sampled_from(["TRUE", "TRUE", "FALSE", "true"])),
)


@fuzz(short=200, long=10_000)
@given(replies=LOGIN_REPLIES, failed_at=st.sampled_from([None, None, None, 0, 1, 2, 3]),
       throwing=st.booleans())
def test_login_replies(replies, failed_at, throwing):
    """failed_at: the request whose transport call fails, if any."""
    server, assets, limit, verdict = replies
    hits = [index == failed_at for index in range(4)]
    transport = LoginStandIn(dict(zip(LOGIN_PATHS, replies)), dict(zip(LOGIN_PATHS, hits)))
    client = oc.Orlenta()
    client._aHttp = transport
    client.ThrowExceptions = throwing

    # The reference: the steps in order, up to the first failed request or unreadable limit.
    expected_limit, error_text = 250, ""
    steps = 4 if failed_at is None else failed_at + 1
    if steps >= 3 and failed_at != 2 and limit not in ("FALSE", "ERROR"):
        try:
            expected_limit = int(limit)
        except ValueError as error:
            error_text, steps, failed_at = str(error), 3, None
    logged_in = steps == 4 and failed_at is None and not error_text and verdict == "TRUE"

    if throwing and (failed_at is not None or error_text):
        with pytest.raises(Exception) as raised:
            client.Orlenta_Login("key", USER, PASSWORD, 5)
        assert type(raised.value) is Exception
        assert str(raised.value) == (error_text or "TIMEOUT")
    else:
        assert client.Orlenta_Login("key", USER, PASSWORD, 5) is logged_in
    assert len(transport.sent) == steps
    assert client._error is (R.TIMEOUT if failed_at is not None else R.OK)
    assert client._exceptionError == (error_text or ("TIMEOUT" if throwing and failed_at is not None else ""))
    assert client.LoggedIn is logged_in
    assert oc._a(client._OrlentaServer) == server
    assets_kept = steps >= 2 and failed_at != 1 and assets != "FALSE"
    if assets_kept:
        assert oc._a(client._assetList) == assets
    else:
        assert client._assetList == ""
    assert client._posLimit == expected_limit

    if not logged_in:
        return
    # The replies reach the next request only as encoded values, and the limit is applied.
    transport.sent.clear()
    transport.reply, transport.TimeoutHit = "done", False
    client.ThrowExceptions = False
    outcome = client._Orlenta__execute("calc.zpx", "code=K&ticker=A,B,C")
    if expected_limit < 3:
        assert outcome is R.ERROR and client._error is R.POSITION_LIMIT_ERROR and not transport.sent
        return
    assert outcome == "done"
    [(url, method, data)] = transport.sent
    assert url == server + "calc.zpx" and method == 1
    assets_part = "&assets=" + encoded("USD") + encoded(assets[3:-4]) if assets_kept else ""
    assert data == (f"code=K&ticker=A,B,C{assets_part}&username={encoded(USER)}"
                    f"&password={encoded(PASSWORD)}&version={VERSION}")


# --- the unsealer -------------------------------------------------------------------------------

TAG = 16
B64 = re.compile(rb"[A-Za-z0-9+/]*={0,2}")


def keystream_xor(key, nonce, data):
    return AESCCM(key, tag_length=TAG).encrypt(nonce, data, None)[:-TAG]


def strict_b64(part):
    if len(part) % 4 or not B64.fullmatch(part):
        raise ValueError("invalid Base64 text")
    return base64.b64decode(part)


def reference_unseal(sealed, key):
    """_a with a given key, in Python; raises what _a raises."""
    if not isinstance(key, bytes):
        raise TypeError("key must be a byte string")
    if len(key) not in (16, 24, 32):
        raise ValueError("key must be 16, 24 or 32 bytes long")
    if not isinstance(sealed, (str, bytes)):
        raise TypeError("sealed text must be bytes or str")
    if isinstance(sealed, str):
        if len(sealed) < 16 or not sealed.isascii():
            raise ValueError("not a sealed text")
        sealed = sealed.encode("ascii")
    if len(sealed) < 16:
        raise ValueError("not a sealed text")
    nonce, ciphertext = strict_b64(sealed[-16:]), strict_b64(sealed[:-16])
    if not 7 <= len(nonce) <= 13:
        raise ValueError("nonce must be 7 to 13 bytes long")
    return keystream_xor(key, nonce, ciphertext).decode("utf-8")


def mutated(text, position, insert):
    position %= len(text) + 1
    return text[:position] + insert + text[position + 1:]


# Sealed-looking texts: Base64 of a ciphertext and of a nonce of any length, sometimes altered.
SEALED_LIKE = st.builds(
    lambda ciphertext, nonce, alter, position, insert, as_text:
        (lambda s: s.decode("latin-1") if as_text else s)(
            mutated(base64.b64encode(ciphertext) + base64.b64encode(nonce), position, insert)
            if alter else base64.b64encode(ciphertext) + base64.b64encode(nonce)),
    st.binary(max_size=64), st.binary(min_size=5, max_size=15), st.booleans(), st.integers(0, 200),
    st.sampled_from([b"", b"=", b"==", b"A", b"-", b"\xff", b" ", b"\x00"]), st.booleans(),
)
SEALED_INPUT = st.one_of(SEALED_LIKE, ANY_TEXT, st.binary(max_size=80),
                         st.sampled_from([None, 5, bytearray(b"A" * 16), memoryview(b"A" * 16)]))
KEY = st.one_of(st.sampled_from([16, 24, 32]).flatmap(lambda n: st.binary(min_size=n, max_size=n)),
                st.binary(max_size=40), st.sampled_from(["", "k", None, 0, bytearray(16)]))


@fuzz(short=400, long=20_000)
@given(SEALED_INPUT, KEY)
def test_unseal_any_input(sealed, key):
    try:
        result = oc._a(sealed, key)
    except (ValueError, TypeError, UnicodeDecodeError) as error:
        result = error
    if key == "":
        assert isinstance(result, (str, ValueError, TypeError, UnicodeDecodeError))
        if isinstance(sealed, (str, bytes)) and not isinstance(result, Exception):
            assert oc._a(oc._b(result)) == result
        return
    try:
        expected = reference_unseal(sealed, key)
    except (ValueError, TypeError, UnicodeDecodeError) as error:
        assert type(result) is type(error), (result, error)
    else:
        assert type(result) is str and result == expected


@fuzz(short=100, long=10_000)
@given(st.text(max_size=200))
def test_unseal_of_sealed_text_round_trips(plain):
    sealed = oc._b(plain)
    assert oc._a(sealed) == oc._a(sealed.decode("ascii")) == plain


# --- the transport ------------------------------------------------------------------------------

TRANSPORT_TIMEOUT = 0.5


@pytest.fixture(scope="module")
def transport():
    """One transport for every example: a reply must not spoil the next one."""
    made = oc._http()
    made.Timeout = TRANSPORT_TIMEOUT
    return made


COMMON_STATUS = st.sampled_from([200, 200, 200, 201, 204, 206, 299, 301, 304, 400, 404, 500, 503])
# A 1xx status is only ever an interim one, so the wait for the final reply outlasts the time-out:
# those examples are rarer.
STATUS = st.one_of(COMMON_STATUS, COMMON_STATUS, COMMON_STATUS, st.integers(200, 599), st.integers(100, 599))
BODY = st.one_of(st.binary(max_size=300), st.text(max_size=100).map(lambda t: t.encode("utf-8")),
                 st.builds(lambda pad, text: (pad + text + pad).encode("utf-8"),
                           st.sampled_from([" ", "\n", "\t\r\n", "\u3000", "\x85"]), st.text(max_size=50)),
                 st.binary(min_size=1, max_size=16).map(lambda b: b * 4096))


def utf8(body):
    try:
        return body.decode("utf-8")
    except UnicodeDecodeError:
        return None


def check_retrieved(transport, service, url, succeeds, body, started):
    text = transport.retrieve(url, 1, "q=1")
    elapsed = time.monotonic() - started
    assert type(text) is str
    assert transport.TimeoutHit is (not succeeds), text
    if succeeds:
        assert text == body.decode("utf-8").strip()
    else:
        assert text and text == text.strip()
    assert elapsed < TRANSPORT_TIMEOUT + 10  # a trickle may go on; none outlasts the service's bound
    assert service.errors == []


@fuzz(short=100, long=1_500)
@given(status=STATUS, body=BODY, chunked=st.one_of(st.none(), st.integers(1, 700)), cut=st.floats(0, 1),
       cut_short=st.booleans(), close=st.integers(0, 30))
def test_transport_reads_any_reply(loopback_service, transport, status, body, chunked, cut, cut_short, close):
    service = loopback_service
    service.reset()
    if status < 200 or status in (204, 304):
        # These have no body (nor chunks): a server that sends one breaks the protocol, and what
        # it sent would wait on the connection to be read as the start of the next reply.
        body, chunked, cut_short = b"", None, False
    cut_after = None
    if cut_short and (chunked or body):
        limit = len(body) if chunked else len(body) - 1
        cut_after = min(int(cut * (limit + 1)), limit)
    if close == 0:
        service.set_default(close=True)  # libcurl asks once more on a new connection; refused too
        succeeds = False
    else:
        service.reply(body, status=status, chunked=chunked or False, cut_after=cut_after, path="fuzz")
        succeeds = 200 <= status <= 299 and cut_after is None and utf8(body) is not None
    check_retrieved(transport, service, service.url("fuzz"), succeeds, body, time.monotonic())


@fuzz(short=3, long=60)
@example(body=b"7", gap=0.1, delay=0.0, chunked=True)  # the framing after the data outlasts the time-out
@given(body=st.binary(min_size=1, max_size=3), gap=st.sampled_from([0.01, 0.03, 0.08, 0.7]),
       delay=st.sampled_from([0.0, 0.0, 0.2, 0.8]), chunked=st.sampled_from([False, True, 1]))
def test_transport_reads_slow_replies(loopback_service, transport, body, gap, delay, chunked):
    # The time-out bounds each silence: a steady trickle succeeds, chunk framing included, and a
    # longer pause fails.
    service = loopback_service
    service.reset()
    try:
        service.reply(body, trickle=gap, delay=delay, chunked=chunked, path="slow")
    except ValueError:
        reject()  # a trickle the service would not finish within its bound
    # The first byte goes at once: a body of one byte sent as it is has no gap.
    gaps = bool(chunked) or len(body) > 1
    succeeds = (gap < TRANSPORT_TIMEOUT or not gaps) and delay < TRANSPORT_TIMEOUT and utf8(body) is not None
    check_retrieved(transport, service, service.url("slow"), succeeds, body, time.monotonic())


# --- rolling historical series: the operations that take more than a position list ------------------

PAIR = (["A", "B"], [100, 50], ["C"], [1], 30)
HISTORICAL_CALLS = {  # name: (positional arguments, placeholder for the reply "ERROR" or a failed request)
    "Orlenta_HistoricalValue": ((["A", "B"], [100, 50], "2021-03-01"), [0]),
    "_Orlenta__historicalCorrelation": ((*PAIR, 1, "2021-03-01"), [[""], [""]]),
    **{name: ((*PAIR, "2021-03-01"), [[""], [""]])
       for name in ("Orlenta_HistoricalCorrelation", "Orlenta_HistoricalBeta", "Orlenta_HistoricalRSquared",
                    "Orlenta_HistoricalCovariance", "Orlenta_HistoricalAlpha",
                    "Orlenta_HistoricalMultipleRegression")},
}


@fuzz(short=150, long=10_000)
@given(name=st.sampled_from(sorted(HISTORICAL_CALLS)), reply=OPERATION_REPLY, hit=st.booleans(),
       throwing=st.booleans())
def test_historical_replies(stand_in, name, reply, hit, throwing):
    client, transport = stand_in
    args, placeholder = HISTORICAL_CALLS[name]
    result, failure = answered(client, transport, lambda: getattr(client, name)(*args), reply,
                               hit, throwing)
    if result is not RAISED:
        expected = placeholder if failure is not None or reply == "ERROR" else text_table(reply)
        assert same(result, expected)
    assert client._error is (failure or R.OK)
    assert client._exceptionError == ""


# --- Pairwise statistics and regression ---------------------------------------------------------

def regression_sections(reply):
    """A regression reply's sections after one closing "%", each read as a reply list."""
    return [floats(section) for section in without_last(reply, "%").split("%")]


def pairwise_reference(name, reply):
    """(result, outcome recorded) for a reply that passed the error-reply test."""
    if name == "Orlenta_MultipleRegression":
        sections = regression_sections(reply)
        return (sections[:4], None) if len(sections) >= 4 else ([[0], [0]], R.SERIALIZATION_ERROR)
    if name == "Orlenta_VectorMultipleRegression":
        return regression_sections(reply), None
    if name == "_Orlenta__correlation":
        return [host_float(reply)], None
    if name.startswith("Orlenta_Vector"):
        return floats(reply), None
    return host_float(reply), None


PAIRWISE = {  # operation: (arguments after the pair, its placeholder for a failed reply)
    "_Orlenta__correlation": ((1, ""), [0]),
    **{name: (("",), 0) for name in ("Orlenta_Correlation", "Orlenta_Beta", "Orlenta_Alpha",
                                     "Orlenta_Covariance", "Orlenta_RSquared")},
    "Orlenta_TrackingError": ((1, ""), 0),
    **{name: (("",), [0]) for name in ("Orlenta_VectorCorrelation", "Orlenta_VectorBeta",
                                       "Orlenta_VectorAlpha", "Orlenta_VectorCovariance",
                                       "Orlenta_VectorRSquared")},
    "Orlenta_VectorTrackingError": ((1, ""), [0]),
    "Orlenta_MultipleRegression": ((1, ""), [[0], [0]]),
    "Orlenta_VectorMultipleRegression": ((1, ""), [[0], [0]]),
}
SECTIONS_REPLY = st.lists(st.one_of(NUMBER_LIST, st.sampled_from(["", "n/a", "1,"])), max_size=7).map(
    "%".join).flatmap(lambda text: st.sampled_from([text, text + "%", text + "%%"]))


@fuzz(short=300, long=20_000)
@given(name=st.sampled_from(sorted(PAIRWISE)), reply=st.one_of(OPERATION_REPLY, SECTIONS_REPLY),
       hit=st.booleans(), throwing=st.booleans())
@example(name="Orlenta_MultipleRegression", reply="1%2%3%", hit=False, throwing=True)
@example(name="Orlenta_MultipleRegression", reply="ERROR%", hit=False, throwing=False)
def test_pairwise_replies(stand_in, name, reply, hit, throwing):
    client, transport = stand_in
    args, placeholder = PAIRWISE[name]
    result, failure = answered(
        client, transport, lambda: getattr(client, name)(["A", "B"], [100, 50], ["C"], [1], *args),
        reply, hit, throwing)
    recorded = failure
    if result is not RAISED:
        if failure is not None or reply == "ERROR":
            assert same(result, placeholder)
        else:
            expected, recorded = pairwise_reference(name, reply)
            assert same(result, expected)
    assert client._error is (recorded or R.OK)
    assert client._exceptionError == ("SERIALIZATION ERROR" if recorded is R.SERIALIZATION_ERROR else "")


# --- Active risk and covariance matrices ------------------------------------------------------------
# These take two portfolios, or a position list and a start date, so they have a target of their
# own: a client whose pipeline hands back the reply as it is (a text subclass too, which takes the
# readers' generic road).

def benchmark_rows(reply, rows):
    """The per-position active-risk table: for benchmark position j, the figures of groups 3j,
    3j+1 and 3j+2 fill its three cells in turn; None when a group is missing or a figure would
    land outside its row."""
    groups = without_last(reply, "%").split("%")
    table = [[0, 0, 0] for _ in range(rows)]
    for j in range(rows):
        if 3 * j + 2 >= len(groups):
            return None
        figures = floats(groups[3 * j]) + floats(groups[3 * j + 1]) + floats(groups[3 * j + 2])
        for position, figure in enumerate(figures):
            if position >= 3:
                return None
            table[j][position] = figure
    return table


# operation: (how it reads a reply for a benchmark of `rows` positions, None when it cannot;
# what it returns for "ERROR"; what it returns for a reply it cannot read)
ACTIVE_RISK_READERS = {
    "Orlenta_ActiveRisk": (lambda reply, rows: [floats(g) for g in without_last(reply, "%").split("%")],
                           [[0], [0]], [[0], [0]]),
    "Orlenta_VectorActiveRisk": (benchmark_rows, [[0], [0]], [[0], [0]]),
    "Orlenta_MarginalActiveRisk": (benchmark_rows, [[0], [0]], [[0], [0]]),
    "Orlenta_ComponentActiveRisk": (lambda reply, rows: floats(reply), [0], None),
    "Orlenta_CorrelationMatrix": (lambda reply, rows: float_table(without_last(reply, "%")), [0], [[0]]),
    "Orlenta_VarianceCovarianceMatrix": (lambda reply, rows: float_table(without_last(reply, "%")),
                                         [0], [[0]]),
}


class Answering(oc.Orlenta):
    def _Orlenta__execute(self, endpoint, text):
        return self.reply


GROUPS = st.lists(st.one_of(PIECE, PIECE, PIECE, NUMBER_LIST, st.just("")), max_size=10)
GROUPED_REPLY = st.one_of(
    st.builds(lambda groups, tail: "%".join(groups) + tail, GROUPS,
              st.sampled_from(["", "", "%", "%%", ",", "%%%"])),
    REPLY, st.sampled_from(["ERROR", "ERROR%", ""]))


@fuzz(short=300, long=20_000)
@given(operation=st.sampled_from(sorted(ACTIVE_RISK_READERS)), rows=st.integers(0, 3),
       reply=GROUPED_REPLY, subclass=st.booleans(), throwing=st.booleans())
@example(operation="Orlenta_VectorActiveRisk", rows=2, reply="1%2%3%4%5%6%%", subclass=False,
         throwing=False)
def test_active_risk_and_matrix_replies(operation, rows, reply, subclass, throwing):
    read, on_error, on_unreadable = ACTIVE_RISK_READERS[operation]
    client = Answering()
    client._isloggedin, client._apiKey, client.ThrowExceptions = True, "KEY", throwing
    client.reply = Text(reply) if subclass else reply
    benchmark = [f"S{j}" for j in range(rows)]
    if operation.endswith("Matrix"):
        result = getattr(client, operation)(benchmark, [1] * rows, "")
    else:
        result = getattr(client, operation)(["A"], [1], benchmark, [1] * rows, 1, "")
    expected = on_error if reply == "ERROR" else read(reply, rows)
    if expected is None:
        assert same(result, on_unreadable)
        assert (client._error, client._exceptionError) == (R.SERIALIZATION_ERROR, "SERIALIZATION ERROR")
    else:
        assert same(result, expected)
        assert (client._error, client._exceptionError) == (R.OK, "")
