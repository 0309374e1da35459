#!/usr/bin/env python3
"""End-to-end scenarios: velnorzui as a user drives it, on its own X display.

Each scenario starts a private Xvfb, the showcase server on a free port and the real program,
moves and clicks the real pointer and presses keys with xdotool and judges what the window shows from
screenshots. Positions on the canvas come from the same numbers the program uses: the home
screen's layout and the documents (the local ones in the resource folder, the feeds from the
server). Screenshots are kept in the --shots folder, and a failure names the one that shows it.

usage: velnorzui_e2e.py --program P --server S --resources R --shots DIR SCENARIO
"""

import json
import math
import os
import socket
import subprocess
import sys
import time
import urllib.request

from desktop import CheckFailed, Desktop, png_size
from relay import Relay
from scenario_run import elapsed_log, fresh_folder, run_scenario, scenario_parser

WINDOW_SIZE = (960, 640)
BAR_HEIGHT = 64
BAR_COLOUR = (60, 63, 65)
PANEL_COLOUR = (37, 37, 38)
TOOLBAR_ALPHA = 210
WHITE = (255, 255, 255)
CAPTION_GREY = (166, 166, 166)
WHEEL_FACTOR = 1.1
BACK_BUTTON = (64, 32)
REFRESH_BUTTON = (128, 32)
HOME_BUTTON = (192, 32)
MENU_BUTTON = (WINDOW_SIZE[0] - 64, 32)
TOOLBAR_BUTTONS = (BACK_BUTTON, REFRESH_BUTTON, HOME_BUTTON, MENU_BUTTON)
# The keyboard focus ring: its colour, its line width and its distance from what it surrounds.
RING_COLOUR = (0, 120, 215)
RING_THICKNESS = 3
RING_GAP = 3
KEY_PAN_FRACTION = 0.1


def blend(colour, alpha, under):
    a = alpha / 255.0
    return tuple(colour[i] * a + under[i] * (1.0 - a) for i in range(3))


def near(pixel, colour, tolerance):
    return all(abs(pixel[i] - colour[i]) <= tolerance for i in range(3))


def difference(pixel, colour):
    return sum(abs(pixel[i] - colour[i]) for i in range(3))


# ---------------------------------------------------------------------------------------------
# [SECTION] Views: canvas to window


class View:
    """A screen's view: canvas point c is drawn at window point P + s * c (y upwards)."""

    def __init__(self, scale, position):
        self.scale = scale
        self.position = position

    @staticmethod
    def showing(rect):
        """The view that shows rect (x, y, width, height) fitted into the window from its lower left."""
        x, y, width, height = rect
        scale = min(WINDOW_SIZE[0] / width, WINDOW_SIZE[1] / height)
        return View(scale, (-x * scale, -y * scale))

    def to_window(self, cx, cy):
        """Canvas point to window pixel, counted from the window's top-left."""
        wx = self.position[0] + self.scale * cx
        wy = self.position[1] + self.scale * cy
        return wx, WINDOW_SIZE[1] - wy

    def box(self, centre, size):
        """Window box (left, top, right, bottom) of a canvas rectangle given by centre and size."""
        x, y = self.to_window(*centre)
        half_w = size[0] * self.scale / 2
        half_h = size[1] * self.scale / 2
        return (x - half_w, y - half_h, x + half_w, y + half_h)


    def panned(self, dx, dy):
        """The view after the canvas moved by (dx, dy) window points (y upwards)."""
        return View(self.scale, (self.position[0] + dx, self.position[1] + dy))

    def zoomed_about_centre(self, factor):
        """The view after a zoom by `factor` that keeps the window's centre still."""
        cx, cy = WINDOW_SIZE[0] / 2, WINDOW_SIZE[1] / 2
        return View(
            self.scale * factor, (cx + (self.position[0] - cx) * factor, cy + (self.position[1] - cy) * factor)
        )


IDENTITY = View(1.0, (0.0, 0.0))


def shrink(box, fraction):
    left, top, right, bottom = box
    dx = (right - left) * fraction / 2
    dy = (bottom - top) * fraction / 2
    return (left + dx, top + dy, right - dx, bottom - dy)


def grow(box, margin):
    return (box[0] - margin, box[1] - margin, box[2] + margin, box[3] + margin)


def clip(box, top_limit=0):
    return (max(box[0], 0), max(box[1], top_limit), min(box[2], WINDOW_SIZE[0]), min(box[3], WINDOW_SIZE[1]))


def area(box):
    return max(0.0, box[2] - box[0]) * max(0.0, box[3] - box[1])


def inside(box, x, y):
    return box[0] <= x < box[2] and box[1] <= y < box[3]


def points(box, step):
    left, top, right, bottom = (int(math.floor(v)) for v in box)
    for y in range(max(top, 0), min(bottom, WINDOW_SIZE[1]), step):
        for x in range(max(left, 0), min(right, WINDOW_SIZE[0]), step):
            yield x, y


def panel_controls(panel_left, panel_right, screens_behind):
    """Where the open side panel draws its controls, in window points from the top-left: the
    address, "Copy link to this view" and find rows from its top edge (just below the bar), and
    further down the heading and one button per screen behind this one. Elsewhere the panel shows
    its translucent colour alone."""
    left, right = panel_left + 8, panel_right - 8
    boxes = [(left, BAR_HEIGHT + 6, right, BAR_HEIGHT + 124)]
    if screens_behind:
        boxes.append((left, BAR_HEIGHT + 274, right, BAR_HEIGHT + 310 + 30 * screens_behind))
    return boxes


class Exclusions:
    """Window areas a check ignores: where a cursor sprite may be drawn. Each screen draws its own
    and moves it only while it runs, so a screen shown again has it where the pointer last was on
    that screen, and a new one has it at the corner until the pointer moves."""

    def __init__(self, desktop):
        self.boxes = [(0, WINDOW_SIZE[1] - 32, 32, WINDOW_SIZE[1])]
        for px, py in set(desktop.pointer_history):
            self.boxes.append((px - 30, py - 30, px + 30, py + 30))

    def __contains__(self, point):
        return any(inside(box, *point) for box in self.boxes)


# ---------------------------------------------------------------------------------------------
# [SECTION] The home screen


class Element:
    def __init__(self, name, centre, size, fill):
        self.name = name
        self.centre = centre
        self.size = size
        self.fill = fill  # least share of non-white pixels inside; None for the caption


def showcase_elements(resources):
    width, height = WINDOW_SIZE
    b = height / 10

    def picture(name, scale):
        w, h = png_size(os.path.join(resources, "data", "images", name))
        return (w * scale, h * scale)

    return [
        Element("logo", (width * 0.5, height * 0.75), picture("logo.png", 1.0), 0.1),
        Element("local example jump", (width * 0.5, height * 5.5 / 10), picture("showcase.png", 0.5), 0.8),
        Element("caption", (width * 0.5, height * 4 / 10), (680, 50), None),
        Element("first feed jump", (width * 0.5, b * 3), picture("r_aww.png", 0.5), 0.8),
        Element("second feed jump", (width * 0.5, b * 2), picture("r_lolcats.png", 0.5), 0.8),
    ]


# Where each home-screen jump glides before it opens its example (x, y, width, height).
SHOWCASE_TARGETS = {
    "local example jump": (336, 288, 288, 128),
    "first feed jump": (384, 128, 192, 128),
    "second feed jump": (384, 64, 192, 128),
}


def is_white(pixel):
    return min(pixel) >= 250


