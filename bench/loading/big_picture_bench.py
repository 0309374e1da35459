#!/usr/bin/env python3
"""Memory while exploring a 12,000 x 8,000 picture: the picture is made here, published with
velnorzui-publish (which cuts it into a Deep Zoom pyramid and writes its screen), served by nginx
on 127.0.0.1 and opened from the command line in the real program on a private Xvfb display. A
script of wheel zooms and drags then explores it for `--seconds` (two minutes by default), always
somewhere else, while the program's resident memory is sampled from /proc.

Figures: the resident memory of the same program showing an empty screen at rest (the same run,
before), the peak while exploring (the kernel's high-water mark), the peaks of the first and
second halves of the exploration, and the peaks of every 15 s. "Textures shown" is what a view of the pyramid draws at most:
its level is the one nearest the zoom, so up to 1.41 tile pixels per window pixel each way, and
the tiles meeting the window of that level (four bytes a pixel, tiles with their overlap).
Targets: peak <= empty window + 2 x textures shown + 64 MB; no growth over the second half (the
second minute): the peak of its last 15 s no higher than the peak of its first 15 s (2 MB of
tolerance for the allocator's rounding). The first half fills what is kept for a quick return.

usage: big_picture_bench.py --program P --publish TOOL --resources R --work DIR [--seconds S]
"""

import json
import math
import os
import shutil
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))

import site_e2e  # noqa: E402
from nginx import Nginx  # noqa: E402
from scenario_run import bench_desktop, bench_work, elapsed_log, program_parser, run_on_display  # noqa: E402
from velnorzui_e2e import WINDOW_SIZE, wait_still  # noqa: E402

PICTURE = (12000, 8000)
MB = 1024 * 1024
GROWTH_TOLERANCE = 2 * MB
HEADROOM = 64 * MB
# The peaks are also printed for windows of this many seconds, to show the trend.
WINDOW_SECONDS = 15


def make_picture(source, work):
    noise = os.path.join(work, "perlin.v")
    subprocess.run(["vips", "perlin", noise, str(PICTURE[0]), str(PICTURE[1]), "--cell-size", "300"],
                   check=True, stdin=subprocess.DEVNULL)
    os.makedirs(source, exist_ok=True)
    subprocess.run(["vips", "linear", noise, os.path.join(source, "scan.jpg") + "[Q=90]", "90 80 70",
                    "128 120 110", "--uchar"], check=True, stdin=subprocess.DEVNULL)
    os.remove(noise)


def kilobytes_field(pid, field):
    with open("/proc/%d/status" % pid, encoding="ascii") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024
    return 0


class RssSampler:
    """Samples the process's resident memory four times a second until `stop`."""

    def __init__(self, pid):
        self.pid = pid
        self.samples = []
        self.started = time.monotonic()
        self._stopping = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        while not self._stopping.is_set():
            try:
                self.samples.append((time.monotonic() - self.started, kilobytes_field(self.pid, "VmRSS")))
            except OSError:
                return
            self._stopping.wait(0.25)

    def stop(self):
        self._stopping.set()
        self._thread.join()

    def peak_between(self, start, end):
        return max((rss for t, rss in self.samples if start <= t < end), default=0)


def textures_shown(dzi_text):
    tile = int(dzi_text.split('TileSize="')[1].split('"')[0])
    overlap = int(dzi_text.split('Overlap="')[1].split('"')[0])
    across = math.ceil(math.sqrt(2) * WINDOW_SIZE[0] / tile) + 1
    down = math.ceil(math.sqrt(2) * WINDOW_SIZE[1] / tile) + 1
    return across * down * (tile + 2 * overlap) ** 2 * 4


