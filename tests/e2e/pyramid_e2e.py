#!/usr/bin/env python3
"""End-to-end scenarios of the pyramid widget with pyramids cut by `vips dzsave`, not by velnorzui.

Each scenario makes a picture of known pixels (see pictures.py), starts nginx on 127.0.0.1, cuts
the picture with `vips dzsave` in one layout (Deep Zoom, IIIF 2 or IIIF 3, PNG tiles) into the
served folder, writes a screen document with one pyramid widget beside it, and starts
`velnorzui http://127.0.0.1:PORT/screen.json` on a private Xvfb. With real wheel input about one
window point it then checks what the window shows against the source at three zooms: the coarse
levels (the cells' own colours, the checkerboard averaged away) and the full resolution (the
source's own pixels). Last, nginx's access log tells which tiles were fetched: each of them met
the view while its level was the one the zoom called for, none twice, and the whole final view's
tiles came.

usage: pyramid_e2e.py --program P --resources R --shots DIR --work DIR SCENARIO
"""

import json
import math
import os
import subprocess
import sys
import urllib.parse

import pictures
from desktop import CheckFailed
from nginx import Nginx
from scenario_run import work_scenario_main
from site_e2e import Zoom, intersects, source_pixel_check, wait_for_quiet_log
from velnorzui_e2e import BAR_HEIGHT, WINDOW_SIZE, View, Exclusions, near, wait_still

PICTURE_SIZE = (2400, 1600)
# The picture's scale on the canvas: the whole picture fills most of the window at first.
PICTURE_SCALE = 0.35
BACKGROUND = (20, 20, 20)
# Window pixels per source pixel at the zooms checked: the first levels coarser than the full
# resolution, then the full resolution itself.
COARSE_ZOOMS = (0.35, 0.6)
FINE_ZOOM = 3.0

# PNG tiles keep the source's pixels. An IIIF 3 description names no formats when vips writes PNG
# tiles, and a level 0 service without them answers JPEG: that layout is cut to fine JPEGs.
LAYOUTS = {
    "dz": ["--layout", "dz", "--tile-size", "254", "--overlap", "1", "--suffix", ".png"],
    "iiif": ["--layout", "iiif", "--tile-size", "256", "--suffix", ".png"],
    "iiif3": ["--layout", "iiif3", "--tile-size", "256", "--suffix", ".jpg[Q=97]"],
}


# ---------------------------------------------------------------------------------------------
# [SECTION] The pyramid on disk


class Pyramid:
    """The picture's place on the canvas and the tiles vips wrote, by the path nginx logs."""

    def __init__(self, layout, site, base_url):
        self.layout = layout
        self.width, self.height = PICTURE_SIZE
        width, height = self.width * PICTURE_SCALE, self.height * PICTURE_SCALE
        self.rect = (-width / 2, -height / 2, width, height)
        if layout == "dz":
            self.source = "picture.dzi"
        else:
            self.source = "picture/info.json"
        self.site = site
        self.base_url = base_url

    def tile(self, path):
        """(downscale, canvas rectangle of the tile's own area) for a logged path, or None."""
        parts = urllib.parse.unquote(path).strip("/").split("/")
        if self.layout == "dz":
            if len(parts) != 3 or parts[0] != "picture_files":
                return None
            finest = math.ceil(math.log2(max(self.width, self.height)))
            downscale = 2 ** (finest - int(parts[1]))
            column, row = (int(v) for v in parts[2].split(".")[0].split("_"))
            level_width = math.ceil(self.width / downscale)
            level_height = math.ceil(self.height / downscale)
            size = 254
            x0, x1 = column * size, min(level_width, (column + 1) * size)
            y0, y1 = row * size, min(level_height, (row + 1) * size)
            sx, sy = self.width / level_width, self.height / level_height
            region = (x0 * sx, y0 * sy, (x1 - x0) * sx, (y1 - y0) * sy)
        else:
            if len(parts) != 5 or parts[0] != "picture":
                return None
            x, y, w, h = (int(v) for v in parts[1].split(","))
            shown = int(parts[2].split(",")[0])
            downscale = 1
            while math.ceil(w / downscale) > shown:
                downscale *= 2
            region = (x, y, w, h)
        return downscale, self.to_canvas(region)

    def to_canvas(self, region):
        x, y, w, h = region
        top = self.rect[1] + self.rect[3]
        return (self.rect[0] + x * PICTURE_SCALE, top - (y + h) * PICTURE_SCALE, w * PICTURE_SCALE, h * PICTURE_SCALE)


