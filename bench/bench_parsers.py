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


def main():
    rng = random.Random(7)
    cases = [
        ("1,000,000 values, 6 decimals", oc._listToDArray, interpreted_list,
         ",".join(f"{rng.uniform(-1e4, 1e4):.6f}" for _ in range(1_000_000))),
        ("1,000,000 values, shortest repr", oc._listToDArray, interpreted_list,
         ",".join(repr(rng.gauss(0, 0.02)) for _ in range(1_000_000))),
        ("1000 x 1000 table, 6 decimals", oc._listTo2DArray, interpreted_table,
         "%".join(",".join(f"{rng.uniform(-1, 1):.6f}" for _ in range(1000)) for _ in range(1000)) + "%"),
    ]
    print(f"{'reply':<34}{'module':>10}{'interpreted':>13}{'speed-up':>10}")
    for name, ours, theirs, reply in cases:
        assert ours(reply) == theirs(reply), name
        mine, reference = best_of(ours, reply, 9), best_of(theirs, reply, 5)
        print(f"{name:<34}{mine * 1e3:>8.1f}ms{reference * 1e3:>11.1f}ms{reference / mine:>9.1f}x")
    # The interpreter's own cost of making a million float objects bounds any parser from below.
    floats = array("d", (rng.random() for _ in range(1_000_000)))
    print(f"{'floor: array.tolist(), 1,000,000':<34}{best_of(array.tolist, floats, 9) * 1e3:>8.1f}ms")


if __name__ == "__main__":
    main()
