"""Sealed texts (`_b`, `_a`) and the machine key (`_getKey`), checked against an
independent AES-CCM implementation."""
import base64
import hashlib
import re
import socket
from pathlib import Path

import pytest
from cryptography.hazmat.primitives.ciphers.aead import AESCCM
from hypothesis import given, settings, strategies as st

import orlenta_corvane as oc

DEVELOPMENT_KEY = b"orlenta-local-development-key-32"
TAG = 16


def keystream_xor(key, nonce, data):
    """CCM payload keystream: CCM's ciphertext of the data without its tag."""
    return AESCCM(key, tag_length=TAG).encrypt(nonce, data, None)[:-TAG]


def seal_with(key, nonce, plain):
    data = plain.encode("utf-8") if isinstance(plain, str) else plain
    return base64.b64encode(keystream_xor(key, nonce, data)) + base64.b64encode(nonce)


def b64_strict(part):
    decoded = base64.b64decode(part, validate=True)
    assert base64.b64encode(decoded) == part  # canonical, "=" padded
    return decoded


def open_sealed(key, sealed):
    """Independent unsealing of a `_b` result."""
    ciphertext, nonce = b64_strict(sealed[:-16]), b64_strict(sealed[-16:])
    assert len(nonce) == 11
    return keystream_xor(key, nonce, ciphertext).decode("utf-8")


@pytest.fixture(scope="module")
def development_key():
    try:
        round_trips = open_sealed(DEVELOPMENT_KEY, oc._b("probe")) == "probe"
    except UnicodeDecodeError:
        round_trips = False
    if not round_trips:
        pytest.skip("this build seals under another key than the development one")
    return DEVELOPMENT_KEY


# --- _b -------------------------------------------------------------------------------

@pytest.mark.parametrize("plain, ciphertext_chars", [
    ("", 0), ("a", 4), ("hello", 8), ("abc", 4), ("é", 4), ("€uro", 8), ("x" * 48, 64),
])
def test_seal_layout(plain, ciphertext_chars):
    sealed = oc._b(plain)
    assert type(sealed) is bytes
    assert len(sealed) == ciphertext_chars + 16
    # 11 nonce bytes: always exactly one "=" closing the nonce part.
    assert sealed[-16:].endswith(b"=") and not sealed[-16:].endswith(b"==")
    assert len(b64_strict(sealed[:-16])) == len(plain.encode("utf-8"))


def test_seal_of_five_bytes_pads_both_parts_once():
    sealed = oc._b("hello")
    assert re.fullmatch(rb"[A-Za-z0-9+/]{7}=[A-Za-z0-9+/]{15}=", sealed)


def test_each_seal_draws_a_fresh_nonce():
    first, second = oc._b("same text"), oc._b("same text")
    assert first[-16:] != second[-16:] and first[:-16] != second[:-16]
    assert oc._a(first) == oc._a(second) == "same text"


@settings(max_examples=60, deadline=None)
@given(st.text())
def test_seal_matches_independent_ccm(development_key, plain):
    sealed = oc._b(plain)
    assert open_sealed(development_key, sealed) == plain
    assert oc._a(sealed) == oc._a(sealed.decode("ascii")) == plain


def test_long_text_spans_many_counter_blocks(development_key):
    plain = "".join(chr(0x20 + i % 0x3000) for i in range(20_000))
    assert open_sealed(development_key, oc._b(plain)) == plain


@pytest.mark.parametrize("message, error", [
    (5, AttributeError), (None, AttributeError), (b"bytes", AttributeError),
    (bytearray(b"x"), AttributeError), ("lone \ud800", UnicodeEncodeError),
])
def test_seal_refuses_non_texts(message, error):
    with pytest.raises(error):
        oc._b(message)


# --- _a -------------------------------------------------------------------------------

KEYS = {n: bytes(range(7, 7 + n)) for n in (16, 24, 32)}


