#!/usr/bin/env python3
"""Runs velnorzui-check --recursive, with its default limits, against sites on 127.0.0.1 that
never end, and prints the wall-clock time, the peak memory and the summary for each:

  chain    screen N links to screen N+1, for ever
  growing  a relative link under a server that answers any path, so the path grows each step
  wide     every screen links to 20 new screens and shows 3 new pictures

usage: check_endless_site.py --check build/velnorzui-check
"""

import argparse
import http.server
import resource
import subprocess
import threading
import time

JUMP = ('{"widget": "jump", "x": 1, "y": 2, "image_normal": "%s", '
        '"target_view": {"x": 0, "y": 0, "width": 10, "height": 10}, "screen_path": "%s"}')
PNG = bytes.fromhex("89504e470d0a1a0a0000000d4948445200000001000000010806000000"
                    "1f15c4890000000d49444154789c63000100000500010d0a2db40000000049454e44ae426082")


def document(kind, path, counter):
    if kind == "chain":
        return [JUMP % ("/p.png", "/chain/%d.json" % next(counter))]
    if kind == "growing":
        return [JUMP % ("/p.png", "deeper/" + path.rsplit("/", 1)[-1])]
    return [JUMP % ("/pic/%d.png" % next(counter), "/wide/%d.json" % next(counter)) for _ in range(20)]


def serve(kind):
    counter = iter(range(10**12))
    lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_GET(self):
            if self.path.endswith(".png"):
                body, kind_of = PNG, "image/png"
            else:
                with lock:
                    widgets = document(kind, self.path, counter)
                body, kind_of = ('{"widgets": [%s]}' % ", ".join(widgets)).encode(), "application/json"
            self.send_response(200)
            self.send_header("Content-Type", kind_of)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *arguments):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--check", required=True)
    arguments = parser.parse_args()
    for kind in ("chain", "growing", "wide"):
        server = serve(kind)
        url = "http://127.0.0.1:%d/start.json" % server.server_address[1]
        before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
        started = time.monotonic()
        result = subprocess.run([arguments.check, "--recursive", url], capture_output=True, text=True)
        seconds = time.monotonic() - started
        peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
        server.shutdown()
        summary = result.stderr.strip().replace("\n", " | ")
        print("%-8s %6.1f s  peak %s MB  status %d  %s" %
              (kind, seconds, peak // 1024 if peak > before else "<=%d" % (before // 1024), result.returncode,
               summary))


if __name__ == "__main__":
    main()
