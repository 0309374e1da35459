"""nginx serving one folder on 127.0.0.1, started and stopped by a test.

The server gets a configuration file of its own in a private folder, with its pid file, error
log, access log and temporary folders there too, so it needs no root and touches nothing of a
system nginx. It listens on 127.0.0.1 alone, on a free port. The access log has one line per
request: the request's path, its status and the body bytes sent, so a test can tell what the
program fetched.

    with Nginx(site_folder, work_folder) as server:
        ...  # a client fetches server.url("/index.json")
        server.requests()  # [Request(path, status, body_bytes), ...]
"""

import collections
import ctypes
import http.client
import os
import pwd
import shutil
import signal
import socket
import subprocess
import time

Request = collections.namedtuple("Request", "path status body_bytes")

# Asked for once the server is started, to know it is this nginx that answers on the port.
PROBE_PATH = "/.nginx-probe"

# Fields separated by a tab; $request_uri is escaped by nginx, so it holds no tab.
LOG_FORMAT = "$request_uri\\t$status\\t$body_bytes_sent"

CONFIGURATION = """\
# Written by the test; everything this server writes stays under {work}.
{user}worker_processes 1;
pid {work}/nginx.pid;
error_log {work}/error.log notice;
daemon off;
master_process on;

events {{
    worker_connections 64;
}}

http {{
    types {{
        application/json json;
        image/jpeg jpg jpeg;
        image/png png;
        text/html html;
    }}
    default_type application/octet-stream;
    client_body_temp_path {work}/client_body;
    proxy_temp_path {work}/proxy;
    fastcgi_temp_path {work}/fastcgi;
    uwsgi_temp_path {work}/uwsgi;
    scgi_temp_path {work}/scgi;
    log_format requests '{log_format}';
    access_log {work}/access.log requests;
    sendfile on;
    keepalive_timeout 30s;
{compression}
    server {{
        listen 127.0.0.1:{port};
        server_name localhost;
        root {root};
        autoindex off;
        location / {{
            try_files $uri =404;
        }}
    }}
}}
"""


class NginxFailed(Exception):
    """nginx did not start or answer; the message quotes its error log."""


def _die_with_parent():
    libc = ctypes.CDLL(None, use_errno=True)
    pr_set_pdeathsig = 1
    libc.prctl(pr_set_pdeathsig, signal.SIGKILL)


def _free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Nginx:
    """One nginx master and worker serving `root` until `stop` (or the end of a with block)."""

    def __init__(self, root, work, program="nginx", attempts=5, timeout=20.0, gzip_documents=False,
                 bytes_per_second=None):
        self.root = os.path.abspath(root)
        # Screen documents sent compressed to clients that accept it, as a site would serve them.
        self.compression = "    gzip on;\n    gzip_types application/json;\n" if gzip_documents else ""
        # Each response sent no faster than this, as over a distant network.
        if bytes_per_second:
            self.compression += "    limit_rate %d;\n" % bytes_per_second
        self.work = os.path.abspath(work)
        self.program = shutil.which(program) or shutil.which(program, path="/usr/sbin:/sbin")
        if self.program is None:
            raise NginxFailed("no nginx program (Debian's nginx-light provides it)")
        self.process = None
        self.port = None
        last_error = ""
        for _ in range(attempts):
            # A free port found here may be taken by the time nginx binds it: try another then.
            last_error = self._start(_free_port(), timeout)
            if not last_error:
                return
        raise NginxFailed("nginx did not start after %d attempts: %s" % (attempts, last_error))

    def _start(self, port, timeout):
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        # As root the workers would run as "nobody", which may not read a test's folders: they
        # run as whoever runs the test. Without root the directive is not allowed, nor needed.
        user = ""
        if os.geteuid() == 0:
            user = "user %s;\n" % pwd.getpwuid(os.geteuid()).pw_name
        self.configuration = os.path.join(self.work, "nginx.conf")
        with open(self.configuration, "w", encoding="utf-8") as out:
            out.write(
                CONFIGURATION.format(
                    work=self.work,
                    root=self.root,
                    port=port,
                    user=user,
                    log_format=LOG_FORMAT,
                    compression=self.compression,
                )
            )
        stderr = open(os.path.join(self.work, "stderr.log"), "wb")
        self.process = subprocess.Popen(
            [self.program, "-p", self.work, "-c", self.configuration, "-e", os.path.join(self.work, "error.log")],
            stdin=subprocess.DEVNULL,
            stdout=stderr,
            stderr=stderr,
            preexec_fn=_die_with_parent,
        )
        stderr.close()
        self.port = port
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            code = self.process.poll()
            if code is not None:
                self.process = None
                return self.error_log() or "nginx exited with code %s" % code
            if self._answers():
                return ""
            time.sleep(0.05)
        self.stop()
        return "no answer on port %d within %.0f s: %s" % (port, timeout, self.error_log())

    def _answers(self):
        """Whether this nginx answers on the port (and not some other server that took it)."""
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=2.0)
        try:
            connection.request("HEAD", PROBE_PATH)
            return connection.getresponse().getheader("Server", "").startswith("nginx")
        except OSError:
            return False
        finally:
            connection.close()

    def url(self, path="/"):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def error_log(self):
        parts = []
        for name in ("stderr.log", "error.log"):
            try:
                with open(os.path.join(self.work, name), encoding="utf-8", errors="replace") as log:
                    parts.append(log.read().strip())
            except OSError:
                pass
        return " | ".join(part for part in parts if part)

    def requests(self):
        """Every request answered so far, in the order nginx logged them (but the start-up probe)."""
        entries = []
        try:
            with open(os.path.join(self.work, "access.log"), encoding="utf-8", errors="replace") as log:
                for line in log:
                    fields = line.rstrip("\n").split("\t")
                    if len(fields) == 3 and fields[0] != PROBE_PATH:
                        entries.append(Request(fields[0], int(fields[1]), int(fields[2])))
        except FileNotFoundError:
            pass
        return entries

    def clear_log(self):
        """Forgets the requests logged so far (nginx appends to the emptied file)."""
        with open(os.path.join(self.work, "access.log"), "w", encoding="utf-8"):
            pass

    def stop(self):
        """Stops the master (and with it the worker): SIGQUIT lets it finish what it writes."""
        if self.process is None:
            return
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGQUIT)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
        return False
