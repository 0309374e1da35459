"""A private X desktop for one end-to-end run: its own Xvfb, the showcase server, the program,
real pointer and key input through xdotool and screenshots read back as pixels.

Every process started here dies with the driver (PR_SET_PDEATHSIG) and is stopped again in
`close`, so a test that fails or times out leaves nothing behind. Window coordinates in this
module are the program window's pixels with the origin at the top-left, as X reports them.
"""

import ctypes
import os
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import time
import zlib

SCREEN_SIZE = (1280, 1024)
WINDOW_TITLE = "velnorzui Test"


class CheckFailed(Exception):
    """A check of what the user sees did not hold; the message says what and where."""


def _die_with_parent():
    # Runs in the child between fork and exec: the child gets SIGKILL when the driver goes away,
    # even if the driver itself is killed by a test timeout.
    libc = ctypes.CDLL(None, use_errno=True)
    pr_set_pdeathsig = 1
    libc.prctl(pr_set_pdeathsig, signal.SIGKILL)


# ---------------------------------------------------------------------------------------------
# [SECTION] Screenshots


class Shot:
    """An RGB picture of the program window, rows from the top."""

    def __init__(self, width, height, rgb):
        self.width = width
        self.height = height
        self.rgb = rgb

    def pixel(self, x, y):
        x = min(max(int(x), 0), self.width - 1)
        y = min(max(int(y), 0), self.height - 1)
        i = (y * self.width + x) * 3
        return (self.rgb[i], self.rgb[i + 1], self.rgb[i + 2])

    def crop(self, left, top, width, height):
        left, top = int(left), int(top)
        rows = []
        for y in range(top, top + height):
            start = (y * self.width + left) * 3
            rows.append(self.rgb[start : start + width * 3])
        return Shot(width, height, b"".join(rows))

    def luminance(self):
        """Luma per pixel (rows from the top), as a flat list of floats."""
        data = self.rgb
        return [0.299 * data[i] + 0.587 * data[i + 1] + 0.114 * data[i + 2] for i in range(0, len(data), 3)]

    def save_png(self, path):
        raw = bytearray()
        stride = self.width * 3
        for y in range(self.height):
            raw.append(0)
            raw += self.rgb[y * stride : (y + 1) * stride]

        def chunk(kind, payload):
            body = kind + payload
            return struct.pack(">I", len(payload)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n")
            out.write(chunk(b"IHDR", header))
            out.write(chunk(b"IDAT", zlib.compress(bytes(raw), 6)))
            out.write(chunk(b"IEND", b""))


def parse_ppm(data):
    """Reads a binary PPM (P6, 8 bits) into (width, height, rgb bytes)."""
    fields = []
    position = 0
    while len(fields) < 4:
        while data[position : position + 1].isspace():
            position += 1
        if data[position : position + 1] == b"#":
            position = data.index(b"\n", position) + 1
            continue
        end = position
        while not data[end : end + 1].isspace():
            end += 1
        fields.append(data[position:end])
        position = end
    position += 1
    if fields[0] != b"P6" or int(fields[3]) != 255:
        raise CheckFailed("screenshot is not an 8-bit PPM (%r)" % fields)
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[position : position + width * height * 3]


def png_size(path_or_bytes):
    """Width and height from a PNG's or a JPEG's header (the showcase serves photographs as JPEG)."""
    if isinstance(path_or_bytes, (bytes, bytearray)):
        data = bytes(path_or_bytes)
    else:
        with open(path_or_bytes, "rb") as picture:
            data = picture.read()
    if data[:8] == b"\x89PNG\r\n\x1a\n":
        return struct.unpack(">II", data[16:24])
    if data[:2] == b"\xff\xd8":
        return jpeg_size(data)
    raise CheckFailed("not a PNG or JPEG: %s" % (path_or_bytes if isinstance(path_or_bytes, str) else "body"))


def jpeg_size(data):
    """Width and height from a JPEG's first start-of-frame segment."""
    position = 2
    while position + 9 <= len(data):
        if data[position] != 0xFF:
            break
        marker = data[position + 1]
        if marker == 0xFF:
            position += 1
            continue
        length = struct.unpack(">H", data[position + 2 : position + 4])[0]
        if 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
            height, width = struct.unpack(">HH", data[position + 5 : position + 9])
            return width, height
        position += 2 + length
    raise CheckFailed("a JPEG without a frame header")


# ---------------------------------------------------------------------------------------------
# [SECTION] The desktop

class SilentFeedAddress:
    """A feed address on 127.0.0.1 where a socket of the test's listens and never answers: the
    program sees a server there, so it starts none of its own, and nothing it sends leaves this
    machine. Open for as long as the object lives."""

    def __init__(self):
        self._socket = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._socket.bind(("127.0.0.1", 0))
        self._socket.listen(64)
        self.url = "http://127.0.0.1:%d" % self._socket.getsockname()[1]

    def close(self):
        self._socket.close()


class Desktop:
    """Xvfb, the showcase server and the program, with input and screenshots on that display."""

    def __init__(self, program, server, resources, shots_dir, log):
        self.program = program
        self.server = server
        self.resources = resources
        self.shots_dir = shots_dir
        self.log = log
        self.processes = []
        self.display = None
        self.base_url = None
        self.server_url = None
        self.app = None
        self.window = None
        self.origin = (0, 0)
        self.size = (0, 0)
        self.pointer = None
        self.pointer_history = []
        self.shot_count = 0
        self.quitting = False
        self.silent_feed = None
        os.makedirs(shots_dir, exist_ok=True)

    # -- processes -------------------------------------------------------------------------

    def _spawn(self, name, argv, env=None, stdout=None, pass_fds=()):
        log_path = os.path.join(self.shots_dir, name + ".log")
        log_file = open(log_path, "wb")
        process = subprocess.Popen(
            argv,
            env=env,
            stdin=subprocess.DEVNULL,
            stdout=stdout if stdout is not None else log_file,
            stderr=log_file,
            preexec_fn=_die_with_parent,
            pass_fds=pass_fds,
        )
        self.processes.append((name, process, log_path))
        return process

    def start_display(self, timeout=20.0):
        read_end, write_end = os.pipe()
        # -noreset: by default the server resets when its last client leaves, and a program started
        # right after another has ended (or xdotool) could find it refusing connections meanwhile.
        self._spawn(
            "xvfb",
            [
                "Xvfb",
                "-displayfd",
                str(write_end),
                "-screen",
                "0",
                "%dx%dx24" % SCREEN_SIZE,
                "-nolisten",
                "tcp",
                "-noreset",
            ],
            pass_fds=(write_end,),
        )
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + timeout
        while not number.endswith(b"\n"):
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not select.select([read_end], [], [], remaining)[0]:
                raise CheckFailed("Xvfb reported no display within %.0f s" % timeout)
            piece = os.read(read_end, 16)
            if not piece:
                raise CheckFailed("Xvfb exited before reporting a display; see %s/xvfb.log" % self.shots_dir)
            number += piece
        os.close(read_end)
        self.display = ":" + number.decode().strip()
        self.log("display %s" % self.display)

    def _env(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        env.pop("XAUTHORITY", None)
        return env

    def program_env(self, cache, resources=None):
        """An environment for the program that keeps its HTTP cache in `cache`, reads `resources`
        (the desktop's by default) and asks a silent feed address of the test's for its feeds."""
        env = self._env()
        env["VELNORZUI_RESOURCES"] = resources or self.resources
        env["XDG_CACHE_HOME"] = cache
        if self.silent_feed is None:
            self.silent_feed = SilentFeedAddress()
        env["VELNORZUI_SHOWCASE_URL"] = self.silent_feed.url + "/"
        return env

    def start_server(self, relay=None, timeout=20.0):
        """Starts the showcase server on a free port. With a relay, the server's documents point
        at the relay and the program is sent there too."""
        read_end, write_end = os.pipe()
        argv = [self.server, "--port", "0"]
        if relay is not None:
            argv += ["--base-url", relay.url]
        process = self._spawn("showcase", argv, stdout=write_end)
        os.close(write_end)
        text = b""
        deadline = time.monotonic() + timeout
        pattern = re.compile(rb"listening on (http://127\.0\.0\.1:\d+)")
        while not pattern.search(text):
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not select.select([read_end], [], [], remaining)[0]:
                raise CheckFailed("the showcase server printed no address within %.0f s" % timeout)
            piece = os.read(read_end, 256)
            if not piece:
                raise CheckFailed("the showcase server exited (code %s)" % process.poll())
            text += piece
        # The server writes nothing more to stdout; the pipe stays open so that it never gets SIGPIPE.
        self._server_stdout = read_end
        self.server_url = pattern.search(text).group(1).decode()
        self.base_url = self.server_url
        if relay is not None:
            relay.backend = self.server_url
            self.base_url = relay.url
        self.log("showcase server at %s, the program asks %s" % (self.server_url, self.base_url))

    def start_program(self, timeout=20.0, arguments=(), env=None):
        """Starts the program with `arguments` on its command line (its stderr goes to
        velnorzui.log in the shots folder), in `env` when one is given. Without a showcase
        server of the scenario's, the feed address is a silent one of the test's on 127.0.0.1
        (SilentFeedAddress), so the program starts no server of its own."""
        if env is None:
            env = self._env()
            env["VELNORZUI_RESOURCES"] = self.resources
            # The scenario's own HTTP cache, kept across the program's starts within the scenario only.
            env["XDG_CACHE_HOME"] = os.path.join(self.shots_dir, "cache")
            if not self.base_url and self.silent_feed is None:
                self.silent_feed = SilentFeedAddress()
            env["VELNORZUI_SHOWCASE_URL"] = self.base_url or self.silent_feed.url
        self.app = self._spawn("velnorzui", [self.program] + list(arguments), env=env)
        try:
            found = self.xdotool(
                "search", "--sync", "--onlyvisible", "--name", "^%s$" % WINDOW_TITLE, timeout=timeout
            )
        except subprocess.TimeoutExpired:
            self.check_alive()
            raise CheckFailed("no window titled %r appeared within %.0f s" % (WINDOW_TITLE, timeout))
        self.window = found.split()[0]
        self.xdotool("windowmove", self.window, "0", "0")
        deadline = time.monotonic() + 5.0
        while True:
            self.read_geometry()
            if self.origin == (0, 0) or time.monotonic() > deadline:
                break
            time.sleep(0.05)
        self.log("window %s at %s, size %s" % (self.window, self.origin, self.size))

    def stop_program(self):
        """Ends the program (SIGTERM) so another can start on the same display."""
        if self.app is None:
            return
        self.quitting = True
        self.app.terminate()
        try:
            self.app.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.app.kill()
            self.app.wait()
        self.processes = [entry for entry in self.processes if entry[1] is not self.app]
        self.app = None
        self.window = None
        self.quitting = False

    def read_geometry(self):
        text = self.xdotool("getwindowgeometry", "--shell", self.window)
        values = dict(line.split("=", 1) for line in text.split() if "=" in line)
        self.origin = (int(values["X"]), int(values["Y"]))
        self.size = (int(values["WIDTH"]), int(values["HEIGHT"]))

    def window_name(self):
        return self.xdotool("getwindowname", self.window).strip()

    def check_alive(self):
        if self.app is not None and self.app.poll() is not None and not self.quitting:
            raise CheckFailed(
                "velnorzui exited with code %s; its output is in %s/velnorzui.log"
                % (self.app.returncode, self.shots_dir)
            )

    def close(self):
        """Stops everything, the program first. Returns a complaint when the program did not end
        cleanly on SIGTERM (a crash or a sanitizer report on the way out), else None."""
        self.quitting = True
        complaint = None
        for name, process, log_path in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=20)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
                    if process is self.app:
                        complaint = "velnorzui did not end within 20 s of SIGTERM"
                if process is self.app and complaint is None and process.returncode not in (0, -signal.SIGTERM):
                    complaint = "velnorzui ended with code %d after SIGTERM; its output is in %s" % (
                        process.returncode,
                        log_path,
                    )
            if process is self.app:
                self.log("velnorzui ended with code %s" % process.returncode)
        self.processes = []
        if self.silent_feed is not None:
            self.silent_feed.close()
            self.silent_feed = None
        return complaint

    # -- input -----------------------------------------------------------------------------

    def xdotool(self, *args, timeout=20.0):
        result = subprocess.run(
            ["xdotool"] + list(args),
            env=self._env(),
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            timeout=timeout,
        )
        if result.returncode != 0:
            raise CheckFailed(
                "xdotool %s failed (%d): %s" % (" ".join(args), result.returncode, result.stderr.decode().strip())
            )
        return result.stdout.decode()

    def move(self, x, y):
        """Moves the pointer to window point (x, y), counted from the window's top-left."""
        self.check_alive()
        self.xdotool("mousemove", str(self.origin[0] + int(round(x))), str(self.origin[1] + int(round(y))))
        self.pointer = (int(round(x)), int(round(y)))
        self.pointer_history.append(self.pointer)
        time.sleep(0.1)

    def click(self, x, y):
        """A press and release of the left button without movement in between: a tap."""
        self.move(x, y)
        self.xdotool("click", "1")
        self.log("clicked window point (%d, %d)" % (x, y))

    def drag(self, start, end, steps=8):
        """Presses the left button at `start`, moves to `end` in even steps and releases there."""
        self.move(*start)
        self.xdotool("mousedown", "1")
        for i in range(1, steps + 1):
            self.move(start[0] + (end[0] - start[0]) * i / steps, start[1] + (end[1] - start[1]) * i / steps)
        self.xdotool("mouseup", "1")
        self.log("dragged from window point %s to %s" % (start, end))

    def key(self, *keys):
        """Presses and releases each key in turn in the program's window: xdotool's key names,
        with modifiers joined by "+" ("Tab", "shift+Tab", "ctrl+q")."""
        self.check_alive()
        # Without a window manager nothing gives the window the keyboard: it takes it itself.
        self.xdotool("windowfocus", "--sync", self.window)
        self.xdotool("key", "--clearmodifiers", "--delay", "60", *keys)
        self.log("pressed %s" % " ".join(keys))
        time.sleep(0.1)

    def wheel_up(self, x, y, steps):
        """Wheel steps away from the user (zoom in) with the pointer at (x, y)."""
        self.move(x, y)
        self.xdotool("click", "--repeat", str(steps), "--delay", "40", "4")
        self.log("%d wheel steps up at window point (%d, %d)" % (steps, x, y))

    def wheel_down(self, x, y, steps):
        """Wheel steps towards the user (zoom out) with the pointer at (x, y)."""
        self.move(x, y)
        self.xdotool("click", "--repeat", str(steps), "--delay", "40", "5")
        self.log("%d wheel steps down at window point (%d, %d)" % (steps, x, y))

    # -- screenshots -----------------------------------------------------------------------

    def shot(self):
        self.check_alive()
        result = subprocess.run(
            ["import", "-window", "root", "-depth", "8", "ppm:-"],
            env=self._env(),
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            timeout=30,
        )
        if result.returncode != 0:
            raise CheckFailed("screenshot failed: %s" % result.stderr.decode().strip())
        width, height, rgb = parse_ppm(result.stdout)
        screen = Shot(width, height, rgb)
        left, top = self.origin
        w = min(self.size[0], width - left)
        h = min(self.size[1], height - top)
        return screen.crop(left, top, w, h)

    def program_output(self):
        """What the program has written to stdout and stderr so far."""
        with open(os.path.join(self.shots_dir, "velnorzui.log"), encoding="utf-8", errors="replace") as log:
            return log.read()

    def keep(self, shot, name):
        """Saves a screenshot for whoever reads the test's output; returns its path."""
        self.shot_count += 1
        path = os.path.join(self.shots_dir, "%02d-%s.png" % (self.shot_count, name))
        shot.save_png(path)
        return path

    def keep_program_threads(self, name):
        """Saves where each of the program's threads stands (gdb's backtraces) beside the shots,
        so that a program that rests while it still owes the window something can be told from
        one that is busy or gone. Nothing is saved without gdb or a running program."""
        gdb = shutil.which("gdb")
        if gdb is None or self.app is None or self.app.poll() is not None:
            return None
        self.shot_count += 1
        path = os.path.join(self.shots_dir, "%02d-%s-threads.txt" % (self.shot_count, name))
        with open(path, "wb") as out:
            try:
                subprocess.run(
                    [gdb, "-batch", "-nx", "-p", str(self.app.pid), "-ex", "thread apply all bt"],
                    stdin=subprocess.DEVNULL,
                    stdout=out,
                    stderr=subprocess.STDOUT,
                    timeout=60,
                )
            except subprocess.TimeoutExpired:
                out.write(b"gdb did not finish within 60 s\n")
        return path

    def wait_for(self, what, predicate, timeout=20.0, interval=0.15):
        """Takes screenshots until `predicate(shot)` returns (True, detail) or the time is up.

        Returns the shot that satisfied it (saved under `what`); raises CheckFailed with the last
        detail and the last shot's path otherwise.
        """
        deadline = time.monotonic() + timeout
        started = time.monotonic()
        while True:
            shot = self.shot()
            ok, detail = predicate(shot)
            if ok:
                path = self.keep(shot, what)
                self.log("ok: %s after %.2f s (%s) [%s]" % (what, time.monotonic() - started, detail, path))
                return shot
            if time.monotonic() > deadline:
                self.keep_program_threads(what + "-FAILED")
                path = self.keep(shot, what + "-FAILED")
                raise CheckFailed("%s: not seen within %.0f s: %s; screenshot %s" % (what, timeout, detail, path))
            time.sleep(interval)
