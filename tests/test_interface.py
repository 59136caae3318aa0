"""The whole interface: every member of `Orlenta` in definition order, and every operation
answered by the stand-in service at an endpoint it serves."""
import pathlib
import sys

import pytest

import orlenta_corvane as oc

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "demo"))
try:
    import standin_service as standin
finally:
    sys.path.pop(0)

SESSION_MEMBERS = [
    "ClientVersion", "LastErrorCode", "LoggedIn", "LastError", "AccountID", "EndDate", "FX",
    "SampleRate", "ThrowExceptions", "UnrollSplits", "BackFill", "Period", "Sliding", "__init__",
    "_Orlenta__execute", "Orlenta_Login",
]
ANALYTICS_MEMBERS = [
    "Orlenta_Distribution", "_Orlenta__var", "Orlenta_IndividualRisk", "Orlenta_PortfolioRisk",
    "Orlenta_DifferentialRisk", "Orlenta_MarginalRisk", "Orlenta_ComponentRisk", "Orlenta_Value",
    "Orlenta_StandardDev", "Orlenta_DailyProfit",
    "Orlenta_Sensitivity", "Orlenta_RateSensitivity", "Orlenta_StressImpact", "Orlenta_Volatility",
    "Orlenta_ExpectedReturn", "Orlenta_ReturnsAnalysis",
    "_Orlenta__correlation", "Orlenta_Correlation", "Orlenta_Beta", "Orlenta_Alpha",
    "Orlenta_Covariance", "Orlenta_RSquared", "Orlenta_TrackingError", "Orlenta_VectorCorrelation",
    "Orlenta_VectorBeta", "Orlenta_VectorAlpha", "Orlenta_VectorCovariance",
    "Orlenta_VectorRSquared", "Orlenta_VectorTrackingError", "Orlenta_MultipleRegression",
    "Orlenta_VectorMultipleRegression",
    "Orlenta_ActiveRisk", "Orlenta_MarginalActiveRisk", "Orlenta_VectorActiveRisk",
    "Orlenta_ComponentActiveRisk", "Orlenta_CorrelationMatrix", "Orlenta_VarianceCovarianceMatrix",
    "Orlenta_HistoricalValue", "Orlenta_HistoricalRisk", "Orlenta_HistoricalVol",
    "_Orlenta__historicalCorrelation", "Orlenta_HistoricalCorrelation", "Orlenta_HistoricalBeta",
    "Orlenta_HistoricalRSquared", "Orlenta_HistoricalCovariance", "Orlenta_HistoricalAlpha",
    "Orlenta_HistoricalMultipleRegression",
    "Orlenta_BondValuation", "Orlenta_IRSValuation", "Orlenta_PV01", "Orlenta_MappedPv01",
    "Orlenta_GetLastPrice", "Orlenta_Industries", "Orlenta_Sectors", "Orlenta_FundamentalData",
    "Orlenta_CheckSymbols", "Orlenta_CurrentMarketDate", "Orlenta_RegisterBasket",
    "Orlenta_CustomData", "Orlenta_FactorIndex", "Orlenta_FactorIndexQuantile",
]


def own_names(namespace):
    return [name for name in namespace if not (name.startswith("__") and name.endswith("__"))
            or name == "__init__"]


def test_every_member_in_definition_order():
    assert own_names(vars(oc.Orlenta)) == SESSION_MEMBERS + ANALYTICS_MEMBERS


@pytest.mark.parametrize("private", [n for n in ANALYTICS_MEMBERS if n.startswith("_Orlenta__")])
def test_class_private_builders_keep_their_own_names(private):
    function = getattr(oc.Orlenta, private)
    own = private.removeprefix("_Orlenta")
    assert function.__name__ == own and function.__qualname__ == "Orlenta." + own
    assert not hasattr(oc.Orlenta(), own)


