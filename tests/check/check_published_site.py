#!/usr/bin/env python3
"""Publishes a small tree with velnorzui-publish (two folders, pictures of several sizes and
formats, one large enough for a tile pyramid), serves it with velnorzui-showcase --site on
127.0.0.1 and expects velnorzui-check --recursive to find nothing in any screen it reaches: first
with the links relative to their documents, then republished with absolute links under
--base-url."""

import argparse
import pathlib
import subprocess
import sys
import tempfile

from showcase_process import start_server


def make_picture(vips, path, width, height, suffix):
    """A noisy picture of width x height, written by the vips command line."""
    path.parent.mkdir(parents=True, exist_ok=True)
    noise = path.with_suffix(".v")
    subprocess.run([vips, "gaussnoise", str(noise), str(width), str(height), "--mean", "128", "--sigma", "40"],
                   check=True)
    subprocess.run([vips, "cast", str(noise), str(path.with_suffix(suffix)), "uchar"], check=True)
    noise.unlink()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--publish", required=True)
    parser.add_argument("--check", required=True)
    parser.add_argument("--server", required=True)
    parser.add_argument("--vips", required=True)
    arguments = parser.parse_args()

    with tempfile.TemporaryDirectory() as scratch:
        source = pathlib.Path(scratch) / "Photos"
        site = pathlib.Path(scratch) / "site"
        site.mkdir()
        make_picture(arguments.vips, source / "harbour", 1600, 1200, ".jpg")
        make_picture(arguments.vips, source / "Trips" / "Sea view", 900, 600, ".png")
        make_picture(arguments.vips, source / "Trips" / "Old map", 5000, 3000, ".jpg")
        make_picture(arguments.vips, source / "Trips" / "Mountains" / "tiny", 90, 60, ".jpg")

        server, base = start_server(arguments.server, "--site", str(site))
        try:
            for links in ([], ["--base-url", base]):
                published = subprocess.run([arguments.publish, str(source), str(site), *links],
                                           capture_output=True, text=True)
                sys.stdout.write(published.stdout)
                if published.returncode != 0:
                    sys.stderr.write(published.stderr)
                    sys.exit(f"velnorzui-publish {' '.join(links)} exited with {published.returncode}")
                checked = subprocess.run([arguments.check, "--recursive", base + "/index.json"],
                                         capture_output=True, text=True)
                sys.stdout.write(checked.stdout)
                sys.stderr.write(checked.stderr)
                if checked.returncode != 0 or checked.stdout.strip():
                    sys.exit(f"velnorzui-check --recursive exited with {checked.returncode} on the site "
                             f"published with {' '.join(links) or 'relative links'}")
        finally:
            server.terminate()
            server.wait()
    print("the published site reads without findings, with relative and with absolute links")


if __name__ == "__main__":
    main()
