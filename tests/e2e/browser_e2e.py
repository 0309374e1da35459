#!/usr/bin/env python3
"""End-to-end scenarios of the browser's controls: the side panel's address field, the history
buttons, back and forward, "Copy link to this view" and a link opened from the command line, find
on this screen, the panel taking the input over it, and a page that is no screen.

Each scenario starts a private Xvfb, an HTTP server of its own on 127.0.0.1 (a free port) that
serves a few small screen documents with pictures made by the test, and the real program; it
drives the program with real pointer and key input (xdotool) and judges the window from
screenshots. The clipboard is read with xclip on the same private display.

usage: browser_e2e.py --program P --resources R --shots DIR SCENARIO
"""

import http.server
import json
import subprocess
import sys
import tempfile
import threading

from desktop import CheckFailed, Shot
from scenario_run import desktop_scenario_main, scenarios_in
from velnorzui_e2e import (
    BACK_BUTTON,
    BAR_HEIGHT,
    MENU_BUTTON,
    WHITE,
    WINDOW_SIZE,
    Exclusions,
    near,
    notice_check,
    points,
    wait_still,
)

# Screen backgrounds, bright enough that the notice's dark box stands apart from them.
COLOUR_A = (200, 120, 40)
COLOUR_B = (40, 160, 90)
COLOUR_C = (70, 110, 200)
# Where a screen's background shows: below the bar, left of the panel, away from the corners.
BACKGROUND_SAMPLES = [(x, y) for x in (120, 360, 600) for y in (200, 400, 560)]
# The side panel's rows, in window points from the top-left (the panel's controls lay them out
# from its top edge down: the address, "Copy link to this view", find, five rows of labels
# found, then the screens behind, nearest first).
PANEL_X = 840
COPY_LINK_ROW = (PANEL_X, 125)
HISTORY_ROWS = [(PANEL_X, 386), (PANEL_X, 416)]
# Inside the open panel, below its rows.
PANEL_EMPTY_PART = (PANEL_X, 600)
# The canvas left of the open panel.
UNCOVERED = (0, BAR_HEIGHT + 6, 700, WINDOW_SIZE[1])


def png(width, height, colour_at):
    """PNG bytes of a picture whose pixel (x, y), rows from the top, is `colour_at(x, y)`."""
    rgb = bytearray()
    for y in range(height):
        for x in range(width):
            rgb += bytes(colour_at(x, y))
    with tempfile.NamedTemporaryFile(suffix=".png") as out:
        Shot(width, height, bytes(rgb)).save_png(out.name)
        return open(out.name, "rb").read()


def quadrants(x, y):
    """Four colours, one in each quarter of a 400 x 400 picture, and a small cross at the centre."""
    if abs(x - 200) < 6 or abs(y - 200) < 6:
        return (250, 250, 250)
    return [[(220, 40, 40), (40, 200, 60)], [(40, 70, 220), (230, 210, 40)]][y // 200][x // 200]


class Site:
    """A plain HTTP server on 127.0.0.1 with the scenarios' documents and pictures."""

    def __init__(self, log):
        self.files = {}
        self.log = log
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                found = site.files.get(self.path.split("?")[0])
                if found is None:
                    self.send_error(404)
                    return
                kind, body = found
                self.send_response(200)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, format, *args):
                site.log("site: " + format % args)

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = "http://127.0.0.1:%d" % self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        self.log("site at %s" % self.url)

    def screen(self, path, colour, widgets=()):
        document = {
            "background_color": {"r": colour[0], "g": colour[1], "b": colour[2]},
            "viewport": {"x": 0, "y": 0, "width": 960, "height": 640},
            "widgets": list(widgets),
        }
        self.files[path] = ("application/json", json.dumps(document).encode())
        return self.url + path

    def picture(self, path, width, height, colour_at):
        self.files[path] = ("image/png", png(width, height, colour_at))
        return self.url + path

    def close(self):
        self.server.shutdown()
        self.server.server_close()


# The home screen's white shows at the window's edges, away from its logo, caption and jumps.
HOME_SAMPLES = [(40, 40), (920, 40), (920, 600), (40, 300)]


def background_check(colour, tolerance=12):
    samples = HOME_SAMPLES if colour == WHITE else BACKGROUND_SAMPLES

    def check(shot):
        off = [(x, y, shot.pixel(x, y)) for x, y in samples if not near(shot.pixel(x, y), colour, tolerance)]
        return not off, "background %s expected; %s" % (colour, off[:3] if off else "all match")

    return check