S, Q, S2, Q2 = ["SPX", "NDX"], [100, -50], ["GOLD"], [10]
DATE = "2020-06-01"  # inside the stand-in's price history
# The fewest arguments each operation takes.
CALLS = {
    "Orlenta_Distribution": (S, Q),
    "_Orlenta__var": (S, Q, 1),
    "Orlenta_IndividualRisk": (S, Q),
    "Orlenta_PortfolioRisk": (S, Q),
    "Orlenta_DifferentialRisk": (S, Q),
    "Orlenta_MarginalRisk": (S, Q),
    "Orlenta_ComponentRisk": (S, Q),
    "Orlenta_Value": (S, Q),
    "Orlenta_StandardDev": (S, Q),
    "Orlenta_DailyProfit": (S, Q),
    "Orlenta_Sensitivity": (S, Q, "delta"),
    "Orlenta_RateSensitivity": (S, Q, 0.01, True),
    "Orlenta_StressImpact": (S, Q, 1, -0.1, 0.05, -0.2),
    "Orlenta_Volatility": (S, Q, 1),
    "Orlenta_ExpectedReturn": (S, Q),
    "Orlenta_ReturnsAnalysis": (S, Q, 1, 1),
    "_Orlenta__correlation": (S, Q, S2, Q2, 1, DATE),
    **{name: (S, Q, S2, Q2, DATE) for name in (
        "Orlenta_Correlation", "Orlenta_Beta", "Orlenta_Alpha", "Orlenta_Covariance",
        "Orlenta_RSquared", "Orlenta_VectorCorrelation", "Orlenta_VectorBeta",
        "Orlenta_VectorAlpha", "Orlenta_VectorCovariance", "Orlenta_VectorRSquared")},
    "Orlenta_TrackingError": (S, Q, S2, Q2, 1, DATE),
    "Orlenta_VectorTrackingError": (S, Q, S2, Q2, 1, DATE),
    "Orlenta_MultipleRegression": (S, Q, S2, Q2, 1, DATE),
    "Orlenta_VectorMultipleRegression": (S, Q, S2, Q2, 1, DATE),
    **{name: (S, Q, S2, Q2, 1, DATE) for name in (
        "Orlenta_ActiveRisk", "Orlenta_MarginalActiveRisk", "Orlenta_VectorActiveRisk",
        "Orlenta_ComponentActiveRisk")},
    "Orlenta_CorrelationMatrix": (S, Q, DATE),
    "Orlenta_VarianceCovarianceMatrix": (S, Q, DATE),
    "Orlenta_HistoricalValue": (S, Q, DATE),
    "Orlenta_HistoricalRisk": (S, Q),
    "Orlenta_HistoricalVol": (S, Q),
    "_Orlenta__historicalCorrelation": (S, Q, S2, Q2, 30, 1, DATE),
    **{name: (S, Q, S2, Q2, 30, DATE) for name in (
        "Orlenta_HistoricalCorrelation", "Orlenta_HistoricalBeta", "Orlenta_HistoricalRSquared",
        "Orlenta_HistoricalCovariance", "Orlenta_HistoricalAlpha",
        "Orlenta_HistoricalMultipleRegression")},
    "Orlenta_BondValuation": (S, Q, 1, True),
    "Orlenta_IRSValuation": (S, Q, 1, True),
    "Orlenta_PV01": (S, Q, 1, True),
    "Orlenta_MappedPv01": (S, Q),
    "Orlenta_GetLastPrice": (S,),
    "Orlenta_Industries": (S,),
    "Orlenta_Sectors": (S,),
    "Orlenta_FundamentalData": (S, 1),
    "Orlenta_CheckSymbols": (S,),
    "Orlenta_CurrentMarketDate": (),
    "Orlenta_RegisterBasket": (S, Q, "BASKET", DATE),
    "Orlenta_CustomData": (["2021-03-01", "2021-03-02"], [1.5, 2.5], "CUSTOM"),
    "Orlenta_FactorIndex": (S, 5, 1, 2, "PE", 252, "SPX", 100.0, True, DATE),
    "Orlenta_FactorIndexQuantile": (S, 5, DATE, 1, 2, "PE", 252, "SPX", DATE),
}


class Recording(oc.Orlenta):
    """A client that notes every endpoint its pipeline is asked for and what came back."""

    def _Orlenta__execute(self, apiURL, apidata):
        reply = oc.Orlenta._Orlenta__execute(self, apiURL, apidata)
        self.exchanges.append((apiURL, reply))
        return reply


@pytest.fixture(scope="module")
def stand_in_client():
    server = standin.start_in_thread()
    client = Recording()
    client.exchanges = []
    client._endpoint = oc._b(f"http://127.0.0.1:{server.server_port}/")
    user, password = next(iter(standin.USERS.items()))
    assert client.Orlenta_Login(standin.API_KEY, user, password, 10)
    client.ThrowExceptions = True
    yield client
    server.shutdown()
    server.server_close()


def test_every_operation_is_called_here():
    assert sorted(CALLS) == sorted(ANALYTICS_MEMBERS)


@pytest.mark.parametrize("name", ANALYTICS_MEMBERS)
def test_every_operation_reaches_an_endpoint_the_stand_in_serves(stand_in_client, name):
    client = stand_in_client
    client.exchanges.clear()
    getattr(client, name)(*CALLS[name])
    assert client.exchanges, "nothing was sent"
    for endpoint, reply in client.exchanges:
        assert endpoint in standin.ANALYTICS
        assert reply not in ("ERROR", "ACCESS_DENIED", "") and reply is not oc.OrlentaResponse.ERROR
    assert client.LastErrorCode is oc.OrlentaResponse.OK
