"""A local stand-in for the risk-analytics service, for the example program, tests and benchmarks.

It speaks the service's protocol on 127.0.0.1: the four login steps and every analytics
endpoint of the client. Figures are computed deterministically from a synthetic price history
per symbol, so every run shows the same believable numbers; each family's replies live in its
own module under standin/. Run: python demo/standin_service.py [--port 8765]
"""
import argparse
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs

from standin import (active_risk, fixed_income, historical, market_data, pairwise, portfolio_risk,
                     sensitivity_stress)
from standin.common import API_KEY, ASSETS, POSITION_LIMIT, USERS, Request

ANALYTICS = {
    **portfolio_risk.ENDPOINTS,
    **sensitivity_stress.ENDPOINTS,
    **pairwise.ENDPOINTS,
    **active_risk.ENDPOINTS,
    **historical.ENDPOINTS,
    **fixed_income.ENDPOINTS,
    **market_data.ENDPOINTS,
}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "StandIn/1.0"
    # Header and body are separate writes: without this each small reply waits for the
    # client's delayed acknowledgement.
    disable_nagle_algorithm = True

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        form = parse_qs(self.rfile.read(length).decode("utf-8", "replace"), keep_blank_values=True)
        self.reply(self.answer(self.path.lstrip("/"), Request(form)))

    def answer(self, path, request):
        user, password = request.text("username"), request.text("password")
        if path == "getserver.zpx":
            return f"http://127.0.0.1:{self.server.server_port}/analytics/"
        if path == "assets.zpx":
            return ASSETS
        if path == "poslimit.zpx":
            return str(POSITION_LIMIT)
        if path == "login.zpx":
            return "TRUE" if USERS.get(user) == password else "FALSE"
        endpoint = path.removeprefix("analytics/")
        if request.text("code") != API_KEY or USERS.get(user) != password:
            return "ACCESS_DENIED"
        try:
            return ANALYTICS[endpoint](request)
        except (KeyError, ValueError, ZeroDivisionError):
            return "ERROR"

    def reply(self, text):
        body = text.encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def serve(port=8765):
    server = ThreadingHTTPServer(("127.0.0.1", port), Handler)
    server.daemon_threads = True
    return server


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=8765)
    options = parser.parse_args()
    server = serve(options.port)
    print(f"stand-in service on http://127.0.0.1:{server.server_port}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
    return 0


def start_in_thread(port=0):
    """Starts the stand-in in this process (for tests and benchmarks); returns the running server."""
    server = serve(port)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


if __name__ == "__main__":
    sys.exit(main())
