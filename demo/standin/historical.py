"""Rolling historical series: a row per date, the date first."""
import math
from datetime import date, timedelta

from standin.common import HISTORY_DAYS, daily_pnl, fmt, prices, stdev, value_at_risk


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


ENDPOINTS = {
    "historicalvalue.zpx": historical_value,
    "historicalrisk_pm.zpx": historical_risk,
    "historicalCorrelation.zpx": historical_correlation,
    "historicalmr.zpx": historical_regression,
}
