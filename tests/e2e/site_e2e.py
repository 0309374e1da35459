#!/usr/bin/env python3
"""End-to-end scenarios of opening a screen from the command line, and of a published site served
by nginx.

The site scenario makes a small tree of pictures (two folders, one with a sub-folder, pictures of
several sizes and one of 12,000 x 8,000 pixels), publishes it, serves the output with nginx on
127.0.0.1, starts `velnorzui http://127.0.0.1:PORT/index.json` on a private Xvfb and, with real
pointer input, opens a folder, its sub-folder and the big picture, then zooms into the picture
with the wheel until its finest tiles show the source's own pixels. Last, nginx's access log
tells what the program fetched: every tile must have been near the view when its level was
wanted, and the bytes fetched are set against the bytes of the tiles that were in view.

The test reads the published documents and pictures from the output folder on disk, never
through the server, so the access log holds the program's requests alone.

usage: site_e2e.py --program P [--publish TOOL] --resources R --shots DIR --work DIR SCENARIO
(--publish, velnorzui-publish, is needed by the site scenario alone)
"""

import json
import os
import shutil
import subprocess
import sys
import time
import urllib.parse
import xml.etree.ElementTree

import pictures
from desktop import CheckFailed, Desktop, png_size
from nginx import Nginx
from scenario_run import elapsed_log, fresh_folder, run_scenario, scenario_parser
from velnorzui_e2e import (
    BACK_BUTTON,
    BAR_HEIGHT,
    HOME_BUTTON,
    IDENTITY,
    WHEEL_FACTOR,
    WINDOW_SIZE,
    Exclusions,
    View,
    document_colour,
    document_screen_check,
    document_view,
    difference,
    grow,
    near,
    points,
    showcase_check,
    wait_still,
)

MAXIMUM_USER_SCALE = 50.0
# How many window pixels one source pixel covers once zoomed in: enough that the pixel at the
# centre of each source pixel is that source pixel's colour, not a blend with its neighbours.
WINDOW_PIXELS_PER_SOURCE_PIXEL = 3.0
BIG_PICTURE = ("Trips/Alps/panorama.png", 12000, 8000)
# The rest of the tree: path, size and format.
SMALL_PICTURES = (
    ("Garden/roses.jpg", 1600, 1200),
    ("Garden/tulips.png", 300, 200),
    ("Trips/harbour.jpg", 2400, 1600),
    ("Trips/station.png", 640, 480),
    ("Trips/Alps/lake.jpg", 800, 600),
    ("Trips/Alps/summit.jpg", 3000, 2000),
)


# ---------------------------------------------------------------------------------------------
# [SECTION] The published site on disk


