#!/usr/bin/env bash
# Sets up a fresh machine and runs every test against the installed module.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# Run from the tests folder so the installed module is the one imported.
cd tests
../.venv/bin/python -m pytest -q -p no:cacheprovider "$@"
