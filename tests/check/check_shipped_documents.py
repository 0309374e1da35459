#!/usr/bin/env python3
"""Runs velnorzui-check --recursive over every shipped screen document and over the feeds a
velnorzui-showcase started here serves on 127.0.0.1, and expects status 0 (nothing skipped)."""

import argparse
import pathlib
import subprocess
import sys

from showcase_process import start_server


def run_check(check, targets):
    result = subprocess.run([check, "--recursive", *targets], capture_output=True, text=True)
    sys.stdout.write(result.stdout)
    sys.stderr.write(result.stderr)
    return result.returncode


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--check", required=True)
    parser.add_argument("--server", required=True)
    parser.add_argument("--data", required=True)
    arguments = parser.parse_args()

    shipped = sorted(str(path) for path in pathlib.Path(arguments.data).rglob("*.json"))
    if not shipped:
        sys.exit("no shipped documents found")
    status = run_check(arguments.check, shipped)
    if status != 0:
        sys.exit(f"shipped documents: velnorzui-check exited with {status}")

    server, base = start_server(arguments.server)
    try:
        status = run_check(arguments.check, [base + "/r_aww.json", base + "/r_lolcats.json"])
    finally:
        server.terminate()
        server.wait()
    if status != 0:
        sys.exit(f"served documents: velnorzui-check exited with {status}")
    print(f"{len(shipped)} shipped documents and the served feeds read without findings")


if __name__ == "__main__":
    main()
