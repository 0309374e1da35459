#!/usr/bin/env python3
"""How the program ends, as the person who started it sees it: its exit status and what it says.

A normal end (Ctrl+Q, or the window closed by its window manager) is status 0. A program that
cannot start says why in one line on stderr and ends at once with a status that is not 0: no
display named, a display that does not answer, no resource folder.

usage: startup_e2e.py --program P --resources R --shots DIR SCENARIO
"""

import os
import socket
import subprocess
import sys
import time

from desktop import CheckFailed
from scenario_run import desktop_scenario_main
from velnorzui_e2e import IDENTITY, showcase_check

# A program that cannot start ends long before this; one that runs on invisibly does not.
REFUSAL_BOUND = 15.0


def run_refused(desktop, env_changes, expected_words):
    """Runs the program with `env_changes` applied to the environment (None removes a name) and
    checks that it ends by itself, not with status 0, and with one line naming the reason."""
    env = dict(os.environ)
    for name, value in env_changes.items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    started = time.monotonic()
    try:
        result = subprocess.run(
            [desktop.program], env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=REFUSAL_BOUND
        )
    except subprocess.TimeoutExpired:
        raise CheckFailed("velnorzui still runs %.0f s after it was started without a way to start" % REFUSAL_BOUND)
    took = time.monotonic() - started
    said = result.stderr.decode(errors="replace")
    lines = [line for line in said.splitlines() if line.strip()]
    desktop.log("ended with %d after %.2f s: %r" % (result.returncode, took, said))
    if result.returncode == 0:
        raise CheckFailed("velnorzui ended with status 0 although it could not start: %r" % said)
    if len(lines) != 1 or not lines[0].startswith("velnorzui: "):
        raise CheckFailed("velnorzui did not say why in one line: %r" % said)
    if expected_words not in lines[0]:
        raise CheckFailed("the reason %r does not say %r" % (lines[0], expected_words))
    return took


def scenario_no_display_is_refused_at_once(desktop):
    run_refused(
        desktop,
        {"DISPLAY": None, "WAYLAND_DISPLAY": None, "VELNORZUI_RESOURCES": desktop.resources},
        "no display",
    )


def scenario_a_display_that_does_not_answer_is_refused(desktop):
    # A listening socket that never answers stands for a wedged X server: TCP display N is port
    # 6000 + N, taken where one is free.
    silent = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    for number in range(200, 1000):
        try:
            silent.bind(("127.0.0.1", 6000 + number))
            break
        except OSError:
            continue
    else:
        raise CheckFailed("no free port for a silent display")
    silent.listen(8)
    try:
        took = run_refused(
            desktop,
            {"DISPLAY": "127.0.0.1:%d" % number, "WAYLAND_DISPLAY": None, "VELNORZUI_RESOURCES": desktop.resources},
            "did not answer",
        )
    finally:
        silent.close()
    desktop.log("refused after %.2f s" % took)


def scenario_missing_resources_are_refused(desktop):
    missing = os.path.join(desktop.shots_dir, "no-such-resources")
    desktop.start_display()
    run_refused(desktop, {"DISPLAY": desktop.display, "VELNORZUI_RESOURCES": missing}, "no resource folder")


def start_and_wait_for_home(desktop):
    """Starts the program and waits until its home screen is drawn: a key pressed before the
    program reads its window's input would be lost."""
    desktop.start_display()
    desktop.start_program()
    desktop.wait_for("home-screen", showcase_check(desktop, IDENTITY, with_caption=True))


def scenario_ctrl_q_ends_with_status_0(desktop):
    start_and_wait_for_home(desktop)
    desktop.key("ctrl+q")
    wait_for_end(desktop, "Ctrl+Q")


def scenario_closing_the_window_ends_with_status_0(desktop):
    start_and_wait_for_home(desktop)
    # The window manager closes the window as its close button would: it asks the program to.
    desktop._spawn("openbox", ["openbox", "--sm-disable"], env=desktop._env())
    deadline = time.monotonic() + 20.0
    while "_NET_SUPPORTING_WM_CHECK(WINDOW)" not in subprocess.run(
        ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=desktop._env(), capture_output=True, text=True
    ).stdout:
        if time.monotonic() > deadline:
            raise CheckFailed("openbox did not start within 20 s")
        time.sleep(0.1)
    # A window manager that has only just started may not manage the window yet, and then the
    # key reaches the program instead of the manager: the close is asked for again until it ends.
    deadline = time.monotonic() + 15.0
    while desktop.app.poll() is None and time.monotonic() < deadline:
        try:
            desktop.xdotool("windowactivate", "--sync", desktop.window)
            desktop.xdotool("key", "--clearmodifiers", "alt+F4")
        except CheckFailed:
            if desktop.app.poll() is not None:
                break  # the window went between the look and the key
            raise
        try:
            desktop.app.wait(timeout=2)
        except subprocess.TimeoutExpired:
            desktop.log("the window is still open; closing it again")
    wait_for_end(desktop, "closing the window")


def wait_for_end(desktop, how):
    desktop.quitting = True
    try:
        code = desktop.app.wait(timeout=20)
    except subprocess.TimeoutExpired:
        raise CheckFailed("velnorzui still runs 20 s after %s" % how)
    if code != 0:
        raise CheckFailed("velnorzui ended with status %d after %s, not 0" % (code, how))
    desktop.log("velnorzui ended with status 0 after %s" % how)


SCENARIOS = {
    "no_display_is_refused_at_once": scenario_no_display_is_refused_at_once,
    "a_display_that_does_not_answer_is_refused": scenario_a_display_that_does_not_answer_is_refused,
    "missing_resources_are_refused": scenario_missing_resources_are_refused,
    "ctrl_q_ends_with_status_0": scenario_ctrl_q_ends_with_status_0,
    "closing_the_window_ends_with_status_0": scenario_closing_the_window_ends_with_status_0,
}


def main():
    return desktop_scenario_main(__doc__, SCENARIOS)


if __name__ == "__main__":
    sys.exit(main())
