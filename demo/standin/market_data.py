"""Market and reference data, registrations and factor indices."""
import hashlib

from standin.common import fmt, prices


def seeded(symbol):
    return int.from_bytes(hashlib.sha256(symbol.encode()).digest()[:8], "big")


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


ENDPOINTS = {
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
