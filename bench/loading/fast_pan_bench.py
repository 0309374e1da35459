#!/usr/bin/env python3
"""A fast pan across a feed of 200 pictures and back to rest, in the real program on a private
Xvfb display, against nginx on 127.0.0.1 sending each response at a limited rate (see
tests/e2e/fast_pan.py for the feed and the sessions).

Each round: the feed opened at its first view, panned quickly far along and left to rest there;
then the feed opened directly at each of the two rest positions, with empty caches. The figure is
the picture bytes nginx sent in the pan's session against the bytes of the pictures the two rest
positions take (the union of what their own sessions fetched). Target: at most 1.3.

usage: fast_pan_bench.py --program P --resources R --work DIR [--rounds N] [--rate BYTES_PER_S]
                         [--presses N] [--key-delay MS]
"""

import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))

import fast_pan  # noqa: E402
from desktop import CheckFailed  # noqa: E402
from nginx import Nginx  # noqa: E402
from scenario_run import bench_desktop, bench_work, elapsed_log, program_parser, run_on_display  # noqa: E402

TARGET = 1.3
COLUMNS, ROWS = 25, 8


def run_round(number, desktop, server, feed, screens, options, work):
    presses = options.presses
    rest_left = fast_pan.rest_view_left(presses)
    pan, pan_shot, seconds = fast_pan.pan_session(
        desktop, server, feed, server.url(screens["first"]), os.path.join(work, "cache-pan"), presses,
        options.key_delay, "pan-%d" % number)
    first, _ = fast_pan.rest_session(desktop, server, feed, server.url(screens["first"]), 0,
                                     os.path.join(work, "cache-first"), "first-%d" % number)
    rest, rest_shot = fast_pan.rest_session(desktop, server, feed, server.url(screens["rest"]), rest_left,
                                            os.path.join(work, "cache-rest"), "rest-%d" % number)
    difference = fast_pan.shot_difference(pan_shot, rest_shot)
    if difference > 12:
        raise CheckFailed("the pan came to rest elsewhere than the rest screen's view (difference %.1f)" % difference)
    needed = {r.path for r in first + rest if r.status == 200}
    needed_bytes = sum(feed.sizes[path] for path in needed)
    pan_bytes = sum(r.body_bytes for r in pan)
    paths = {r.path for r in pan}
    return {
        "pan_seconds": seconds,
        "pan_bytes": pan_bytes,
        "needed_bytes": needed_bytes,
        "pan_requests": len(pan),
        "pan_pictures": len(paths),
        "needed_pictures": len(needed),
        "cut_short": sum(1 for r in pan if r.body_bytes < feed.sizes.get(r.path, 0)),
        "ratio": pan_bytes / max(1, needed_bytes),
    }


def main():
    parser = program_parser(__doc__)
    parser.add_argument("--work", required=True)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--rate", type=int, default=400 * 1024)
    parser.add_argument("--presses", type=int, default=100)
    parser.add_argument("--key-delay", type=int, default=20)
    options = parser.parse_args()
    log = elapsed_log(sys.stderr, decimals=1)

    work = bench_work(options)
    site = os.path.join(work, "site")
    os.makedirs(site)
    feed = fast_pan.Feed(site, COLUMNS, ROWS, work)
    log("made %d pictures, %d bytes" % (len(feed.sizes), sum(feed.sizes.values())))
    server = Nginx(site, os.path.join(work, "nginx"), bytes_per_second=options.rate)
    screens = {
        "first": feed.write_screen("first.json", server.url(""), 0),
        "rest": feed.write_screen("rest.json", server.url(""), fast_pan.rest_view_left(options.presses)),
    }
    desktop = bench_desktop(options, work, log)

    def measure():
        rounds = []
        for number in range(options.rounds):
            rounds.append(run_round(number, desktop, server, feed, screens, options, work))
            log("round %d: %s" % (number + 1, rounds[-1]))
        return rounds

    rounds = run_on_display(desktop, server, log, measure)
    if rounds is None:
        return 1

    print("%5s %7s %12s %12s %9s %9s %9s %9s %7s" % (
        "round", "pan s", "pan bytes", "rest bytes", "requests", "pictures", "at rest", "cut", "ratio"))
    for number, f in enumerate(rounds, 1):
        print("%5d %7.2f %12d %12d %9d %9d %9d %9d %7.2f" % (
            number, f["pan_seconds"], f["pan_bytes"], f["needed_bytes"], f["pan_requests"], f["pan_pictures"],
            f["needed_pictures"], f["cut_short"], f["ratio"]))
    ratio = statistics.median(f["ratio"] for f in rounds)
    meets = ratio <= TARGET
    print("%-52s %6.2f: %s the target of at most %.2f" % (
        "pan picture bytes / bytes of the rest positions' pictures", ratio, "meets" if meets else "MISSES", TARGET))
    return 0 if meets else 1


if __name__ == "__main__":
    sys.exit(main())
