#!/usr/bin/env python3
"""A minimal publisher for the published-site scenarios, used when velnorzui-publish is not built:
the same layout in a few lines, with `vips` doing the picture work.

Every folder becomes a screen (index.json for the top one, <folder>/index.json below) with a grid
of jumps: sub-folders first (a folder button), then pictures (their thumbnails). Every picture
gets a screen of its own (<folder>/screens/<name>.json) showing it in a box of the window with
one image widget per level (thumbnail, intermediate, close-up of at most 2048 px), and, for a
picture longer than 4096 px, a tile pyramid above them: 512 px tiles, one level per power of two
down to the close-up, each tile an image widget whose close level is the tile and whose far
level is a shared transparent picture, finer levels above coarser. Links are absolute under
--base-url.

usage: minimal_publish.py SOURCE OUTPUT --base-url URL
"""

import argparse
import json
import math
import os
import re
import struct
import subprocess
import sys
import zlib

WINDOW = (960, 640)
THUMBNAIL = (200, 150)
INTERMEDIATE = (720, 540)
CLOSE_UP = 2048
TILED_ABOVE = 4096
TILE = 512
PICTURE_BOX = (40, 40, 880, 500)  # x, y, width, height on a picture's screen
BACKGROUND = {"r": 34, "g": 40, "b": 49}
PICTURE_BACKGROUND = {"r": 20, "g": 20, "b": 24}
EXTENSIONS = (".jpg", ".jpeg", ".png")


def safe(name):
    stem = re.sub(r"[^A-Za-z0-9_-]", "-", name)
    return stem or "picture"


def vips(*args):
    subprocess.run(["vips"] + list(args), check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)


def size_of(path):
    out = subprocess.run(
        ["vipsheader", "-f", "width", path], check=True, capture_output=True, text=True
    ).stdout.strip()
    height = subprocess.run(
        ["vipsheader", "-f", "height", path], check=True, capture_output=True, text=True
    ).stdout.strip()
    return int(out), int(height)


def fitted(width, height, box_w, box_h):
    scale = min(box_w / width, box_h / height, 1.0)
    return max(1, int(round(width * scale))), max(1, int(round(height * scale)))


def png_bytes(width, height, rgba):
    raw = b"".join(b"\x00" + bytes(rgba) * width for _ in range(height))

    def chunk(kind, payload):
        body = kind + payload
        return struct.pack(">I", len(payload)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
        + chunk(b"IDAT", zlib.compress(raw, 9))
        + chunk(b"IEND", b"")
    )


class Site:
    def __init__(self, output, base_url):
        self.output = output
        self.base = base_url.rstrip("/")

    def url(self, site_path):
        return self.base + "/" + site_path

    def write(self, site_path, data):
        path = os.path.join(self.output, site_path)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(data)

    def write_json(self, site_path, document):
        self.write(site_path, json.dumps(document, indent=1).encode("utf-8"))


def label(text, x, y, scale=1.0):
    return {"widget": "label", "text": text, "x": x, "y": y, "scale": scale}


def level_widgets(levels, box, blank):
    """One image widget per level, each drawn over `box`; a level's widget shows it at the zoom
    where it is drawn at its own pixel size, and the blank picture at the other levels' zooms."""
    x, y, w, h = box
    widgets = []
    scales = [lw / w for _, lw, _ in levels]  # the zoom at which each level is at its own size
    for i, (url, lw, _lh) in enumerate(levels):
        images = [{"target_scale": scales[j], "image_path": url if j == i else blank} for j in range(len(levels))]
        widgets.append({"widget": "image", "x": x + w / 2, "y": y + h / 2, "scale": w / lw, "images": images})
    return widgets


