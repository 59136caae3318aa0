"""Fixed-income valuation: bonds, swaps and their PV01."""
import hashlib

from standin.common import fmt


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


ENDPOINTS = {
    "bondprice.zpx": lambda r: bond_figures(r, pv01=False),
    "irsprice.zpx": swap_values,
    "pv01.zpx": lambda r: bond_figures(r, pv01=True),
    "mappedpv01s.zpx": mapped_pv01,
}
