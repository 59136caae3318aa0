"""Sensitivities, stress, volatility and returns."""
import hashlib
import math

from standin.common import HISTORY_DAYS, fmt, prices, stdev


def seeded(*parts):
    """A deterministic figure in [-1, 1) from the given texts."""
    digest = hashlib.sha256("|".join(parts).encode()).digest()
    return int.from_bytes(digest[:8], "big") / 2 ** 63 - 1


def one_or_each(figures, total):
    return f"{sum(figures):.6f}" if total else fmt(figures)


def option_sensitivity(request):
    """A greek per position; "&output=0" asks for the portfolio's."""
    symbols, quantities = request.positions()
    greek = request.text("greek")
    figures = [q * seeded(s, greek) for s, q in zip(symbols, quantities)]
    return one_or_each(figures, request.text("output") == "0")


def rate_sensitivity(request):
    """Value change per position for a parallel yield shift, by a synthetic duration."""
    symbols, quantities = request.positions()
    shift = request.number("yieldshift", 0.0)
    figures = [-q * prices(s)[-1] * (5 + 5 * seeded(s, "duration")) * shift
               for s, q in zip(symbols, quantities)]
    return one_or_each(figures, request.text("total") == "1")


def stress_impact(request):
    """Rows of base value, stressed value and impact per position; "&output=1" adds the
    portfolio's row."""
    symbols, quantities = request.positions()
    spot = request.number("spotstress", 0.0)
    rows = []
    for symbol, quantity in zip(symbols, quantities):
        base = quantity * prices(symbol)[-1]
        rows.append((base, base * (1 + spot)))
    if request.text("output") == "1":
        rows.append((sum(r[0] for r in rows), sum(r[1] for r in rows)))
    return "".join(f"{b:.2f},{s:.2f},{s - b:.2f}%" for b, s in rows)


def statistic(figure):
    """A per-position statistic; "&all=1" asks for each position's, else the portfolio's."""
    def answer(request):
        symbols, quantities = request.positions()
        figures = [figure(request, s, q) for s, q in zip(symbols, quantities)]
        return one_or_each(figures, request.text("all") != "1")
    return answer


def daily_returns(symbol):
    series = prices(symbol)
    return [b / a - 1 for a, b in zip(series, series[1:])]


def position_volatility(request, symbol, quantity):
    return abs(quantity) * prices(symbol)[-1] * stdev(daily_returns(symbol)) * math.sqrt(252)


def expected_return(request, symbol, quantity):
    returns = daily_returns(symbol)
    mean = sum(returns) / len(returns)
    return mean * 252 if request.text("yearly") == "1" else mean


def returns_analysis(request, symbol, quantity):
    """The return over the whole history, per year when "&yearly=1" asks for it."""
    series = prices(symbol)
    growth = series[-1] / series[0]
    return growth ** (252 / HISTORY_DAYS) - 1 if request.text("yearly") == "1" else growth - 1


ENDPOINTS = {
    "optionprice.zpx": option_sensitivity,
    "ratesensitivity.zpx": rate_sensitivity,
    "stressimpact.zpx": stress_impact,
    "volatility.zpx": statistic(position_volatility),
    "expectedreturn.zpx": statistic(expected_return),
    "returnsanalysis.zpx": statistic(returns_analysis),
}