def type_text(desktop, text):
    desktop.xdotool("windowfocus", "--sync", desktop.window)
    desktop.xdotool("type", "--delay", "20", text)
    desktop.log("typed %r" % text)


def open_panel(desktop):
    desktop.click(*MENU_BUTTON)
    wait_still(desktop, "panel-open")


def start(desktop, site, address):
    desktop.start_display()
    desktop.start_program(arguments=[address])


def clipboard(desktop):
    result = subprocess.run(
        ["xclip", "-o", "-selection", "clipboard"],
        env=desktop._env(),
        stdin=subprocess.DEVNULL,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        timeout=20,
    )
    if result.returncode != 0:
        raise CheckFailed("xclip read no clipboard: %s" % result.stderr.decode().strip())
    return result.stdout.decode()


def with_site(scenario):
    def run(desktop):
        site = Site(desktop.log)
        try:
            scenario(desktop, site)
        finally:
            site.close()

    return run


# ---------------------------------------------------------------------------------------------
# [SECTION] Scenarios


@with_site
def scenario_typed_address_opens_and_back_forward_and_history_move_through_it(desktop, site):
    url_a = site.screen("/a.json", COLOUR_A)
    url_b = site.screen("/b.json", COLOUR_B)
    start(desktop, site, url_a)
    desktop.wait_for("a-open", background_check(COLOUR_A))

    desktop.key("ctrl+l")
    type_text(desktop, url_b)
    desktop.key("Return")
    desktop.wait_for("b-open-from-the-address-field", background_check(COLOUR_B))

    desktop.click(*BACK_BUTTON)
    desktop.wait_for("back-to-a", background_check(COLOUR_A))
    desktop.key("alt+Right")
    desktop.wait_for("forward-to-b", background_check(COLOUR_B))

    # Home from the site keeps it ahead: forward opens it again, screen by screen.
    desktop.key("Home")
    desktop.wait_for("home", background_check(WHITE))
    desktop.key("alt+Right")
    desktop.wait_for("forward-from-home-to-a", background_check(COLOUR_A))
    desktop.key("alt+Right")
    desktop.wait_for("forward-again-to-b", background_check(COLOUR_B))

    # The panel lists the screens behind, nearest first: A, then the home screen.
    open_panel(desktop)
    desktop.click(*HISTORY_ROWS[1])
    desktop.wait_for("history-button-to-home", background_check(WHITE))
    desktop.key("alt+Right")
    desktop.wait_for("forward-after-the-history-button", background_check(COLOUR_A))


@with_site
def scenario_copied_link_opens_the_same_view_from_the_command_line(desktop, site):
    picture = site.picture("/quadrants.png", 400, 400, quadrants)
    url = site.screen(
        "/picture.json",
        COLOUR_C,
        [{"widget": "image", "x": 480, "y": 320, "scale": 1, "images": [{"target_scale": 1, "image_path": picture}]}],
    )
    start(desktop, site, url)

    def picture_shown(shot):
        corner, outside = shot.pixel(380, 220), shot.pixel(120, 400)
        return near(corner, (220, 40, 40), 12) and near(outside, COLOUR_C, 12), "picture %s, around it %s" % (
            corner,
            outside,
        )

    desktop.wait_for("picture-open", picture_shown)
    desktop.wheel_up(300, 250, 4)
    desktop.drag((300, 300), (420, 360))
    desktop.move(20, 620)
    before = wait_still(desktop, "zoomed-and-panned")

    open_panel(desktop)
    desktop.click(*COPY_LINK_ROW)
    link = clipboard(desktop)
    desktop.log("clipboard: %r" % link)
    if not link.startswith(url + "#view="):
        raise CheckFailed("the clipboard holds %r, not a link to %s with its view" % (link, url))

    desktop.stop_program()
    desktop.start_program(arguments=[link])
    desktop.move(20, 620)
    after = wait_still(desktop, "link-opened")

    excluded = Exclusions(desktop)
    compared = [(x, y) for x, y in points((0, BAR_HEIGHT + 4, WINDOW_SIZE[0], WINDOW_SIZE[1]), 4) if (x, y) not in excluded]
    differing = [(x, y) for x, y in compared if not near(before.pixel(x, y), after.pixel(x, y), 40)]
    if len(differing) > len(compared) // 100:
        raise CheckFailed(
            "the link shows another view: %d of %d samples differ, e.g. %s" % (len(differing), len(compared), differing[:5])
        )
    # The view is not the document's own: the picture was zoomed in.
    if near(after.pixel(120, 200), COLOUR_C, 12) and near(after.pixel(840, 560), COLOUR_C, 12):
        raise CheckFailed("the link opened at the document's own view")


