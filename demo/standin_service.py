"""A local stand-in for the risk-analytics service, for the example program and benchmarks.

It speaks the service's protocol on 127.0.0.1: the four login steps and the portfolio-risk
endpoints. Figures are computed deterministically from a synthetic price history per symbol, so
every run shows the same believable numbers. Run: python demo/standin_service.py [--port 8765]
"""
import argparse
import hashlib
import math
import random
import sys
import threading
from datetime import date, timedelta
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from statistics import NormalDist
from urllib.parse import parse_qs

API_KEY = "DEMO-KEY"
USERS = {"demo": "demo-password"}
ASSETS = "AL:SPX,NDX,UST10Y,GOLD:END"  # clients send it without its first 3 and last 4 characters
POSITION_LIMIT = 250
HISTORY_DAYS = 750


def prices(symbol):
    """A deterministic daily price history: a random walk seeded by the symbol."""
    seed = int.from_bytes(hashlib.sha256(symbol.encode()).digest()[:8], "big")
    rng = random.Random(seed)
    volatility = 0.006 + (seed % 1000) / 1000 * 0.02
    drift = ((seed >> 10) % 1000 - 500) / 500 * 0.0004
    level = 20 + (seed >> 20) % 480
    series = [float(level)]
    for _ in range(HISTORY_DAYS):
        series.append(series[-1] * math.exp(drift + volatility * rng.gauss(0.0, 1.0)))
    return series


def daily_pnl(symbols, quantities):
    """Per position, the daily profit-and-loss series of the held quantity."""
    result = []
    for symbol, quantity in zip(symbols, quantities):
        series = prices(symbol)
        result.append([quantity * (b - a) for a, b in zip(series, series[1:])])
    return result


def stdev(values):
    mean = sum(values) / len(values)
    return math.sqrt(sum((v - mean) ** 2 for v in values) / (len(values) - 1))


def value_at_risk(pnl, confidence, method):
    """Method 2 is historical simulation; every other method is the normal approximation."""
    if method == 2:
        ordered = sorted(pnl)
        return -ordered[max(0, int((1 - confidence) * len(ordered)) - 1)]
    return NormalDist().inv_cdf(confidence) * stdev(pnl)


def fmt(values):
    return ",".join(f"{v:.6f}" for v in values)


class Request:
    def __init__(self, form):
        self.form = form

    def text(self, key, default=""):
        return self.form.get(key, [default])[0]

    def number(self, key, default):
        try:
            return float(self.text(key))
        except ValueError:
            return default

    def positions(self):
        symbols = [s for s in self.text("ticker").split(",") if s]
        quantities = [float(q) for q in self.text("quantity").split(",") if q]
        if len(symbols) != len(quantities):
            raise ValueError("unequal lists")
        return symbols, quantities


def portfolio_risk(request):
    symbols, quantities = request.positions()
    confidence = request.number("confidence", 0.95)
    method = int(request.number("method", 1))
    series = daily_pnl(symbols, quantities)
    if request.text("output") == "1":
        return f"{value_at_risk([sum(day) for day in zip(*series)], confidence, method):.6f}"
    return fmt(value_at_risk(pnl, confidence, method) for pnl in series)


def marginal_figures(request, per_position):
    """Risk attribution by a small finite difference: the change of portfolio risk when a
    position grows, per unit held, or (per_position) for the whole position, whose figures
    then add up to the portfolio's value at risk."""
    symbols, quantities = request.positions()
    confidence = request.number("confidence", 0.95)
    series = daily_pnl(symbols, quantities)
    total = [sum(day) for day in zip(*series)]
    base = value_at_risk(total, confidence, 1)
    step = request.number("increment", 0.01)
    figures = []
    for pnl, quantity in zip(series, quantities):
        bumped = [t + step * p for t, p in zip(total, pnl)]
        marginal = (value_at_risk(bumped, confidence, 1) - base) / step
        figures.append(marginal if per_position else marginal / quantity if quantity else 0.0)
    return fmt(figures)


def position_values(request):
    symbols, quantities = request.positions()
    return fmt(q * prices(s)[-1] for s, q in zip(symbols, quantities))


def standard_deviation(request):
    series = daily_pnl(*request.positions())
    if request.text("output") == "1":
        return f"{stdev([sum(day) for day in zip(*series)]):.6f}"
    return fmt(stdev(pnl) for pnl in series)


def daily_profit(request):
    series = daily_pnl(*request.positions())
    last = [pnl[-1] for pnl in series]
    return f"{sum(last):.6f}" if request.text("output") == "1" else fmt(last)