def make_pyramid(layout, work, site, server):
    source = os.path.join(work, "picture.png")
    pictures.write_pattern_png(source, *PICTURE_SIZE)
    command = ["vips", "dzsave", source, os.path.join(site, "picture")] + LAYOUTS[layout]
    if layout != "dz":
        # IIIF tiles are found at the description's "id"; vips puts the name behind it.
        command += ["--id", server.url("").rstrip("/")]
    subprocess.run(command, check=True, stdin=subprocess.DEVNULL)
    pyramid = Pyramid(layout, site, server.url(""))
    view = (-WINDOW_SIZE[0] / 2, -WINDOW_SIZE[1] / 2, WINDOW_SIZE[0], WINDOW_SIZE[1])
    document = {
        "background_color": {"r": BACKGROUND[0], "g": BACKGROUND[1], "b": BACKGROUND[2]},
        "viewport": {"x": view[0], "y": view[1], "width": view[2], "height": view[3]},
        "widgets": [{"widget": "pyramid", "source": pyramid.source, "x": 0, "y": 0, "scale": PICTURE_SCALE}],
    }
    with open(os.path.join(site, "screen.json"), "w", encoding="utf-8") as out:
        json.dump(document, out)
    return pyramid, View.showing(view)


# ---------------------------------------------------------------------------------------------
# [SECTION] What the window shows


