#!/usr/bin/env bash
# Sets up a fresh machine, starts the local stand-in service, runs the example program against
# it with the default build's configuration, and stops the service.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
python=.venv/bin/python
$python demo/standin_service.py --port 8765 &
service=$!
trap 'kill $service 2>/dev/null; wait $service 2>/dev/null || true' EXIT
# Wait (bounded) until it accepts connections.
for _ in $(seq 50); do
  $python - <<'PY' 2>/dev/null && break
import socket; socket.create_connection(("127.0.0.1", 8765), timeout=0.2).close()
PY
  sleep 0.1
done
# It exits at once when the port is taken; never talk to whatever holds it instead.
sleep 0.5
kill -0 $service 2>/dev/null || { echo "the stand-in service could not start on port 8765" >&2; exit 1; }
$python demo/example.py