def distribution(request):
    """Histogram rows: lower edge, upper edge, number of days."""
    total = [sum(day) for day in zip(*daily_pnl(*request.positions()))]
    bins = int(request.number("bins", 0)) or 10
    low, high = request.number("min", 0), request.number("max", 0)
    if request.text("automax") == "true" or high <= low:
        low, high = min(total), max(total)
    width = (high - low) / bins
    counts = [0] * bins
    for value in total:
        if low <= value <= high:
            counts[min(bins - 1, int((value - low) / width))] += 1
    return "%".join(f"{low + i * width:.2f},{low + (i + 1) * width:.2f},{n}"
                    for i, n in enumerate(counts)) + "%"


# Sensitivities, stress, volatility and returns ---------------------------------------------------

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


# --- Rolling historical series ---------------------------------------------------------------------
# Day i of a price history is BASE_DATE + i days; a reply holds a row per date, the date first.
BASE_DATE = date(2019, 1, 1)


def portfolio(request, suffix):
    symbols = [s for s in request.text("ticker" + suffix).split(",") if s]
    quantities = [float(q) for q in request.text("quantity" + suffix).split(",") if q]
    if len(symbols) != len(quantities):
        raise ValueError("unequal lists")
    return symbols, quantities


def day_range(request, first=0):
    """The days from the start date (or `first`) to the end date (or the last), as indices."""
    def index(key, default):
        try:
            return (date.fromisoformat(request.text(key)) - BASE_DATE).days
        except ValueError:
            return default
    return range(max(first, index("startdate", first)), min(HISTORY_DAYS, index("enddate", HISTORY_DAYS) + 1))


def window(request):
    size = int(request.number("winsize", 30))
    if size < 2:
        raise ValueError("window too short")
    return size


def dated_rows(days, row):
    """One row per day: the date, then the figures `row(day)` gives."""
    return "".join(f"{BASE_DATE + timedelta(days=day)},{fmt(row(day))}%" for day in days)


def historical_value(request):
    symbols, quantities = request.positions()
    series = [[q * p for p in prices(s)[1:]] for s, q in zip(symbols, quantities)]
    return dated_rows(day_range(request), lambda day: [sum(v[day] for v in series), *(v[day] for v in series)])


def historical_risk(request):
    """Rolling value at risk, or with a confidence of 0 the rolling volatility of the daily P&L."""
    total = [sum(day) for day in zip(*daily_pnl(*request.positions()))]
    size, confidence = window(request), request.number("confidence", 0.95)
    method = int(request.number("method", 1))

    def figure(day):
        recent = total[day - size + 1: day + 1]
        return [stdev(recent) if confidence == 0 else value_at_risk(recent, confidence, method)]
    return dated_rows(day_range(request, size - 1), figure)


def covariance(a, b):
    mean_a, mean_b = sum(a) / len(a), sum(b) / len(b)
    return sum((x - mean_a) * (y - mean_b) for x, y in zip(a, b)) / (len(a) - 1)


def pairwise_statistic(a, b, output):
    """1 correlation, 2 beta of a on b, 3 R-squared, 4 covariance, 5 alpha."""
    cov, var_a, var_b = covariance(a, b), covariance(a, a), covariance(b, b)
    correlation = cov / math.sqrt(var_a * var_b) if var_a and var_b else 0.0
    beta = cov / var_b if var_b else 0.0
    return {1: correlation, 2: beta, 3: correlation ** 2, 4: cov,
            5: sum(a) / len(a) - beta * sum(b) / len(b)}[output]


def historical_correlation(request):
    first = [sum(day) for day in zip(*daily_pnl(*portfolio(request, "1")))]
    second = [sum(day) for day in zip(*daily_pnl(*portfolio(request, "2")))]
    size, output = window(request), int(request.number("output", 1))
    return dated_rows(day_range(request, size - 1), lambda day: [pairwise_statistic(
        first[day - size + 1: day + 1], second[day - size + 1: day + 1], output)])


def solve(matrix, vector):
    """Gaussian elimination with partial pivoting; a singular system gives zeros."""
    n = len(vector)
    rows = [row[:] + [value] for row, value in zip(matrix, vector)]
    for column in range(n):
        pivot = max(range(column, n), key=lambda r: abs(rows[r][column]))
        if abs(rows[pivot][column]) < 1e-12:
            return [0.0] * n
        rows[column], rows[pivot] = rows[pivot], rows[column]
        for r in range(column + 1, n):
            factor = rows[r][column] / rows[column][column]
            rows[r] = [x - factor * y for x, y in zip(rows[r], rows[column])]
    result = [0.0] * n
    for r in reversed(range(n)):
        result[r] = (rows[r][n] - sum(rows[r][c] * result[c] for c in range(r + 1, n))) / rows[r][r]
    return result


