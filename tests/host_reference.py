"""The host's own rules for the reply parsers and conversions, written in Python: the references
that the parser tests and the fuzzing compare the module with."""
import math
import struct


def host_float(value):
    """_toFloat: float(), or 0.0 for anything it refuses."""
    try:
        return float(value)
    except Exception:
        return 0.0


def host_int(value):
    """_toInt: int(), or 0 for anything it refuses."""
    try:
        return int(value)
    except Exception:
        return 0


def floats(reply):
    """_listToDArray"""
    return [host_float(piece) for piece in reply.split(",")]


def without_last(text, last):
    return text[:-1] if text.endswith(last) else text


def float_table(reply):
    """_listTo2DArray"""
    return [floats(without_last(row, ",")) for row in without_last(reply, "%").split("%")]


def text_table(reply):
    """_listTo2DSArray"""
    return [row.split(",") for row in without_last(reply, "%").split("%")]


def param_length(query, name):
    """_urlParamLength; IndexError for a matching item without "="."""
    for item in query.split("&"):
        pair = item.split("=")
        if pair[0] == name:
            return len(pair[1].split(","))
    return 0


def same(a, b):
    """Equal to the bit: NaN equals NaN, -0.0 differs from 0.0, and kinds match."""
    if isinstance(a, list) or isinstance(b, list):
        return type(a) is type(b) and len(a) == len(b) and all(map(same, a, b))
    if type(a) is not type(b):
        return False
    if isinstance(a, float):
        return struct.pack("<d", a) == struct.pack("<d", b) or (math.isnan(a) and math.isnan(b))
    return a == b


def check_parsers(module, reply):
    """Every parser and conversion of `module` gives for `reply` what the host's rules give."""
    assert same(module._listToDArray(reply), floats(reply))
    assert same(module._listTo2DArray(reply), float_table(reply))
    assert module._listToArray(reply) == reply.split(",")
    assert module._listTo2DSArray(reply) == text_table(reply)
    assert same(module._toFloat(reply), host_float(reply))
    assert same(module._toInt(reply), host_int(reply))
