"""Pairwise statistics and regression: the two portfolios' profit-and-loss series compared."""
import math

from standin.common import daily_pnl, fmt, stdev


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


ENDPOINTS = {
    "correlation.zpx": correlation,
    "vectorcorrelation.zpx": vector_correlation,
    "multipleregression.zpx": multiple_regression,
    "vectormultipleregression.zpx": vector_multiple_regression,
}
