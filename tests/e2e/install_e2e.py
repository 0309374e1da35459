#!/usr/bin/env python3
"""The program as an install leaves it: `cmake --install` into a fresh prefix, then the installed
program started by itself, as its desktop entry would, from a folder that is not the source tree.

Its feeds come from the showcase server it starts on 127.0.0.1 when nothing answers at the feed
address, and that server ends with the program, whether it quits or is killed.

usage: install_e2e.py --build B --work W --shots DIR SCENARIO
"""

import argparse
import os
import shutil
import signal
import socket
import subprocess
import sys
import time

from desktop import CheckFailed, Desktop
from scenario_run import elapsed_log, fresh_folder, run_scenario
from velnorzui_e2e import IDENTITY, document_colour, document_screen_check, fetch_document, showcase_check, tap_point

SERVER_BOUND = 20.0


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def listens(port):
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        return probe.connect_ex(("127.0.0.1", port)) == 0


def wait_until(condition, what, timeout=SERVER_BOUND):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise CheckFailed("%s within %.0f s" % (what, timeout))
        time.sleep(0.05)


def install(build, prefix, log):
    shutil.rmtree(prefix, ignore_errors=True)
    result = subprocess.run(["cmake", "--install", build, "--prefix", prefix], capture_output=True, text=True)
    if result.returncode != 0:
        raise CheckFailed("cmake --install failed (%d): %s" % (result.returncode, result.stderr[-2000:]))
    log("installed into %s" % prefix)
    return os.path.join(prefix, "bin", "velnorzui")


def start_installed(desktop, work, port):
    """Starts the installed program on the scenario's display with nothing of the source tree
    in its environment; returns once its window shows."""
    env = desktop._env()
    for name in ("VELNORZUI_RESOURCES", "VELNORZUI_SHOWCASE_URL"):
        env.pop(name, None)
    # The program's own feed address on a port of this test's, so tests running at once never meet.
    env["VELNORZUI_SHOWCASE_URL"] = "http://127.0.0.1:%d" % port
    # The HTTP cache of this scenario's own, not the user's.
    env["XDG_CACHE_HOME"] = os.path.join(work, "cache")
    os.makedirs(work, exist_ok=True)
    previous = os.getcwd()
    os.chdir(work)
    try:
        desktop.start_program(env=env)
    finally:
        os.chdir(previous)
    wait_until(lambda: listens(port), "the program started no showcase server at 127.0.0.1:%d" % port)
    desktop.server_url = desktop.base_url = "http://127.0.0.1:%d" % port
    desktop.log("the program's showcase server answers at %s" % desktop.server_url)


def open_first_feed(desktop):
    document = fetch_document(desktop, "/r_aww.json")
    # As a person would: the jump is tapped where the home screen shows it, once it shows.
    desktop.wait_for("home-screen", showcase_check(desktop, IDENTITY, with_caption=True))
    desktop.click(*tap_point("first feed jump"))
    desktop.wait_for("feed-opened", document_screen_check(desktop, document_colour(document)))


def scenario_installed_program_opens_a_feed_and_its_server_ends_with_it(desktop, options):
    port = free_port()
    start_installed(desktop, options.work, port)
    open_first_feed(desktop)
    desktop.key("ctrl+q")
    desktop.quitting = True
    code = desktop.app.wait(timeout=20)
    if code != 0:
        raise CheckFailed("the installed program ended with status %d after Ctrl+Q" % code)
    wait_until(lambda: not listens(port), "the showcase server still answers after the program ended")


def scenario_the_showcase_server_ends_when_the_program_is_killed(desktop, options):
    port = free_port()
    start_installed(desktop, options.work, port)
    desktop.quitting = True
    desktop.app.send_signal(signal.SIGKILL)
    desktop.app.wait(timeout=20)
    wait_until(lambda: not listens(port), "the showcase server still answers after the program was killed")


SCENARIOS = {
    "installed_program_opens_a_feed_and_its_server_ends_with_it": (
        scenario_installed_program_opens_a_feed_and_its_server_ends_with_it
    ),
    "the_showcase_server_ends_when_the_program_is_killed": scenario_the_showcase_server_ends_when_the_program_is_killed,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--shots", required=True)
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    options = parser.parse_args()
    log = elapsed_log()
    shots = fresh_folder(options.shots, options.scenario)
    options.work = fresh_folder(options.work, options.scenario)
    program = install(options.build, os.path.join(options.work, "prefix"), log)
    resources = os.path.join(options.work, "prefix", "share", "velnorzui")
    desktop = Desktop(program, None, resources, shots, log)

    def scenario():
        desktop.start_display()
        SCENARIOS[options.scenario](desktop, options)

    return run_scenario(desktop, scenario, log, shots)


if __name__ == "__main__":
    sys.exit(main())
