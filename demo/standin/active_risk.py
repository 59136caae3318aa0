"""Active risk against a benchmark and the covariance matrices."""
import math

from standin.common import HISTORY_DAYS, fmt, prices, stdev


TRADING_DAYS = 252


def returns(symbol):
    series = prices(symbol)
    return [b / a - 1 for a, b in zip(series, series[1:])]


def covariance(a, b):
    mean_a, mean_b = sum(a) / len(a), sum(b) / len(b)
    return sum((x - mean_a) * (y - mean_b) for x, y in zip(a, b)) / (len(a) - 1)


def portfolio(request, number):
    """(symbols, weights by value) of the first or the benchmark portfolio."""
    symbols = [s for s in request.text(f"ticker{number}").split(",") if s]
    quantities = [float(q) for q in request.text(f"quantity{number}").split(",") if q]
    if len(symbols) != len(quantities):
        raise ValueError("unequal lists")
    values = [q * prices(s)[-1] for s, q in zip(symbols, quantities)]
    total = sum(values) or 1.0
    return symbols, [v / total for v in values]


def weighted_returns(symbols, weights):
    series = [returns(s) for s in symbols]
    return [sum(w * r[t] for w, r in zip(weights, series)) for t in range(HISTORY_DAYS)]


def scale(request):
    return math.sqrt(TRADING_DAYS) if request.text("yearly") == "true" else 1.0


def tracking(first, benchmark):
    return stdev([a - b for a, b in zip(first, benchmark)])


def active_risk(request):
    """In total: the tracking error, then the two portfolios' volatilities; per benchmark position
    (total=false): three groups each, portfolio, active and market figure."""
    first = weighted_returns(*portfolio(request, 1))
    symbols, weights = portfolio(request, 2)
    benchmark = weighted_returns(symbols, weights)
    k = scale(request)
    if request.text("total") == "true":
        return f"{k * tracking(first, benchmark):.6f}%{k * stdev(first):.6f},{k * stdev(benchmark):.6f}%"
    groups = []
    for symbol in symbols:
        market = returns(symbol)
        groups += [k * stdev(first), k * tracking(first, market), k * stdev(market)]
    return "".join(f"{g:.6f}%" for g in groups)


def marginal_active_risk(request):
    """Per benchmark position: portfolio figure, the change of tracking error per unit of weight
    added to the position, and its market figure."""
    first = weighted_returns(*portfolio(request, 1))
    symbols, weights = portfolio(request, 2)
    step = request.number("increment", 0.01) or 0.01
    k = scale(request)
    base = tracking(first, weighted_returns(symbols, weights))
    groups = []
    for j, symbol in enumerate(symbols):
        bumped = [w + (step if i == j else 0.0) for i, w in enumerate(weights)]
        marginal = (tracking(first, weighted_returns(symbols, bumped)) - base) / step
        groups += [k * stdev(first), k * marginal, k * stdev(returns(symbol))]
    return "".join(f"{g:.6f}%" for g in groups)


def component_active_risk(request):
    """Per position of the first portfolio, its contribution to the tracking error."""
    symbols, weights = portfolio(request, 1)
    active = [a - b for a, b in zip(weighted_returns(symbols, weights),
                                    weighted_returns(*portfolio(request, 2)))]
    error = stdev(active)
    return fmt(w * covariance(returns(s), active) / error for s, w in zip(symbols, weights))


def matrix(request, correlation):
    symbols, _ = request.positions()
    series = [returns(s) for s in symbols]
    rows = []
    for a in series:
        row = [covariance(a, b) for b in series]
        if correlation:
            row = [c / math.sqrt(covariance(a, a) * covariance(b, b)) for c, b in zip(row, series)]
        rows.append(",".join(f"{c:.6g}" for c in row))
    return "".join(row + "%" for row in rows)


ENDPOINTS = {
    "activerisk.zpx": active_risk,
    "marginalactiverisk.zpx": marginal_active_risk,
    "componentactiverisk.zpx": component_active_risk,
    "cormatrix.zpx": lambda r: matrix(r, True),
    "varcovarmatrix.zpx": lambda r: matrix(r, False),
}
