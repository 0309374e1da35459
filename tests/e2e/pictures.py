"""Pictures for the published-site scenarios, made by the test: a pattern whose every pixel is
known, written as PNG by this module (and as JPEG through `vips` where a photograph is wanted).

The pattern tells the levels of a picture apart: a one-pixel checkerboard of +-40 over 64-pixel
cells of flat colour. The picture at its own pixel size shows the checkerboard; any level made
smaller averages it away, so a window that shows the source's pixels shows the finest level, and
the cells tell where in the picture a pixel lies.
"""

import os
import struct
import subprocess
import zlib

CELL = 64
CHECKER = 40


def cell_colour(column, row):
    return (48 + (column * 53) % 160, 48 + (row * 97) % 160, 48 + ((column + row) * 29) % 160)


def pattern_pixel(x, y):
    """The colour of source pixel (x, y), counted from the top left."""
    base = cell_colour(x // CELL, y // CELL)
    offset = CHECKER if (x + y) % 2 == 0 else -CHECKER
    return tuple(channel + offset for channel in base)


def _rows(width, height):
    """The pattern's rows, each as RGB bytes, top to bottom; one band of cells at a time."""
    columns = (width + CELL - 1) // CELL
    for band in range((height + CELL - 1) // CELL):
        segments = ([], [])
        for column in range(columns):
            base = cell_colour(column, band)
            high = bytes(channel + CHECKER for channel in base)
            low = bytes(channel - CHECKER for channel in base)
            # Cells start at even x, so a row's parity alone says which colour comes first.
            segments[0].append((high + low) * (CELL // 2))
            segments[1].append((low + high) * (CELL // 2))
        rows = (b"".join(segments[0])[: width * 3], b"".join(segments[1])[: width * 3])
        for y in range(band * CELL, min((band + 1) * CELL, height)):
            yield rows[y % 2]


def _chunk(kind, payload):
    body = kind + payload
    return struct.pack(">I", len(payload)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_pattern_png(path, width, height):
    """Writes the pattern as an 8-bit RGB PNG, streaming, so a 12,000 x 8,000 picture needs no
    more memory than a few rows."""
    compressor = zlib.compressobj(1)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        pending = []
        pending_size = 0
        for row in _rows(width, height):
            pending.append(compressor.compress(b"\x00" + row))
            pending_size += len(pending[-1])
            if pending_size > (1 << 20):
                out.write(_chunk(b"IDAT", b"".join(pending)))
                pending, pending_size = [], 0
        pending.append(compressor.flush())
        out.write(_chunk(b"IDAT", b"".join(pending)))
        out.write(_chunk(b"IEND", b""))


def write_pattern_jpeg(path, width, height, work):
    """The pattern as a JPEG (quality 90), through a PNG in `work` and `vips`."""
    png = os.path.join(work, os.path.basename(path) + ".png")
    write_pattern_png(png, width, height)
    subprocess.run(["vips", "copy", png, path + "[Q=90]"], check=True, stdin=subprocess.DEVNULL)
    os.remove(png)

