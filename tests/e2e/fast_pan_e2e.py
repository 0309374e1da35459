#!/usr/bin/env python3
"""A fast pan across a long feed, judged from nginx's access log: the transfers of the pictures
the view leaves are cut short, the pictures it flies past are never fetched, and where it comes
to rest everything shows.

The feed (see fast_pan.py) is served by nginx on 127.0.0.1 slowly enough that no picture can
arrive within the pan: every picture of the first view is still on its way when the arrow keys
send the view far to the right. The program is ended once the rest position shows, so that every
transfer still running ends too and nginx has logged them all.

usage: fast_pan_e2e.py --program P --resources R --shots DIR --work DIR SCENARIO
"""

import os
import sys

import fast_pan
from desktop import CheckFailed
from nginx import Nginx
from scenario_run import work_scenario_main
from velnorzui_e2e import WINDOW_SIZE

COLUMNS, ROWS = 25, 2
PRESSES = 100
# A picture of the feed takes several seconds at this rate, the whole pan well under one.
BYTES_PER_SECOND = 16 * 1024


def ring_of(left):
    """Canvas x of the picture centres a view at `left` may fetch: within a window of it, by the
    pictures' bounds."""
    return (left - WINDOW_SIZE[0] - fast_pan.CELL[0], left + 2 * WINDOW_SIZE[0] + fast_pan.CELL[0])


def scenario_fast_pan_cancels_the_transfers_it_leaves_and_fetches_nothing_it_flies_past(desktop, options, work):
    site = os.path.join(work, "site")
    feed = fast_pan.Feed(site, COLUMNS, ROWS, work, quality=60)
    server = Nginx(site, os.path.join(work, "nginx"), bytes_per_second=BYTES_PER_SECOND)
    try:
        screen = feed.write_screen("feed.json", server.url(""), 0)
        rest_left = fast_pan.rest_view_left(PRESSES)
        desktop.start_display()
        desktop.start_program(arguments=[server.url(screen)],
                              env=desktop.program_env(os.path.join(work, "cache")))
        # The screen is built once its document has come and its background shows; its first
        # view's pictures went out then.
        background = fast_pan.BACKGROUND
        gap = (WINDOW_SIZE[0] // 2, WINDOW_SIZE[1] - 10)

        def built(shot):
            document = any(r.path == screen and r.status == 200 for r in server.requests())
            pixel = shot.pixel(*gap)
            shows = all(abs(pixel[c] - background[c]) <= 3 for c in range(3))
            return document and shows, "document logged: %s, background at %s: %s" % (document, gap, pixel)

        desktop.wait_for("feed-built", built, timeout=60.0, interval=0.1)
        desktop.xdotool("windowfocus", "--sync", desktop.window)
        desktop.xdotool("key", "--delay", "20", *(["Right"] * PRESSES), timeout=120.0)
        desktop.wait_for("rest", fast_pan.shown_check(feed, rest_left), timeout=120.0, interval=0.3)
        desktop.stop_program()
        requests = fast_pan.picture_requests(server)
    finally:
        server.stop()

    def centre_x(path):
        return feed.picture_position(int(path[len("/feed/p"):-len(".jpg")]))[0]

    first_ring = ring_of(0)
    rest_ring = ring_of(rest_left)
    complete = [r for r in requests if r.body_bytes >= feed.sizes[r.path]]
    cut_short = [r for r in requests if r.body_bytes < feed.sizes[r.path]]
    desktop.log("%d picture requests: %d complete, %d cut short" % (len(requests), len(complete), len(cut_short)))
    left_behind = [r for r in cut_short if first_ring[0] <= centre_x(r.path) <= first_ring[1]]
    if not left_behind:
        raise CheckFailed("no transfer of the first view's pictures was cut short: %s" % (requests,))
    for r in complete:
        if not rest_ring[0] <= centre_x(r.path) <= rest_ring[1]:
            raise CheckFailed("%s, away from where the view came to rest, was fetched in full" % r.path)
    for r in requests:
        x = centre_x(r.path)
        if not (first_ring[0] <= x <= first_ring[1] or rest_ring[0] <= x <= rest_ring[1]):
            raise CheckFailed("%s, which the view only flew past, was asked for" % r.path)
    fetched = {r.path for r in requests}
    for number, _ in fast_pan.shown_cells(feed, rest_left):
        if "/feed/p%03d.jpg" % number not in fetched:
            raise CheckFailed("picture %d shows at rest but was never fetched" % number)


SCENARIOS = {
    "fast_pan_cancels_the_transfers_it_leaves_and_fetches_nothing_it_flies_past":
        scenario_fast_pan_cancels_the_transfers_it_leaves_and_fetches_nothing_it_flies_past,
}


def main():
    return work_scenario_main(__doc__, SCENARIOS, lambda desktop, options, work: options.run(desktop, options, work))


if __name__ == "__main__":
    sys.exit(main())