def showcase_check(desktop, view, with_caption):
    """The home screen at `view`: white wherever no element is, its pictures where they belong,
    the caption grey, and no toolbar."""
    elements = showcase_elements(desktop.resources)

    def check(shot):
        excluded = Exclusions(desktop)
        margin = 3 + 2 * view.scale
        boxes = [grow(view.box(e.centre, e.size), margin) for e in elements]
        not_white = []
        total = 0
        for x, y in points((0, 0) + WINDOW_SIZE, 6):
            if (x, y) in excluded or any(inside(box, x, y) for box in boxes):
                continue
            total += 1
            if not is_white(shot.pixel(x, y)):
                not_white.append((x, y, shot.pixel(x, y)))
        if total == 0 or len(not_white) > total * 0.002:
            return False, "%d of %d background samples are not white, e.g. %s" % (
                len(not_white),
                total,
                not_white[:4],
            )
        top_white = sum(1 for x, y in points((0, 0, WINDOW_SIZE[0], BAR_HEIGHT), 4) if is_white(shot.pixel(x, y)))
        top_total = len(list(points((0, 0, WINDOW_SIZE[0], BAR_HEIGHT), 4)))
        if top_white < top_total * 0.2:
            return False, "the top strip is covered (%d of %d samples white): a toolbar?" % (top_white, top_total)
        for element in elements:
            box = clip(shrink(view.box(element.centre, element.size), 0.15))
            if element.fill is None or area(box) < 100:
                continue
            samples = [(x, y) for x, y in points(box, 3) if (x, y) not in excluded]
            filled = sum(1 for x, y in samples if not is_white(shot.pixel(x, y)))
            if not samples or filled < element.fill * len(samples):
                return False, "%s: only %d of %d samples inside %s are drawn" % (
                    element.name,
                    filled,
                    len(samples),
                    tuple(int(v) for v in box),
                )
        if with_caption:
            ok, detail = caption_check(shot, view.box(elements[2].centre, elements[2].size), excluded)
            if not ok:
                return False, detail
        return True, "white background, %d elements in place" % len(elements)

    return check


def caption_check(shot, box, excluded):
    """Antialiased grey text: every drawn pixel a grey no darker than the caption's colour."""
    drawn = 0
    solid = 0
    wrong = []
    for x, y in points(box, 1):
        if (x, y) in excluded:
            continue
        pixel = shot.pixel(x, y)
        if is_white(pixel):
            continue
        drawn += 1
        if max(pixel) - min(pixel) > 8 or min(pixel) < CAPTION_GREY[0] - 8:
            wrong.append((x, y, pixel))
        elif near(pixel, CAPTION_GREY, 6):
            solid += 1
    if drawn < 300:
        return False, "caption: only %d drawn pixels in %s" % (drawn, tuple(int(v) for v in box))
    if wrong:
        return False, "caption: %d pixels are not the caption's grey, e.g. %s" % (len(wrong), wrong[:4])
    if solid < 40:
        return False, "caption: only %d pixels of the full grey %s" % (solid, CAPTION_GREY)
    return True, "caption grey"


def showcase_after_opening(desktop, jump_name):
    """The home screen as it is left when an example opens: zoomed onto the tapped jump."""
    return showcase_check(desktop, View.showing(SHOWCASE_TARGETS[jump_name]), with_caption=False)


def showcase_as_before_the_tap(desktop):
    """The home screen back where it was before a jump was tapped: its first view."""
    return showcase_check(desktop, IDENTITY, with_caption=True)


def same_picture(before, most_differing=0.01, levels=8):
    """Screenshots alike: under `most_differing` of the pixels differ by more than `levels` per channel."""

    def check(shot):
        if (shot.width, shot.height) != (before.width, before.height):
            return False, "the window's size changed"
        a, b = before.rgb, shot.rgb
        differing = sum(
            1
            for i in range(0, len(a), 3)
            if abs(a[i] - b[i]) > levels or abs(a[i + 1] - b[i + 1]) > levels or abs(a[i + 2] - b[i + 2]) > levels
        )
        share = differing / (before.width * before.height)
        return share < most_differing, "%.2f %% of the pixels differ from before" % (100 * share)

    return check


def tap_point(jump_name):
    """Window pixel of a home-screen jump's centre, where a user taps it."""
    centres = {
        "local example jump": (WINDOW_SIZE[0] * 0.5, WINDOW_SIZE[1] * 5.5 / 10),
        "first feed jump": (WINDOW_SIZE[0] * 0.5, WINDOW_SIZE[1] / 10 * 3),
        "second feed jump": (WINDOW_SIZE[0] * 0.5, WINDOW_SIZE[1] / 10 * 2),
    }
    return IDENTITY.to_window(*centres[jump_name])


# ---------------------------------------------------------------------------------------------
# [SECTION] Screens built from documents


def document_colour(document):
    colour = document.get("background_color")
    if not isinstance(colour, dict):
        return (0, 0, 0)
    return tuple(int(colour.get(key, 0)) for key in ("r", "g", "b"))


def document_view(document):
    viewport = document.get("viewport")
    if isinstance(viewport, dict):
        return View.showing(tuple(float(viewport[key]) for key in ("x", "y", "width", "height")))
    return View.showing((0, 0) + WINDOW_SIZE)


def bar_samples():
    # Along the bar between the home and the menu buttons, clear of their pictures.
    for y in (6, 20, 44, 58):
        for x in range(236, MENU_BUTTON[0] - 36, 12):
            yield x, y


def document_screen_check(desktop, background, least_background=0.3):
    """A screen built from a document: its background colour (on at least `least_background` of
    the canvas area), and the toolbar along the top."""
    bar_over_background = blend(BAR_COLOUR, TOOLBAR_ALPHA, background)

    def check(shot):
        excluded = Exclusions(desktop)
        samples = [p for p in bar_samples() if p not in excluded]
        bar = sum(1 for x, y in samples if near(shot.pixel(x, y), bar_over_background, 6))
        if bar < 0.6 * len(samples):
            return False, "toolbar: %d of %d samples along the top are the bar over the background %s, e.g. %s" % (
                bar,
                len(samples),
                tuple(round(v) for v in bar_over_background),
                [shot.pixel(x, y) for x, y in samples[:3]],
            )
        below = [p for p in points((0, BAR_HEIGHT + 4, WINDOW_SIZE[0], WINDOW_SIZE[1]), 10) if p not in excluded]
        plain = sum(1 for x, y in below if near(shot.pixel(x, y), background, 3))
        if plain < least_background * len(below):
            return False, "background: only %d of %d samples below the bar are %s, e.g. %s" % (
                plain,
                len(below),
                background,
                [shot.pixel(x, y) for x, y in below[:3]],
            )
        for centre in TOOLBAR_BUTTONS:
            box = (centre[0] - 24, centre[1] - 24, centre[0] + 24, centre[1] + 24)
            icon = sum(1 for x, y in points(box, 2) if difference(shot.pixel(x, y), bar_over_background) > 60)
            if icon < 15:
                return False, "toolbar button at %s shows no picture (%d pixels off the bar)" % (centre, icon)
        return True, "background %s, toolbar with four buttons" % (background,)

    return check


def fetch(url):
    with urllib.request.urlopen(url, timeout=10) as response:
        return response.read()


def fetch_document(desktop, path):
    return json.loads(fetch(desktop.server_url + path).decode("utf-8"))


def feed_pictures(desktop, document):
    """The feed's jump pictures: (name, canvas centre, canvas size) for each."""
    pictures = []
    for widget in document["widgets"]:
        if widget.get("widget") != "jump" or "image_normal" not in widget:
            continue
        width, height = png_size(fetch(widget["image_normal"]))
        scale = float(widget.get("scale", 1.0))
        name = widget["image_normal"].rsplit("/", 1)[-1]
        pictures.append((name, (float(widget["x"]), float(widget["y"])), (width * scale, height * scale)))
    return pictures


def pictures_check(desktop, document):
    """Every picture of the feed that lies in view below the bar has arrived and is drawn."""
    background = document_colour(document)
    view = document_view(document)
    pictures = feed_pictures(desktop, document)

    def check(shot):
        excluded = Exclusions(desktop)
        missing = []
        seen = 0
        for name, centre, size in pictures:
            full = view.box(centre, size)
            if full[1] < BAR_HEIGHT or full[0] < 0 or full[2] > WINDOW_SIZE[0] or full[3] > WINDOW_SIZE[1]:
                continue
            box = shrink(full, 0.5)
            samples = [p for p in points(box, 3) if p not in excluded]
            drawn = sum(1 for x, y in samples if difference(shot.pixel(x, y), background) > 24)
            seen += 1
            if drawn < 0.8 * len(samples):
                missing.append("%s at %s (%d of %d)" % (name, tuple(int(v) for v in box), drawn, len(samples)))
        if seen == 0:
            return False, "no picture of the feed lies in view"
        if missing:
            return False, "pictures not drawn yet: %s" % "; ".join(missing)
        return True, "%d pictures drawn" % seen

    return check


