#!/usr/bin/env python3
"""Zooming into a big published picture served by nginx: bytes fetched against the bytes of the
tiles that were in view (target: at most 1.5 times).

The session of the end-to-end scenario (tests/e2e/site_e2e.py): a small tree with one picture of
12,000 x 8,000 pixels is published with velnorzui-publish, served by nginx on 127.0.0.1, opened
with `velnorzui http://127.0.0.1:PORT/index.json` on a private Xvfb display, and zoomed with the
real wheel about one point until a source pixel covers 2.5 to 3 window pixels. nginx's access log
gives the bytes the program fetched for the picture's tiles; a tile was in view when its place met
the window at a zoom at which the program shows its level: for a pyramid widget, at every zoom on
the way the level whose pixels come nearest the window's, and below it the coarsest level it keeps.

Two pictures: `pattern`, the end-to-end test's checkerboard of flat cells (its coarser tiles
compress to almost nothing, so the finest level's bytes dominate), and `noise`, a grey JPEG of
noise whose tiles weigh much the same at every level, as a detailed photograph's do. Each is
published once; each round is a fresh program session. Prints every round and the medians.

usage: site_bench.py --program P --publish TOOL --resources R --work DIR [--rounds N] [--pictures pattern,noise]
"""

import math
import os
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))

import site_e2e  # noqa: E402
from scenario_run import bench_desktop, elapsed_log, program_parser, run_on_display  # noqa: E402

TARGET_RATIO = 1.5


def make_noise_tree(source, work):
    """The scenario's tree with the big picture as a JPEG of noise."""
    site_e2e.make_tree(source, work)
    path, width, height = site_e2e.BIG_PICTURE
    os.remove(os.path.join(source, path))
    target = os.path.join(source, os.path.splitext(path)[0] + ".jpg")
    subprocess.run(
        ["vips", "gaussnoise", target + "[Q=85]", str(width), str(height), "--sigma", "25", "--mean", "128"],
        check=True,
        stdin=subprocess.DEVNULL,
    )


SOURCES = {"pattern": site_e2e.make_tree, "noise": make_noise_tree}


def shown_pyramid_tiles(zoom, tiles, final_scale):
    """The tiles a pyramid widget shows from the first view to the last: at every zoom, in the view
    at that zoom, those of the level whose pixels come nearest the window's (its own zoom within a
    factor of the square root of two of the zoom; the finest from there on, the coarsest below
    that), and the tiles of the coarsest level it keeps (the first of a single tile) in the first
    view, drawn below the others. Zooming about a fixed point, the views at which a level is shown
    all lie inside the one at the smallest of its zooms."""
    levels = sorted({t.own_scale for t in tiles}, reverse=True)
    kept = []
    for own in levels:
        kept.append(own)
        if sum(1 for t in tiles if t.own_scale == own) == 1:
            break
    finest, coarsest = kept[0], kept[-1]
    shown = set()
    for own in kept:
        lower = 0.0 if own == coarsest else own / math.sqrt(2.0)
        upper = math.inf if own == finest else own * math.sqrt(2.0)
        if upper <= zoom.start_scale or lower > final_scale:
            continue
        view = zoom.canvas_view(max(zoom.start_scale, lower))
        shown.update(t for t in tiles if t.own_scale == own and site_e2e.intersects(t.rect, view))
    first_view = zoom.canvas_view(zoom.start_scale)
    shown.update(t for t in tiles if t.own_scale == coarsest and site_e2e.intersects(t.rect, first_view))
    return list(shown)


def count_shown_pyramid_tiles(figures, site, server, zoom, tiles, final_scale):
    """Sets the figures' tiles in view to those the pyramid widget shows on the way."""
    shown = shown_pyramid_tiles(zoom, tiles, final_scale)
    fetched = set(r.path for r in server.requests())
    figures["tiles_in_view"] = len(shown)
    figures["in_view_not_fetched"] = len([t for t in shown if site.path_of(t.url) not in fetched])
    figures["bytes_in_view"] = sum(site.size(t.url) for t in shown)
    figures["ratio"] = figures["bytes_fetched"] / figures["bytes_in_view"] if figures["bytes_in_view"] else float("inf")


def run_round(desktop, site, server, check_pixels):
    server.clear_log()
    picture = site_e2e.browse_to_big_picture(desktop, site, server)
    started = time.monotonic()
    zoom, tiles, scale = site_e2e.zoom_into_big_picture(desktop, server, site, picture, check_pixels)
    site_e2e.wait_for_quiet_log(server)
    figures = site_e2e.fetch_figures(site, server, zoom, tiles, scale)
    if tiles and isinstance(tiles[0], site_e2e.PyramidTile):
        count_shown_pyramid_tiles(figures, site, server, zoom, tiles, scale)
    figures["seconds"] = time.monotonic() - started
    desktop.stop_program()
    return figures


def main():
    parser = program_parser(__doc__)
    parser.add_argument("--publish", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--pictures", default="pattern,noise")
    options = parser.parse_args()

    log = elapsed_log(sys.stderr, decimals=1)

    results = {}
    for name in [n for n in options.pictures.split(",") if n]:
        work = os.path.join(options.work, name)
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        desktop = bench_desktop(options, work, log)
        server, site = site_e2e.prepare_site(options, work, log, SOURCES[name])
        results[name] = run_on_display(desktop, server, log, lambda: [
            run_round(desktop, site, server, name == "pattern") for _ in range(options.rounds)])
        if results[name] is None:
            return 1
        shutil.rmtree(os.path.join(work, "source"), ignore_errors=True)

    print("%-8s %5s %9s %9s %9s %12s %12s %7s %7s" % (
        "picture", "round", "tiles", "fetched", "in view", "bytes fetched", "bytes in view", "ratio", "secs"))
    failed = False
    for name, rounds in results.items():
        for number, f in enumerate(rounds, 1):
            print("%-8s %5d %9d %9d %9d %12d %12d %7.2f %7.1f" % (
                name, number, f["tiles"], f["tile_requests"], f["tiles_in_view"], f["bytes_fetched"],
                f["bytes_in_view"], f["ratio"], f["seconds"]))
        median = statistics.median(f["ratio"] for f in rounds)
        estimate = statistics.median(f["bytes_in_view_when_wanted"] / f["bytes_in_view"] for f in rounds)
        far = max(len(f["far"]) for f in rounds)
        verdict = "meets" if median <= TARGET_RATIO else "MISSES"
        failed = failed or median > TARGET_RATIO
        print("%-8s median ratio %.2f: %s the target of %.1f; at most %d tiles fetched beyond one window of the view"
              % (name, median, verdict, TARGET_RATIO, far))
        print("%-8s fetching only tiles in view when their level is first wanted would give %.2f"
              % (name, estimate))
        print("%-8s tiles in view never fetched (their level passed while the view glided): %d at most"
              % (name, max(f["in_view_not_fetched"] for f in rounds)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
