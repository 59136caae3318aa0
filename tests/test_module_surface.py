"""The module's exported surface: names, kinds, order, argument conventions, start-up."""
import importlib
import importlib.util
import os
import subprocess
import sys
import types

import pytest

import orlenta_corvane as oc

MODULE_FUNCTIONS = ["_b", "_a", "_getKey", "_urlParamLength", "_is_date", "_is_numeric", "_toFloat",
                    "_toInt", "_listToDArray", "_listToArray", "_listTo2DArray", "_listTo2DSArray"]
CLASSES = ["_http", "OrlentaResponse", "responseExtensions", "Orlenta"]

PROPERTIES = {  # name: argument of its setter, None when read-only
    "ClientVersion": None, "LastErrorCode": None, "LoggedIn": None, "LastError": None,
    "AccountID": "value", "EndDate": "value", "FX": "value", "SampleRate": "value",
    "ThrowExceptions": "value", "UnrollSplits": "value", "BackFill": "value", "Period": "value",
    "Sliding": "sliding",
}

# Every callable with its arguments: (name, default) with `REQUIRED` for none.
REQUIRED = object()
SIGNATURES = {
    "_b": [("message", REQUIRED)],
    "_a": [("msg", REQUIRED), ("aa", "")],
    "_getKey": [],
    "_urlParamLength": [("query", REQUIRED), ("paramname", REQUIRED)],
    **{name: [("s", REQUIRED)] for name in ["_is_numeric", "_toFloat", "_toInt", "_listToDArray",
                                             "_listToArray", "_listTo2DArray", "_listTo2DSArray"]},
    "_is_date": [("string", REQUIRED)],
}
RISK_FORM = [("symbol", REQUIRED), ("quantity", REQUIRED), ("method", 1), ("confidence", 0.95),
             ("voltype", 1), ("decay", -1), ("startdate", ""), ("enddate", ""), ("conditional", False)]
ATTRIBUTION = RISK_FORM[:-1]
ROLLING_PAIR = [("symbol1", REQUIRED), ("quantity1", REQUIRED), ("symbol2", REQUIRED), ("quantity2", REQUIRED),
                ("winsize", REQUIRED), ("startdate", REQUIRED), ("enddate", ""), ("piecewise", False),
                ("shortvalue", False), ("decay", 0)]
BOND = [("symbol", REQUIRED), ("quantity", REQUIRED), ("method", REQUIRED), ("total", REQUIRED),
        ("creditspread", None), ("enddate", ""), ("price", None)]
FACTOR = ("symbol", "quantile", "quantiledate", "method", "metric", "item", "lookback", "index", "startdate")


PAIR = [("symbol1", REQUIRED), ("quantity1", REQUIRED), ("symbol2", REQUIRED), ("quantity2", REQUIRED)]
PAIR_FIGURE = PAIR + [("startdate", REQUIRED), ("enddate", ""), ("piecewise", False), ("shortvalue", False),
                      ("decay", 0)]
PAIR_FILTER = [("filtered", False), ("level", 0), ("above", False)]
PAIR_VECTOR = PAIR + [("startdate", REQUIRED), ("enddate", ""), ("excludeFX", False), ("piecewise", False),
                      ("shortvalue", False), ("decay", 0)]
PAIR_FILTERED_VECTOR = PAIR + [("startdate", REQUIRED), ("enddate", ""), ("mult", False),
                               ("excludeFX", False), ("piecewise", False), ("shortvalue", False)] + PAIR_FILTER + [
                                   ("decay", 0)]
PAIR_REGRESSION = PAIR + [("method", REQUIRED), ("startdate", REQUIRED), ("enddate", ""), ("excludeFX", False),
                          ("piecewise", False), ("shortvalue", False)]


ACTIVE_RISK = [("symbol1", REQUIRED), ("quantity1", REQUIRED), ("symbol2", REQUIRED),
               ("quantity2", REQUIRED), ("method", REQUIRED), ("startdate", REQUIRED),
               ("enddate", ""), ("annualized", False), ("shortvalue", False)]