# ---------------------------------------------------------------------------------------------
# [SECTION] Steps shared by the scenarios


def open_home(desktop, relay=None):
    desktop.start_display()
    desktop.start_server(relay)
    desktop.start_program()
    return desktop.wait_for("home-screen", showcase_check(desktop, IDENTITY, with_caption=True))


def open_feed(desktop, path="/r_aww.json", jump="first feed jump", relay=None):
    open_home(desktop, relay)
    document = fetch_document(desktop, path)
    desktop.click(*tap_point(jump))
    desktop.wait_for("feed-opened", document_screen_check(desktop, document_colour(document)))
    return document


def wait_still(desktop, what, timeout=20.0, shots=3):
    """Waits until `shots` screenshots in a row are the same, so nothing moves any more.

    A busy machine (a sanitizer build, many tests at once) may draw no frame for a moment while
    a glide is still under way, so one repeated screenshot is not proof of rest.
    """
    previous = [None]
    repeats = [0]

    def check(shot):
        same = previous[0] is not None and previous[0].rgb == shot.rgb
        repeats[0] = repeats[0] + 1 if same else 0
        previous[0] = shot
        still = repeats[0] >= shots - 1
        return still, "still" if still else "the window is still changing"

    return desktop.wait_for(what, check, timeout=timeout, interval=0.4)


# ---------------------------------------------------------------------------------------------
# [SECTION] Scenarios


def scenario_home_screen_opens_in_its_window(desktop):
    open_home(desktop)
    if desktop.size != WINDOW_SIZE:
        raise CheckFailed("the window is %dx%d, not %dx%d" % (desktop.size + WINDOW_SIZE))
    name = desktop.window_name()
    if name != "velnorzui Test":
        raise CheckFailed("the window is titled %r" % name)


def scenario_local_example_opens_and_back_returns_home(desktop):
    open_home(desktop)
    with open(os.path.join(desktop.resources, "data", "root_screen.json"), encoding="utf-8") as source:
        document = json.load(source)
    background = document_colour(document)
    if background == WHITE:
        raise CheckFailed("the local example's document has a white background; the check needs another one")
    desktop.click(*tap_point("local example jump"))
    desktop.wait_for("local-example", document_screen_check(desktop, background))
    desktop.click(*BACK_BUTTON)
    desktop.wait_for("home-after-back", showcase_as_before_the_tap(desktop))


def scenario_feed_screen_opens_and_its_pictures_load(desktop):
    document = open_feed(desktop)
    desktop.move(WINDOW_SIZE[0] - 10, WINDOW_SIZE[1] - 10)
    desktop.wait_for("feed-pictures", pictures_check(desktop, document))


def scenario_second_feed_screen_opens_and_its_pictures_load(desktop):
    document = open_feed(desktop, "/r_lolcats.json", "second feed jump")
    desktop.move(WINDOW_SIZE[0] - 10, WINDOW_SIZE[1] - 10)
    desktop.wait_for("feed-pictures", pictures_check(desktop, document))


def scenario_drag_pans_the_canvas(desktop):
    document = open_feed(desktop)
    desktop.move(WINDOW_SIZE[0] - 10, WINDOW_SIZE[1] - 10)
    desktop.wait_for("feed-pictures", pictures_check(desktop, document))
    before = wait_still(desktop, "before-drag")
    # The press lands on a picture: a drag that starts on a jump pans the canvas and opens nothing.
    start = (250, 250)
    shift = (120, 70)
    desktop.drag(start, (start[0] + shift[0], start[1] + shift[1]))

    def moved(shot):
        excluded = Exclusions(desktop)
        wrong = []
        total = 0
        for x, y in points((shift[0], BAR_HEIGHT + shift[1], WINDOW_SIZE[0], WINDOW_SIZE[1]), 7):
            if (x, y) in excluded or (x - shift[0], y - shift[1]) in excluded:
                continue
            total += 1
            if not near(shot.pixel(x, y), before.pixel(x - shift[0], y - shift[1]), 6):
                wrong.append((x, y))
        return len(wrong) <= 0.03 * total, "%d of %d samples are not the canvas moved by %s, e.g. %s" % (
            len(wrong),
            total,
            shift,
            wrong[:4],
        )

    wait_still(desktop, "after-drag")
    desktop.wait_for("canvas-moved-with-drag", moved, timeout=5.0)


def sharpness(shot):
    """Sum of squared luma steps between neighbouring pixels: high where edges are crisp."""
    luma = shot.luminance()
    width, height = shot.width, shot.height
    total = 0.0
    for y in range(height - 1):
        row = y * width
        for x in range(width - 1):
            here = luma[row + x]
            total += (luma[row + x + 1] - here) ** 2 + (luma[row + width + x] - here) ** 2
    return total


def zoomed_about(shot, centre, size, background):
    """Whether a picture of `size` (window pixels) is drawn centred on `centre` with plain
    background just around it; returns what is wrong, or None."""
    half_w, half_h = size[0] / 2, size[1] / 2
    box = (centre[0] - half_w, centre[1] - half_h, centre[0] + half_w, centre[1] + half_h)
    inner = [p for p in points(grow(box, -6), 5)]
    drawn = sum(1 for x, y in inner if difference(shot.pixel(x, y), background) > 24)
    if not inner or drawn < 0.95 * len(inner):
        return "the picture does not fill %s around the pointer (%d of %d samples)" % (
            tuple(int(v) for v in box),
            drawn,
            len(inner),
        )
    ring = [
        (x, y)
        for x, y in points(grow(box, 14), 3)
        if not inside(grow(box, 6), x, y) and y >= BAR_HEIGHT
    ]
    plain = sum(1 for x, y in ring if near(shot.pixel(x, y), background, 3))
    if ring and plain < 0.85 * len(ring):
        return "the canvas around %s is not plain background (%d of %d samples): the picture moved" % (
            tuple(int(v) for v in box),
            plain,
            len(ring),
        )
    return None


# How much crisper the edges of a zoomed picture must become when the finer picture replaces
# the thumbnail. Sharpness is divided by the zoom, so an enlarged thumbnail scores about
# (zoom before / zoom after) of its earlier value, and the finer picture about the thumbnail's
# enlargement times it.
SHARPER = 1.5


# A jump's screen fades in over the jump from the zoom at which its target, fitted, fills this
# share of the window's width or height.
PREVIEW_ZOOM = 0.55


def jump_under(document, x, y):
    """The jump of the document centred on the canvas point (x, y), or None."""
    for widget in document["widgets"]:
        if widget.get("widget") == "jump" and abs(float(widget["x"]) - x) < 1 and abs(float(widget["y"]) - y) < 1:
            return widget
    return None


def picture_seen_through(jump):
    """Where the jump's screen, seen inside the jump's target, draws its largest picture: its
    centre and its size in the parent's canvas units (as ScreenMapping places the screen's first
    view in the target), or None when the jump opens no screen with a picture."""
    if "screen_path" not in jump:
        return None
    screen = json.loads(fetch(jump["screen_path"]))
    pictures = []
    for widget in screen.get("widgets", []):
        if widget.get("widget") != "image" or not widget.get("images"):
            continue
        finest = max(widget["images"], key=lambda image: float(image["target_scale"]))
        w, h = png_size(fetch(finest["image_path"]))
        scale = float(widget.get("scale", 1.0))
        pictures.append((w * scale * h * scale, (float(widget["x"]), float(widget["y"])), (w * scale, h * scale)))
    if not pictures:
        return None
    _, (cx, cy), (w, h) = max(pictures)
    target, initial = jump["target_view"], screen["viewport"]
    fit = lambda r: min(WINDOW_SIZE[0] / float(r["width"]), WINDOW_SIZE[1] / float(r["height"]))
    k = fit(initial) / fit(target)
    origin = (float(target["x"]) - float(initial["x"]) * k, float(target["y"]) - float(initial["y"]) * k)
    return (origin[0] + cx * k, origin[1] + cy * k), (w * k, h * k)


