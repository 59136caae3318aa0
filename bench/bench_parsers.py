"""Reply parsing speed: the module's parsers beside the interpreted equivalents.

Run: python bench/bench_parsers.py   (prints best-of-N times; results are checked identical)
"""
import random
import time
from array import array

import orlenta_corvane as oc


def best_of(function, argument, rounds):
    best = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        result = function(argument)
        best = min(best, time.perf_counter() - start)
        del result
    return best


def interpreted_list(s):
    return [float(x) for x in s.split(",")]


def interpreted_table(s):
    s = s[:-1] if s.endswith("%") else s
    return [[float(x) for x in (row[:-1] if row.endswith(",") else row).split(",")]
            for row in s.split("%")]


def interpreted_text_table(s):
    s = s[:-1] if s.endswith("%") else s
    return [row.split(",") for row in s.split("%")]


def dated_series(rng, dates, positions):
    """A historical-value reply: per date, the date, the total and a value per position."""
    rows = []
    for day in range(dates):
        values = [rng.uniform(-1e5, 1e5) for _ in range(positions)]
        date = f"{2015 + day // 365}-{day % 365 // 31 + 1:02d}-{day % 31 + 1:02d}"
        rows.append(",".join([date, f"{sum(values):.6f}", *(f"{v:.6f}" for v in values)]))
    return "%".join(rows) + "%"


def main():
    rng = random.Random(7)
    cases = [
        ("1,000,000 values, 6 decimals", oc._listToDArray, interpreted_list,
         ",".join(f"{rng.uniform(-1e4, 1e4):.6f}" for _ in range(1_000_000))),
        ("1,000,000 values, shortest repr", oc._listToDArray, interpreted_list,
         ",".join(repr(rng.gauss(0, 0.02)) for _ in range(1_000_000))),
        ("1000 x 1000 table, 6 decimals", oc._listTo2DArray, interpreted_table,
         "%".join(",".join(f"{rng.uniform(-1, 1):.6f}" for _ in range(1000)) for _ in range(1000)) + "%"),
        ("2,500 dates x 400 positions, texts", oc._listTo2DSArray, interpreted_text_table,
         dated_series(rng, 2500, 400)),
    ]
    print(f"{'reply':<38}{'module':>10}{'interpreted':>13}{'speed-up':>10}")
    for name, ours, theirs, reply in cases:
        assert ours(reply) == theirs(reply), name
        mine, reference = best_of(ours, reply, 9), best_of(theirs, reply, 5)
        print(f"{name:<38}{mine * 1e3:>8.1f}ms{reference * 1e3:>11.1f}ms{reference / mine:>9.1f}x")
    # The interpreter's own cost of making a million float objects bounds any parser from below.
    floats = array("d", (rng.random() for _ in range(1_000_000)))
    print(f"{'floor: array.tolist(), 1,000,000':<38}{best_of(array.tolist, floats, 9) * 1e3:>8.1f}ms")


if __name__ == "__main__":
    main()