class Explorer:
    """The scripted exploration, in cycles that each end where they began: zoom in about a point
    of the picture, drag about at that zoom and back, zoom out about the same point. The points,
    depths and drags follow a fixed pseudo-random walk, so every cycle looks somewhere else."""

    def __init__(self, desktop, picture_box):
        self.desktop = desktop
        self.box = picture_box
        self.state = 12345

    def next_fraction(self):
        self.state = (self.state * 1103515245 + 12345) % (1 << 31)
        return self.state / float(1 << 31)

    def point(self):
        left, top, width, height = self.box
        return (int(left + width * (0.1 + 0.8 * self.next_fraction())),
                int(top + height * (0.1 + 0.8 * self.next_fraction())))

    def wheel(self, button, point, steps):
        self.desktop.move(*point)
        self.desktop.xdotool("click", "--repeat", str(steps), "--delay", "40", button)
        time.sleep(0.8)

    def drag(self, dx, dy):
        start = (WINDOW_SIZE[0] // 2 - dx // 2, WINDOW_SIZE[1] // 2 - dy // 2)
        self.desktop.drag(start, (start[0] + dx, start[1] + dy), steps=10)
        time.sleep(0.5)

    def cycle(self):
        point = self.point()
        depth = 12 + int(self.next_fraction() * 20)
        self.wheel("4", point, depth)
        moves = [(int((self.next_fraction() - 0.5) * 800), int((self.next_fraction() - 0.5) * 500)) for _ in range(3)]
        for dx, dy in moves:
            self.drag(dx, dy)
        self.drag(-sum(m[0] for m in moves), -sum(m[1] for m in moves))
        self.wheel("5", point, depth)


def empty_window_rss(desktop, server, site, env):
    document = {"background_color": {"r": 24, "g": 24, "b": 30},
                "viewport": {"x": 0, "y": 0, "width": WINDOW_SIZE[0], "height": WINDOW_SIZE[1]}, "widgets": []}
    with open(os.path.join(site, "empty.json"), "w", encoding="utf-8") as out:
        json.dump(document, out)
    desktop.start_program(arguments=[server.url("/empty.json")], env=env)
    wait_still(desktop, "empty-window", timeout=60.0)
    samples = []
    for _ in range(12):
        samples.append(kilobytes_field(desktop.app.pid, "VmRSS"))
        time.sleep(0.25)
    desktop.stop_program()
    return statistics.median(samples)


def main():
    parser = program_parser(__doc__)
    parser.add_argument("--publish", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--seconds", type=float, default=120.0)
    options = parser.parse_args()
    log = elapsed_log(sys.stderr, decimals=1)

    work = bench_work(options)
    source = os.path.join(work, "source")
    output = os.path.join(work, "output")
    make_picture(source, work)
    site_e2e.publish(options, source, output, log)
    with open(os.path.join(output, "pyramids", "scan.dzi"), encoding="utf-8") as dzi:
        shown = textures_shown(dzi.read())
    server = Nginx(output, os.path.join(work, "nginx"))
    desktop = bench_desktop(options, work, log)

    def measure():
        empty = empty_window_rss(desktop, server, output, desktop.program_env(os.path.join(work, "cache-empty")))
        log("empty window: %.1f MB" % (empty / MB))
        desktop.start_program(arguments=[server.url("/screens/scan.json")],
                              env=desktop.program_env(os.path.join(work, "cache")))
        wait_still(desktop, "picture", timeout=60.0)
        # The picture's place in the window at the screen's first view (see its document).
        picture_box = (480 - 315, WINDOW_SIZE[1] - 300 - 210, 630, 420)
        explorer = Explorer(desktop, picture_box)
        sampler = RssSampler(desktop.app.pid)
        cycles = 0
        while time.monotonic() - sampler.started < options.seconds:
            explorer.cycle()
            cycles += 1
        sampler.stop()
        seconds = time.monotonic() - sampler.started
        peak = max(kilobytes_field(desktop.app.pid, "VmHWM"), sampler.peak_between(0, seconds + 1))
        half = seconds / 2
        first_half = sampler.peak_between(0, half)
        second_half = sampler.peak_between(half, seconds + 1)
        second_half_start = sampler.peak_between(half, half + WINDOW_SECONDS)
        second_half_end = sampler.peak_between(seconds - WINDOW_SECONDS, seconds + 1)
        requests = len(server.requests())
        desktop.keep(desktop.shot(), "explored")
        desktop.stop_program()
        return (empty, seconds, cycles, requests, sampler, peak, first_half, second_half, second_half_start,
                second_half_end)

    measured = run_on_display(desktop, server, log, measure)
    if measured is None:
        return 1
    empty, seconds, cycles, requests, sampler, peak, first_half, second_half, second_half_start, second_half_end = (
        measured)

    budget = empty + 2 * shown + HEADROOM
    print("explored %.0f s in %d cycles, %d requests" % (seconds, cycles, requests))
    print("%-40s %8.1f MB" % ("empty window", empty / MB))
    print("%-40s %8.1f MB" % ("textures shown (at most)", shown / MB))
    print("%-40s %8.1f MB" % ("peak while exploring", peak / MB))
    print("%-40s %8.1f MB" % ("peak of the first half", first_half / MB))
    print("%-40s %8.1f MB" % ("peak of the second half", second_half / MB))
    print("%-40s %8.1f MB" % ("second half, peak of its first %d s" % WINDOW_SECONDS, second_half_start / MB))
    print("%-40s %8.1f MB" % ("second half, peak of its last %d s" % WINDOW_SECONDS, second_half_end / MB))
    print("peaks by %d s: %s MB" % (WINDOW_SECONDS, " ".join(
        "%.1f" % (sampler.peak_between(start, start + WINDOW_SECONDS) / MB)
        for start in range(0, int(seconds), WINDOW_SECONDS))))
    verdicts = (
        ("peak <= empty + 2 x textures + 64 MB (%.1f MB)" % (budget / MB), peak <= budget),
        ("second half: peak of its last %d s <= of its first + 2 MB" % WINDOW_SECONDS,
         second_half_end <= second_half_start + GROWTH_TOLERANCE),
    )
    failed = False
    for label, meets in verdicts:
        failed = failed or not meets
        print("%-52s %s" % (label, "meets" if meets else "MISSES"))
    shutil.rmtree(source, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