def scenario_wheel_zoom_shows_the_finer_picture(desktop):
    document = open_feed(desktop)
    desktop.move(WINDOW_SIZE[0] - 10, WINDOW_SIZE[1] - 10)
    desktop.wait_for("feed-pictures", pictures_check(desktop, document))
    view = document_view(document)
    background = document_colour(document)

    # The image widget nearest the middle of the canvas area that holds a picture's close-up, and
    # the zoom at which the close-up takes over from the level below it. (Each level of a picture
    # has its own widget, which names the blank picture at the other levels' target scales.)
    candidates = []
    for widget in document["widgets"]:
        if widget.get("widget") != "image" or len(widget.get("images", [])) < 2:
            continue
        finest = max(widget["images"], key=lambda image: float(image["target_scale"]))
        if finest["image_path"].endswith("/blank.png"):
            continue
        x, y = view.to_window(float(widget["x"]), float(widget["y"]))
        candidates.append((math.hypot(x - 480, y - (BAR_HEIGHT + WINDOW_SIZE[1]) / 2), widget, (x, y)))
    if not candidates:
        raise CheckFailed("the feed has no image widget with more than one picture")
    _, widget, (wx, wy) = min(candidates, key=lambda c: c[0])
    scales = sorted(float(image["target_scale"]) for image in widget["images"])
    switch = (scales[-2] + scales[-1]) / 2
    finest = max(widget["images"], key=lambda image: float(image["target_scale"]))
    picture_w, picture_h = png_size(fetch(finest["image_path"]))
    widget_scale = float(widget.get("scale", 1.0))
    canvas_w, canvas_h = picture_w * widget_scale, picture_h * widget_scale

    def steps_until(predicate):
        n, scale = 0, view.scale
        while not predicate(scale):
            n += 1
            scale *= WHEEL_FACTOR
        return n, scale

    steps_after, scale_after = steps_until(lambda s: s > switch * 1.2)
    # The picture's jump opens its own screen, which fades in over the jump from the zoom at which
    # the jump's target, fitted, fills about a quarter of the window (over half its width), showing
    # the picture at the level that screen's view calls for. Before that zoom the window shows the
    # feed's own levels, so the picture before the switch is taken short of it as well.
    coarse_until = switch / 1.2
    jump = jump_under(document, float(widget["x"]), float(widget["y"]))
    if jump is not None:
        target = jump["target_view"]
        fitted = min(WINDOW_SIZE[0] / float(target["width"]), WINDOW_SIZE[1] / float(target["height"]))
        coarse_until = min(coarse_until, PREVIEW_ZOOM * fitted / 1.05)
    steps_before, scale_before = steps_until(lambda s: s * WHEEL_FACTOR >= coarse_until)
    # Past that zoom the picture is the one drawn by the jump's screen, in its own place and size:
    # the same share of that picture is judged, at the scale it is drawn at.
    seen_through = picture_seen_through(jump) if jump is not None and scale_after > coarse_until else None
    fixed = (int(round(wx)), int(round(wy)))
    half_w = min(0.3 * canvas_w, (min(fixed[0], WINDOW_SIZE[0] - fixed[0]) - 6) / scale_after)
    half_h = min(0.3 * canvas_h, (min(fixed[1] - BAR_HEIGHT, WINDOW_SIZE[1] - fixed[1]) - 6) / scale_after)
    if half_w < 10 or half_h < 10:
        raise CheckFailed("the picture at %s is too close to the window's edge to zoom onto" % (fixed,))
    desktop.log(
        "zooming on %s at %s: switch at %.2f, %d steps to %.2f then %d to %.2f"
        % (finest["image_path"], fixed, switch, steps_before, scale_before, steps_after, scale_after)
    )

    def region(shot, scale, picture=None):
        # The same canvas rectangle around the fixed point; the wheel zoom keeps that point still.
        # For the picture a jump's screen draws, the same share of that picture around its centre.
        if picture is None:
            w = int(half_w * scale)
            h = int(half_h * scale)
            return shot.crop(fixed[0] - w, fixed[1] - h, 2 * w, 2 * h)
        (px, py), (pw, ph) = picture
        cx = fixed[0] + (px - float(widget["x"])) * scale
        cy = fixed[1] - (py - float(widget["y"])) * scale
        w = int(half_w * pw / canvas_w * scale)
        h = int(half_h * ph / canvas_h * scale)
        return shot.crop(int(round(cx)) - w, int(round(cy)) - h, 2 * w, 2 * h)

    # The scale at which the judged picture is drawn after the switch, per canvas unit of the feed's.
    drawn_after = scale_after if seen_through is None else scale_after * seen_through[1][0] / canvas_w

    away = (WINDOW_SIZE[0] - 10, WINDOW_SIZE[1] - 10)
    desktop.wheel_up(fixed[0], fixed[1], steps_before)
    desktop.move(*away)
    wait_still(desktop, "zoom-settling")

    def zoomed(shot):
        problem = zoomed_about(shot, fixed, (canvas_w * scale_before, canvas_h * scale_before), background)
        return problem is None, "after %d wheel steps %s" % (steps_before, problem)

    desktop.wait_for("zoomed-about-the-pointer", zoomed)
    before_shot = wait_still(desktop, "zoomed-before-switch")
    before = region(before_shot, scale_before)
    desktop.keep(before, "crop-before-switch")
    sharp_before = sharpness(before) / scale_before

    desktop.wheel_up(fixed[0], fixed[1], steps_after - steps_before)
    desktop.move(*away)
    last = [None]

    def finer(shot):
        # The finer picture fades in over a second; judge it once the window has stopped changing.
        crop = region(shot, scale_after, seen_through)
        ratio = (sharpness(crop) / drawn_after) / sharp_before
        still = last[0] is not None and last[0].rgb == crop.rgb
        last[0] = crop
        return still and ratio > SHARPER, "edge sharpness %.2f times that before the switch%s" % (
            ratio,
            "" if still else ", still changing",
        )

    after_shot = desktop.wait_for("zoomed-after-switch", finer)
    desktop.keep(region(after_shot, scale_after, seen_through), "crop-after-switch")


def scenario_refresh_refetches_and_keeps_the_view(desktop):
    relay = Relay()
    try:
        refresh_keeps_the_view(desktop, relay)
    finally:
        relay.close()


def refresh_keeps_the_view(desktop, relay):
    path = "/r_aww.json"
    document = open_feed(desktop, relay=relay)
    old_background = document_colour(document)
    desktop.move(WINDOW_SIZE[0] - 10, WINDOW_SIZE[1] - 10)
    desktop.wait_for("feed-pictures", pictures_check(desktop, document))
    start, shift = (250, 250), (120, 70)
    desktop.drag(start, (start[0] + shift[0], start[1] + shift[1]))
    wait_still(desktop, "moving")
    before = wait_still(desktop, "before-refresh")

    # The refreshed document differs in its background alone, so the new screen is told apart
    # from the old one while everything on it must stay where the user had moved it.
    new_background = (90, 30, 30)

    def recoloured(fetched):
        fetched["background_color"] = dict(zip("rgb", new_background))
        return fetched

    relay.rewrite(path, recoloured)
    fetches = relay.count(path)
    desktop.click(*REFRESH_BUTTON)

    def same_view_new_colour(shot):
        if relay.count(path) != fetches + 1:
            return False, "the document was fetched %d times since the press" % (relay.count(path) - fetches)
        excluded = Exclusions(desktop)
        wrong = []
        total = 0
        for x, y in points((0, BAR_HEIGHT, WINDOW_SIZE[0], WINDOW_SIZE[1]), 7):
            if (x, y) in excluded:
                continue
            was = before.pixel(x, y)
            if near(was, old_background, 2):
                expected = new_background
            elif difference(was, old_background) > 90:
                expected = was  # pictures and text stay where they were
            else:
                continue  # edges blended with the background
            total += 1
            if not near(shot.pixel(x, y), expected, 6):
                wrong.append((x, y, shot.pixel(x, y), expected))
        return len(wrong) <= 0.02 * total, "%d of %d samples differ from the old view in the new colour, e.g. %s" % (
            len(wrong),
            total,
            wrong[:3],
        )

    desktop.wait_for("refreshed-same-view", same_view_new_colour)


