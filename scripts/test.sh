#!/usr/bin/env bash
# Sets up a fresh machine and runs every test: the suite against the installed module, then the
# same suite against a sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# From the tests folder, so the installed module is the one imported.
(cd tests && ../.venv/bin/python -m pytest -q -p no:cacheprovider "$@")
scripts/test-sanitized.sh "$@"
