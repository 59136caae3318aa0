#!/usr/bin/env bash
# Runs the test suite against an AddressSanitizer + UndefinedBehaviorSanitizer build of the
# module. Any finding aborts the interpreter, so the run fails. Expects scripts/setup.sh to have run.
set -euo pipefail
cd "$(dirname "$0")/.."
python=$PWD/.venv/bin/python
source scripts/sanitized-build.sh
cd tests
"$python" -m pytest -q -p no:cacheprovider "$@"