MATRIX = [("symbol", REQUIRED), ("quantity", REQUIRED), ("startdate", REQUIRED), ("enddate", ""),
          ("voltype", 1), ("decay", -1)]
METHODS = {
    "__init__": [],
    "_Orlenta__execute": [("apiURL", REQUIRED), ("apidata", REQUIRED)],
    "Orlenta_Login": [("APIKey", REQUIRED), ("username", REQUIRED), ("password", REQUIRED),
                      ("timeout", 30), ("proxyAddress", ""), ("proxyUsername", ""),
                      ("proxyPassword", ""), ("x509", "")],
    "Orlenta_Distribution": [("symbol", REQUIRED), ("quantity", REQUIRED), ("startdate", ""),
                             ("enddate", ""), ("returntype", 1), ("bins", 0), ("min", 0),
                             ("max", 0), ("automax", True), ("simulations", 0)],
    "_Orlenta__var": RISK_FORM[:2] + [("method", REQUIRED)] + RISK_FORM[3:] + [("total", False)],
    "Orlenta_IndividualRisk": RISK_FORM,
    "Orlenta_PortfolioRisk": RISK_FORM,
    "Orlenta_DifferentialRisk": ATTRIBUTION,
    "Orlenta_MarginalRisk": ATTRIBUTION[:4] + [("increment", 0.01)] + ATTRIBUTION[4:],
    "Orlenta_ComponentRisk": ATTRIBUTION,
    "Orlenta_Value": [("symbol", REQUIRED), ("quantity", REQUIRED), ("total", True)],
    "Orlenta_StandardDev": [("symbol", REQUIRED), ("quantity", REQUIRED), ("total", True),
                            ("startdate", ""), ("enddate", ""), ("method", 1),
                            ("shortvalue", False)],
    "Orlenta_DailyProfit": [("symbol", REQUIRED), ("quantity", REQUIRED), ("total", True)],
    "Orlenta_Sensitivity": [("symbol", REQUIRED), ("quantity", REQUIRED), ("greek", REQUIRED),
                            ("volatility", None), ("spot", None), ("total", True),
                            ("startdate", ""), ("enddate", ""), ("T", None)],
    "Orlenta_RateSensitivity": [("symbol", REQUIRED), ("quantity", REQUIRED),
                                ("rateshift", REQUIRED), ("total", REQUIRED), ("enddate", "")],
    "Orlenta_StressImpact": [("symbol", REQUIRED), ("quantity", REQUIRED), ("method", REQUIRED),
                             ("spotstress", REQUIRED), ("volstress", REQUIRED),
                             ("indexstress", REQUIRED), ("timestress", 0), ("fxstress", 0),
                             ("mrindexstress", None), ("spotstresses", None), ("volatility", None),
                             ("spot", None), ("price", None), ("index", None),
                             ("indexquantity", None), ("total", False), ("startdate", ""),
                             ("enddate", ""), ("decay", 0)],
    "Orlenta_Volatility": [("symbol", REQUIRED), ("quantity", REQUIRED), ("voltype", REQUIRED),
                           ("startdate", ""), ("enddate", ""), ("decay", -1), ("total", True),
                           ("shortvalue", False), ("volatility", None), ("correlationFactor", 1)],
    "Orlenta_ExpectedReturn": [("symbol", REQUIRED), ("quantity", REQUIRED), ("startdate", ""),
                               ("enddate", ""), ("total", False), ("method", 1),
                               ("annualized", True), ("shortvalue", False)],
    "Orlenta_ReturnsAnalysis": [("symbol", REQUIRED), ("quantity", REQUIRED), ("method", REQUIRED),
                                ("returntype", REQUIRED), ("startdate", ""), ("enddate", ""),
                                ("total", False), ("annualized", True)],
    # Rolling historical series
    "Orlenta_HistoricalValue": [("symbol", REQUIRED), ("quantity", REQUIRED), ("startdate", REQUIRED),
                                ("enddate", ""), ("shortvalue", False)],
    "Orlenta_HistoricalRisk": [("symbol", REQUIRED), ("quantity", REQUIRED), ("method", 1),
                               ("confidence", 0.95), ("voltype", 1), ("decay", -1), ("winsize", 30),
                               ("startdate", ""), ("enddate", "")],
    "Orlenta_HistoricalVol": [("symbol", REQUIRED), ("quantity", REQUIRED), ("winsize", 30),
                              ("startdate", ""), ("enddate", ""), ("voltype", 1), ("decay", -1),
                              ("shortvalue", False)],
    "_Orlenta__historicalCorrelation": ROLLING_PAIR[:5] + [("mode", REQUIRED)] + ROLLING_PAIR[5:],
    **{name: ROLLING_PAIR for name in ["Orlenta_HistoricalCorrelation", "Orlenta_HistoricalBeta",
                                       "Orlenta_HistoricalRSquared", "Orlenta_HistoricalCovariance",
                                       "Orlenta_HistoricalAlpha"]},
    "Orlenta_HistoricalMultipleRegression": ROLLING_PAIR[:7] + [("method", 1), ("shortvalue", False)],
    # Fixed-income valuation
    "Orlenta_BondValuation": BOND,
    "Orlenta_IRSValuation": BOND[:4] + [("enddate", "")],
    "Orlenta_PV01": BOND,
    "Orlenta_MappedPv01": [("symbol", REQUIRED), ("quantity", REQUIRED), ("enddate", "")],
    # Market and reference data, registrations and factor indices
    "Orlenta_GetLastPrice": [("symbol", REQUIRED), ("enddate", "")],
    "Orlenta_Industries": [("symbol", REQUIRED)],
    "Orlenta_Sectors": [("symbol", REQUIRED)],
    "Orlenta_FundamentalData": [("symbol", REQUIRED), ("mode", REQUIRED)],
    "Orlenta_CheckSymbols": [("symbol", REQUIRED)],
    "Orlenta_CurrentMarketDate": [],
    "Orlenta_RegisterBasket": [(name, REQUIRED) for name in ("symbol", "quantity", "basketsymbol", "startdate")]
                              + [("enddate", "")],
    "Orlenta_CustomData": [(name, REQUIRED) for name in ("dates", "values", "customsymbol")],
    "Orlenta_FactorIndex": [(name, REQUIRED) for name in FACTOR[:2] + FACTOR[3:8] + ("notional", "returns",
                                                                                    "startdate")]
                           + [("enddate", "")],
    "Orlenta_FactorIndexQuantile": [(name, REQUIRED) for name in FACTOR] + [("enddate", "")],


    # Pairwise statistics and regression
    "_Orlenta__correlation": PAIR + [("method", REQUIRED), ("startdate", REQUIRED), ("enddate", ""),
                                     ("total", True), ("mult", False), ("excludeFX", False),
                                     ("piecewise", False), ("shortvalue", False), ("filtered", False),
                                     ("level", 0), ("above", False), ("decay", 0)],
    "Orlenta_Correlation": PAIR_FIGURE,
    "Orlenta_Beta": PAIR_FIGURE[:-1] + PAIR_FILTER + [("decay", 0)],
    "Orlenta_Alpha": PAIR_FIGURE,
    "Orlenta_Covariance": PAIR_FIGURE,
    "Orlenta_RSquared": PAIR_FIGURE,
    "Orlenta_TrackingError": PAIR + [("method", REQUIRED), ("startdate", REQUIRED), ("enddate", ""),
                                     ("shortvalue", False), ("decay", 0)],
    "Orlenta_VectorCorrelation": PAIR_VECTOR,
    "Orlenta_VectorBeta": PAIR_FILTERED_VECTOR,
    "Orlenta_VectorAlpha": PAIR_FILTERED_VECTOR,
    "Orlenta_VectorCovariance": PAIR_VECTOR,
    "Orlenta_VectorRSquared": PAIR_VECTOR,
    "Orlenta_VectorTrackingError": PAIR + [("method", REQUIRED)] + PAIR_FILTERED_VECTOR[4:10] + [("decay", 0)],
    "Orlenta_MultipleRegression": PAIR_REGRESSION,
    "Orlenta_VectorMultipleRegression": PAIR_REGRESSION,


    # Active risk and covariance matrices
    "Orlenta_ActiveRisk": ACTIVE_RISK,
    "Orlenta_MarginalActiveRisk": ACTIVE_RISK[:7] + [("increment", 0.01)] + ACTIVE_RISK[7:],
    "Orlenta_VectorActiveRisk": ACTIVE_RISK,
    "Orlenta_ComponentActiveRisk": ACTIVE_RISK[:7],
    "Orlenta_CorrelationMatrix": MATRIX[:4] + [("decay", -1)],
    "Orlenta_VarianceCovarianceMatrix": MATRIX,
}
HTTP_MEMBERS = ["Timeout", "TimeoutHit", "__init__", "setProxy", "retrieve"]
HTTP_METHODS = {"__init__": [], "setProxy": [("proxyaddress", REQUIRED), ("username", REQUIRED),
                                             ("password", REQUIRED)],
                "retrieve": [("url", REQUIRED), ("method", REQUIRED), ("data", REQUIRED)]}


