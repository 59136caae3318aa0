# Sourced, not run: builds the AddressSanitizer + UndefinedBehaviorSanitizer build of the module
# and sets the environment in which `$python` imports it. Expects $python and the repository root
# as the working directory.
sanitized_build=build/sanitized
cmake -S . -B "$sanitized_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORLENTA_SANITIZE=ON \
  -DPython_EXECUTABLE="$python" >/dev/null
cmake --build "$sanitized_build" >/dev/null
# Without the built module the interpreter would quietly import an installed one instead.
ls "$sanitized_build"/orlenta_corvane*.so >/dev/null

# The sanitizer runtime must come first; libstdc++ too, or its exceptions escape interception.
export LD_PRELOAD="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libstdc++.so)"
# The interpreter's own allocations are not ours to judge, so no leak report; any other
# finding ends the process with an error (scripts/asan.supp names the one false report).
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:suppressions=$PWD/scripts/asan.supp
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1
export PYTHONMALLOC=malloc
export PYTHONPATH=$PWD/$sanitized_build${PYTHONPATH:+:$PYTHONPATH}
