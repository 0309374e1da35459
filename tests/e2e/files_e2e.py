#!/usr/bin/env python3
"""End-to-end scenarios of screen documents from anywhere on disk, and of the soft mark where a
picture is still on its way.

Each scenario writes its documents and pictures into a folder of its own under the temporary
folder (outside the program's data folder), starts a private Xvfb and the real program with the
document on its command line or typed into the side panel's address field, drives it with real
pointer and key input (xdotool) and judges the window from screenshots. The mark's scenario serves
its document from an HTTP server of its own on 127.0.0.1 (a free port) that holds the picture
until the test lets it go.

usage: files_e2e.py --program P --resources R --shots DIR SCENARIO
"""

import json
import os
import sys
import tempfile
import threading
import urllib.parse

from browser_e2e import (
    BACKGROUND_SAMPLES,
    COLOUR_A,
    COLOUR_B,
    COLOUR_C,
    Site,
    background_check,
    png,
    quadrants,
    type_text,
)
from desktop import CheckFailed
from scenario_run import desktop_scenario_main, scenarios_in
from velnorzui_e2e import near, notice_check, notice_gone

# Where the pointer rests while the window is judged: the program draws its own cursor there.
POINTER_REST = (20, 620)
# A picture of 400 x 400 centred on the canvas's (480, 320) fills the middle of the window at the
# documents' viewport; its top-left quarter is red.
PICTURE_RED = (220, 40, 40)
RED_QUARTER = (380, 220)
JUMP_COLOUR = (200, 60, 160)


def document(colour, widgets=()):
    return {
        "background_color": {"r": colour[0], "g": colour[1], "b": colour[2]},
        "viewport": {"x": 0, "y": 0, "width": 960, "height": 640},
        "widgets": list(widgets),
    }


def picture_widget(path):
    return {"widget": "image", "x": 480, "y": 320, "images": [{"target_scale": 1, "image_path": path}]}


def jump(picture, screen, x, y):
    """A jump of a 160 x 120 picture at (x, y) whose tap leaves the view as it is."""
    return {
        "widget": "jump",
        "image_normal": picture,
        "x": x,
        "y": y,
        "target_view": {"x": 0, "y": 0, "width": 960, "height": 640},
        "screen_path": screen,
    }


def window_point(x, y):
    """The window point (rows from the top) of a canvas point at the documents' viewport."""
    return (x, 640 - y)