def historical_regression(request):
    """Per date, the coefficients of the first portfolio's P&L on each position of the second."""
    target = [sum(day) for day in zip(*daily_pnl(*portfolio(request, "1")))]
    factors = daily_pnl(*portfolio(request, "2"))
    size = window(request)

    def coefficients(day):
        span = range(day - size + 1, day + 1)
        matrix = [[sum(f[t] * g[t] for t in span) for g in factors] for f in factors]
        return solve(matrix, [sum(f[t] * target[t] for t in span) for f in factors])
    return dated_rows(day_range(request, size - 1), coefficients)


# Fixed-income valuation ------------------------------------------------------------------------

def seeded(symbol):
    return int.from_bytes(hashlib.sha256(symbol.encode()).digest()[:8], "big")


def per_position(request, key, count):
    """A per-position list of the request, or None when it was not sent."""
    if key not in request.form:
        return None
    values = [float(v) for v in request.text(key).split(",")]
    if len(values) != count:
        raise ValueError("list of another length")
    return values


def bond_figures(request, pv01):
    """Clean price per 100 from a yield seeded by the symbol plus the credit spread, or the
    given price; PV01 as price times modified duration times one basis point."""
    symbols, quantities = request.positions()
    spreads = per_position(request, "creditspreadlist", len(symbols)) or [0.0] * len(symbols)
    given = per_position(request, "pricelist", len(symbols))
    figures = []
    for i, (symbol, quantity) in enumerate(zip(symbols, quantities)):
        seed = seeded(symbol)
        coupon, years = 0.01 + seed % 60 / 1000, 1 + (seed >> 8) % 30
        rate = 0.02 + (seed >> 16) % 30 / 1000 + spreads[i]
        price = 100 * (coupon / rate * (1 - (1 + rate) ** -years) + (1 + rate) ** -years)
        if given is not None:
            price = given[i]
        duration = (1 - (1 + rate) ** -years) / rate
        figures.append(quantity / 100 * (-price * duration * 0.0001 if pv01 else price))
    return f"{sum(figures):.6f}" if request.text("total") == "1" else fmt(figures)


def swap_values(request):
    """A receive-fixed swap per position: notional times the gap of its fixed rate to par."""
    symbols, quantities = request.positions()
    values = [q * ((seeded(s) % 40 - 20) / 10000) * (1 + (seeded(s) >> 8) % 10)
              for s, q in zip(symbols, quantities)]
    return f"{sum(values):.6f}" if request.text("total") == "1" else fmt(values)


PV01_BUCKETS = (1, 2, 5, 10, 30)


def mapped_pv01(request):
    """Rows per position: the PV01 mapped onto the key tenors up to its maturity."""
    symbols, quantities = request.positions()
    rows = []
    for symbol, quantity in zip(symbols, quantities):
        years = 1 + seeded(symbol) % 30
        rows.append(fmt(-quantity * 0.0001 * tenor if tenor <= years else 0.0
                        for tenor in PV01_BUCKETS) + ",")
    return "%".join(rows) + "%"


# Market and reference data, registrations and factor indices --------------------------------------

INDUSTRIES = ["Software", "Banks", "Oil & Gas", "Pharmaceuticals", "Semiconductors", "Retail"]
SECTORS = ["Technology", "Financials", "Energy", "Health Care", "Technology", "Consumer"]
MARKET_DATE = "2024-03-28"


def symbols_of(request):
    return request.text("ticker").split(",") if request.text("ticker") else []


def last_prices(request):
    return fmt(prices(symbol)[-1] for symbol in symbols_of(request))


def reference(table):
    return lambda request: ",".join(table[seeded(s) % len(table)] for s in symbols_of(request))


def fundamental_data(request):
    """Item 1 is the price-to-earnings ratio, 2 the dividend yield in percent; texts as sent."""
    item = request.text("item")
    if item not in ("1", "2"):
        raise ValueError("unknown item")
    scale = (5, 40) if item == "1" else (0, 6)
    return ",".join(f"{scale[0] + seeded(s) % 1000 / 1000 * (scale[1] - scale[0]):.2f}"
                    for s in symbols_of(request))


def check_symbols(request):
    return ",".join("TRUE" if s.isalnum() and s.isupper() else "FALSE" for s in symbols_of(request))


def register_basket(request):
    symbols, _ = request.positions()
    if not symbols or not request.text("basketsymbol"):
        raise ValueError("empty basket")
    return "TRUE"


