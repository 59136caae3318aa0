#!/usr/bin/env bash
# Long fuzzing run of every target in tests/test_fuzz.py (ORLENTA_FUZZ=long: many more examples,
# no deadline), then a summary: per target, the inputs tried and the findings.
#
#   scripts/fuzz.sh                 against the installed module (expects scripts/setup.sh)
#   scripts/fuzz.sh --sanitized     against an AddressSanitizer + UBSan build, as
#                                   scripts/test-sanitized.sh makes and runs it
#   scripts/fuzz.sh -k unseal       further arguments go to pytest
#
# PYTHON names another interpreter; PYTHONPATH set by the caller still comes first.
set -euo pipefail
cd "$(dirname "$0")/.."
python=${PYTHON:-$PWD/.venv/bin/python}

if [[ ${1:-} == --sanitized ]]; then
  shift
  source scripts/sanitized-build.sh
fi

log=$(mktemp "${TMPDIR:-/tmp}/orlenta-fuzz.XXXXXX")
trap 'rm -f "$log"' EXIT
status=0
(cd tests && ORLENTA_FUZZ=long "$python" -m pytest -p no:cacheprovider -q -rf \
  --hypothesis-show-statistics test_fuzz.py "$@") 2>&1 | tee "$log" || status=$?

# Hypothesis prints, per test and phase, "N passing examples, M failing examples, K invalid".
"$python" - "$log" <<'EOF'
import re
import sys

totals = {}  # target: [passing, failing, invalid, distinct errors]
target = None
for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
    if match := re.match(r"\S*test_fuzz\.py::(\w+):", line):
        target = match[1]
        totals.setdefault(target, [0, 0, 0, 0])
    elif target and (match := re.search(r"(\d+) passing examples, (\d+) failing examples, (\d+) invalid", line)):
        for index, count in enumerate(map(int, match.groups())):
            totals[target][index] += count
    elif target and (match := re.search(r"Found (\d+) (?:more )?distinct errors?", line)):
        totals[target][3] += int(match[1])
print("\nfuzz summary (inputs tried = passing + failing; invalid ones were rejected before the call)")
for target, (passing, failing, invalid, distinct) in totals.items():
    verdict = f"{distinct or 1} finding(s), {failing} failing inputs" if failing else "no findings"
    print(f"  {target:46} {passing + failing:>8} inputs {invalid:>7} invalid   {verdict}")
EOF
exit "$status"
