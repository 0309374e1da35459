#!/usr/bin/env python3
"""A feed seen again: a folder of generated photographs published with velnorzui-publish and
served by nginx on 127.0.0.1 (screen documents gzip-compressed for clients that accept it), opened
from the command line in the real program on a private Xvfb display.

Each round, three starts of the program: the feed's first visit (a cache folder of the round's
own, empty), its second visit by a new process with that cache, and the same published folder read
from local files (a data folder holding the output). For each, the time from the start until every
jump's picture is drawn (screenshots); for the visits, the bytes nginx sent (its access log).
Targets: the second visit receives at most 2 % of the first's bytes and shows every thumbnail
within 1.2 times the local files' time; documents travel at least 3 times smaller than their files.

usage: loading_bench.py --program P --publish TOOL --resources R --work DIR [--rounds N] [--pictures N]
"""

import os
import shutil
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))

import pictures  # noqa: E402
import site_e2e  # noqa: E402
from scenario_run import bench_desktop, bench_work, elapsed_log, program_parser, run_on_display  # noqa: E402

SECOND_VISIT_BYTES = 0.02
SECOND_VISIT_TIME = 1.2
DOCUMENT_COMPRESSION = 3.0
FEED = "Feed"


def make_feed(count):
    def make(source, work):
        for number in range(count):
            target = os.path.join(source, FEED, "photo%03d.jpg" % number)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            pictures.write_pattern_jpeg(target, 1600 + 8 * number, 1200, work)

    return make


def local_resources(resources, feed_folder, folder):
    """A resources folder like the program's whose data folder is the feed's published folder (a
    data folder's screens name their pictures from the folder's top)."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for name in os.listdir(resources):
        if name != "data":
            os.symlink(os.path.join(os.path.abspath(resources), name), os.path.join(folder, name))
    shutil.copytree(feed_folder, os.path.join(folder, "data"))
    return folder


def timed_start(desktop, site, document, arguments, env, what):
    started = time.monotonic()
    desktop.start_program(arguments=arguments, env=env)
    desktop.wait_for(what, site_e2e.jumps_check(desktop, site, document), timeout=60.0, interval=0.05)
    seconds = time.monotonic() - started
    desktop.stop_program()
    return seconds


def run_round(number, desktop, site, server, feed_url, feed_path, local, work):
    document = site.document(feed_url)
    cache = os.path.join(work, "cache%d" % number)
    shutil.rmtree(cache, ignore_errors=True)
    env = desktop.program_env(cache)
    figures = {}
    server.clear_log()
    figures["first_seconds"] = timed_start(desktop, site, document, [feed_url], env, "first-%d" % number)
    first = server.requests()
    server.clear_log()
    figures["second_seconds"] = timed_start(desktop, site, document, [feed_url], env, "second-%d" % number)
    second = server.requests()
    local_env = desktop.program_env(os.path.join(work, "cache-local%d" % number), resources=local)
    figures["local_seconds"] = timed_start(desktop, site, document, [feed_path], local_env, "local-%d" % number)
    figures["first_bytes"] = sum(r.body_bytes for r in first)
    figures["second_bytes"] = sum(r.body_bytes for r in second)
    figures["first_requests"] = len(first)
    figures["second_requests"] = len(second)
    figures["second_full"] = sum(1 for r in second if r.status == 200)
    documents = [r for r in first if r.path.endswith(".json") and r.status == 200]
    figures["document_bytes_sent"] = sum(r.body_bytes for r in documents)
    figures["document_file_bytes"] = sum(site.size(server.url(r.path)) for r in documents)
    return figures


def main():
    parser = program_parser(__doc__)
    parser.add_argument("--publish", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--pictures", type=int, default=30)
    options = parser.parse_args()
    log = elapsed_log(sys.stderr, decimals=1)

    work = bench_work(options)
    source = os.path.join(work, "source")
    output = os.path.join(work, "output")
    server, site = site_e2e.prepare_site(options, work, log, make_feed(options.pictures), gzip_documents=True)
    desktop = bench_desktop(options, work, log)
    feed_url = site_e2e.jump_to(site, site.document(server.url("/index.json")), FEED)["screen_path"]
    feed_file = os.path.join(output, site.path_of(feed_url).lstrip("/"))
    local = local_resources(options.resources, os.path.dirname(feed_file), os.path.join(work, "resources"))
    feed_path = os.path.basename(feed_file)
    rounds = run_on_display(desktop, server, log, lambda: [
        run_round(number, desktop, site, server, feed_url, feed_path, local, work) for number in range(options.rounds)])
    if rounds is None:
        return 1

    print("%5s %9s %9s %9s %12s %12s %9s %9s %11s" % (
        "round", "first s", "second s", "local s", "first bytes", "second bytes", "requests", "full 200", "doc ratio"))
    for number, f in enumerate(rounds, 1):
        print("%5d %9.2f %9.2f %9.2f %12d %12d %9d %9d %11.1f" % (
            number, f["first_seconds"], f["second_seconds"], f["local_seconds"], f["first_bytes"],
            f["second_bytes"], f["second_requests"], f["second_full"],
            f["document_file_bytes"] / max(1, f["document_bytes_sent"])))

    def median(key):
        return statistics.median(f[key] for f in rounds)

    verdicts = (
        ("second visit bytes / first visit bytes", median("second_bytes") / median("first_bytes"),
         SECOND_VISIT_BYTES, True),
        ("second visit time / local files time", median("second_seconds") / median("local_seconds"),
         SECOND_VISIT_TIME, True),
        ("document file bytes / bytes sent", median("document_file_bytes") / max(1, median("document_bytes_sent")),
         DOCUMENT_COMPRESSION, False),
    )
    failed = False
    for label, figure, target, at_most in verdicts:
        meets = figure <= target if at_most else figure >= target
        failed = failed or not meets
        print("%-42s %8.3f: %s the target of %s %.2f" % (
            label, figure, "meets" if meets else "MISSES", "at most" if at_most else "at least", target))
    shutil.rmtree(source, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