def own_names(namespace):
    return [name for name in namespace if not (name.startswith("__") and name.endswith("__"))
            or name == "__init__"]


def test_module_namespace_in_definition_order():
    assert own_names(vars(oc)) == MODULE_FUNCTIONS + CLASSES
    assert type(oc.__test__) is dict and oc.__test__ == {}
    assert oc.__doc__ is None


def test_classes_are_plain_heap_types():
    for name in ["_http", "responseExtensions", "Orlenta"]:
        cls = getattr(oc, name)
        assert type(cls) is type and cls.__bases__ == (object,)
        assert cls.__module__ == "orlenta_corvane" and cls.__qualname__ == name
        assert cls.__doc__ is None


def test_class_members_in_order():
    # Every member has its signature here; test_interface.py checks their definition order.
    assert sorted(own_names(vars(oc.Orlenta))) == sorted([*PROPERTIES, *METHODS])
    assert own_names(vars(oc._http)) == HTTP_MEMBERS
    assert own_names(vars(oc.responseExtensions)) == [
        "IsAccessDeniedResponse", "IsOrlentaResponse", "ToOrlentaResponse", "ToFriendlyString"]
    assert all(type(v) is staticmethod for k, v in vars(oc.responseExtensions).items()
               if not k.startswith("__"))


