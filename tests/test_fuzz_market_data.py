"""Fuzzing of the replies of the market and reference data, upload and factor-index operations,
each checked against a reference written here in Python (see test_fuzz)."""
from hypothesis import given, strategies as st

import orlenta_corvane as oc
from host_reference import float_table, floats, same
from test_fuzz import OPERATION_REPLY, RAISED, answered, fuzz

R = oc.OrlentaResponse

SYMBOLS = {"symbol": ["A", "B"]}
FACTOR = {**SYMBOLS, "quantile": 5, "method": 1, "metric": 2, "item": "PE", "lookback": 252, "index": "SPX",
          "startdate": ""}
TEXTS = (lambda reply: reply.split(","), [""])
# operation: (arguments, how it reads a reply, what it returns for the reply "ERROR",
#             what it returns after a failure of the pipeline)
OPERATIONS = {
    "Orlenta_GetLastPrice": (SYMBOLS, floats, [0], [0]),
    "Orlenta_Industries": (SYMBOLS, *TEXTS, [""]),
    "Orlenta_Sectors": (SYMBOLS, *TEXTS, [""]),
    "Orlenta_FundamentalData": ({**SYMBOLS, "mode": 1}, *TEXTS, [""]),
    "Orlenta_CheckSymbols": (SYMBOLS, *TEXTS, [""]),
    "Orlenta_CurrentMarketDate": ({}, lambda reply: reply, "ERROR", R.ERROR),
    "Orlenta_RegisterBasket": ({**SYMBOLS, "quantity": [1, 2], "basketsymbol": "B", "startdate": ""},
                               lambda reply: reply, "ERROR", R.ERROR),
    "Orlenta_CustomData": ({"dates": ["d"], "values": [1], "customsymbol": "C"}, lambda reply: reply, "ERROR",
                           R.ERROR),
    "Orlenta_FactorIndex": ({**FACTOR, "notional": 1, "returns": True}, float_table, [[""], [""]], [[""], [""]]),
    "Orlenta_FactorIndexQuantile": ({**FACTOR, "quantiledate": ""}, float_table, [[""], [""]], [[""], [""]]),
}


@fuzz(short=200, long=10_000)
@given(name=st.sampled_from(sorted(OPERATIONS)), reply=OPERATION_REPLY, hit=st.booleans(), throwing=st.booleans())
def test_operation_replies(stand_in, name, reply, hit, throwing):
    client, transport = stand_in
    arguments, parse, on_error_reply, on_failure = OPERATIONS[name]
    result, failure = answered(client, transport, lambda: getattr(client, name)(**arguments), reply,
                               hit, throwing)
    if result is not RAISED:
        if failure is not None:
            assert same(result, on_failure)
        elif reply == "ERROR":
            assert same(result, on_error_reply)
        else:
            assert same(result, parse(reply))
    assert client._error is (failure or R.OK)
    assert client._exceptionError == ""
