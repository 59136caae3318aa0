"""What every family of the stand-in shares: the account, the synthetic price histories and the
reading of a request's form."""
import hashlib
import math
import random
from statistics import NormalDist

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