def all_callables():
    yield from ((name, getattr(oc, name)) for name in MODULE_FUNCTIONS)
    for cls in (oc.Orlenta, oc._http, oc.responseExtensions):
        for name, member in vars(cls).items():
            if isinstance(member, property):
                yield f"{cls.__name__}.{name}", member.fget
                if member.fset:
                    yield f"{cls.__name__}.{name}.setter", member.fset
            elif not name.startswith("__") or name == "__init__":
                yield f"{cls.__name__}.{name}", getattr(cls, name)


@pytest.mark.parametrize("name, function", list(all_callables()), ids=lambda x: x if isinstance(x, str) else "")
def test_no_documentation_and_module_recorded(name, function):
    assert function.__doc__ is None
    assert function.__module__ in (None, "orlenta_corvane") or function.__objclass__.__module__ == "orlenta_corvane"


def test_names_of_class_private_and_property_functions():
    assert oc.Orlenta._Orlenta__execute.__name__ == "__execute"
    assert oc.Orlenta._Orlenta__execute.__qualname__ == "Orlenta.__execute"
    assert oc.Orlenta._Orlenta__var.__name__ == "__var"
    client = oc.Orlenta()
    assert hasattr(client, "_Orlenta__execute") and not hasattr(client, "__execute")
    assert oc.Orlenta.Sliding.fget.__qualname__ == "Orlenta.Sliding"
    assert oc.responseExtensions.ToFriendlyString.__qualname__ == "responseExtensions.ToFriendlyString"