def scenario_picture_screens_open_back_and_home(desktop):
    feed = open_feed(desktop)
    desktop.move(WINDOW_SIZE[0] - 10, WINDOW_SIZE[1] - 10)
    desktop.wait_for("feed-pictures", pictures_check(desktop, feed))
    view = document_view(feed)
    jump = next(w for w in feed["widgets"] if w.get("widget") == "jump" and "screen_path" in w)
    picture = json.loads(fetch(jump["screen_path"]).decode("utf-8"))
    if document_colour(picture) == document_colour(feed):
        raise CheckFailed("the picture screen has the feed's background; the check cannot tell them apart")

    before_the_tap = wait_still(desktop, "feed-before-the-tap")
    desktop.click(*view.to_window(float(jump["x"]), float(jump["y"])))
    desktop.wait_for("picture-screen", document_screen_check(desktop, document_colour(picture)))
    desktop.click(*BACK_BUTTON)
    # Back shows the feed again as it was before the tap, once its glide back has come to rest.
    desktop.wait_for("feed-after-back", document_screen_check(desktop, document_colour(feed), 0.05))
    wait_still(desktop, "feed-at-rest-after-back")
    desktop.wait_for("feed-as-before-the-tap", same_picture(before_the_tap, 0.05))
    desktop.click(*view.to_window(float(jump["x"]), float(jump["y"])))
    desktop.wait_for("picture-screen-again", document_screen_check(desktop, document_colour(picture)))
    # Three screens deep, home goes straight to the home screen.
    desktop.click(*HOME_BUTTON)
    desktop.wait_for("home-from-three-deep", showcase_as_before_the_tap(desktop))


def scenario_home_button_returns_to_the_home_screen(desktop):
    open_feed(desktop)
    desktop.click(*HOME_BUTTON)
    desktop.wait_for("home-after-home-button", showcase_as_before_the_tap(desktop))


def scenario_menu_button_slides_the_panel_in_and_out(desktop):
    document = open_feed(desktop)
    desktop.move(*MENU_BUTTON)
    desktop.wait_for("feed-pictures", pictures_check(desktop, document))
    before = wait_still(desktop, "before-panel")
    panel_left = int(WINDOW_SIZE[0] * 0.75)

    def compare(shot, panel_open):
        excluded = Exclusions(desktop)
        wrong = []
        total = 0
        controls = panel_controls(panel_left, WINDOW_SIZE[0], 1) if panel_open else []
        for x, y in points((0, 0) + WINDOW_SIZE, 7):
            if (x, y) in excluded or abs(x - panel_left) <= 2 or any(inside(box, x, y) for box in controls):
                continue
            total += 1
            under = before.pixel(x, y)
            covered = panel_open and x > panel_left and y >= BAR_HEIGHT
            expected = blend(PANEL_COLOUR, TOOLBAR_ALPHA, under) if covered else under
            if not near(shot.pixel(x, y), expected, 4):
                wrong.append((x, y, shot.pixel(x, y), tuple(round(v) for v in expected)))
        return wrong, total

    def opened(shot):
        wrong, total = compare(shot, True)
        return not wrong, "%d of %d samples differ from the panel over the right quarter, e.g. %s" % (
            len(wrong),
            total,
            wrong[:3],
        )

    def closed(shot):
        wrong, total = compare(shot, False)
        return not wrong, "%d of %d samples differ from the screen before the panel, e.g. %s" % (
            len(wrong),
            total,
            wrong[:3],
        )

    desktop.click(*MENU_BUTTON)
    started = time.monotonic()
    time.sleep(0.5)
    desktop.wait_for("panel-open", opened)
    desktop.log("panel open %.2f s after the press" % (time.monotonic() - started))
    desktop.click(*MENU_BUTTON)
    time.sleep(0.5)
    desktop.wait_for("panel-closed", closed)


# ---------------------------------------------------------------------------------------------
# [SECTION] Keyboard


def ring_check(desktop, view, element):
    """The focus ring around a home-screen element: a line of the ring's colour on all four sides,
    just outside the element's picture."""
    left, top, right, bottom = view.box(element.centre, element.size)
    middle = RING_GAP + RING_THICKNESS / 2.0
    outer = (left - middle, top - middle, right + middle, bottom + middle)
    sides = {
        "top": [(x, outer[1]) for x in range(int(left), int(right), 4)],
        "bottom": [(x, outer[3]) for x in range(int(left), int(right), 4)],
        "left": [(outer[0], y) for y in range(int(top), int(bottom), 4)],
        "right": [(outer[2], y) for y in range(int(top), int(bottom), 4)],
    }

    def check(shot):
        for side, samples in sides.items():
            ringed = sum(1 for x, y in samples if near(shot.pixel(x, y), RING_COLOUR, 12))
            if ringed < 0.9 * len(samples):
                return False, "%s: %d of %d samples on the %s side are the ring's colour, e.g. %s" % (
                    element.name,
                    ringed,
                    len(samples),
                    side,
                    [shot.pixel(x, y) for x, y in samples[:3]],
                )
        return True, "the ring surrounds %s" % element.name

    return check


def home_element(desktop, name):
    return next(e for e in showcase_elements(desktop.resources) if e.name == name)


def scenario_keyboard_arrows_pan_and_plus_minus_zoom(desktop):
    open_home(desktop)
    view = IDENTITY
    # Right and Up show more of the canvas to the right and above: the canvas moves left and down.
    desktop.key("Right", "Up")
    view = view.panned(-KEY_PAN_FRACTION * WINDOW_SIZE[0], -KEY_PAN_FRACTION * WINDOW_SIZE[1])
    desktop.wait_for("panned-by-arrows", showcase_check(desktop, view, with_caption=True))
    desktop.key("plus", "plus")
    view = view.zoomed_about_centre(WHEEL_FACTOR**2)
    desktop.wait_for("zoomed-in-by-plus", showcase_check(desktop, view, with_caption=False))
    desktop.key("minus", "KP_Subtract")
    view = view.zoomed_about_centre(WHEEL_FACTOR**-2)
    desktop.wait_for("zoomed-out-by-minus", showcase_check(desktop, view, with_caption=True))


def scenario_keyboard_tab_and_enter_open_a_jump_and_backspace_returns(desktop):
    open_home(desktop)
    # The jump nearest the window's centre has the focus first.
    desktop.key("Tab")
    local_example = home_element(desktop, "local example jump")
    desktop.wait_for("ring-on-local-example", ring_check(desktop, IDENTITY, local_example))
    with open(os.path.join(desktop.resources, "data", "root_screen.json"), encoding="utf-8") as source:
        document = json.load(source)
    desktop.key("Return")
    desktop.wait_for("local-example-by-enter", document_screen_check(desktop, document_colour(document)))
    desktop.key("BackSpace")
    desktop.wait_for("home-after-backspace", showcase_as_before_the_tap(desktop))


def scenario_keyboard_opens_a_feed_closes_the_panel_and_goes_home(desktop):
    open_home(desktop)
    desktop.key("Tab", "Tab")
    first_feed = home_element(desktop, "first feed jump")
    desktop.wait_for("ring-on-first-feed", ring_check(desktop, IDENTITY, first_feed))
    document = fetch_document(desktop, "/r_aww.json")
    desktop.key("space")
    desktop.wait_for("feed-by-space", document_screen_check(desktop, document_colour(document)))
    desktop.move(*MENU_BUTTON)
    desktop.wait_for("feed-pictures", pictures_check(desktop, document))
    before = wait_still(desktop, "before-panel")
    desktop.click(*MENU_BUTTON)
    time.sleep(0.5)
    panel_left = int(WINDOW_SIZE[0] * 0.75)

    def panel(shot):
        controls = panel_controls(panel_left, WINDOW_SIZE[0], 1)
        samples = [
            (x, y)
            for x, y in points((panel_left + 8, BAR_HEIGHT + 8, WINDOW_SIZE[0], WINDOW_SIZE[1]), 11)
            if not any(inside(box, x, y) for box in controls)
        ]
        covered = sum(
            1 for x, y in samples if near(shot.pixel(x, y), blend(PANEL_COLOUR, TOOLBAR_ALPHA, before.pixel(x, y)), 4)
        )
        return covered, len(samples)

    def opened(shot):
        covered, total = panel(shot)
        return covered == total, "%d of %d samples on the right quarter show the panel" % (covered, total)

    def closed(shot):
        excluded = Exclusions(desktop)
        samples = [p for p in points((0, 0) + WINDOW_SIZE, 7) if p not in excluded]
        same = sum(1 for x, y in samples if near(shot.pixel(x, y), before.pixel(x, y), 4))
        return same == len(samples), "%d of %d samples are as before the panel" % (same, len(samples))

    desktop.wait_for("panel-open", opened)
    desktop.key("Escape")
    time.sleep(0.5)
    desktop.wait_for("panel-closed-by-escape", closed)
    desktop.key("Home")
    desktop.wait_for("home-by-home-key", showcase_as_before_the_tap(desktop))


