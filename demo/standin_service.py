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

    # Pairwise statistics and regression

    # Active risk and covariance matrices
    "activerisk.zpx": active_risk,
    "marginalactiverisk.zpx": marginal_active_risk,
    "componentactiverisk.zpx": component_active_risk,
    "cormatrix.zpx": lambda r: matrix(r, True),
    "varcovarmatrix.zpx": lambda r: matrix(r, False),

    # Rolling historical series

    # Fixed-income valuation

    # Market and reference data, registrations and factor indices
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
