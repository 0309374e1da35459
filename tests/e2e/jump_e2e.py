#!/usr/bin/env python3
"""End-to-end scenarios of a jump's tap on a screen from a document: a jump marked
"seamless": false taps as a plain opened screen does (back leaves the view on the jump), beside a
seamless one whose back brings the view from before the tap; and a jump whose screen cannot be
fetched shows the notice, keeps its picture and opens nothing.

Each scenario starts a private Xvfb, an HTTP server of its own on 127.0.0.1 (a free port) with a
few small screen documents and pictures made by the test, and the real program opened on the
first of them; it drives the program with real pointer and key input (xdotool) and judges the
window from screenshots.

usage: jump_e2e.py --program P --resources R --shots DIR SCENARIO
"""

import sys

from browser_e2e import COLOUR_A, COLOUR_B, COLOUR_C, Site, background_check, start
from desktop import CheckFailed
from scenario_run import desktop_scenario_main, scenarios_in
from velnorzui_e2e import BAR_HEIGHT, WHITE, WINDOW_SIZE, near, notice_check, points, same_picture, wait_still

# The jumps' pictures, 120 x 80 canvas units, and where a tap glides to: the picture itself, which
# then fills the window (it has the window's shape).
PICTURE_SIZE = (120, 80)
RED = (220, 40, 40)
BLUE = (40, 70, 220)


def jump(site, picture_path, colour, centre, screen_url, seamless=None):
    """A jump object at canvas point `centre`, its picture a solid `colour`, opening `screen_url`."""
    width, height = PICTURE_SIZE
    widget = {
        "widget": "jump",
        "image_normal": site.picture(picture_path, width, height, lambda x, y: colour),
        "x": centre[0],
        "y": centre[1],
        "target_view": {"x": centre[0] - width / 2, "y": centre[1] - height / 2, "width": width, "height": height},
        "screen_path": screen_url,
    }
    if seamless is not None:
        widget["seamless"] = seamless
    return widget


def window_point(centre):
    """Where a canvas point of a screen at its first view (the window's own size) is drawn."""
    return centre[0], WINDOW_SIZE[1] - centre[1]


def colour_at(point, colour, what):
    def check(shot):
        pixel = shot.pixel(*point)
        return near(pixel, colour, 12), "%s: %s at %s, %s expected" % (what, pixel, point, colour)

    return check


# Below the bar and above the notice's place at the foot of the window.
FILL_AREA = (40, BAR_HEIGHT + 40, WINDOW_SIZE[0] - 40, WINDOW_SIZE[1] - 140)


def filled_with(colour, what):
    """The window, away from the bar and the notice, is `colour`: the view rests on a picture."""

    def check(shot):
        samples = list(points(FILL_AREA, 24))
        off = [(x, y, shot.pixel(x, y)) for x, y in samples if not near(shot.pixel(x, y), colour, 12)]
        return len(off) <= 0.02 * len(samples), "%s: %d of %d samples are not %s, e.g. %s" % (
            what,
            len(off),
            len(samples),
            colour,
            off[:3],
        )

    return check


def scenario_a_jump_that_is_not_seamless_leaves_the_view_on_itself_after_back(desktop):
    site = Site(desktop.log)
    try:
        plain_centre, seamless_centre = (300, 300), (660, 300)
        url_b = site.screen("/b.json", COLOUR_B)
        url_c = site.screen("/c.json", COLOUR_C)
        url_a = site.screen(
            "/a.json",
            COLOUR_A,
            [
                jump(site, "/plain.png", RED, plain_centre, url_b, seamless=False),
                jump(site, "/seamless.png", BLUE, seamless_centre, url_c),
            ],
        )
        start(desktop, site, url_a)
        desktop.wait_for("a-open", background_check(COLOUR_A))
        desktop.wait_for("plain-jump-shown", colour_at(window_point(plain_centre), RED, "the plain jump"))
        desktop.wait_for("seamless-jump-shown", colour_at(window_point(seamless_centre), BLUE, "the seamless jump"))

        # The seamless jump: back glides the view to where it was before the tap.
        desktop.move(*window_point(seamless_centre))
        before = wait_still(desktop, "a-before-the-taps")
        desktop.click(*window_point(seamless_centre))
        desktop.wait_for("c-opened", background_check(COLOUR_C))
        desktop.key("BackSpace")
        desktop.wait_for("a-again", background_check(COLOUR_A))
        wait_still(desktop, "a-at-rest-after-the-seamless-back")
        desktop.wait_for("a-as-before-the-tap", same_picture(before))

        # The plain one taps as a jump always did: the view glides onto it, its screen opens, and
        # back leaves the view there.
        desktop.click(*window_point(plain_centre))
        desktop.wait_for("b-opened", background_check(COLOUR_B))
        desktop.key("BackSpace")
        on_the_jump = filled_with(RED, "the plain jump's picture")
        desktop.wait_for("a-shown-on-the-plain-jump", on_the_jump)
        # Judged once nothing moves: a glide back would have begun from there too.
        shot = wait_still(desktop, "a-at-rest-after-the-plain-back")
        resting, detail = on_the_jump(shot)
        if not resting:
            raise CheckFailed("after back the view left the plain jump: %s" % detail)
    finally:
        site.close()


def scenario_a_jump_whose_screen_fails_keeps_its_picture_and_opens_nothing(desktop):
    site = Site(desktop.log)
    try:
        centre = (480, 300)
        url_a = site.screen("/a.json", COLOUR_A, [jump(site, "/jump.png", RED, centre, site.url + "/missing.json")])
        start(desktop, site, url_a)
        desktop.wait_for("a-open", background_check(COLOUR_A))
        desktop.wait_for("jump-shown", colour_at(window_point(centre), RED, "the jump"))
        desktop.click(*window_point(centre))
        desktop.move(WINDOW_SIZE[0] - 10, WINDOW_SIZE[1] - 10)
        desktop.wait_for("notice-shown", notice_check)
        wait_still(desktop, "a-at-rest-after-the-failure")
        desktop.wait_for("the-jump-keeps-its-picture", filled_with(RED, "the jump's picture, glided onto"))
        # Nothing was entered: back leaves this screen for the home screen underneath it.
        desktop.key("BackSpace")
        desktop.wait_for("home-screen-after-back", background_check(WHITE))
    finally:
        site.close()


def main():
    return desktop_scenario_main(__doc__, scenarios_in(globals()))


if __name__ == "__main__":
    sys.exit(main())
