#!/usr/bin/env bash
# Prepares a fresh machine: system packages, a virtual environment, and the module built and
# installed into it. Safe to run again; it only does what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++ cmake ninja-build pkg-config libssl-dev libcurl4-openssl-dev)
missing=()
for package in "${packages[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# The system site packages are visible, so tools the machine already has are not fetched again.
[ -x .venv/bin/python ] || python3 -m venv --system-site-packages .venv
.venv/bin/python -m pip install -q --disable-pip-version-check \
  "scikit-build-core>=0.10" "python-dateutil>=2.8" \
  "pytest>=7" "hypothesis>=6" "pytest-benchmark>=4" "cryptography>=41"
.venv/bin/python -m pip install -q --disable-pip-version-check --no-build-isolation "$@" .
