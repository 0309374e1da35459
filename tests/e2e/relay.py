"""An HTTP relay on 127.0.0.1 between the program and the showcase server.

The showcase server is told to write the relay's address into its documents, so every document
and picture the program fetches passes through here. The relay counts requests per path and can
rewrite a document on its way, which lets a scenario tell a freshly fetched screen from the old.
It can also hold the answers for a path back until the scenario lets them go, and then answer
with an error status instead of the server's answer.
"""

import http.server
import json
import threading
import urllib.error
import urllib.request


class Relay:
    def __init__(self):
        self.backend = None
        self.counts = {}
        self.rewrites = {}
        self.held = {}
        self.statuses = {}
        self.lock = threading.Lock()
        self.asked = threading.Condition(self.lock)
        relay = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                with relay.lock:
                    relay.counts[self.path] = relay.counts.get(self.path, 0) + 1
                    relay.asked.notify_all()
                    rewrite = relay.rewrites.get(self.path)
                    held = relay.held.get(self.path)
                if held is not None:
                    held.wait(timeout=60)
                with relay.lock:
                    forced = relay.statuses.get(self.path)
                if forced is not None:
                    body = ("<html>%d</html>" % forced).encode("utf-8")
                    self.send_response(forced)
                    self.send_header("Content-Type", "text/html")
                    self.send_header("Content-Length", str(len(body)))
                    self.end_headers()
                    self.wfile.write(body)
                    return
                try:
                    with urllib.request.urlopen(relay.backend + self.path, timeout=10) as response:
                        status, body = response.status, response.read()
                        kind = response.headers.get("Content-Type", "application/octet-stream")
                except urllib.error.HTTPError as error:
                    status, body, kind = error.code, error.read(), "text/plain"
                if rewrite is not None and status == 200:
                    body = json.dumps(rewrite(json.loads(body.decode("utf-8")))).encode("utf-8")
                self.send_response(status)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.url = "http://127.0.0.1:%d" % self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def count(self, path):
        with self.lock:
            return self.counts.get(path, 0)

    def wait_for_count(self, path, count, timeout=10.0):
        """Waits until `path` has been asked for `count` times (a request is shown as on its way in
        the window a moment before it reaches the server); the count then."""
        with self.lock:
            self.asked.wait_for(lambda: self.counts.get(path, 0) >= count, timeout=timeout)
            return self.counts.get(path, 0)

    def rewrite(self, path, change):
        """From now on, documents fetched at `path` pass through `change` (a dict to a dict)."""
        with self.lock:
            self.rewrites[path] = change

    def hold(self, path):
        """From now on, requests for `path` wait until `release`."""
        with self.lock:
            self.held[path] = threading.Event()

    def release(self, path, status=None):
        """Lets the held requests for `path` go on; with a status they are answered with it."""
        with self.lock:
            if status is not None:
                self.statuses[path] = status
            event = self.held.pop(path, None)
        if event is not None:
            event.set()

    def close(self):
        with self.lock:
            events = list(self.held.values())
            self.held.clear()
        for event in events:
            event.set()
        self.server.shutdown()
        self.server.server_close()
