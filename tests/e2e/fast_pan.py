"""A fast pan across a long feed of pictures, for the scenario that checks what its transfers did
and the benchmark that weighs the bytes they cost.

The feed is a screen document of image widgets in a grid, each its own generated JPEG, served by
nginx on 127.0.0.1 at a limited rate per response (as over a distant network). The program opens
it from the command line on a private Xvfb display, its first view showing a few pictures at the
grid's left end; arrow keys then pan the view quickly along the grid, far to the right, where it
comes to rest. The same feed opened directly at each of the two rest positions tells which
pictures showing them takes (the view and the ring around it that the program fetches ahead).
"""

import json
import os
import shutil
import subprocess
import time

from velnorzui_e2e import WINDOW_SIZE, wait_still

# Canvas units per grid cell and the picture's size in it (one level, shown at zoom 1).
CELL = (480, 400)
PICTURE = (440, 360)
BACKGROUND = (16, 16, 16)
# One arrow key pans a tenth of the view.
KEY_PAN = 0.1


class Feed:
    """The generated grid: `columns` x `rows` pictures under /feed/ of `site`."""

    def __init__(self, site, columns, rows, work, quality=92):
        self.site = site
        self.columns = columns
        self.rows = rows
        os.makedirs(os.path.join(site, "feed"), exist_ok=True)
        self.sizes = {}
        for number in range(columns * rows):
            path = "/feed/p%03d.jpg" % number
            make_picture(os.path.join(site, path.lstrip("/")), number, work, quality)
            self.sizes[path] = os.path.getsize(os.path.join(site, path.lstrip("/")))

    def picture_position(self, number):
        column, row = number % self.columns, number // self.columns
        return (CELL[0] * (column + 0.5), -CELL[1] * (row + 0.5))

    def write_screen(self, name, base_url, left):
        """A screen of the whole grid whose first view is one window at zoom 1 from canvas x
        `left`, its top at the first row's top."""
        view = (left, -WINDOW_SIZE[1], WINDOW_SIZE[0], WINDOW_SIZE[1])
        widgets = []
        for number in range(self.columns * self.rows):
            x, y = self.picture_position(number)
            url = base_url.rstrip("/") + "/feed/p%03d.jpg" % number
            widgets.append({"widget": "image", "x": x, "y": y, "images": [{"target_scale": 1.0, "image_path": url}]})
        document = {
            "background_color": {"r": BACKGROUND[0], "g": BACKGROUND[1], "b": BACKGROUND[2]},
            "viewport": {"x": view[0], "y": view[1], "width": view[2], "height": view[3]},
            "widgets": widgets,
        }
        with open(os.path.join(self.site, name), "w", encoding="utf-8") as out:
            json.dump(document, out)
        return "/" + name


def make_picture(path, number, work, quality):
    """Noise over a colour of the picture's own, so its JPEG is as large as a photograph's."""
    red, green, blue = picture_colour(number)
    noise = os.path.join(work, "noise.v")
    if not os.path.exists(noise):
        subprocess.run(["vips", "gaussnoise", noise, str(PICTURE[0]), str(PICTURE[1]), "--sigma", "40", "--mean", "0"],
                       check=True, stdin=subprocess.DEVNULL)
    subprocess.run(["vips", "linear", noise, path + "[Q=%d]" % quality, "1 1 1", "%d %d %d" % (red, green, blue),
                    "--uchar"], check=True, stdin=subprocess.DEVNULL)


def picture_requests(server):
    return [r for r in server.requests() if r.path.startswith("/feed/")]


def wait_for_quiet(server, quiet=1.5, timeout=60.0):
    """Waits until the access log has not grown for `quiet` seconds (nginx logs a request when it
    ends, so a transfer still running shows as not yet quiet only once it ends)."""
    deadline = time.monotonic() + timeout
    count, since = -1, time.monotonic()
    while time.monotonic() < deadline:
        now = len(server.requests())
        if now != count:
            count, since = now, time.monotonic()
        elif time.monotonic() - since >= quiet:
            return
        time.sleep(0.1)


