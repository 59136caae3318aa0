#!/usr/bin/env bash
# Sets up a fresh machine and runs the example program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
.venv/bin/python demo/smoke.py