# A 16-character nonce part holds 10, 11 or 12 bytes (two, one or no "=").
@pytest.mark.parametrize("key_length", [16, 24, 32])
@pytest.mark.parametrize("nonce_length", [10, 11, 12])
@pytest.mark.parametrize("plain", ["", "K", "a=1&b=2", "Grüße, 日本 🎉", "0123456789abcdef" * 5])
def test_unseal_with_key_matches_independent_ccm(key_length, nonce_length, plain):
    key = KEYS[key_length]
    nonce = bytes(range(200, 200 + nonce_length))
    sealed = seal_with(key, nonce, plain)
    assert len(sealed) - len(base64.b64encode(plain.encode())) == 16
    assert oc._a(sealed, key) == plain
    assert oc._a(sealed.decode("ascii"), aa=key) == plain


def test_empty_text_key_selects_the_default_key():
    sealed = oc._b("default")
    assert oc._a(sealed) == oc._a(sealed, "") == oc._a(msg=sealed, aa="") == "default"


def test_empty_bytes_key_does_not_fall_back_to_the_default():
    with pytest.raises(ValueError):
        oc._a(oc._b("default"), b"")


def test_wrong_key_goes_undetected():
    sealed = seal_with(KEYS[16], bytes(11), "ascii only text")
    try:
        result = oc._a(sealed, KEYS[32])
    except UnicodeDecodeError:
        return
    assert result != "ascii only text"


def test_deciphered_bytes_that_are_not_utf8():
    with pytest.raises(UnicodeDecodeError):
        oc._a(seal_with(KEYS[24], bytes(12), b"ok \xff"), KEYS[24])


VALID_NONCE = base64.b64encode(bytes(11)).decode()


@pytest.mark.parametrize("key, error", [
    (b"k" * 15, ValueError), (b"k" * 17, ValueError), (b"k" * 33, ValueError),
    ("k" * 16, TypeError), (bytearray(16), TypeError), (None, TypeError), (16, TypeError),
])
def test_unseal_key_errors(key, error):
    with pytest.raises(error):
        oc._a("QUFB" + VALID_NONCE, key)


@pytest.mark.parametrize("sealed", [
    "", "A" * 15, b"A" * 15,                          # shorter than the nonce part
    "!" * 16, "A" * 15 + "*",                         # nonce part not Base64
    "AAAAAAAAAAAAA===", "AAAAAAAAAAAA=AAA",           # misplaced or surplus padding
    "A" + VALID_NONCE, "AAAAA" + VALID_NONCE,         # ciphertext part of a bad length
    "AB=C" + VALID_NONCE, "AA==AAAA" + VALID_NONCE,   # "=" inside the ciphertext part
    "AA\nA" + VALID_NONCE, b"AA\xffA" + VALID_NONCE.encode(),
    "é" * 20,                                         # non-ASCII text
])
@pytest.mark.parametrize("key", ["", KEYS[32]])
def test_malformed_sealed_texts(sealed, key):
    with pytest.raises(ValueError):
        oc._a(sealed, key)


# --- _getKey --------------------------------------------------------------------------

def interface_addresses():
    """48-bit addresses of the non-loopback interfaces, as the kernel lists them."""
    found = set()
    for link in Path("/sys/class/net").glob("*"):
        try:
            if int((link / "flags").read_text(), 16) & 0x8:  # IFF_LOOPBACK
                continue
            value = int((link / "address").read_text().strip().replace(":", "") or "0", 16)
        except (OSError, ValueError):
            continue
        if value and value < 1 << 48:
            found.add(value)
    return found


def test_machine_key():
    first, second = oc._getKey(), oc._getKey()
    assert type(first) is bytes and first != second
    plain = oc._a(first)
    assert oc._a(second) == plain
    match = re.fullmatch(r"(\d{1,3}(?:\.\d{1,3}){3}):([0-9a-f]{64})", plain)
    assert match, plain
    address, digest = match.groups()
    assert address in socket.gethostbyname_ex(socket.gethostname())[2]
    hardware = interface_addresses()
    if hardware:
        assert digest in {hashlib.sha256(str(n).encode()).hexdigest() for n in hardware}


@pytest.mark.parametrize("args, kwargs", [((None,), {}), (("",), {}), ((), {"aa": ""})])
def test_machine_key_takes_no_arguments(args, kwargs):
    with pytest.raises(TypeError):
        oc._getKey(*args, **kwargs)