def expected_count_message(name, params, method, given):
    offset = 1 if method else 0
    least = sum(default is REQUIRED for _, default in params) + offset
    most = len(params) + offset
    expected = least if given < least else most
    bound = "exactly" if least == most else "at least" if given < least else "at most"
    return f"{name}() takes {bound} {expected} positional argument{'' if expected == 1 else 's'} ({given} given)"


def call_cases():
    for name, params in SIGNATURES.items():
        yield name, getattr(oc, name), params, False
    client, transport = oc.Orlenta(), oc._http()
    for name, params in METHODS.items():
        yield name, getattr(client, name), params, True
    for name, params in HTTP_METHODS.items():
        yield name, getattr(transport, name), params, True


@pytest.mark.parametrize("name, function, params, method", list(call_cases()), ids=lambda x: x if isinstance(x, str) else "")
def test_argument_count_errors_use_the_host_wording(name, function, params, method):
    own_name = name.replace("_Orlenta__", "__")
    required = sum(default is REQUIRED for _, default in params)
    with pytest.raises(TypeError) as too_many:
        function(*range(len(params) + 1))
    assert str(too_many.value) == expected_count_message(own_name, params, method, len(params) + 1 + method)
    if required:
        with pytest.raises(TypeError) as too_few:
            function(*range(required - 1))
        assert str(too_few.value) == expected_count_message(own_name, params, method, required - 1 + method)


@pytest.mark.parametrize("name, function, params, method", [c for c in call_cases() if c[2]], ids=lambda x: x if isinstance(x, str) else "")
def test_keyword_errors(name, function, params, method):
    own_name = name.replace("_Orlenta__", "__")
    positional = list(range(len(params)))
    with pytest.raises(TypeError, match=rf"^{own_name}\(\) got an unexpected keyword argument 'nope'$"):
        function(*positional, nope=1)
    first = params[0][0]
    with pytest.raises(TypeError, match=rf"^{own_name}\(\) got multiple values for keyword argument '{first}'$"):
        function(*positional, **{first: 1})


def test_wrongly_made_calls_that_the_edge_cases_name():
    client = oc.Orlenta()
    with pytest.raises(TypeError, match=r"^__init__\(\) takes exactly 1 positional argument \(2 given\)$"):
        oc.Orlenta(1)
    with pytest.raises(TypeError, match=r"at least 4 positional arguments \(3 given\)"):
        client.Orlenta_Login("key", "user")
    with pytest.raises(TypeError, match="got an unexpected keyword argument 'symbols'"):
        client.Orlenta_Value(["A"], [1], symbols=["A"])
    with pytest.raises(TypeError, match="multiple values for keyword argument 'symbol'"):
        client.Orlenta_Value(["A"], [1], symbol=["A"])
    with pytest.raises(TypeError, match="takes at least 4 positional arguments"):
        client._Orlenta__var(["A"], [1])
    with pytest.raises(TypeError):
        oc._getKey(x=1)
    with pytest.raises(TypeError, match="keywords must be strings"):
        oc._toFloat(**{1: 2})


def test_defaults_are_fixed_values():
    client = oc.Orlenta()
    with pytest.raises(TypeError):  # a default never stands in for a required argument
        client.Orlenta_PortfolioRisk(quantity=[1])


@pytest.mark.parametrize("name, setter", PROPERTIES.items())
def test_properties(name, setter):
    prop = vars(oc.Orlenta)[name]
    assert type(prop) is property and prop.fdel is None and prop.__doc__ is None
    client = oc.Orlenta()
    if setter is None:
        assert prop.fset is None
        before = getattr(client, "_" + name, None)
        with pytest.raises(AttributeError):
            setattr(client, name, 1)
    else:
        assert prop.fset.__name__ == name
        prop.fset(client, **{setter: "x" if name != "Period" else "X"})
    with pytest.raises(AttributeError):
        delattr(client, name)


