#!/usr/bin/env python3
"""Puts velnorzui-showcase under 2,000 idle connections, 1,000 connections that trickle their
request head a byte every 3 s and one connection flooding header lines, and measures meanwhile
how long an ordinary request takes (p50, p99, max over the run) and how far the server's memory
grows (resident set size, from /proc).

usage: showcase_under_floods.py --server build/velnorzui-showcase [--seconds 20]
"""

import argparse
import resource
import socket
import statistics
import subprocess
import threading
import time

IDLE = 2000
TRICKLING = 1000
HEAD = b"GET /r_aww.json HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + b"y" * 4000


def resident_kib(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def connect(port):
    connection = socket.create_connection(("127.0.0.1", port), timeout=10)
    connection.setblocking(False)
    return connection


def ordinary_request(port):
    started = time.monotonic()
    with socket.create_connection(("127.0.0.1", port), timeout=10) as connection:
        connection.sendall(b"GET /r_aww.json HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
        answer = b""
        while True:
            piece = connection.recv(65536)
            if not piece:
                break
            answer += piece
    return time.monotonic() - started, answer[:12]


def flood(port, stop, sent):
    while not stop.is_set():
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=10) as connection:
                connection.sendall(b"GET /r_aww.json HTTP/1.1\r\nHost: 127.0.0.1\r\n")
                line = b"X-Flood: y\r\n" * 4096
                while not stop.is_set():
                    connection.sendall(line)
                    sent[0] += len(line)
        except OSError:
            sent[1] += 1  # the server ended the connection: start another


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--seconds", type=float, default=20)
    arguments = parser.parse_args()
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))

    server = subprocess.Popen([arguments.server, "--port", "0"], stdout=subprocess.PIPE, text=True)
    port = int(server.stdout.readline().strip().rsplit(":", 1)[1])
    try:
        baseline, _ = ordinary_request(port)
        before = resident_kib(server.pid)
        idle = [connect(port) for _ in range(IDLE)]
        trickling = [connect(port) for _ in range(TRICKLING)]
        stop = threading.Event()
        sent = [0, 0]
        flooder = threading.Thread(target=flood, args=(port, stop, sent), daemon=True)
        flooder.start()

        times, answers, peak = [], set(), before
        started = time.monotonic()
        next_byte = 0
        last_trickle = 0.0
        while time.monotonic() - started < arguments.seconds:
            if time.monotonic() - last_trickle >= 3:
                last_trickle = time.monotonic()
                for connection in trickling:
                    try:
                        connection.send(HEAD[next_byte:next_byte + 1])
                    except OSError:
                        pass
                next_byte += 1
            took, status = ordinary_request(port)
            times.append(took)
            answers.add(status)
            peak = max(peak, resident_kib(server.pid))
            time.sleep(0.2)
        stop.set()
        times.sort()
        print("baseline request %.1f ms" % (baseline * 1000))
        print("under %d idle, %d trickling and a header flood (%d MB sent, %d connections ended by the server):"
              % (IDLE, TRICKLING, sent[0] // 1000000, sent[1]))
        print("  requests %d, p50 %.1f ms, p99 %.1f ms, max %.1f ms, answers %s"
              % (len(times), statistics.median(times) * 1000, times[int(len(times) * 0.99) - 1] * 1000,
                 times[-1] * 1000, sorted(answers)))
        print("  server memory %d MB before, %d MB at most: growth %d MB"
              % (before // 1024, peak // 1024, (peak - before) // 1024))
        for connection in idle + trickling:
            connection.close()
    finally:
        server.terminate()
        server.wait()


if __name__ == "__main__":
    main()