def scenario_keyboard_ctrl_q_ends_the_program(desktop):
    open_home(desktop)
    desktop.key("ctrl+q")
    desktop.quitting = True
    try:
        code = desktop.app.wait(timeout=20)
    except subprocess.TimeoutExpired:
        raise CheckFailed("velnorzui still runs 20 s after Ctrl+Q")
    if code != 0:
        raise CheckFailed("velnorzui ended with code %d after Ctrl+Q, not 0 as after closing its window" % code)
    desktop.log("velnorzui ended with code %d after Ctrl+Q" % code)


def scenario_resized_window_lays_the_screens_out_again(desktop):
    """The user makes the window larger: the home screen is laid out for the new size, a jump is
    tapped where it now is, and the example's toolbar reaches the new right edge, where its menu
    button slides the panel over the new right quarter."""
    open_home(desktop)
    width, height = 1200, 800
    desktop.xdotool("windowsize", desktop.window, str(width), str(height))
    desktop.read_geometry()
    if desktop.size != (width, height):
        raise CheckFailed("the window is %dx%d after the resize, not %dx%d" % (desktop.size + (width, height)))

    def samples(box, step):
        left, top, right, bottom = (int(v) for v in box)
        for y in range(max(top, 0), min(bottom, height), step):
            for x in range(max(left, 0), min(right, width), step):
                yield x, y

    def excluded():
        boxes = [(0, height - 32, 32, height)]
        boxes += [(px - 30, py - 30, px + 30, py + 30) for px, py in set(desktop.pointer_history)]
        return lambda x, y: any(inside(box, x, y) for box in boxes)

    # The home screen in fractions of the new size, at zoom 1 as before.
    jumps = [e for e in showcase_elements(desktop.resources) if e.fill is not None and e.name != "logo"]

    def laid_out(shot):
        skip = excluded()
        boxes = []
        for element in jumps:
            cx = element.centre[0] / WINDOW_SIZE[0] * width
            cy = height - element.centre[1] / WINDOW_SIZE[1] * height
            box = (cx - element.size[0] / 2, cy - element.size[1] / 2, cx + element.size[0] / 2, cy + element.size[1] / 2)
            boxes.append(grow(box, 3))
            inner = [p for p in samples(shrink(box, 0.15), 3) if not skip(*p)]
            drawn = sum(1 for x, y in inner if not is_white(shot.pixel(x, y)))
            if not inner or drawn < element.fill * len(inner):
                return False, "%s: %d of %d samples drawn at its new place" % (element.name, drawn, len(inner))
        # White to the new right and bottom edges, beside the centred column of jumps.
        margin = [p for p in samples((0, 0, width, height), 8) if not skip(*p) and p[0] > width * 0.8]
        white = sum(1 for x, y in margin if is_white(shot.pixel(x, y)))
        if white < 0.98 * len(margin):
            return False, "only %d of %d samples in the right fifth are white" % (white, len(margin))
        return True, "the jumps sit at their places for %dx%d" % (width, height)

    desktop.wait_for("home-resized", laid_out)

    # The local example's jump, where it is now.
    desktop.click(width * 0.5, height - height * 5.5 / 10)
    with open(os.path.join(desktop.resources, "data", "root_screen.json"), encoding="utf-8") as source:
        background = document_colour(json.load(source))
    bar_over_background = blend(BAR_COLOUR, TOOLBAR_ALPHA, background)
    menu = (width - 64, 32)

    def toolbar(shot):
        skip = excluded()
        corner = [p for p in samples((width - 30, 2, width, 10), 2) if not skip(*p)]
        bar = sum(1 for x, y in corner if near(shot.pixel(x, y), bar_over_background, 6))
        if bar < 0.9 * len(corner):
            return False, "the bar does not reach the new right edge: %s" % [shot.pixel(x, y) for x, y in corner[:3]]
        icon = sum(
            1 for x, y in samples((menu[0] - 24, 8, menu[0] + 24, 56), 2) if difference(shot.pixel(x, y), bar_over_background) > 60
        )
        if icon < 15:
            return False, "no menu button at the new right edge (%d pixels off the bar)" % icon
        old = [p for p in samples((WINDOW_SIZE[0] - 88, 8, WINDOW_SIZE[0] - 40, 56), 2) if not skip(*p)]
        plain = sum(1 for x, y in old if near(shot.pixel(x, y), bar_over_background, 6))
        if plain < 0.9 * len(old):
            return False, "something is drawn where the menu button was in the smaller window"
        return True, "bar to the right edge, menu button at %s" % (menu,)

    desktop.wait_for("example-resized", toolbar)
    desktop.move(*menu)
    before = wait_still(desktop, "example-before-panel")
    panel_left = int(width * 0.75)

    def panel_open(shot):
        skip = excluded()
        wrong = []
        controls = panel_controls(panel_left, width, 1)
        for x, y in samples((0, BAR_HEIGHT, width, height), 9):
            if skip(x, y) or abs(x - panel_left) <= 2 or any(inside(box, x, y) for box in controls):
                continue
            under = before.pixel(x, y)
            expected = blend(PANEL_COLOUR, TOOLBAR_ALPHA, under) if x > panel_left else under
            if not near(shot.pixel(x, y), expected, 4):
                wrong.append((x, y))
        return not wrong, "%d samples differ from the panel over the new right quarter, e.g. %s" % (len(wrong), wrong[:3])

    desktop.click(*menu)
    time.sleep(0.5)
    desktop.wait_for("example-panel-open", panel_open)


# ---------------------------------------------------------------------------------------------
# [SECTION] Loading that shows


def jump_box_after_opening(desktop, jump_name):
    """Window box of a home-screen jump once the view has glided onto it."""
    element = next(e for e in showcase_elements(desktop.resources) if e.name == jump_name)
    return View.showing(SHOWCASE_TARGETS[jump_name]).box(element.centre, element.size)


def is_grey(pixel, darkest=0, lightest=200):
    return max(pixel) - min(pixel) < 12 and darkest <= max(pixel) <= lightest


def ring_beside_check(desktop, jump_name):
    """The grey loading ring turns just below the tapped jump, on the white canvas."""
    box = jump_box_after_opening(desktop, jump_name)
    middle = (box[0] + box[2]) / 2
    band = (middle - 40, box[3] + 2, middle + 40, box[3] + 50)

    def check(shot):
        excluded = Exclusions(desktop)
        samples = [p for p in points(band, 1) if p not in excluded]
        grey = sum(1 for x, y in samples if is_grey(shot.pixel(x, y)))
        return grey >= 40, "%d grey ring pixels below the jump in %s" % (grey, tuple(int(v) for v in band))

    return check


NOTICE_AREA = (60, WINDOW_SIZE[1] - 110, 900, WINDOW_SIZE[1] - 20)