def test_instances_take_extra_attributes():
    client, transport = oc.Orlenta(), oc._http()
    client.anything = 1
    transport.UserAgent = "agent"
    assert client.__dict__["anything"] == 1 and transport.__dict__["UserAgent"] == "agent"


def test_second_load_gives_back_the_first_module_and_its_classes():
    spec = importlib.util.find_spec("orlenta_corvane")
    again = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(again)
    assert again is oc and again.Orlenta is oc.Orlenta
    del sys.modules["orlenta_corvane"]
    try:
        reimported = importlib.import_module("orlenta_corvane")
        assert reimported is oc and reimported.OrlentaResponse is oc.OrlentaResponse
    finally:
        sys.modules["orlenta_corvane"] = oc


def run_child(code):
    env = dict(os.environ, PYTHONPATH=":".join(p for p in sys.path if p))
    result = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True,
                            timeout=60)
    assert result.returncode == 0, result.stderr
    return result.stdout


def test_a_second_interpreter_cannot_load_the_module():
    out = run_child(
        "import orlenta_corvane, _xxsubinterpreters as subinterpreters\n"
        "interpreter = subinterpreters.create()\n"
        "try:\n"
        "    subinterpreters.run_string(interpreter, 'import orlenta_corvane')\n"
        "except subinterpreters.RunFailedError as failure:\n"
        "    print(failure)\n"
        "print(orlenta_corvane.Orlenta().LastErrorCode)\n")
    assert "ImportError" in out and "one interpreter" in out
    assert "OrlentaResponse.OK" in out


def test_a_start_up_after_a_failed_one_uses_the_enumeration_it_exports():
    # The first start-up fails once the enumeration is made; the second must hand out its own
    # members, not those of the failed one.
    out = run_child(
        "import enum, sys\n"
        "create = enum.EnumType._create_\n"
        "enum.EnumType._create_ = lambda cls, *a, **k: type('Half', (), {'ACCESS_DENIED': 1})\n"
        "try:\n"
        "    import orlenta_corvane\n"
        "except AttributeError:\n"
        "    print('first failed')\n"
        "enum.EnumType._create_ = create\n"
        "sys.modules.pop('orlenta_corvane', None)\n"
        "import orlenta_corvane as oc\n"
        "R = oc.OrlentaResponse\n"
        "assert oc.responseExtensions.ToOrlentaResponse('ACCESS DENIED') is R.ACCESS_DENIED\n"
        "assert oc.Orlenta()._error is R.OK\n"
        "print('second exports', R.ACCESS_DENIED)\n")
    assert "first failed" in out and "second exports OrlentaResponse.ACCESS_DENIED" in out


def test_import_reads_no_environment_and_sends_nothing():
    # A fresh interpreter whose environment and network access would show up: proxies pointing
    # nowhere, no network namespace needed because start-up must not connect at all.
    code = ("import socket, orlenta_corvane\n"
            "assert not any(isinstance(o, socket.socket) for o in __import__('gc').get_objects())\n"
            "print(sorted(n for n in vars(orlenta_corvane) if not n.startswith('__')))")
    env = {"PATH": "/usr/bin:/bin", "http_proxy": "http://127.0.0.1:9/",
           "PYTHONPATH": ":".join(p for p in sys.path if p)}
    # A sanitizer run must keep its runtime in the child as well.
    env.update({k: v for k, v in os.environ.items()
                if k in ("LD_PRELOAD", "ASAN_OPTIONS", "UBSAN_OPTIONS", "PYTHONMALLOC")})
    result = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True,
                            timeout=60)
    assert result.returncode == 0, result.stderr
    assert "Orlenta" in result.stdout
