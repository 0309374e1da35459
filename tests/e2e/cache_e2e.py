#!/usr/bin/env python3
"""End-to-end scenarios of the HTTP cache: a published site served by nginx, visited, then visited
again by a new start of the program.

The second start asks nginx only whether what it kept is still current (nginx answers 304 with no
body), and with nginx stopped it shows the site from the copies it kept. Each scenario keeps its
cache in its own folder (the program's XDG_CACHE_HOME), shared by the program's starts within it.

usage: cache_e2e.py --program P --publish TOOL --resources R --shots DIR --work DIR SCENARIO
"""

import json
import os
import sys

import pictures
from desktop import CheckFailed
from scenario_run import work_scenario_main
from site_e2e import jump_to, jumps_check, prepare_site

# A small site: one folder of a few pictures, so the index shows a jump per picture's folder and
# the folder's thumbnails.
PICTURES = (
    ("Garden/roses.jpg", 1600, 1200),
    ("Garden/tulips.png", 300, 200),
    ("Sea/harbour.jpg", 1200, 800),
)


def make_small_tree(source, work):
    for path, width, height in PICTURES:
        target = os.path.join(source, path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if path.endswith(".png"):
            pictures.write_pattern_png(target, width, height)
        else:
            pictures.write_pattern_jpeg(target, width, height, work)


def visit(desktop, site, url, what):
    """Starts the program on the screen at `url` and waits until every jump's picture is drawn."""
    desktop.start_program(arguments=[url])
    desktop.wait_for(what, jumps_check(desktop, site, site.document(url)), timeout=30.0)
    desktop.stop_program()


def visit_site(desktop, site, server, what):
    """The index, then the folder of pictures, whose jumps show the pictures' thumbnails."""
    index_url = server.url("/index.json")
    visit(desktop, site, index_url, what + "-index")
    garden = jump_to(site, site.document(index_url), "Garden")["screen_path"]
    visit(desktop, site, garden, what + "-folder")


def scenario_a_site_seen_before_opens_again_with_only_revalidations(desktop, options, work):
    server, site = prepare_site(options, work, desktop.log, make_source=make_small_tree)
    try:
        desktop.start_display()
        visit_site(desktop, site, server, "first-visit")
        first = server.requests()
        first_bytes = sum(r.body_bytes for r in first)
        server.clear_log()
        visit_site(desktop, site, server, "second-visit")
        second = server.requests()
        second_bytes = sum(r.body_bytes for r in second)
        figures = {
            "first_requests": len(first),
            "first_bytes": first_bytes,
            "second_requests": len(second),
            "second_bytes": second_bytes,
            "second_statuses": sorted({r.status for r in second}),
        }
        print("CACHE-REVISIT %s" % json.dumps(figures, sort_keys=True), flush=True)
        whole = [r for r in second if r.status == 200]
        if whole:
            raise CheckFailed("the second visit fetched again in full: %s" % [r.path for r in whole])
        if first_bytes == 0 or second_bytes > 0.02 * first_bytes:
            raise CheckFailed("the second visit received %d bytes against %d" % (second_bytes, first_bytes))
    finally:
        server.stop()


def scenario_a_site_seen_before_opens_from_its_copy_when_the_server_is_down(desktop, options, work):
    server, site = prepare_site(options, work, desktop.log, make_source=make_small_tree)
    try:
        desktop.start_display()
        visit_site(desktop, site, server, "while-the-server-runs")
        index_url = server.url("/index.json")
        garden = jump_to(site, site.document(index_url), "Garden")["screen_path"]
        server.stop()
        for url, what in ((index_url, "offline-index"), (garden, "offline-folder")):
            visit(desktop, site, url, what)
    finally:
        server.stop()


SCENARIOS = {
    "a_site_seen_before_opens_again_with_only_revalidations": scenario_a_site_seen_before_opens_again_with_only_revalidations,
    "a_site_seen_before_opens_from_its_copy_when_the_server_is_down": scenario_a_site_seen_before_opens_from_its_copy_when_the_server_is_down,
}


def main():
    return work_scenario_main(
        __doc__,
        SCENARIOS,
        lambda desktop, options, work: options.run(desktop, options, work),
        extra_options=(("--publish", {"required": True, "help": "velnorzui-publish"}),),
    )


if __name__ == "__main__":
    sys.exit(main())
