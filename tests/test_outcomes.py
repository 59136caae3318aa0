"""Outcome codes and the reply classifier."""
import enum

import pytest

import orlenta_corvane as oc

R = oc.OrlentaResponse
X = oc.responseExtensions

TEXTS = {
    "ACCESS_DENIED": "ACCESS DENIED", "NOT_LOGGED_IN": "NOT LOGGED IN", "LENGTH_ERROR": "LENGTH ERROR",
    "SERIALIZATION_ERROR": "SERIALIZATION ERROR", "TIMEOUT": "TIMEOUT",
    "POSITION_LIMIT_ERROR": "POSITION LIMIT ERROR", "WINSIZE_ERROR": "WINSIZE ERROR",
    "PROXY_ERROR": "PROXY ERROR", "ERROR": "ERROR", "TRUE": "TRUE", "FALSE": "FALSE", "OK": "",
}


def test_enumeration_members_in_order():
    assert issubclass(R, enum.Enum) and R.__bases__ == (enum.Enum,)
    assert R.__module__ == "orlenta_corvane" and R.__qualname__ == "OrlentaResponse"
    assert [(m.name, m.value) for m in R] == [(name, i) for i, name in enumerate(TEXTS, 1)]
    assert R(9) is R.ERROR and R["ERROR"] is R.ERROR
    assert str(R.POSITION_LIMIT_ERROR) == "OrlentaResponse.POSITION_LIMIT_ERROR"


@pytest.mark.parametrize("other", ["ERROR", 9, R.TRUE, None])
def test_members_equal_only_themselves(other):
    assert R.ERROR != other and not (R.ERROR == other)


@pytest.mark.parametrize("member", list(R))
def test_friendly_string_and_back(member):
    assert X.ToFriendlyString(member) == TEXTS[member.name]
    assert X.ToOrlentaResponse(TEXTS[member.name]) is member


@pytest.mark.parametrize("value", ["TIMEOUT", 5, None, "", object()])
def test_friendly_string_of_non_members_is_empty(value):
    assert X.ToFriendlyString(value) == ""


@pytest.mark.parametrize("text", ["ACCESS_DENIED", "OK", "", "timeout", " TIMEOUT", "ERROR ",
                                  R.TIMEOUT, None, 12])
def test_to_orlenta_response_defaults_to_ok(text):
    assert X.ToOrlentaResponse(text) is R.OK


@pytest.mark.parametrize("message, expected", [
    ("ACCESS_DENIED", True), ("ACCESS DENIED", False), ("access_denied", False),
    ("ACCESS_DENIED ", False), (R.ACCESS_DENIED, False), (None, False),
])
def test_is_access_denied_response(message, expected):
    assert X.IsAccessDeniedResponse(message) is expected


@pytest.mark.parametrize("message, expected", [
    ("", True), ("S", True), (", ", True), ("ERROR", True), ("FALSE, OK", True),
    ("ERROR, TRUE", True), ("ACCESS_DENIED", False), ("OK, ", False), ("ok", False),
    ("Timeout", False), ("x" * 147, False),
] + [(text or "OK", True) for text in TEXTS.values()])
def test_is_orlenta_response_is_a_substring_test(message, expected):
    assert X.IsOrlentaResponse(message) is expected


@pytest.mark.parametrize("value", [5, None])
def test_is_orlenta_response_needs_a_text(value):
    with pytest.raises(TypeError):
        X.IsOrlentaResponse(value)


def test_static_operations_on_class_instance_and_by_keyword():
    assert X.ToFriendlyString(R.TIMEOUT) == X().ToFriendlyString(R.TIMEOUT) == \
        X.ToFriendlyString(en=R.TIMEOUT) == "TIMEOUT"
    assert X.IsAccessDeniedResponse(message="ACCESS_DENIED") is True
