"""velnorzui-showcase started as its own process on an ephemeral port of 127.0.0.1."""

import re
import subprocess
import sys

LISTENING = re.compile(r"listening on (http://127\.0\.0\.1:\d+)")


def start_server(server, *arguments):
    """Starts `server` with `arguments` after the port and address; returns the process and its
    base URL once it says it listens."""
    process = subprocess.Popen([server, "--port", "0", "--bind", "127.0.0.1", *arguments],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    # The server says where it listens once it does; the test's timeout bounds the wait.
    for line in process.stdout:
        match = LISTENING.search(line)
        if match:
            return process, match.group(1)
    process.wait()
    sys.exit(f"velnorzui-showcase ended without listening (status {process.returncode})")