def custom_data(request):
    dates = request.text("date").split(",")
    values = [float(v) for v in request.text("value").split(",")]
    if len(dates) != len(values) or not request.text("customsymbol"):
        raise ValueError("unequal lists")
    return "TRUE"


def factor_rows(request, notional):
    """Per quantile, the growth of `notional` over the last days of the symbols' prices, the
    symbols dealt to the quantiles in turn."""
    symbols = symbols_of(request)
    quantiles = max(1, min(10, int(float(request.text("quantile")))))
    lookback = max(1, min(5, int(float(request.text("lookback")))))
    rows = []
    for q in range(quantiles):
        members = symbols[q::quantiles] or symbols[:1]
        series = [prices(s)[-lookback - 1:] for s in members]
        rows.append(fmt(notional * sum(p[d] / p[0] for p in series) / len(series)
                        for d in range(lookback + 1)) + ",")
    return "%".join(rows) + "%"


# --- Pairwise statistics and regression ---

def portfolio(request, number):
    """The daily profit-and-loss series of each position of the pair's first or second portfolio."""
    symbols = [s for s in request.text(f"ticker{number}").split(",") if s]
    quantities = [float(q) for q in request.text(f"quantity{number}").split(",") if q]
    if not symbols or len(symbols) != len(quantities):
        raise ValueError("no portfolio")
    return daily_pnl(symbols, quantities)


def total_of(series):
    return [sum(day) for day in zip(*series)]


def covariance(x, y):
    mx, my = sum(x) / len(x), sum(y) / len(y)
    return sum((a - mx) * (b - my) for a, b in zip(x, y)) / (len(x) - 1)


def pair_statistic(x, y, code):
    """Codes: 1 correlation, 2 beta, 3 R-squared, 4 covariance, 5 alpha; above 5 tracking error."""
    if code > 5:
        return stdev([a - b for a, b in zip(x, y)])
    beta = covariance(x, y) / covariance(y, y)
    correlation = covariance(x, y) / math.sqrt(covariance(x, x) * covariance(y, y))
    return {1: correlation, 2: beta, 3: correlation ** 2, 4: covariance(x, y),
            5: sum(x) / len(x) - beta * sum(y) / len(y)}[int(code)]


def correlation(request):
    benchmark = total_of(portfolio(request, 2))
    return f"{pair_statistic(total_of(portfolio(request, 1)), benchmark, request.number('output', 1)):.6f}"


def vector_correlation(request):
    benchmark = total_of(portfolio(request, 2))
    return fmt(pair_statistic(pnl, benchmark, request.number("output", 1)) for pnl in portfolio(request, 1))


def inverse(matrix):
    """Gauss-Jordan inverse of a small square matrix; ZeroDivisionError when it is singular."""
    n = len(matrix)
    rows = [row[:] + [float(i == j) for j in range(n)] for i, row in enumerate(matrix)]
    for column in range(n):
        pivot = max(range(column, n), key=lambda r: abs(rows[r][column]))
        rows[column], rows[pivot] = rows[pivot], rows[column]
        lead = rows[column][column]
        rows[column] = [v / lead for v in rows[column]]
        for r in range(n):
            if r != column:
                factor = rows[r][column]
                rows[r] = [v - factor * w for v, w in zip(rows[r], rows[column])]
    return [row[n:] for row in rows]


def regression(y, regressors):
    """Least squares of y on an intercept and the regressors: coefficients, standard errors,
    t statistics, and R-squared, adjusted R-squared and the number of observations."""
    x = [[1.0, *values] for values in zip(*regressors)]
    n, k = len(x), len(x[0])
    xtx = [[sum(row[i] * row[j] for row in x) for j in range(k)] for i in range(k)]
    xty = [sum(row[i] * v for row, v in zip(x, y)) for i in range(k)]
    unscaled = inverse(xtx)
    coefficients = [sum(a * b for a, b in zip(line, xty)) for line in unscaled]
    residuals = [v - sum(c * w for c, w in zip(coefficients, row)) for row, v in zip(x, y)]
    variance = sum(r * r for r in residuals) / (n - k)
    errors = [math.sqrt(variance * unscaled[i][i]) for i in range(k)]
    mean = sum(y) / n
    r_squared = 1 - sum(r * r for r in residuals) / sum((v - mean) ** 2 for v in y)
    adjusted = 1 - (1 - r_squared) * (n - 1) / (n - k)
    return [coefficients, errors, [c / e for c, e in zip(coefficients, errors)], [r_squared, adjusted, n]]


