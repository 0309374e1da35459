#!/usr/bin/env python3
"""The desktop entry: desktop-file-validate says nothing about it (no error, warning or hint), the
program's install rules put it under share/applications of the install prefix, and its Exec line, expanded as a
launcher expands it for one URL, runs the installed program with that URL as its one argument.
The installed program is then run with --help, so the name the entry gives is a working command.
The icon the entry names is installed in the hicolor theme at each of its sizes and as a
scalable drawing.

usage: desktop_entry.py --validate PROGRAM --entry FILE --build DIR --work DIR
"""

import argparse
import os
import shlex
import shutil
import struct
import subprocess
import sys

URL = "http://127.0.0.1:8080/site/index.json?a=1&b=two words"
ICON_SIZES = (48, 64, 128, 256)


def png_size(path):
    with open(path, "rb") as picture:
        head = picture.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def check_icon(prefix, name):
    if not name or "/" in name or "." in name:
        fail("Icon=%r is not the name of a themed icon" % name)
    theme = os.path.join(prefix, "share", "icons", "hicolor")
    for size in ICON_SIZES:
        path = os.path.join(theme, "%dx%d" % (size, size), "apps", name + ".png")
        if not os.path.isfile(path):
            fail("no %dx%d icon at %s" % (size, size, path))
        if png_size(path) != (size, size):
            fail("%s is %r, not a %dx%d PNG" % (path, png_size(path), size, size))
    scalable = os.path.join(theme, "scalable", "apps", name + ".svg")
    if not os.path.isfile(scalable):
        fail("no scalable icon at %s" % scalable)
    with open(scalable, encoding="utf-8") as drawing:
        if "<svg" not in drawing.read():
            fail("%s is not an SVG drawing" % scalable)


def fail(message):
    print("FAILED: " + message, flush=True)
    sys.exit(1)


def read_entry(path):
    values = {}
    group = None
    with open(path, encoding="utf-8") as entry:
        for line in entry:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            if line.startswith("["):
                group = line
                continue
            if group == "[Desktop Entry]" and "=" in line:
                key, value = line.split("=", 1)
                values[key.strip()] = value.strip()
    return values


def expand_exec(command, url):
    """The argument vector a launcher runs for `url` (the field codes a desktop entry for URLs
    uses: %u one URL, %U a list, %% a percent sign)."""
    argv = []
    for word in shlex.split(command):
        if word in ("%u", "%U"):
            argv.append(url)
        elif word in ("%f", "%F", "%i", "%c", "%k"):
            continue
        else:
            argv.append(word.replace("%%", "%"))
    return argv


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--validate", required=True)
    parser.add_argument("--entry", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--work", required=True)
    options = parser.parse_args()

    result = subprocess.run([options.validate, options.entry], capture_output=True, text=True)
    said = (result.stdout + result.stderr).strip()
    if result.returncode != 0 or said:
        fail("desktop-file-validate (exit %d): %s" % (result.returncode, said))

    shutil.rmtree(options.work, ignore_errors=True)
    prefix = os.path.join(options.work, "prefix")
    # The program's own install rules (program, resources, desktop entry), not the other tools'.
    script = os.path.join(options.build, "proj.linux", "cmake_install.cmake")
    result = subprocess.run(
        ["cmake", "-DCMAKE_INSTALL_PREFIX=" + prefix, "-P", script], capture_output=True, text=True
    )
    if result.returncode != 0:
        fail("installing with %s: %s" % (script, result.stdout + result.stderr))
    installed = os.path.join(prefix, "share", "applications", "velnorzui.desktop")
    if not os.path.isfile(installed):
        fail("no desktop entry at %s" % installed)
    with open(installed, "rb") as a, open(options.entry, "rb") as b:
        if a.read() != b.read():
            fail("the installed entry differs from %s" % options.entry)

    entry = read_entry(installed)
    check_icon(prefix, entry.get("Icon"))
    argv = expand_exec(entry.get("Exec", ""), URL)
    if argv[1:] != [URL]:
        fail("Exec=%s runs %r for one URL, not the program with that URL" % (entry.get("Exec"), argv))
    program = os.path.join(prefix, "bin", argv[0])
    if not os.access(program, os.X_OK):
        fail("Exec names %r, which is not installed at %s" % (argv[0], program))
    result = subprocess.run([program, "--help"], capture_output=True, text=True, timeout=30)
    if result.returncode != 0 or "usage: velnorzui [SCREEN]" not in result.stdout:
        fail("%s --help (exit %d): %s" % (program, result.returncode, result.stdout + result.stderr))
    print("ok: valid, installed at %s with its icon, Exec runs %s with the URL" % (installed, program))
    return 0


if __name__ == "__main__":
    sys.exit(main())