class Folder:
    """A folder of documents and pictures outside the data folder, gone with the scenario."""

    def __init__(self):
        self._temporary = tempfile.TemporaryDirectory(prefix="velnorzui-files-")
        self.path = self._temporary.name

    def write(self, name, content):
        path = os.path.join(self.path, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(content if isinstance(content, bytes) else json.dumps(content).encode())
        return path

    def close(self):
        self._temporary.cleanup()


def with_folder(scenario):
    def run(desktop):
        folder = Folder()
        try:
            scenario(desktop, folder)
        finally:
            folder.close()

    return run


def picture_shown(shot):
    pixel = shot.pixel(*RED_QUARTER)
    return near(pixel, PICTURE_RED, 12), "the picture's red quarter at %s is %s" % (RED_QUARTER, pixel)


def start_with(desktop, *arguments):
    desktop.start_display()
    desktop.start_program(arguments=list(arguments))
    desktop.move(*POINTER_REST)


def tap(desktop, point):
    desktop.click(*point)
    desktop.move(*POINTER_REST)


def still_on(colour):
    """The screen's background shows above the notice: nothing else opened."""

    def check(shot):
        samples = [(x, y, shot.pixel(x, y)) for x, y in BACKGROUND_SAMPLES if y < 450]
        off = [sample for sample in samples if not near(sample[2], colour, 12)]
        return not off, "background %s expected above the notice; %s" % (colour, off[:3] if off else "all match")

    return check


# ---------------------------------------------------------------------------------------------
# [SECTION] Scenarios


@with_folder
def scenario_a_document_outside_the_data_folder_opens_with_its_picture_and_its_sibling(desktop, folder):
    folder.write("quadrants.png", png(400, 400, quadrants))
    folder.write("button.png", png(160, 120, lambda x, y: JUMP_COLOUR))
    folder.write("screens/next.json", document(COLOUR_B, [jump("button.png", "my.json", 480, 320)]))
    path = folder.write(
        "my.json",
        document(COLOUR_A, [picture_widget("quadrants.png"), jump("button.png", "screens/next.json", 820, 100)]),
    )
    start_with(desktop, path)
    desktop.wait_for("picture-from-its-folder", picture_shown)
    jump_pixel = desktop.shot().pixel(*window_point(820, 100))
    if not near(jump_pixel, JUMP_COLOUR, 12):
        raise CheckFailed("the jump's picture from the document's folder is not shown: %s" % (jump_pixel,))

    # The screen in the sub-folder keeps the document's folder: its picture and its link back
    # are read from there.
    tap(desktop, window_point(820, 100))
    desktop.wait_for("sibling-opened", background_check(COLOUR_B))
    jump_pixel = desktop.shot().pixel(*window_point(480, 320))
    if not near(jump_pixel, JUMP_COLOUR, 12):
        raise CheckFailed("the sub-folder's screen lost its folder: its jump shows %s" % (jump_pixel,))
    tap(desktop, window_point(480, 320))
    desktop.wait_for("back-to-the-document", picture_shown)


@with_folder
def scenario_links_out_of_the_documents_folder_are_refused_with_the_notice(desktop, folder):
    outside = Folder()
    try:
        outside.write("secret.json", document(COLOUR_C))
        folder.write("button.png", png(160, 120, lambda x, y: JUMP_COLOUR))
        os.symlink(os.path.join(outside.path, "secret.json"), os.path.join(folder.path, "escape.json"))
        # Beside the document's folder, reached by "..".
        parent_link = "../%s/secret.json" % os.path.basename(outside.path)
        path = folder.write(
            "my.json",
            document(
                COLOUR_A, [jump("button.png", "escape.json", 200, 320), jump("button.png", parent_link, 760, 320)]
            ),
        )
        start_with(desktop, path)
        desktop.wait_for("document-open", background_check(COLOUR_A))
        for name, point in (("symlink", (200, 320)), ("dot-dot", (760, 320))):
            tap(desktop, window_point(*point))
            desktop.wait_for("%s-refused-with-the-notice" % name, notice_check)
            desktop.wait_for("%s-opened-nothing" % name, still_on(COLOUR_A))
            desktop.wait_for("%s-notice-gone" % name, notice_gone, timeout=30.0)
    finally:
        outside.close()


@with_folder
def scenario_a_file_path_typed_into_the_address_field_opens(desktop, folder):
    first = folder.write("first.json", document(COLOUR_A))
    other = Folder()
    try:
        other.write("quadrants.png", png(400, 400, quadrants))
        path = other.write("typed.json", document(COLOUR_C, [picture_widget("quadrants.png")]))
        start_with(desktop, first)
        desktop.wait_for("first-open", background_check(COLOUR_A))
        desktop.key("ctrl+l")
        type_text(desktop, path)
        desktop.key("Return")
        desktop.move(*POINTER_REST)
        desktop.wait_for("typed-path-opened", picture_shown)
    finally:
        other.close()


@with_folder
def scenario_a_file_url_from_the_desktop_entry_opens(desktop, folder):
    """The desktop entry's Exec line with %u as a file manager fills it: the document's file://
    URL, its space percent-encoded."""
    folder.write("my pictures/quadrants.png", png(400, 400, quadrants))
    path = folder.write("my pictures/screen.json", document(COLOUR_A, [picture_widget("quadrants.png")]))
    entry = os.path.join(os.path.dirname(desktop.resources), "proj.linux", "velnorzui.desktop")
    with open(entry, encoding="utf-8") as lines:
        exec_line = next(line.strip()[len("Exec=") :] for line in lines if line.startswith("Exec="))
    words = exec_line.split()
    if words[0] != "velnorzui" or words[1:] != ["%u"]:
        raise CheckFailed("the desktop entry runs %r, not velnorzui with one file or URL" % exec_line)
    url = "file://" + urllib.parse.quote(path)
    desktop.log("desktop entry: %s with %s" % (exec_line, url))
    start_with(desktop, url)
    desktop.wait_for("file-url-opened", picture_shown)


class HeldSite(Site):
    """The browser scenarios' site, whose pictures can be held back until the test lets them go."""

    def __init__(self, log):
        self.released = {}
        self.asked = {}
        super().__init__(log)
        site = self
        handler = self.server.RequestHandlerClass
        plain_get = handler.do_GET

        def do_get(request):
            path = request.path.split("?")[0]
            if path in site.released:
                site.asked[path].set()
                site.released[path].wait(120)
            plain_get(request)

        handler.do_GET = do_get

    def hold(self, path):
        self.released[path] = threading.Event()
        self.asked[path] = threading.Event()

    def wait_until_asked(self, path, timeout=20.0):
        if not self.asked[path].wait(timeout):
            raise CheckFailed("nobody asked for %s within %.0f s" % (path, timeout))

    def release(self, path):
        self.released[path].set()

    def close(self):
        for event in self.released.values():
            event.set()
        super().close()


DARK = (30, 30, 40)
# The soft mark: 96 points square on the centre of the window at the picture's target scale,
# where the picture's red and green quarters meet above the centre's cross.
MARK_SAMPLES = [(440, 290), (520, 290), (440, 350), (520, 350)]
OUTSIDE_MARK = [(300, 320), (660, 320), (480, 200), (480, 440)]


def scenario_a_soft_mark_shows_where_a_picture_on_its_way_will_be(desktop):
    site = HeldSite(desktop.log)
    try:
        picture = site.picture("/held.png", 400, 400, quadrants)
        site.hold("/held.png")
        url = site.screen("/held.json", DARK, [picture_widget(picture)])
        start_with(desktop, url)
        site.wait_until_asked("/held.png")

        def mark_shown(shot):
            inside = [shot.pixel(x, y) for x, y in MARK_SAMPLES]
            outside = [shot.pixel(x, y) for x, y in OUTSIDE_MARK]
            soft = all(DARK[0] + 15 < pixel[0] < 120 and abs(pixel[0] - pixel[2]) < 25 for pixel in inside)
            around = all(near(pixel, DARK, 8) for pixel in outside)
            return soft and around, "inside the mark %s, around it %s" % (inside, outside)

        desktop.wait_for("mark-while-the-picture-is-held", mark_shown)
        site.release("/held.png")
        desktop.wait_for("picture-arrived", picture_shown)
        shot = desktop.shot()
        # Beyond the mark's square the picture itself now shows: the mark is gone, not covered.
        corner = shot.pixel(300, 160)
        if not near(corner, PICTURE_RED, 12):
            raise CheckFailed("the picture does not show where the mark was not: %s" % (corner,))
        greens = shot.pixel(*MARK_SAMPLES[1])
        if not near(greens, (40, 200, 60), 12):
            raise CheckFailed("the mark still lies over the arrived picture: %s" % (greens,))
    finally:
        site.close()


def main():
    return desktop_scenario_main(__doc__, scenarios_in(globals()))


if __name__ == "__main__":
    sys.exit(main())