def multiple_regression(request):
    sections = regression(total_of(portfolio(request, 1)), portfolio(request, 2))
    return "%".join(fmt(section) for section in sections) + "%"


def vector_multiple_regression(request):
    regressors = portfolio(request, 2)
    return "%".join(fmt(regression(pnl, regressors)[0]) for pnl in portfolio(request, 1)) + "%"


# --- Active risk and covariance matrices ---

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


ANALYTICS = {
    "portfoliorisk.zpx": portfolio_risk,
    "differentialrisk.zpx": lambda r: marginal_figures(r, False),
    "marginalrisk.zpx": lambda r: marginal_figures(r, False),
    "componentrisk.zpx": lambda r: marginal_figures(r, True),
    "dailyValue.zpx": position_values,
    "standarddeviation.zpx": standard_deviation,
    "dailyprofit.zpx": daily_profit,
    "distribution.zpx": distribution,

    # Sensitivities, stress, volatility and returns
    "optionprice.zpx": option_sensitivity,
    "ratesensitivity.zpx": rate_sensitivity,
    "stressimpact.zpx": stress_impact,
    "volatility.zpx": statistic(position_volatility),
    "expectedreturn.zpx": statistic(expected_return),
    "returnsanalysis.zpx": statistic(returns_analysis),

    # Pairwise statistics and regression
    "correlation.zpx": correlation,
    "vectorcorrelation.zpx": vector_correlation,
    "multipleregression.zpx": multiple_regression,
    "vectormultipleregression.zpx": vector_multiple_regression,

    # Active risk and covariance matrices
    "activerisk.zpx": active_risk,
    "marginalactiverisk.zpx": marginal_active_risk,
    "componentactiverisk.zpx": component_active_risk,
    "cormatrix.zpx": lambda r: matrix(r, True),
    "varcovarmatrix.zpx": lambda r: matrix(r, False),

    # Rolling historical series
    "historicalvalue.zpx": historical_value,
    "historicalrisk_pm.zpx": historical_risk,
    "historicalCorrelation.zpx": historical_correlation,
    "historicalmr.zpx": historical_regression,

    # Fixed-income valuation
    "bondprice.zpx": lambda r: bond_figures(r, pv01=False),
    "irsprice.zpx": swap_values,
    "pv01.zpx": lambda r: bond_figures(r, pv01=True),
    "mappedpv01s.zpx": mapped_pv01,

    # Market and reference data, registrations and factor indices
    "getlastprice.zpx": last_prices,
    "getindustries.zpx": reference(INDUSTRIES),
    "getsectors.zpx": reference(SECTORS),
    "getfundamental.zpx": fundamental_data,
    "checktickers.zpx": check_symbols,
    "marketdate.zpx": lambda r: MARKET_DATE,
    "registerbasket.zpx": register_basket,
    "customdata.zpx": custom_data,
    "factorindex.zpx": lambda r: factor_rows(r, r.number("notional", 100.0)),
    "factorquantile.zpx": lambda r: factor_rows(r, 1.0),
}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "StandIn/1.0"
    # Header and body are separate writes: without this each small reply waits for the
    # client's delayed acknowledgement.
    disable_nagle_algorithm = True

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        form = parse_qs(self.rfile.read(length).decode("utf-8", "replace"), keep_blank_values=True)
        self.reply(self.answer(self.path.lstrip("/"), Request(form)))

    def answer(self, path, request):
        user, password = request.text("username"), request.text("password")
        if path == "getserver.zpx":
            return f"http://127.0.0.1:{self.server.server_port}/analytics/"
        if path == "assets.zpx":
            return ASSETS
        if path == "poslimit.zpx":
            return str(POSITION_LIMIT)
        if path == "login.zpx":
            return "TRUE" if USERS.get(user) == password else "FALSE"
        endpoint = path.removeprefix("analytics/")
        if request.text("code") != API_KEY or USERS.get(user) != password:
            return "ACCESS_DENIED"
        try:
            return ANALYTICS[endpoint](request)
        except (KeyError, ValueError, ZeroDivisionError):
            return "ERROR"

    def reply(self, text):
        body = text.encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def serve(port=8765):
    server = ThreadingHTTPServer(("127.0.0.1", port), Handler)
    server.daemon_threads = True
    return server


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=8765)
    options = parser.parse_args()
    server = serve(options.port)
    print(f"stand-in service on http://127.0.0.1:{server.server_port}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
    return 0


def start_in_thread(port=0):
    """Starts the stand-in in this process (for benchmarks); returns the running server."""
    server = serve(port)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


if __name__ == "__main__":
    sys.exit(main())
