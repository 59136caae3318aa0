#!/usr/bin/env bash
# Runs the test suite against an AddressSanitizer + UndefinedBehaviorSanitizer build of the
# module. Any finding aborts the interpreter, so the run fails. Expects scripts/setup.sh to have run.
set -euo pipefail
cd "$(dirname "$0")/.."
python=$PWD/.venv/bin/python
build=build/sanitized
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORLENTA_SANITIZE=ON \
  -DPython_EXECUTABLE="$python" >/dev/null
cmake --build "$build" >/dev/null

# The sanitizer runtime must come first; libstdc++ too, or its exceptions escape interception.
export LD_PRELOAD="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libstdc++.so)"
# The interpreter's own allocations are not ours to judge, so no leak report; any other
# finding ends the process with an error.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1
export PYTHONMALLOC=malloc
export PYTHONPATH=$PWD/$build
cd tests
"$python" -m pytest -q -p no:cacheprovider "$@"
