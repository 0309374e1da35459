#!/usr/bin/env python3
"""A big folder opens as fast as a small one: two folders of generated pictures, one of 20 and one
of 10,000 (`--big`), published with velnorzui-publish and served by nginx on 127.0.0.1, each
opened from the command line in the real program on a private Xvfb display.

Each round starts the program on the small folder's screen and then on the big one's, each with an
empty cache folder. For each start: the time until the first view is shown (from the start until
the screenshot the window then keeps, taken every 50 ms, once nginx has answered nothing more for
a while and the window is still) and the pictures nginx sent for it (its access log). Targets: the
big folder's first view within 1.2 times the small one's (medians over the rounds), fetching at
most 8 pictures.

usage: folder_bench.py --program P --publish TOOL --resources R --work DIR [--rounds N] [--big N]
"""

import hashlib
import os
import shutil
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))

import pictures  # noqa: E402
import site_e2e  # noqa: E402
from desktop import CheckFailed  # noqa: E402
from scenario_run import bench_desktop, bench_work, elapsed_log, program_parser, run_on_display  # noqa: E402

FIRST_VIEW_RATIO = 1.2
MOST_PICTURES = 8
SMALL_FOLDER = "Small"
BIG_FOLDER = "Big"
# Distinct pictures, copied under many names: what the folder's screen and its overview cost does
# not depend on every picture being another.
DISTINCT = 20
# How long nginx must have answered nothing, and how many screenshots in a row must agree, before
# the first view counts as complete.
QUIET_SECONDS = 1.5
STILL_SHOTS = 4


def make_folders(big):
    def make(source, work):
        originals = []
        for number in range(DISTINCT):
            original = os.path.join(work, "original%02d.jpg" % number)
            pictures.write_pattern_jpeg(original, 320 + 8 * number, 240, work)
            originals.append(original)
        for folder, count in ((SMALL_FOLDER, DISTINCT), (BIG_FOLDER, big)):
            os.makedirs(os.path.join(source, folder))
            for number in range(count):
                target = os.path.join(source, folder, "photo%05d.jpg" % number)
                shutil.copyfile(originals[number % DISTINCT], target)

    return make


def first_view(desktop, server, url, cache, what, timeout=60.0):
    """Starts the program on `url`; returns the seconds until its first view was shown and the
    pictures fetched for it."""
    shutil.rmtree(cache, ignore_errors=True)
    server.clear_log()
    started = time.monotonic()
    desktop.start_program(arguments=[url], env=desktop.program_env(cache))
    deadline = started + timeout
    shots = []  # (seconds since the start, digest of the window's pixels)
    requests = 0
    answered_at = time.monotonic()
    while True:
        shot = desktop.shot()
        now = time.monotonic()
        shots.append((now - started, hashlib.sha1(shot.rgb).digest()))
        logged = len(server.requests())
        if logged != requests:
            requests, answered_at = logged, now
        still = len(shots) >= STILL_SHOTS and len({digest for _, digest in shots[-STILL_SHOTS:]}) == 1
        if still and now - answered_at >= QUIET_SECONDS:
            break
        if now > deadline:
            desktop.keep(shot, what + "-FAILED")
            raise CheckFailed("%s: still changing or fetching %.0f s after the start" % (what, timeout))
        time.sleep(0.05)
    desktop.keep(shot, what)
    final = shots[-1][1]
    shown = shots[-1][0]
    for seconds, digest in reversed(shots):
        if digest != final:
            break
        shown = seconds
    answers = server.requests()
    desktop.stop_program()
    errors = [r for r in answers if r.status >= 400]
    if errors:
        raise CheckFailed("%s: nginx answered errors: %s" % (what, errors[:4]))
    fetched = [r for r in answers if r.path.endswith((".jpg", ".png"))]
    return {"seconds": shown, "pictures": len(fetched), "bytes": sum(r.body_bytes for r in fetched),
            "requests": len(answers)}


def main():
    parser = program_parser(__doc__)
    parser.add_argument("--publish", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--big", type=int, default=10000)
    options = parser.parse_args()
    log = elapsed_log(sys.stderr, decimals=1)

    work = bench_work(options)
    server, site = site_e2e.prepare_site(options, work, log, make_folders(options.big))
    shutil.rmtree(os.path.join(work, "source"), ignore_errors=True)
    index = site.document(server.url("/index.json"))
    urls = {name: site_e2e.jump_to(site, index, name)["screen_path"] for name in (SMALL_FOLDER, BIG_FOLDER)}
    desktop = bench_desktop(options, work, log)

    def measure():
        rounds = []
        for number in range(options.rounds):
            figures = {}
            for name in (SMALL_FOLDER, BIG_FOLDER):
                figures[name] = first_view(desktop, server, urls[name], os.path.join(work, "cache"),
                                           "%s-%d" % (name.lower(), number + 1))
                log("round %d, %s: %s" % (number + 1, name, figures[name]))
            rounds.append(figures)
        return rounds

    rounds = run_on_display(desktop, server, log, measure)
    if rounds is None:
        return 1

    print("%5s %-6s %9s %9s %12s %9s" % ("round", "folder", "shown s", "pictures", "bytes", "requests"))
    for number, figures in enumerate(rounds, 1):
        for name in (SMALL_FOLDER, BIG_FOLDER):
            f = figures[name]
            print("%5d %-6s %9.2f %9d %12d %9d" % (number, name, f["seconds"], f["pictures"], f["bytes"],
                                                   f["requests"]))

    def median(name, key):
        return statistics.median(f[name][key] for f in rounds)

    ratio = median(BIG_FOLDER, "seconds") / median(SMALL_FOLDER, "seconds")
    most = max(f[BIG_FOLDER]["pictures"] for f in rounds)
    failed = ratio > FIRST_VIEW_RATIO or most > MOST_PICTURES
    print("folder of %d vs %d: first view shown %.2fx (target at most %.1f: %s), pictures fetched for it at "
          "most %d (target at most %d: %s)" % (
              options.big, DISTINCT, ratio, FIRST_VIEW_RATIO, "meets" if ratio <= FIRST_VIEW_RATIO else "MISSES",
              most, MOST_PICTURES, "meets" if most <= MOST_PICTURES else "MISSES"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