@with_site
def scenario_find_glides_to_a_label_far_away(desktop, site):
    url = site.screen(
        "/labels.json",
        COLOUR_C,
        [
            {"widget": "label", "text": "Nothing to see", "x": -4000, "y": 3000},
            {"widget": "label", "text": "The hidden treasure", "x": 5000, "y": -2500, "scale": 1.0},
        ],
    )
    start(desktop, site, url)
    desktop.wait_for("labels-open", background_check(COLOUR_C))

    def ink(shot):
        return sum(1 for x, y in points(UNCOVERED, 2) if min(shot.pixel(x, y)) > 200)

    empty = ink(desktop.shot())
    desktop.key("ctrl+f")
    type_text(desktop, "treasure")
    desktop.key("Return")

    def label_shown(shot):
        count = ink(shot)
        return count > empty + 200, "%d light samples left of the panel (%d before)" % (count, empty)

    desktop.wait_for("label-found", label_shown)
    wait_still(desktop, "label-found-at-rest")


@with_site
def scenario_clicks_and_wheel_over_the_open_panel_reach_nothing_behind(desktop, site):
    url_b = site.screen("/b.json", COLOUR_B)
    jump_picture = site.picture("/wide.png", 960, 640, lambda x, y: (200, 60, 160))
    url_a = site.screen(
        "/a.json",
        COLOUR_A,
        [
            {
                "widget": "jump",
                "image_normal": jump_picture,
                "x": 480,
                "y": 320,
                "target_view": {"x": 0, "y": 0, "width": 960, "height": 640},
                "screen_path": url_b,
            }
        ],
    )
    start(desktop, site, url_a)

    def jump_shown(shot):
        pixel = shot.pixel(300, 300)
        return near(pixel, (200, 60, 160), 12), "the jump's picture at (300, 300) is %s" % (pixel,)

    desktop.wait_for("jump-shown", jump_shown)
    open_panel(desktop)
    before = desktop.shot()
    desktop.click(*PANEL_EMPTY_PART)
    desktop.wheel_up(PANEL_EMPTY_PART[0], PANEL_EMPTY_PART[1] - 100, 5)
    desktop.drag(PANEL_EMPTY_PART, (PANEL_X - 100, 500))
    after = wait_still(desktop, "after-input-over-the-panel")
    changed = [(x, y) for x, y in points(UNCOVERED, 8) if not near(before.pixel(x, y), after.pixel(x, y), 12)]
    changed = [point for point in changed if point not in Exclusions(desktop)]
    if changed:
        raise CheckFailed("input over the panel moved or opened something behind it: %s" % changed[:5])

    # With the panel gone, the same press opens the jump.
    desktop.key("Escape")
    wait_still(desktop, "panel-closed")
    desktop.click(*PANEL_EMPTY_PART)
    desktop.wait_for("jump-opened", background_check(COLOUR_B))


@with_site
def scenario_a_page_that_is_no_screen_leaves_the_user_where_they_were(desktop, site):
    url_a = site.screen("/a.json", COLOUR_A)
    site.files["/page.html"] = ("text/html", b"<html><body>not a screen</body></html>")
    start(desktop, site, url_a)
    desktop.wait_for("a-open", background_check(COLOUR_A))
    desktop.key("ctrl+l")
    type_text(desktop, site.url + "/page.html")
    desktop.key("Return")
    # The panel out of the way of the notice at the window's foot.
    desktop.key("Escape")
    desktop.wait_for("notice-shown", notice_check)
    shot = desktop.shot()
    # Above the notice.
    off = [(x, y) for x, y in BACKGROUND_SAMPLES if y < 450 and not near(shot.pixel(x, y), COLOUR_A, 12)]
    if off:
        raise CheckFailed("the page that is no screen replaced the screen: %s" % off)


@with_site
def scenario_a_start_screen_that_fails_says_so_in_the_window(desktop, site):
    start(desktop, site, site.url + "/missing.json")
    desktop.wait_for("notice-on-the-home-screen", notice_check)


def main():
    return desktop_scenario_main(__doc__, scenarios_in(globals()))


if __name__ == "__main__":
    sys.exit(main())