def cell_check(desktop, zoom, scale, picture_rect, tolerance=14, least=0.95):
    """Where the picture lies below the bar, each cell's middle shows the cell's own colour: any
    level coarser than the full resolution averages the checkerboard away, and a tile in the wrong
    place shows its neighbour's cell."""
    units_per_pixel = picture_rect[2] / PICTURE_SIZE[0]
    top = picture_rect[1] + picture_rect[3]
    view = zoom.view(scale)

    def check(shot):
        excluded = Exclusions(desktop)
        samples = []
        for row in range(PICTURE_SIZE[1] // pictures.CELL):
            for column in range(PICTURE_SIZE[0] // pictures.CELL):
                cx = picture_rect[0] + (column + 0.5) * pictures.CELL * units_per_pixel
                cy = top - (row + 0.5) * pictures.CELL * units_per_pixel
                wx, wy = view.to_window(cx, cy)
                if 4 <= wx < WINDOW_SIZE[0] - 4 and BAR_HEIGHT + 6 <= wy < WINDOW_SIZE[1] - 4:
                    if (int(wx), int(wy)) not in excluded:
                        samples.append(((column, row), (wx, wy)))
        if len(samples) < 40:
            return False, "only %d cells lie in view" % len(samples)
        wrong = []
        for (column, row), (wx, wy) in samples:
            pixel = shot.pixel(wx, wy)
            expected = pictures.cell_colour(column, row)
            if not near(pixel, expected, tolerance):
                wrong.append(((column, row), pixel, expected))
        share = 1.0 - len(wrong) / len(samples)
        return share >= least, "%.1f%% of %d cells match, e.g. wrong %s" % (100 * share, len(samples), wrong[:3])

    return check


def zoom_to(desktop, zoom, current, scale):
    """Turns the wheel about the zoom's fixed point from `current` until at least `scale`, and
    waits until the window is still. Returns the zoom reached."""
    steps, reached = 0, current
    while reached < scale:
        reached *= 1.1
        steps += 1
    done = 0
    while done < steps:
        batch = min(6, steps - done)
        desktop.wheel_up(zoom.fixed[0], zoom.fixed[1], batch)
        done += batch
    desktop.move(WINDOW_SIZE[0] - 10, WINDOW_SIZE[1] - 10)
    wait_still(desktop, "zoom-to-%.2f" % scale, timeout=60.0)
    return reached


# ---------------------------------------------------------------------------------------------
# [SECTION] What the server sent


def level_of(window_pixels_per_pixel):
    """The downscale the program wants at a zoom: the nearest power of two."""
    return 2 ** max(0, round(math.log2(1.0 / window_pixels_per_pixel)))


def check_fetches(pyramid, server, zoom, zooms):
    """Every tile fetched met the view at a zoom on the way at which its level was wanted (or is
    the overview at the start); none was fetched twice; every tile of the final view came."""
    requests = [r for r in server.requests() if pyramid.tile(r.path) is not None]
    errors = [r for r in requests if r.status >= 400]
    if errors:
        raise CheckFailed("nginx answered errors: %s" % [(r.path, r.status) for r in errors[:5]])
    paths = [r.path for r in requests]
    twice = set(p for p in paths if paths.count(p) > 1)
    if twice:
        raise CheckFailed("tiles fetched more than once: %s" % sorted(twice)[:4])
    # The zooms the view passed through, start to end, in small steps: about a fixed point each
    # later view lies inside the earlier ones.
    passed = []
    scale = zooms[0]
    while scale < zooms[-1]:
        passed.append(scale)
        scale *= 1.02
    passed.append(zooms[-1])
    coarsest = max(pyramid.tile(p)[0] for p in paths)
    far = []
    for path in paths:
        downscale, rect = pyramid.tile(path)
        met = False
        for scale in passed:
            wanted = level_of(scale * PICTURE_SCALE)
            if wanted == downscale or (downscale == coarsest and scale == passed[0]):
                view = zoom.canvas_view(scale)
                margin = 2.0 / scale
                grown = (view[0] - margin, view[1] - margin, view[2] + 2 * margin, view[3] + 2 * margin)
                if intersects(rect, grown):
                    met = True
                    break
        if not met:
            far.append(path)
    if far:
        raise CheckFailed("%d tiles were fetched that never met the view at their level, e.g. %s" % (len(far), far[:4]))
    final_view = zoom.canvas_view(zooms[-1])
    final_level = level_of(zooms[-1] * PICTURE_SCALE)
    fetched_final = set(p for p in paths if pyramid.tile(p)[0] == final_level)
    in_view = 0
    for path in tile_paths(pyramid):
        downscale, rect = pyramid.tile(path)
        if downscale == final_level and intersects(rect, final_view):
            in_view += 1
            if path not in fetched_final:
                raise CheckFailed("the tile %s in the final view was never fetched" % path)
    return {"tile_requests": len(paths), "final_level_in_view": in_view, "final_level_fetched": len(fetched_final)}


def tile_paths(pyramid):
    """Every tile vips wrote, as the server's paths."""
    for folder, _dirs, files in os.walk(pyramid.site):
        for name in files:
            if name.endswith((".png", ".jpg")):
                path = "/" + os.path.relpath(os.path.join(folder, name), pyramid.site)
                if pyramid.tile(path) is not None:
                    yield path


# ---------------------------------------------------------------------------------------------
# [SECTION] Scenarios


def run_layout(desktop, work, layout):
    site = os.path.join(work, "site")
    os.makedirs(site)
    server = Nginx(site, os.path.join(work, "nginx"))
    try:
        pyramid, start = make_pyramid(layout, work, site, server)
        desktop.log("nginx at %s serving a %s pyramid of %d x %d" % (server.url(), layout, *PICTURE_SIZE))
        desktop.start_display()
        desktop.start_program(arguments=[server.url("/screen.json")])
        # A point a little off the picture's middle, so that views end across tile borders.
        fixed_canvas = (pyramid.rect[0] + 0.43 * pyramid.rect[2], pyramid.rect[1] + 0.57 * pyramid.rect[3])
        fixed = tuple(int(round(v)) for v in start.to_window(*fixed_canvas))
        zoom = Zoom(start, fixed)
        zooms = [start.scale]
        desktop.wait_for("overview", cell_check(desktop, zoom, start.scale, pyramid.rect), timeout=30.0)
        for target in COARSE_ZOOMS[1:]:
            reached = zoom_to(desktop, zoom, zooms[-1], target / PICTURE_SCALE)
            zooms.append(reached)
            desktop.wait_for("coarse-%.2f" % target, cell_check(desktop, zoom, reached, pyramid.rect), timeout=30.0)
        reached = zoom_to(desktop, zoom, zooms[-1], FINE_ZOOM / PICTURE_SCALE)
        zooms.append(reached)
        desktop.wait_for(
            "full-resolution", source_pixel_check(desktop, zoom, reached, pyramid.rect, PICTURE_SIZE), timeout=30.0
        )
        wait_for_quiet_log(server)
        figures = check_fetches(pyramid, server, zoom, zooms)
        print("PYRAMID-FETCH %s %s" % (layout, json.dumps(figures, sort_keys=True)), flush=True)
    finally:
        server.stop()


SCENARIOS = {
    "deep_zoom_pyramid_cut_by_vips_shows_its_source_at_every_zoom": lambda d, w: run_layout(d, w, "dz"),
    "iiif2_pyramid_cut_by_vips_shows_its_source_at_every_zoom": lambda d, w: run_layout(d, w, "iiif"),
    "iiif3_pyramid_cut_by_vips_shows_its_source_at_every_zoom": lambda d, w: run_layout(d, w, "iiif3"),
}


def main():
    return work_scenario_main(__doc__, SCENARIOS, lambda desktop, options, work: options.run(desktop, work))


if __name__ == "__main__":
    sys.exit(main())