def publish_picture(site, source, folder, name, blank):
    """Writes a picture's levels (and tiles); returns (thumbnail url, size, levels, tile widgets)."""
    stem = safe(os.path.splitext(name)[0])
    extension = ".png" if source.lower().endswith(".png") else ".jpg"
    options = "" if extension == ".png" else "[Q=88]"
    width, height = size_of(source)
    levels = []
    for kind, (bw, bh) in (("thumbnails", THUMBNAIL), ("intermediate", INTERMEDIATE), ("closeup", (CLOSE_UP, CLOSE_UP))):
        lw, lh = fitted(width, height, bw, bh)
        if levels and lw <= levels[-1][1]:
            continue
        site_path = "/".join(filter(None, [folder, kind, stem + extension]))
        target = os.path.join(site.output, site_path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        vips("thumbnail", source, target + options, str(lw), "--height", str(lh), "--size", "force")
        levels.append((site.url(site_path), lw, lh))

    tiles = []
    if max(width, height) > TILED_ABOVE:
        tiles = publish_tiles(site, source, folder, stem, extension, width, height, levels[-1][1], blank)
    return levels, (width, height), tiles


def publish_tiles(site, source, folder, stem, extension, width, height, close_up_width, blank):
    """dzsave's pyramid (level n is the full size, n-1 half of it, ...), its levels finer than the
    close-up as tile widgets over the picture box."""
    base = os.path.join(site.output, *filter(None, [folder, "tiles", stem]))
    os.makedirs(os.path.dirname(base), exist_ok=True)
    vips("dzsave", source, base, "--tile-size", str(TILE), "--overlap", "0", "--suffix", extension)
    files = base + "_files"
    top = max(int(entry) for entry in os.listdir(files) if entry.isdigit())
    x0, y0, box_w, box_h = picture_box(width, height)
    widgets = []
    level_width = width
    level_height = height
    levels = []
    depth = 0
    while level_width > close_up_width:
        levels.append((top - depth, level_width, level_height))
        depth += 1
        level_width = (level_width + 1) // 2
        level_height = (level_height + 1) // 2
    # Coarser levels first, so finer ones are drawn above them.
    for number, lw, lh in reversed(levels):
        pixel = box_w / lw  # canvas units per pixel of this level
        own = 1.0 / pixel
        below = own / 2
        folder_path = os.path.join(files, str(number))
        for entry in sorted(os.listdir(folder_path)):
            column, row = (int(v) for v in os.path.splitext(entry)[0].split("_"))
            tw = min(TILE, lw - column * TILE)
            th = min(TILE, lh - row * TILE)
            centre_x = x0 + (column * TILE + tw / 2) * pixel
            centre_y = y0 + box_h - (row * TILE + th / 2) * pixel
            relative = os.path.relpath(os.path.join(folder_path, entry), site.output).replace(os.sep, "/")
            widgets.append(
                {
                    "widget": "image",
                    "x": centre_x,
                    "y": centre_y,
                    "scale": pixel,
                    "images": [
                        {"target_scale": below, "image_path": blank},
                        {"target_scale": own, "image_path": site.url(relative)},
                    ],
                }
            )
    return widgets


def picture_box(width, height):
    bx, by, bw, bh = PICTURE_BOX
    scale = min(bw / width, bh / height)
    w, h = width * scale, height * scale
    return bx + (bw - w) / 2, by + (bh - h) / 2, w, h


def folder_button(site):
    site.write("shared/folder.png", png_bytes(160, 120, (230, 180, 60, 255)))
    site.write("shared/folder-pressed.png", png_bytes(160, 120, (250, 210, 100, 255)))
    return site.url("shared/folder.png"), site.url("shared/folder-pressed.png"), (160, 120)


def grid_position(index):
    columns = 4
    column, row = index % columns, index // columns
    return 130 + column * 233, 440 - row * 200


def publish_folder(site, source, folder, title, shared):
    blank, button, pressed, button_size = shared
    entries = sorted(os.listdir(source))
    folders = [e for e in entries if os.path.isdir(os.path.join(source, e)) and not e.startswith(".")]
    pictures = [e for e in entries if e.lower().endswith(EXTENSIONS)]
    screen_path = "/".join(filter(None, [folder, "index.json"]))
    widgets = [label(title, 40, 560, 1.5)]
    index = 0
    for name in folders:
        child = "/".join(filter(None, [folder, safe(name)]))
        publish_folder(site, os.path.join(source, name), child, name, shared)
        x, y = grid_position(index)
        index += 1
        w, h = button_size
        widgets.append(
            {
                "widget": "jump",
                "x": x,
                "y": y,
                "image_normal": button,
                "image_selected": pressed,
                "target_view": {"x": x - w, "y": y - h, "width": 2 * w, "height": 2 * h},
                "screen_path": site.url(child + "/index.json"),
            }
        )
        widgets.append(label(name, x - w / 2, y - h / 2 - 30))
    published = []
    for name in pictures:
        levels, size, tiles = publish_picture(site, os.path.join(source, name), folder, name, blank)
        published.append((name, levels, size, tiles))
    for position, (name, levels, size, tiles) in enumerate(published):
        stem = safe(os.path.splitext(name)[0])
        picture_screen = "/".join(filter(None, [folder, "screens", stem + ".json"]))
        x, y = grid_position(index)
        index += 1
        thumb_url, tw, th = levels[0]
        widgets.append(
            {
                "widget": "jump",
                "x": x,
                "y": y,
                "image_normal": thumb_url,
                "image_selected": thumb_url,
                "target_view": {"x": x - tw, "y": y - th, "width": 2 * tw, "height": 2 * th},
                "screen_path": site.url(picture_screen),
            }
        )
        widgets.append(label(os.path.splitext(name)[0], x - tw / 2, y - th / 2 - 30))
        box = picture_box(*size)
        picture_widgets = level_widgets(levels, box, blank) + tiles
        picture_widgets.append(label("%s - %d of %d" % (title, position + 1, len(published)), 40, 580))
        site.write_json(
            picture_screen,
            {
                "background_color": PICTURE_BACKGROUND,
                "viewport": {"x": 0, "y": 0, "width": WINDOW[0], "height": WINDOW[1]},
                "viewport_limit": {"x": -WINDOW[0], "y": -WINDOW[1], "width": 3 * WINDOW[0], "height": 3 * WINDOW[1]},
                "widgets": picture_widgets,
            },
        )
    rows = max(1, math.ceil(index / 4))
    bottom = 440 - (rows - 1) * 200 - 150
    site.write_json(
        screen_path,
        {
            "background_color": BACKGROUND,
            "viewport": {"x": 0, "y": min(0, bottom), "width": WINDOW[0], "height": WINDOW[1]},
            "viewport_limit": {
                "x": -WINDOW[0],
                "y": min(0, bottom) - WINDOW[1],
                "width": 3 * WINDOW[0],
                "height": 3 * WINDOW[1],
            },
            "widgets": widgets,
        },
    )


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("source")
    parser.add_argument("output")
    parser.add_argument("--base-url", required=True)
    options = parser.parse_args()
    site = Site(os.path.abspath(options.output), options.base_url)
    os.makedirs(site.output, exist_ok=True)
    site.write("shared/blank.png", png_bytes(1, 1, (0, 0, 0, 0)))
    button, pressed, size = folder_button(site)
    publish_folder(site, os.path.abspath(options.source), "", "Pictures", (site.url("shared/blank.png"), button, pressed, size))
    return 0


if __name__ == "__main__":
    sys.exit(main())