def rest_session(desktop, server, feed, screen_url, left, cache, what):
    """Opens the screen (its view at `left`) with an empty cache and lets it come to rest; the
    picture requests it made and the shot at rest."""
    shutil.rmtree(cache, ignore_errors=True)
    server.clear_log()
    desktop.start_program(arguments=[screen_url], env=desktop.program_env(cache))
    desktop.wait_for(what + "-shown", shown_check(feed, left), timeout=90.0, interval=0.2)
    wait_for_quiet(server)
    shot = wait_still(desktop, what, timeout=60.0)
    requests = picture_requests(server)
    desktop.stop_program()
    return requests, shot


def pan_session(desktop, server, feed, screen_url, cache, presses, key_delay_ms, what):
    """Opens the screen (its view at 0), waits for its first view to rest, then pans right
    `presses` arrow keys `key_delay_ms` apart and lets it rest again; the picture requests of the
    whole session (the first view's among them), the shot at the end and the pan's seconds."""
    shutil.rmtree(cache, ignore_errors=True)
    server.clear_log()
    desktop.start_program(arguments=[screen_url], env=desktop.program_env(cache))
    desktop.wait_for(what + "-first", shown_check(feed, 0), timeout=90.0, interval=0.2)
    wait_for_quiet(server)
    desktop.xdotool("windowfocus", "--sync", desktop.window)
    started = time.monotonic()
    desktop.xdotool("key", "--delay", str(key_delay_ms), *(["Right"] * presses), timeout=120.0)
    pan_seconds = time.monotonic() - started
    desktop.log("panned %d keys in %.2f s" % (presses, pan_seconds))
    desktop.wait_for(what + "-rest", shown_check(feed, rest_view_left(presses)), timeout=90.0, interval=0.2)
    wait_for_quiet(server)
    shot = wait_still(desktop, what, timeout=60.0)
    requests = picture_requests(server)
    desktop.stop_program()
    return requests, shot, pan_seconds


def shot_difference(a, b):
    """Mean absolute difference of two shots of one size, per channel (0-255)."""
    if (a.width, a.height) != (b.width, b.height):
        return 255.0
    total = sum(abs(x - y) for x, y in zip(a.rgb[::97], b.rgb[::97]))
    return total / max(1, len(a.rgb[::97]))


def rest_view_left(presses):
    return presses * KEY_PAN * WINDOW_SIZE[0]


def shown_cells(feed, left):
    """The pictures whose centres the window shows below the toolbar with the view at `left`,
    and where: [(number, (window x, window y from the top))]."""
    from velnorzui_e2e import BAR_HEIGHT

    cells = []
    for number in range(feed.columns * feed.rows):
        x, y = feed.picture_position(number)
        wx, wy = x - left, -y
        if 20 <= wx < WINDOW_SIZE[0] - 20 and BAR_HEIGHT + 20 <= wy < WINDOW_SIZE[1] - 20:
            cells.append((number, (wx, wy)))
    return cells


def picture_colour(number):
    return (40 + (number * 37) % 200, 40 + (number * 91) % 200, 40 + (number * 53) % 200)


def shown_check(feed, left):
    """A wait_for predicate: every picture whose centre is in the window shows its own colour."""
    cells = shown_cells(feed, left)

    def check(shot):
        for number, (wx, wy) in cells:
            total = [0, 0, 0]
            count = 0
            for dx in range(-6, 7, 2):
                for dy in range(-6, 7, 2):
                    pixel = shot.pixel(wx + dx, wy + dy)
                    for channel in range(3):
                        total[channel] += pixel[channel]
                    count += 1
            mean = [t / count for t in total]
            expected = picture_colour(number)
            if any(abs(mean[c] - expected[c]) > 30 for c in range(3)):
                return False, "picture %d at (%d, %d) shows %s, not %s" % (
                    number, wx, wy, [round(m) for m in mean], expected)
        return True, "%d pictures shown" % len(cells)

    return check