def notice_check(shot):
    """A dark box near the foot of the window with light text inside it."""
    dark = [(x, y) for x, y in points(NOTICE_AREA, 2) if max(shot.pixel(x, y)) < 70]
    if len(dark) < 800:
        return False, "only %d dark samples where the notice shows" % len(dark)
    left = min(x for x, _ in dark)
    right = max(x for x, _ in dark)
    top = min(y for _, y in dark)
    bottom = max(y for _, y in dark)
    text = sum(1 for x, y in points((left, top, right, bottom), 1) if min(shot.pixel(x, y)) > 200)
    if text < 100:
        return False, "the notice's box %s holds only %d light pixels" % ((left, top, right, bottom), text)
    if abs((left + right) / 2 - WINDOW_SIZE[0] / 2) > 6:
        return False, "the notice's box %s is not centred" % ((left, top, right, bottom),)
    return True, "notice box %s with %d text pixels" % ((left, top, right, bottom), text)


def notice_gone(shot):
    """No trace of the notice's dark box: nothing on the home screen there is that dark."""
    dark = [(x, y) for x, y in points(NOTICE_AREA, 3) if max(shot.pixel(x, y)) < 70]
    return not dark, "%d dark samples where the notice was, e.g. %s" % (len(dark), dark[:3])


def scenario_loading_shows_while_the_feed_is_held_and_a_404_says_so(desktop):
    relay = Relay()
    try:
        path = "/r_aww.json"
        open_home(desktop, relay)
        relay.hold(path)
        desktop.click(*tap_point("first feed jump"))
        desktop.move(WINDOW_SIZE[0] - 10, WINDOW_SIZE[1] - 10)
        desktop.wait_for("ring-beside-the-jump", ring_beside_check(desktop, "first feed jump"))
        asked = relay.wait_for_count(path, 1)
        if asked != 1:
            raise CheckFailed("the feed was asked for %d times while it was held" % asked)
        relay.release(path, 404)
        desktop.wait_for("notice-after-404", notice_check)
        desktop.wait_for("notice-gone", notice_gone, timeout=15.0)
        desktop.wait_for("home-screen-as-it-was", showcase_after_opening(desktop, "first feed jump"))
    finally:
        relay.close()


def scenario_a_held_feed_turns_the_ring_and_opens_when_the_server_lets_go(desktop):
    relay = Relay()
    try:
        path = "/r_aww.json"
        open_home(desktop, relay)
        document = fetch_document(desktop, path)
        relay.hold(path)
        desktop.click(*tap_point("first feed jump"))
        desktop.move(WINDOW_SIZE[0] - 10, WINDOW_SIZE[1] - 10)
        asked = relay.wait_for_count(path, 1)
        if asked != 1:
            raise CheckFailed("the feed was asked for %d times by the tap" % asked)
        # The glide is over and the server still holds the feed: the ring turns beside the jump,
        # and the home screen stays.
        desktop.wait_for("ring-while-the-feed-is-held", ring_beside_check(desktop, "first feed jump"))
        relay.release(path)
        desktop.wait_for("feed-opened-once-let-go", document_screen_check(desktop, document_colour(document)))
        if relay.count(path) != 1:
            raise CheckFailed("the feed was asked for %d times in all" % relay.count(path))
    finally:
        relay.close()


def scenario_an_unreachable_feed_says_the_server_did_not_answer(desktop):
    desktop.start_display()
    with socket.socket() as probe:
        probe.bind(("127.0.0.2", 0))
        port = probe.getsockname()[1]
    # Nothing listens there any more: every connection is refused. The address is another one of
    # the loopback's than the program's own feed address, at which the program would start a
    # showcase server itself.
    desktop.base_url = "http://127.0.0.2:%d" % port
    desktop.start_program()
    desktop.wait_for("home-screen", showcase_check(desktop, IDENTITY, with_caption=True))
    desktop.click(*tap_point("first feed jump"))
    desktop.move(WINDOW_SIZE[0] - 10, WINDOW_SIZE[1] - 10)
    desktop.wait_for("notice-after-refusal", notice_check)
    desktop.wait_for("notice-gone", notice_gone, timeout=15.0)
    desktop.wait_for("home-screen-as-it-was", showcase_after_opening(desktop, "first feed jump"))


def scenario_backspace_from_a_tapped_screen_leaves_the_home_screen_as_before_the_tap(desktop):
    open_home(desktop)
    desktop.move(*tap_point("first feed jump"))
    before = wait_still(desktop, "home-before-the-tap")
    document = fetch_document(desktop, "/r_aww.json")
    desktop.click(*tap_point("first feed jump"))
    desktop.wait_for("feed-opened", document_screen_check(desktop, document_colour(document)))
    desktop.key("BackSpace")
    desktop.wait_for("home-screen-again", showcase_check(desktop, IDENTITY, with_caption=True))
    wait_still(desktop, "home-at-rest-after-backspace")
    desktop.wait_for("home-as-before-the-tap", same_picture(before))
    # The jump just left is under the pointer again, and a click there opens its screen anew.
    desktop.click(*tap_point("first feed jump"))
    desktop.wait_for("feed-opened-again", document_screen_check(desktop, document_colour(document)))


def scenario_home_key_on_the_home_screen_brings_back_its_first_view(desktop):
    open_home(desktop)
    desktop.move(*tap_point("local example jump"))
    before = wait_still(desktop, "home-before-zooming")
    desktop.key("plus", "plus", "plus", "Right", "Up")
    desktop.wait_for("home-zoomed", lambda shot: (shot.rgb != before.rgb, "the view has not moved"))
    desktop.key("Home")
    wait_still(desktop, "home-at-rest-after-home")
    desktop.wait_for("home-first-view", same_picture(before))


# ---------------------------------------------------------------------------------------------
# [SECTION] Zooming through a jump


def fixed_point_onto(target):
    """The window point about which zooming carries the home screen's first view straight onto the
    target fitted: the target's point that already sits where it will sit in the window then."""
    x, y, width, height = target
    share_x = x / (WINDOW_SIZE[0] - width)
    share_y = y / (WINDOW_SIZE[1] - height)
    return IDENTITY.to_window(share_x * WINDOW_SIZE[0], share_y * WINDOW_SIZE[1])


def home_around_check(desktop):
    """The home screen is the running one: no toolbar, and its white canvas at the window's corners."""

    def check(shot):
        excluded = Exclusions(desktop)
        corners = [
            p
            for p in ((8, 8), (WINDOW_SIZE[0] - 8, 8), (8, WINDOW_SIZE[1] - 8), (WINDOW_SIZE[0] - 8, WINDOW_SIZE[1] - 8))
            if p not in excluded
        ]
        white = sum(1 for x, y in corners if is_white(shot.pixel(x, y)))
        # Where the toolbar's back, refresh and home buttons would be.
        buttons = [p for p in points((16, 4, 240, BAR_HEIGHT - 4), 8) if p not in excluded]
        bar = sum(1 for x, y in buttons if near(shot.pixel(x, y), BAR_COLOUR, 12))
        if white < len(corners):
            return False, "the corners are %s, not the white canvas" % [shot.pixel(x, y) for x, y in corners]
        if bar > 0.2 * len(buttons):
            return False, "%d of %d samples where the toolbar's buttons are look like the bar" % (bar, len(buttons))
        return True, "the home screen's canvas at the corners, no toolbar"

    return check


def zoom_into_the_first_feed(desktop):
    """From the home screen, the wheel alone: the feed appears inside the first feed jump's target,
    then becomes the current screen (the toolbar over its background). Returns the document and the
    window point zoomed about."""
    open_home(desktop)
    document = fetch_document(desktop, "/r_aww.json")
    # The pointer over the jump asks for its document, as it does before a tap.
    desktop.move(*tap_point("first feed jump"))
    wait_still(desktop, "home-pointer-over-the-feed-jump")
    point = fixed_point_onto(SHOWCASE_TARGETS["first feed jump"])
    # The target fitted fills the window at a zoom of 5; short of it the home screen is still the
    # current one, the feed seen inside the jump's target.
    steps = 16
    desktop.wheel_up(int(point[0]), int(point[1]), steps)
    wait_still(desktop, "home-zoomed-towards-the-feed")
    desktop.wait_for("home-still-current-short-of-the-target", home_around_check(desktop))
    # One more step (1.1 ** 17 is 5.05) and the window lies inside the target: the feed is entered,
    # and comes to rest at about its first view, where its toolbar lies over its background.
    desktop.wheel_up(int(point[0]), int(point[1]), 1)
    desktop.wait_for("feed-entered-by-the-wheel", document_screen_check(desktop, document_colour(document)))
    return document, point