def make_tree(source, work):
    for path, width, height in SMALL_PICTURES + (BIG_PICTURE,):
        target = os.path.join(source, path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if path.endswith(".png"):
            pictures.write_pattern_png(target, width, height)
        else:
            pictures.write_pattern_jpeg(target, width, height, work)


class Site:
    """The published output folder, read from disk by the URLs its documents use."""

    def __init__(self, output, base_url):
        self.output = output
        self.base_url = base_url.rstrip("/")

    def path_of(self, url):
        if not url.startswith(self.base_url + "/"):
            raise CheckFailed("%s is not a link into the site at %s" % (url, self.base_url))
        return urllib.parse.unquote(urllib.parse.urlsplit(url).path)

    def read(self, url):
        with open(os.path.join(self.output, self.path_of(url).lstrip("/")), "rb") as published:
            return published.read()

    def size(self, url):
        return os.path.getsize(os.path.join(self.output, self.path_of(url).lstrip("/")))

    def document(self, url):
        """The screen document at `url`, with every link in it made absolute from `url` (links are
        written relative to the document that holds them)."""
        document = json.loads(self.read(url).decode("utf-8"))
        for widget in document.get("widgets", []):
            for key in ("image_normal", "image_selected", "screen_path", "source"):
                if isinstance(widget.get(key), str):
                    widget[key] = urllib.parse.urljoin(url, widget[key])
            for image in widget.get("images", []):
                if isinstance(image.get("image_path"), str):
                    image["image_path"] = urllib.parse.urljoin(url, image["image_path"])
        return document


def jumps(document):
    return [w for w in document.get("widgets", []) if w.get("widget") == "jump" and "screen_path" in w]


def jump_to(site, document, name):
    """The jump of `document` whose screen's URL names `name` (a folder or a picture)."""
    wanted = name.lower()
    found = [j for j in jumps(document) if wanted in site.path_of(j["screen_path"]).lower()]
    if not found:
        raise CheckFailed(
            "no jump to a screen named %r among %s" % (name, [j["screen_path"] for j in jumps(document)])
        )
    return min(found, key=lambda j: len(j["screen_path"]))


class TileWidget:
    """A tile of a picture's pyramid as its screen places it: its canvas rectangle, its URL, the
    zoom at which it is drawn at its own pixel size and the one of the shared far picture."""

    # Each tile is a widget of its own that fetches its level whenever it is in view at its zoom.
    needed_on_the_way = True

    def __init__(self, widget, tile, blank, size):
        self.url = tile["image_path"]
        self.own_scale = float(tile["target_scale"])
        self.far_scale = float(blank["target_scale"])
        scale = float(widget.get("scale", 1.0))
        width, height = size[0] * scale, size[1] * scale
        self.pixel_size = size
        self.rect = (float(widget["x"]) - width / 2, float(widget["y"]) - height / 2, width, height)

    # The program asks for a level once the zoom has gone a quarter of the way from the level
    # before it to the next, and shows it from half way (the image widgets' own rule).
    def wanted_from(self):
        return self.far_scale + (self.own_scale - self.far_scale) / 4

    def shown_from(self):
        return (self.far_scale + self.own_scale) / 2


class PyramidTile:
    """A tile of a Deep Zoom pyramid as a pyramid widget places it: its canvas rectangle (without
    the overlap), its URL, the zoom at which its level is drawn at its own pixel size and the one
    of the next coarser level. The widget shows the level nearest the zoom: a tile is counted as
    wanted from a quarter of the way from the coarser level to its own and as shown from half way
    (later than any nearest-level rule shows it), as for the image widgets' tiles. A level the zoom
    only passes through is let go unfetched, so the tiles in view that must have come are those of
    the level the view came to rest at."""

    # The tiles of levels passed on the way need not be fetched.
    needed_on_the_way = False

    def __init__(self, url, rect, own_scale):
        self.url = url
        self.rect = rect
        self.own_scale = own_scale
        self.far_scale = own_scale / 2

    def wanted_from(self):
        return self.far_scale + (self.own_scale - self.far_scale) / 4

    def shown_from(self):
        return (self.far_scale + self.own_scale) / 2


def pyramid_tiles(site, widget):
    """Every tile of every level of the Deep Zoom pyramid the widget shows."""
    root = xml.etree.ElementTree.fromstring(site.read(widget["source"]))
    size = next(element for element in root if element.tag.endswith("Size"))
    width, height = int(size.get("Width")), int(size.get("Height"))
    tile_size, suffix = int(root.get("TileSize")), root.get("Format")
    base = widget["source"][: -len(".dzi")] + "_files"
    scale = float(widget.get("scale", 1.0))
    left = float(widget["x"]) - width * scale / 2
    top = float(widget["y"]) + height * scale / 2
    # Level 0 is one pixel; each level twice the one before, rounded up, to the full size.
    deepest = (max(width, height) - 1).bit_length()
    tiles = []
    for level in range(deepest + 1):
        factor = 2 ** (deepest - level)
        level_width, level_height = -(-width // factor), -(-height // factor)
        unit = scale * factor
        for row in range(-(-level_height // tile_size)):
            for column in range(-(-level_width // tile_size)):
                tw = min(tile_size, level_width - column * tile_size)
                th = min(tile_size, level_height - row * tile_size)
                rect = (left + column * tile_size * unit, top - (row * tile_size + th) * unit, tw * unit, th * unit)
                url = "%s/%d/%d_%d.%s" % (base, level, column, row, suffix)
                tiles.append(PyramidTile(url, rect, 1.0 / unit))
    return tiles


def tile_widgets(site, document):
    """The picture's tiles: those of its pyramid widget, or image widgets of two levels, one of
    them the far picture that all of them share."""
    pyramids = [w for w in document.get("widgets", []) if w.get("widget") == "pyramid"]
    if pyramids:
        return pyramid_tiles(site, pyramids[0]), None
    widgets = [w for w in document.get("widgets", []) if w.get("widget") == "image" and len(w.get("images", [])) == 2]
    counts = {}
    for widget in widgets:
        for image in widget["images"]:
            counts[image["image_path"]] = counts.get(image["image_path"], 0) + 1
    if not counts:
        raise CheckFailed("the picture's screen has no image widget of two levels")
    blank_url = max(counts, key=counts.get)
    tiles = []
    for widget in widgets:
        images = sorted(widget["images"], key=lambda image: float(image["target_scale"]))
        if images[0]["image_path"] != blank_url or images[1]["image_path"] == blank_url:
            continue
        size = png_size(site.read(images[1]["image_path"]))
        tiles.append(TileWidget(widget, images[1], images[0], size))
    if len(tiles) < 8:
        raise CheckFailed("the picture's screen has only %d tiles" % len(tiles))
    return tiles, blank_url


def bounds(rects):
    left = min(r[0] for r in rects)
    bottom = min(r[1] for r in rects)
    right = max(r[0] + r[2] for r in rects)
    top = max(r[1] + r[3] for r in rects)
    return (left, bottom, right - left, top - bottom)


def intersects(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


# ---------------------------------------------------------------------------------------------
# [SECTION] Zooming about a fixed point


class Zoom:
    """Wheel zoom about one window point: the canvas point under it stays under it, so the view at
    every zoom on the way is known, each inside the one before."""

    def __init__(self, start_view, fixed):
        self.start_scale = start_view.scale
        self.fixed = fixed
        # The canvas point under the pointer (window y counted from the top).
        self.canvas = (
            (fixed[0] - start_view.position[0]) / start_view.scale,
            (WINDOW_SIZE[1] - fixed[1] - start_view.position[1]) / start_view.scale,
        )

    def view(self, scale):
        fx, fy = self.fixed[0], WINDOW_SIZE[1] - self.fixed[1]
        return View(scale, (fx - scale * self.canvas[0], fy - scale * self.canvas[1]))

    def canvas_view(self, scale):
        """The canvas rectangle the window shows at `scale`."""
        view = self.view(scale)
        return (-view.position[0] / scale, -view.position[1] / scale, WINDOW_SIZE[0] / scale, WINDOW_SIZE[1] / scale)

    def steps_to(self, scale):
        """Wheel steps (as the program counts them, bounded to its largest zoom) to reach at least
        `scale`; and the zoom they reach."""
        steps, reached = 0, self.start_scale
        while reached < scale and reached < MAXIMUM_USER_SCALE:
            reached = min(reached * WHEEL_FACTOR, MAXIMUM_USER_SCALE)
            steps += 1
        return steps, reached


def source_pixel_check(desktop, zoom, scale, picture_rect, picture_size, tolerance=30, least=0.95):
    """The window shows the source picture's own pixels (the checkerboard and its cells) where the
    picture lies below the bar. The view may have come to rest a fraction of a pixel away from
    where the zoom aims, so the best of a few sub-pixel offsets counts. A coarser level, which
    averages the checkerboard away, is off by its full 40 at every pixel; a sample near a source
    pixel's edge is blended with its neighbour by up to a third of their difference of 80."""
    width, height = picture_size
    units_per_pixel = picture_rect[2] / width

    def samples():
        view = zoom.view(scale)
        # Source pixels in view, a few hundred spread over the window, away from the bar.
        canvas = zoom.canvas_view(scale)
        x0 = max(0, int((canvas[0] - picture_rect[0]) / units_per_pixel))
        x1 = min(width, int((canvas[0] + canvas[2] - picture_rect[0]) / units_per_pixel) + 1)
        top = picture_rect[1] + picture_rect[3]
        y0 = max(0, int((top - (canvas[1] + canvas[3])) / units_per_pixel))
        y1 = min(height, int((top - canvas[1]) / units_per_pixel) + 1)
        step_x = max(1, (x1 - x0) // 30)
        step_y = max(1, (y1 - y0) // 20)
        for sy in range(y0, y1, step_y):
            for sx in range(x0, x1, step_x):
                for dx, dy in ((0, 0), (1, 0)):
                    x, y = sx + dx, sy + dy
                    cx = picture_rect[0] + (x + 0.5) * units_per_pixel
                    cy = top - (y + 0.5) * units_per_pixel
                    yield (x, y), view.to_window(cx, cy)

    def check(shot):
        excluded = Exclusions(desktop)
        wanted = [
            (source, window)
            for source, window in samples()
            if 2 <= window[0] < WINDOW_SIZE[0] - 2
            and BAR_HEIGHT + 4 <= window[1] < WINDOW_SIZE[1] - 2
            and (int(window[0]), int(window[1])) not in excluded
        ]
        if len(wanted) < 400:
            return False, "only %d source pixels lie in view below the bar" % len(wanted)
        best = None
        for ox in (-1.0, -0.5, 0.0, 0.5, 1.0):
            for oy in (-1.0, -0.5, 0.0, 0.5, 1.0):
                wrong = []
                for (x, y), (wx, wy) in wanted:
                    pixel = shot.pixel(wx + ox, wy + oy)
                    expected = pictures.pattern_pixel(x, y)
                    if not near(pixel, expected, tolerance):
                        wrong.append(((x, y), pixel, expected))
                if best is None or len(wrong) < len(best[0]):
                    best = (wrong, (ox, oy))
        wrong, offset = best
        share = 1.0 - len(wrong) / len(wanted)
        return share >= least, "%.1f%% of %d source pixels match (offset %s), e.g. wrong %s" % (
            100 * share,
            len(wanted),
            offset,
            wrong[:3],
        )

    return check


# ---------------------------------------------------------------------------------------------
# [SECTION] Screens of the site


def jumps_check(desktop, site, document):
    """A screen of the site is shown: its background and toolbar, and the picture of every jump
    that lies in view below the bar drawn where the document puts it."""
    background = document_colour(document)
    view = document_view(document)
    screen = document_screen_check(desktop, background, 0.2)
    boxes = []
    for jump in jumps(document):
        w, h = png_size(site.read(jump["image_normal"]))
        scale = float(jump.get("scale", 1.0))
        box = view.box((float(jump["x"]), float(jump["y"])), (w * scale, h * scale))
        if box[1] >= BAR_HEIGHT and box[0] >= 0 and box[2] <= WINDOW_SIZE[0] and box[3] <= WINDOW_SIZE[1]:
            boxes.append((jump["screen_path"].rsplit("/", 1)[-1], box))

    def check(shot):
        ok, detail = screen(shot)
        if not ok:
            return ok, detail
        excluded = Exclusions(desktop)
        missing = []
        for name, box in boxes:
            inner = grow(box, -(box[2] - box[0]) * 0.2)
            samples = [p for p in points(inner, 3) if p not in excluded]
            drawn = sum(1 for x, y in samples if difference(shot.pixel(x, y), background) > 24)
            if drawn < 0.8 * len(samples):
                missing.append("%s (%d of %d)" % (name, drawn, len(samples)))
        if not boxes:
            return False, "no jump of the screen lies in view"
        if missing:
            return False, "jump pictures not drawn: %s" % ", ".join(missing)
        return True, "%s; %d jump pictures drawn" % (detail, len(boxes))

    return check


def open_jump(desktop, site, server, document, name, what):
    """Taps the jump of `document` to the screen named `name` and waits for that screen."""
    jump = jump_to(site, document, name)
    target = site.document(jump["screen_path"])
    position = document_view(document).to_window(float(jump["x"]), float(jump["y"]))
    if not (0 <= position[0] < WINDOW_SIZE[0] and BAR_HEIGHT <= position[1] < WINDOW_SIZE[1]):
        raise CheckFailed("the jump to %s is out of view at %s" % (name, position))
    path = site.path_of(jump["screen_path"])
    before = len([r for r in server.requests() if r.path == path])
    desktop.click(*position)
    shows = jumps_check(desktop, site, target) if jumps(target) else document_screen_check(
        desktop, document_colour(target), 0.05
    )

    def opened(shot):
        fetched = len([r for r in server.requests() if r.path == path and r.status == 200])
        if fetched <= before:
            return False, "%s not fetched yet" % path
        return shows(shot)

    desktop.wait_for(what, opened, timeout=30.0)
    # The screen it came from, zoomed onto the jump, may pass for it in the frame or two before the
    # new screen is pushed: judge again once the window has come to rest.
    desktop.move(WINDOW_SIZE[0] - 10, WINDOW_SIZE[1] - 10)
    wait_still(desktop, what + "-at-rest")
    desktop.wait_for(what + "-confirmed", opened, timeout=10.0)
    return jump, target


# ---------------------------------------------------------------------------------------------
# [SECTION] What the server sent


def fetch_figures(site, server, zoom, tiles, final_scale):
    """What the access log says the program fetched for the picture's tiles, set against the tiles
    that were in view: bytes, counts, and the tiles fetched though never near the view."""
    by_path = {site.path_of(t.url): t for t in tiles}
    requests = server.requests()
    tile_requests = [r for r in requests if r.path in by_path]
    far = []
    for request in tile_requests:
        tile = by_path[request.path]
        scale = max(zoom.start_scale, min(tile.wanted_from(), final_scale))
        view = zoom.canvas_view(scale)
        # Near: within one window of the view, in canvas units at that zoom.
        near_view = (view[0] - view[2], view[1] - view[3], 3 * view[2], 3 * view[3])
        if not intersects(tile.rect, near_view):
            far.append((request.path, round(scale, 2)))
    # In view: the tile's place met the window at a zoom at which its level is shown (zooming
    # about a fixed point, every later view lies inside that one).
    resting_level = max((t.own_scale for t in tiles if final_scale >= t.shown_from()), default=0.0)
    in_view = [
        t
        for t in tiles
        if final_scale >= t.shown_from()
        and (
            intersects(t.rect, zoom.canvas_view(max(zoom.start_scale, t.shown_from())))
            if t.needed_on_the_way
            else t.own_scale == resting_level and intersects(t.rect, zoom.canvas_view(final_scale))
        )
    ]
    # What a rule that fetches a level only for tiles whose place meets the view (rather than
    # every tile within a window of it) would have fetched: the tiles in view when their level was
    # first wanted.
    in_view_when_wanted = [
        t
        for t in tiles
        if final_scale >= t.wanted_from()
        and intersects(t.rect, zoom.canvas_view(max(zoom.start_scale, t.wanted_from())))
    ]
    fetched_paths = set(r.path for r in tile_requests)
    fetched_bytes = sum(r.body_bytes for r in tile_requests)
    in_view_bytes = sum(site.size(t.url) for t in in_view)
    return {
        "tiles": len(tiles),
        "tile_requests": len(tile_requests),
        "distinct_tiles_fetched": len(fetched_paths),
        "tiles_in_view": len(in_view),
        "in_view_not_fetched": len([t for t in in_view if site.path_of(t.url) not in fetched_paths]),
        "bytes_fetched": fetched_bytes,
        "bytes_in_view": in_view_bytes,
        "ratio": fetched_bytes / in_view_bytes if in_view_bytes else float("inf"),
        "bytes_in_view_when_wanted": sum(site.size(t.url) for t in in_view_when_wanted),
        "requests": len(requests),
        "errors": [r for r in requests if r.status >= 400][:5],
        "far": far,
    }


def wait_for_quiet_log(server, quiet=1.5, timeout=30.0):
    """Waits until nginx has logged no new request for `quiet` seconds, so the log holds every
    fetch the zoom led to (prefetches still under way included)."""
    deadline = time.monotonic() + timeout
    count = len(server.requests())
    since = time.monotonic()
    while time.monotonic() < deadline:
        time.sleep(0.25)
        now = len(server.requests())
        if now != count:
            count, since = now, time.monotonic()
        elif time.monotonic() - since >= quiet:
            return
    raise CheckFailed("the program was still fetching %.0f s after the zoom" % timeout)


def check_fetches(figures):
    """Only tiles near the view were fetched, every tile in view was, and nothing failed."""
    if figures["errors"]:
        raise CheckFailed("nginx answered errors: %s" % figures["errors"])
    if figures["far"]:
        raise CheckFailed(
            "%d tiles were fetched that were never near the view when their level was wanted, e.g. %s"
            % (len(figures["far"]), figures["far"][:4])
        )
    if figures["in_view_not_fetched"]:
        raise CheckFailed("%d tiles in view were never fetched" % figures["in_view_not_fetched"])


# ---------------------------------------------------------------------------------------------
# [SECTION] Scenarios


def publish(options, source, output, log):
    """Publishes with links relative to each document, as velnorzui-publish writes them by default,
    so the site works wherever it is served."""
    started = time.monotonic()
    command = [options.publish, source, output]
    result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    log("published in %.1f s: %s" % (time.monotonic() - started, result.stdout.strip().replace("\n", "; ")))
    if result.returncode != 0:
        raise CheckFailed("publishing failed (%d): %s" % (result.returncode, (result.stdout + result.stderr)[-2000:]))


def prepare_site(options, work, log, make_source=make_tree, **server_options):
    """Makes the tree, publishes it and serves the output with nginx (started with
    `server_options`). Returns the running server and the site."""
    source = os.path.join(work, "source")
    output = os.path.join(work, "output")
    os.makedirs(source)
    make_source(source, work)
    publish(options, source, output, log)
    server = Nginx(output, os.path.join(work, "nginx"), **server_options)
    log("nginx at %s serving %s" % (server.url(), output))
    return server, Site(output, server.url(""))


def browse_to_big_picture(desktop, site, server):
    """Starts the program on the site's index and opens a folder, its sub-folder and the big
    picture with taps; returns the picture's screen document."""
    index_url = server.url("/index.json")
    index = site.document(index_url)
    desktop.start_program(arguments=[index_url])
    desktop.wait_for("site-index", jumps_check(desktop, site, index), timeout=30.0)
    _, trips = open_jump(desktop, site, server, index, "Trips", "folder-trips")
    _, alps = open_jump(desktop, site, server, trips, "Alps", "sub-folder-alps")
    _, picture = open_jump(desktop, site, server, alps, "panorama", "big-picture")
    return picture


def scenario_published_site_opens_and_zooms_to_its_finest_tiles(desktop, options, work):
    server, site = prepare_site(options, work, desktop.log)
    try:
        desktop.start_display()
        picture = browse_to_big_picture(desktop, site, server)
        zoom, tiles, scale = zoom_into_big_picture(desktop, server, site, picture)
        wait_for_quiet_log(server)
        figures = fetch_figures(site, server, zoom, tiles, scale)
        printable = {k: v for k, v in figures.items() if k not in ("errors", "far")}
        print("SITE-FETCH %s" % json.dumps(printable, sort_keys=True), flush=True)
        check_fetches(figures)
        # The site was opened on top of the home screen, four screens down.
        desktop.click(*HOME_BUTTON)
        desktop.wait_for("home-beneath-the-site", showcase_check(desktop, IDENTITY, with_caption=True))
    finally:
        server.stop()


def zoom_into_big_picture(desktop, server, site, picture, check_pixels=True):
    """Zooms with the wheel about a point of the big picture until one source pixel covers a few
    window pixels, and waits until the source's pixels show (or, without `check_pixels`, until
    the window is still). Returns the zoom, the tiles and the zoom reached."""
    tiles, _blank = tile_widgets(site, picture)
    finest_scale = max(t.own_scale for t in tiles)
    finest = [t for t in tiles if t.own_scale == finest_scale]
    picture_rect = bounds([t.rect for t in finest])
    width, height = BIG_PICTURE[1], BIG_PICTURE[2]
    if abs(picture_rect[2] / picture_rect[3] - width / height) > 0.01:
        raise CheckFailed("the finest tiles cover %s, not a %d x %d picture" % (picture_rect, width, height))
    start = document_view(picture)
    # A point a little off the picture's middle, so the view ends across tile borders of every level.
    canvas_point = (picture_rect[0] + 0.43 * picture_rect[2], picture_rect[1] + 0.57 * picture_rect[3])
    fixed = tuple(int(round(v)) for v in start.to_window(*canvas_point))
    zoom = Zoom(start, fixed)
    # Zoom that draws one source pixel over a few window pixels.
    units_per_pixel = picture_rect[2] / width
    steps, scale = zoom.steps_to(WINDOW_PIXELS_PER_SOURCE_PIXEL / units_per_pixel)
    if scale < finest[0].shown_from():
        raise CheckFailed("the program's largest zoom %.1f does not show the finest tiles (from %.1f)" % (scale, finest[0].shown_from()))
    desktop.log(
        "zooming at %s: %d wheel steps from %.3f to %.2f, %.2f window pixels per source pixel, %d tiles"
        % (fixed, steps, zoom.start_scale, scale, scale * units_per_pixel, len(tiles))
    )
    shown_at_start = len(server.requests())
    # A few steps at a time, as a person turns the wheel.
    done = 0
    while done < steps:
        batch = min(6, steps - done)
        desktop.wheel_up(fixed[0], fixed[1], batch)
        done += batch
    desktop.move(WINDOW_SIZE[0] - 10, WINDOW_SIZE[1] - 10)
    wait_still(desktop, "zoom-settling", timeout=60.0)
    if check_pixels:
        desktop.wait_for(
            "finest-tiles", source_pixel_check(desktop, zoom, scale, picture_rect, (width, height)), timeout=60.0
        )
    desktop.log("%d requests while zooming" % (len(server.requests()) - shown_at_start))
    return zoom, tiles, scale


def scenario_data_folder_screen_opens_from_the_command_line(desktop, options, work):
    with open(os.path.join(desktop.resources, "data", "root_screen.json"), encoding="utf-8") as source:
        document = json.load(source)
    desktop.start_display()
    desktop.start_program(arguments=["root_screen.json"])
    desktop.wait_for("local-example-at-start", document_screen_check(desktop, document_colour(document)))
    desktop.click(*BACK_BUTTON)
    # Back glides the example home and pops it: the home screen is beneath, as it was at start.
    desktop.wait_for("home-after-back", showcase_check(desktop, IDENTITY, with_caption=True))


BAD_ARGUMENTS = (
    ("missing.json", "there is no such file in the data folder"),
    ("../CMakeLists.txt", "outside the data folder"),
    ("gopher://127.0.0.1/index.json", "\"gopher:\" is not a scheme velnorzui opens"),
    ("http://", "the URL names no host"),
)


def scenario_bad_screen_arguments_open_the_home_screen(desktop, options, work):
    desktop.start_display()
    for argument, reason in BAD_ARGUMENTS:
        desktop.start_program(arguments=[argument])
        desktop.wait_for("home-despite-" + argument.replace("/", "_"), showcase_check(desktop, IDENTITY, True))
        said = desktop.program_output()
        if reason not in said or "opening the home screen" not in said:
            raise CheckFailed("for %r the program said %r, not %r" % (argument, said.strip(), reason))
        desktop.log("%r: %s" % (argument, said.strip()))
        desktop.stop_program()


SCENARIOS = {
    "published_site_opens_and_zooms_to_its_finest_tiles": scenario_published_site_opens_and_zooms_to_its_finest_tiles,
    "data_folder_screen_opens_from_the_command_line": scenario_data_folder_screen_opens_from_the_command_line,
    "bad_screen_arguments_open_the_home_screen": scenario_bad_screen_arguments_open_the_home_screen,
}


def main():
    parser = scenario_parser(__doc__, SCENARIOS)
    parser.add_argument("--publish", default="", help="velnorzui-publish")
    parser.add_argument("--work", required=True)
    options = parser.parse_args()
    log = elapsed_log()

    shots = fresh_folder(options.shots, options.scenario)
    work = fresh_folder(options.work, options.scenario)
    os.makedirs(work)
    desktop = Desktop(options.program, None, os.path.abspath(options.resources), shots, log)
    status = run_scenario(desktop, lambda: SCENARIOS[options.scenario](desktop, options, work), log, shots)
    if status == 0:
        # The pictures and the site take some room; the screenshots stay.
        shutil.rmtree(work, ignore_errors=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
