"""Portfolio risk: value at risk, its attribution, values, deviations, profits and the
distribution."""

from standin.common import daily_pnl, fmt, prices, stdev, value_at_risk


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


ENDPOINTS = {
    "portfoliorisk.zpx": portfolio_risk,
    "differentialrisk.zpx": lambda r: marginal_figures(r, False),
    "marginalrisk.zpx": lambda r: marginal_figures(r, False),
    "componentrisk.zpx": lambda r: marginal_figures(r, True),
    "dailyValue.zpx": position_values,
    "standarddeviation.zpx": standard_deviation,
    "dailyprofit.zpx": daily_profit,
    "distribution.zpx": distribution,
}
