"""Per-call overhead of an analytics operation over the bare round trip.

A minimal keep-alive HTTP server on 127.0.0.1 answers every POST with a fixed figure. The same
request body is then posted (a) by `Orlenta_PortfolioRisk` through the whole library (checks,
request text, session part, position limit, unsealing, parsing) and (b) by a bare POST loop on
the same libcurl transport, and (c) by http.client, each over one reused connection.

Run: python bench/bench_pipeline.py [--calls 20000]
"""
import argparse
import http.client
import multiprocessing
import socket
import statistics
import threading
import time

import orlenta_corvane as oc

REPLY = b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 7\r\n\r\n12.3456"


def serve_connection(connection):
    buffer = b""
    with connection:
        while True:
            while b"\r\n\r\n" not in buffer:
                chunk = connection.recv(65536)
                if not chunk:
                    return
                buffer += chunk
            head, _, buffer = buffer.partition(b"\r\n\r\n")
            length = 0
            for line in head.split(b"\r\n")[1:]:
                name, _, value = line.partition(b":")
                if name.strip().lower() == b"content-length":
                    length = int(value)
            while len(buffer) < length:
                buffer += connection.recv(65536)
            buffer = buffer[length:]
            connection.sendall(REPLY)


def serve(listener):
    while True:
        connection, _ = listener.accept()
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        threading.Thread(target=serve_connection, args=(connection,), daemon=True).start()


def start_server():
    """In its own process, so the server never competes with the client for the GIL."""
    listener = socket.create_server(("127.0.0.1", 0))
    port = listener.getsockname()[1]
    process = multiprocessing.get_context("fork").Process(target=serve, args=(listener,), daemon=True)
    process.start()
    listener.close()
    return process, port


def logged_in_client(base):
    client = oc.Orlenta()
    client._isloggedin = True
    client._apiKey = "BENCH-KEY"
    client._username, client._password = "bench", "secret"
    client._fx = "USD"
    client._assetList = oc._b("AL:SPX,NDX,UST10Y,GOLD:END")
    client._OrlentaServer = oc._b(base)
    return client


def per_call_times(loops, calls, rounds=15):
    """Median wall time and CPU time of this thread per call of each loop, measured in
    interleaved rounds so that drifts of the machine touch every loop alike. The CPU time is
    the steadier figure: waits on the network do not count in it."""
    for loop in loops.values():
        loop(calls // 10)  # warm-up: connection, caches
    wall = {name: [] for name in loops}
    cpu = {name: [] for name in loops}
    per_round = calls // rounds
    for _ in range(rounds):
        for name, loop in loops.items():
            start, start_cpu = time.perf_counter(), time.thread_time()
            loop(per_round)
            wall[name].append((time.perf_counter() - start) / per_round)
            cpu[name].append((time.thread_time() - start_cpu) / per_round)
    return ({name: statistics.median(times) for name, times in wall.items()},
            {name: statistics.median(times) for name, times in cpu.items()})


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--calls", type=int, default=20000)
    calls = parser.parse_args().calls
    server, port = start_server()
    base = f"http://127.0.0.1:{port}/"
    symbols, quantities = ["SPX", "NDX", "UST10Y", "GOLD"], [120, -40, 300, 75]
    client = logged_in_client(base)

    # The exact body the library sends, captured once through the pipeline.
    sent = []
    probe = logged_in_client(base)
    probe._aHttp = type("Recorder", (), {
        "retrieve": lambda self, url, method, data: sent.append((url, data)) or "1",
        "TimeoutHit": False})()
    probe.Orlenta_PortfolioRisk(symbols, quantities)
    url, body = sent[0]

    def library(n):
        for _ in range(n):
            client.Orlenta_PortfolioRisk(symbols, quantities)

    transport = oc._http()

    def bare_transport(n):
        for _ in range(n):
            transport.retrieve(url, 1, body)

    connection = http.client.HTTPConnection("127.0.0.1", port)
    encoded = body.encode()
    headers = {"Content-Type": "application/x-www-form-urlencoded"}

    def bare_http_client(n):
        for _ in range(n):
            connection.request("POST", "/portfoliorisk.zpx", encoded, headers)
            connection.getresponse().read()

    assert client.Orlenta_PortfolioRisk(symbols, quantities) == 12.3456
    wall, cpu = per_call_times({"Orlenta_PortfolioRisk": library,
                                "bare POST, libcurl transport": bare_transport,
                                "bare POST, http.client": bare_http_client}, calls)
    print(f"body: {len(body)} bytes; {calls} calls each, median of interleaved rounds")
    print(f"{'':<32}{'calls/s':>10}{'wall us':>10}{'CPU us':>10}")
    for name in wall:
        print(f"{name:<32}{1 / wall[name]:>10,.0f}{wall[name] * 1e6:>10.1f}{cpu[name] * 1e6:>10.1f}")
    ours, bare = "Orlenta_PortfolioRisk", "bare POST, libcurl transport"
    print(f"library over the bare round trip: wall {(wall[ours] - wall[bare]) * 1e6:+.1f} us "
          f"({(wall[ours] / wall[bare] - 1) * 100:+.1f} %), CPU {(cpu[ours] - cpu[bare]) * 1e6:+.1f} us "
          f"({(cpu[ours] - cpu[bare]) / wall[bare] * 100:+.1f} % of the bare round trip)")
    # The library's own work, without any network wait between calls: the transport answers
    # at once from memory.
    stub = logged_in_client(base)
    stub._aHttp = type("Answering", (), {"retrieve": lambda self, url, method, data: "12.3456",
                                         "TimeoutHit": False})()
    start = time.perf_counter()
    for _ in range(calls):
        stub.Orlenta_PortfolioRisk(symbols, quantities)
    print(f"the library's own work per call, transport answering from memory: "
          f"{(time.perf_counter() - start) / calls * 1e6:.1f} us")
    server.terminate()


if __name__ == "__main__":
    main()
