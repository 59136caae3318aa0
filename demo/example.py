"""Quick start: log in and look at the risk of a small portfolio."""
import sys

import orlenta_corvane

client = orlenta_corvane.Orlenta()
if not client.Orlenta_Login("DEMO-KEY", "demo", "demo-password", timeout=10):
    sys.exit(f"login failed: {client.LastError or 'refused'}")

symbols = ["SPX", "NDX", "UST10Y", "GOLD"]
quantities = [120, -40, 300, 75]

print(f"Portfolio: {', '.join(f'{q:+d} {s}' for s, q in zip(symbols, quantities))}\n")

print(f"Value at risk, 95% one day:  {client.Orlenta_PortfolioRisk(symbols, quantities):12,.2f}")
print(f"Value at risk, 99% historic: "
      f"{client.Orlenta_PortfolioRisk(symbols, quantities, method=2, confidence=0.99):12,.2f}")
print(f"Gross position value:        {client.Orlenta_Value(symbols, quantities)[0]:12,.2f}")
print(f"Standard deviation of P&L:   {client.Orlenta_StandardDev(symbols, quantities)[0]:12,.2f}")
print(f"Last day's profit:           {client.Orlenta_DailyProfit(symbols, quantities)[0]:12,.2f}\n")

columns = {
    "value": client.Orlenta_Value(symbols, quantities, total=False),
    "VaR": client.Orlenta_IndividualRisk(symbols, quantities),
    "marginal": client.Orlenta_MarginalRisk(symbols, quantities),
    "component": client.Orlenta_ComponentRisk(symbols, quantities),
}
print(f"{'position':<10}" + "".join(f"{name:>14}" for name in columns))
for i, symbol in enumerate(symbols):
    print(f"{symbol:<10}" + "".join(f"{figures[i]:14,.2f}" for figures in columns.values()))

print("\nDistribution of daily P&L:")
rows = client.Orlenta_Distribution(symbols, quantities, bins=8)
largest = max(int(row[2]) for row in rows)
for low, high, days in rows:
    print(f"  {float(low):>11,.0f} .. {float(high):>11,.0f}  {'#' * (40 * int(days) // largest)}")

# Failures are reported as outcome codes, not exceptions (unless ThrowExceptions is on).
client.Orlenta_PortfolioRisk(["SPX", "NDX"], [1])
print(f"\nUnequal lists give: {client.LastErrorCode.name} ({client.LastError})")
