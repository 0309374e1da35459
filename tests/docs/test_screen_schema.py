#!/usr/bin/env python3
"""The screen schema against real documents: every shipped document validates; each document of
BROKEN breaks one rule and does not validate; each of VALID does. velnorzui-check must agree: no
findings for what validates, at least one for what does not."""

import argparse
import json
import pathlib
import struct
import subprocess
import sys
import tempfile
import zlib

import jsonschema

LABEL = {"widget": "label", "text": "a", "x": 1, "y": 2}
IMAGE = {"widget": "image", "x": 1, "y": 2, "images": [{"image_path": "p.png", "target_scale": 1}]}
RECT = {"x": 0, "y": 0, "width": 10, "height": 10}
JUMP = {"widget": "jump", "x": 1, "y": 2, "image_normal": "p.png", "target_view": RECT}


def widgets(*items):
    return {"widgets": list(items)}


def changed(base, **keys):
    result = dict(base)
    for key, value in keys.items():
        if value is None:
            result.pop(key, None)
        else:
            result[key] = value
    return result


VALID = {
    "empty document": {},
    "every key": {"background_color": {"r": 0, "g": 128, "b": 255}, "viewport": RECT,
                  "viewport_limit": changed(RECT, x=-5, width=20),
                  "widgets": [LABEL, IMAGE, changed(JUMP, image_selected="p.png", screen_path="s.json")]},
    "scale zero and rotation beyond a turn": widgets(changed(LABEL, scale=0, rotation=450)),
    "empty text": widgets(changed(LABEL, text="")),
    "web address as a screen path": widgets(changed(JUMP, screen_path="http://127.0.0.1:1/s.json")),
    "negative and fractional numbers": widgets(changed(LABEL, x=-1.5e3, y=0.25)),
}

# The program reads these without a finding, the schema is stricter: a pattern cannot count how
# far a ".." climbs, so the schema refuses every ".." segment.
STRICTER_IN_THE_SCHEMA = {
    "path in a sub-folder that climbs back": widgets(changed(JUMP, image_normal="sub/../p.png")),
}

BROKEN = {
    "root is an array": [LABEL],
    "unknown document key": {"widgit": []},
    "colour component above 255": {"background_color": {"r": 256, "g": 0, "b": 0}},
    "colour component negative": {"background_color": {"r": -1, "g": 0, "b": 0}},
    "colour component fractional": {"background_color": {"r": 1.5, "g": 0, "b": 0}},
    "colour component missing": {"background_color": {"r": 1, "g": 0}},
    "colour with an unknown key": {"background_color": {"r": 1, "g": 0, "b": 0, "a": 9}},
    "viewport of the wrong type": {"viewport": [0, 0, 10, 10]},
    "viewport member missing": {"viewport": changed(RECT, height=None)},
    "viewport member a string": {"viewport": changed(RECT, width="10")},
    "viewport without a width": {"viewport": changed(RECT, width=0)},
    "limit with a negative height": {"viewport_limit": changed(RECT, height=-1)},
    "rectangle beyond the float range": {"viewport": changed(RECT, x=1e39)},
    "widgets not an array": {"widgets": {}},
    "widget element not an object": widgets(7),
    "widget element without a type": widgets(changed(LABEL, widget=None)),
    "unknown widget type": widgets(changed(LABEL, widget="lable")),
    "label without text": widgets(changed(LABEL, text=None)),
    "label text not a string": widgets(changed(LABEL, text=5)),
    "label without x": widgets(changed(LABEL, x=None)),
    "label y a string": widgets(changed(LABEL, y="2")),
    "label with an unknown key": widgets(changed(LABEL, colour="red")),
    "scale a string": widgets(changed(LABEL, scale="2")),
    "rotation beyond the float range": widgets(changed(LABEL, rotation=-1e39)),
    "image without levels": widgets(changed(IMAGE, images=[])),
    "image level without a target scale": widgets(changed(IMAGE, images=[{"image_path": "p.png"}])),
    "image level path not a string": widgets(changed(IMAGE, images=[{"image_path": 1, "target_scale": 1}])),
    "image level with an unknown key": widgets(
        changed(IMAGE, images=[{"image_path": "p.png", "target_scale": 1, "alt": "x"}])),
    "image level not an object": widgets(changed(IMAGE, images=["p.png"])),
    "jump without a target view": widgets(changed(JUMP, target_view=None)),
    "jump target view incomplete": widgets(changed(JUMP, target_view={"x": 0, "y": 0})),
    "jump target view without a size": widgets(changed(JUMP, target_view=changed(RECT, width=0))),
    "jump without a normal image": widgets(changed(JUMP, image_normal=None)),
    "jump screen path not a string": widgets(changed(JUMP, screen_path=3)),
    "absolute path": widgets(changed(JUMP, image_normal="/etc/p.png")),
    "path climbing out": widgets(changed(JUMP, image_normal="../p.png")),
    "path climbing out later": widgets(changed(JUMP, screen_path="sub/../../s.json")),
    "path with a backslash": widgets(changed(JUMP, image_normal="sub\\p.png")),
    "empty path": widgets(changed(JUMP, image_selected="")),
}


def png_pixel():
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", 1, 1, 8, 6, 0, 0, 0)
    pixels = zlib.compress(b"\x00\xff\x00\x00\xff")
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", pixels) + chunk(b"IEND", b"")


def check_status(check, path):
    result = subprocess.run([check, str(path)], capture_output=True, text=True)
    return result.returncode, result.stdout.strip()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--schema", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--check", required=True)
    arguments = parser.parse_args()

    schema = json.loads(pathlib.Path(arguments.schema).read_text())
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    failures = []

    shipped = sorted(pathlib.Path(arguments.data).rglob("*.json"))
    if not shipped:
        failures.append("no shipped documents found")
    for path in shipped:
        for error in validator.iter_errors(json.loads(path.read_text())):
            failures.append(f"shipped {path}: {error.message}")

    with tempfile.TemporaryDirectory() as root:
        data = pathlib.Path(root) / "data"
        (data / "sub").mkdir(parents=True)
        (data / "p.png").write_bytes(png_pixel())
        (data / "s.json").write_text("{}")
        judgements = ((True, True, VALID), (False, True, STRICTER_IN_THE_SCHEMA), (False, False, BROKEN))
        for schema_accepts, program_accepts, cases in judgements:
            for name, document in cases.items():
                if validator.is_valid(document) != schema_accepts:
                    failures.append(f"{name}: the schema {'rejects' if schema_accepts else 'accepts'} it")
                path = data / "case.json"
                path.write_text(json.dumps(document))
                status, output = check_status(arguments.check, path)
                if (status == 0) != program_accepts:
                    failures.append(f"{name}: velnorzui-check exits with {status} ({output})")

    for failure in failures:
        print(failure)
    if failures:
        sys.exit(1)
    print(f"{len(shipped)} shipped documents validate; {len(VALID)} valid and {len(BROKEN)} broken "
          "documents judged alike by the schema and velnorzui-check")


if __name__ == "__main__":
    main()