def scenario_wheel_zooms_into_a_feed_and_back_out_to_the_home_screen(desktop):
    document, point = zoom_into_the_first_feed(desktop)
    wait_still(desktop, "feed-at-rest-after-entering")
    # Out again: once the feed's first view fills less than about half the window the home screen
    # takes the view back, the feed seen inside the jump again.
    desktop.wheel_down(int(point[0]), int(point[1]), 8)
    desktop.wait_for("home-screen-after-zooming-out", home_around_check(desktop))
    wait_still(desktop, "home-at-rest-after-zooming-out")
    desktop.wait_for("home-still-current", home_around_check(desktop))


def share_differing_moved(before, shot, shift, box, excluded, step=1, levels=8):
    """The share of the pixels of `box` in `before` that `shot`, moved right by `shift` pixels,
    shows with more than `levels` of difference in a channel."""
    left, top, right, bottom = box
    differing = compared = 0
    for y in range(top, bottom, step):
        for x in range(left, right, step):
            if (x, y) in excluded or (x + shift, y) in excluded:
                continue
            compared += 1
            a, b = before.pixel(x, y), shot.pixel(x + shift, y)
            if abs(a[0] - b[0]) > levels or abs(a[1] - b[1]) > levels or abs(a[2] - b[2]) > levels:
                differing += 1
    return differing / compared if compared else 1.0


def moved_alike(before, most_shift, box, excluded, most_differing=0.01):
    """Whether `shot` shows what `before` showed inside `box`, moved right by the drag: whole
    pixels, at most `most_shift` of them (the pointer's first steps may go before the drag
    takes), in all but `most_differing` of the pixels."""

    def check(shot):
        shift = min(
            range(most_shift + 1), key=lambda s: share_differing_moved(before, shot, s, box, excluded, step=6)
        )
        share = share_differing_moved(before, shot, shift, box, excluded, step=2)
        return share < most_differing, "%.2f %% of the pixels differ from before, moved by %d" % (100 * share, shift)

    return check


def scenario_a_drag_over_the_edge_of_a_feeds_target_enters_it_without_a_cut(desktop):
    open_home(desktop)
    document = fetch_document(desktop, "/r_aww.json")
    desktop.move(*tap_point("first feed jump"))
    wait_still(desktop, "home-pointer-over-the-feed-jump")
    # Zoomed a little beside the point that carries the view onto the target, the view comes to
    # rest a few pixels over the target's right edge (1.1 ** 17 is 5.05): the home screen is still
    # the current one, the feed seen inside the target over nearly all the window.
    x, y = fixed_point_onto(SHOWCASE_TARGETS["first feed jump"])
    desktop.wheel_up(int(x) + 3, int(y), 17)
    before = wait_still(desktop, "home-at-rest-over-the-edge-of-the-target")
    right_edge = (WINDOW_SIZE[0] - 2, WINDOW_SIZE[1] // 2)
    desktop.wait_for(
        "home-still-current-over-the-edge",
        lambda shot: (is_white(shot.pixel(*right_edge)), "the home screen's canvas at the right edge"),
    )
    # A drag of 12 points to the right, on the canvas above the jump's picture, takes the window
    # inside the target: the feed becomes the current screen, its toolbar fading in.
    shift = 12
    desktop.drag((12, 60), (12 + shift, 60), steps=4)
    desktop.wait_for("feed-entered-by-the-drag", document_screen_check(desktop, document_colour(document)))
    wait_still(desktop, "feed-at-rest-after-the-drag")
    # Below the toolbar the feed shows what the home screen showed of it through the jump, moved
    # by the drag: the same pictures at the same levels, in the same places.
    box = (0, BAR_HEIGHT + 2, WINDOW_SIZE[0] - shift - 8, WINDOW_SIZE[1])
    desktop.wait_for("feed-as-seen-through-the-jump", moved_alike(before, shift, box, Exclusions(desktop)))


def scenario_backspace_from_a_feed_entered_by_the_wheel_returns_home(desktop):
    document, _ = zoom_into_the_first_feed(desktop)
    # The feed is on the history above the home screen (depth 2): back leaves it, and a second
    # back on the home screen changes nothing.
    desktop.key("BackSpace")
    desktop.wait_for("home-after-backspace", home_around_check(desktop))
    at_rest = wait_still(desktop, "home-at-rest-after-backspace")
    desktop.key("BackSpace")
    wait_still(desktop, "home-after-a-second-backspace")
    desktop.wait_for("home-unchanged", same_picture(at_rest))


SCENARIOS = {
    "home_screen_opens_in_its_window": scenario_home_screen_opens_in_its_window,
    "local_example_opens_and_back_returns_home": scenario_local_example_opens_and_back_returns_home,
    "feed_screen_opens_and_its_pictures_load": scenario_feed_screen_opens_and_its_pictures_load,
    "second_feed_screen_opens_and_its_pictures_load": scenario_second_feed_screen_opens_and_its_pictures_load,
    "drag_pans_the_canvas": scenario_drag_pans_the_canvas,
    "wheel_zoom_shows_the_finer_picture": scenario_wheel_zoom_shows_the_finer_picture,
    "home_button_returns_to_the_home_screen": scenario_home_button_returns_to_the_home_screen,
    "refresh_refetches_and_keeps_the_view": scenario_refresh_refetches_and_keeps_the_view,
    "picture_screens_open_back_and_home": scenario_picture_screens_open_back_and_home,
    "menu_button_slides_the_panel_in_and_out": scenario_menu_button_slides_the_panel_in_and_out,
    "keyboard_arrows_pan_and_plus_minus_zoom": scenario_keyboard_arrows_pan_and_plus_minus_zoom,
    "keyboard_tab_and_enter_open_a_jump_and_backspace_returns": (
        scenario_keyboard_tab_and_enter_open_a_jump_and_backspace_returns
    ),
    "keyboard_opens_a_feed_closes_the_panel_and_goes_home": (
        scenario_keyboard_opens_a_feed_closes_the_panel_and_goes_home
    ),
    "keyboard_ctrl_q_ends_the_program": scenario_keyboard_ctrl_q_ends_the_program,
    "loading_shows_while_the_feed_is_held_and_a_404_says_so": (
        scenario_loading_shows_while_the_feed_is_held_and_a_404_says_so
    ),
    "a_held_feed_turns_the_ring_and_opens_when_the_server_lets_go": (
        scenario_a_held_feed_turns_the_ring_and_opens_when_the_server_lets_go
    ),
    "an_unreachable_feed_says_the_server_did_not_answer": scenario_an_unreachable_feed_says_the_server_did_not_answer,
    "resized_window_lays_the_screens_out_again": scenario_resized_window_lays_the_screens_out_again,
    "backspace_from_a_tapped_screen_leaves_the_home_screen_as_before_the_tap": (
        scenario_backspace_from_a_tapped_screen_leaves_the_home_screen_as_before_the_tap
    ),
    "home_key_on_the_home_screen_brings_back_its_first_view": (
        scenario_home_key_on_the_home_screen_brings_back_its_first_view
    ),
    "wheel_zooms_into_a_feed_and_back_out_to_the_home_screen": (
        scenario_wheel_zooms_into_a_feed_and_back_out_to_the_home_screen
    ),
    "backspace_from_a_feed_entered_by_the_wheel_returns_home": (
        scenario_backspace_from_a_feed_entered_by_the_wheel_returns_home
    ),
    "a_drag_over_the_edge_of_a_feeds_target_enters_it_without_a_cut": (
        scenario_a_drag_over_the_edge_of_a_feeds_target_enters_it_without_a_cut
    ),
}


def main():
    parser = scenario_parser(__doc__, SCENARIOS)
    parser.add_argument("--server", required=True)
    options = parser.parse_args()
    log = elapsed_log()

    shots = fresh_folder(options.shots, options.scenario)
    desktop = Desktop(options.program, options.server, os.path.abspath(options.resources), shots, log)
    return run_scenario(desktop, lambda: SCENARIOS[options.scenario](desktop), log, shots)


if __name__ == "__main__":
    sys.exit(main())
