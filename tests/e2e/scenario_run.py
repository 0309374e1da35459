"""What every scenario script and benchmark on a private desktop shares: the program's
command-line options, a log stamped with the seconds since the start, and one scenario run that
closes the desktop whatever happens and turns the outcome into an exit status."""

import argparse
import os
import shutil
import sys
import time

from desktop import CheckFailed


def program_parser(description):
    """A parser that already asks for the program and its resources folder."""
    parser = argparse.ArgumentParser(description=description, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True)
    parser.add_argument("--resources", required=True)
    return parser


def scenario_parser(description, scenarios):
    """A parser for a script that runs one of `scenarios` (by name) and keeps its screenshots."""
    parser = program_parser(description)
    parser.add_argument("--shots", required=True)
    parser.add_argument("scenario", choices=sorted(scenarios))
    return parser


def fresh_folder(parent, name):
    """`parent`/`name`, emptied of what an earlier run left there."""
    path = os.path.join(parent, name)
    shutil.rmtree(path, ignore_errors=True)
    return path


def elapsed_log(stream=None, decimals=2):
    """A log function that stamps each line with the seconds since this call."""
    started = time.monotonic()

    def log(message):
        print("[%6.*f] %s" % (decimals, time.monotonic() - started, message), file=stream or sys.stdout, flush=True)

    return log


def run_scenario(desktop, scenario, log, shots):
    """Runs `scenario()`, closes `desktop` in any case, and returns 0 when neither the scenario nor
    the desktop's close found a fault, 1 when one did."""
    try:
        scenario()
    except CheckFailed as failure:
        desktop.close()
        log("FAILED: %s" % failure)
        return 1
    except BaseException:
        desktop.close()
        raise
    complaint = desktop.close()
    if complaint:
        log("FAILED: %s" % complaint)
        return 1
    log("passed; screenshots in %s" % shots)
    return 0


def scenarios_in(namespace):
    """The scenarios a script defines as functions named "scenario_" and the scenario's name, from
    its `namespace` (its globals()), by name."""
    prefix = "scenario_"
    return {name[len(prefix) :]: value for name, value in namespace.items() if name.startswith(prefix)}


def desktop_scenario_main(description, scenarios):
    """The whole main of a script whose scenarios need only the desktop: parses the options, runs
    the chosen scenario with the desktop, and returns the exit status."""
    options = scenario_parser(description, scenarios).parse_args()
    log = elapsed_log()
    shots = fresh_folder(options.shots, options.scenario)
    from desktop import Desktop

    desktop = Desktop(options.program, None, os.path.abspath(options.resources), shots, log)
    return run_scenario(desktop, lambda: scenarios[options.scenario](desktop), log, shots)


def work_scenario_main(description, scenarios, run, extra_options=()):
    """The whole main of a script whose scenarios make their files in a work folder of their own:
    parses the options (those of `scenario_parser`, --work, and `extra_options`, pairs of a flag
    and its keyword arguments), runs `run(desktop, options, work)` with the chosen scenario's
    function in `options.run`, removes the work folder when the scenario passed (its screenshots
    stay) and returns the exit status."""
    parser = scenario_parser(description, scenarios)
    parser.add_argument("--work", required=True)
    for flag, arguments in extra_options:
        parser.add_argument(flag, **arguments)
    options = parser.parse_args()
    options.run = scenarios[options.scenario]
    log = elapsed_log()
    shots = fresh_folder(options.shots, options.scenario)
    work = fresh_folder(options.work, options.scenario)
    os.makedirs(work)
    from desktop import Desktop

    desktop = Desktop(options.program, None, os.path.abspath(options.resources), shots, log)
    status = run_scenario(desktop, lambda: run(desktop, options, work), log, shots)
    if status == 0:
        shutil.rmtree(work, ignore_errors=True)
    return status


def bench_work(options):
    """The benchmark's work folder (--work), absolute and emptied of what an earlier run left there."""
    work = os.path.abspath(options.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    return work


def bench_desktop(options, work, log):
    """A desktop for the program of the options, with its screenshots in `work`/shots."""
    from desktop import Desktop

    return Desktop(options.program, None, os.path.abspath(options.resources), os.path.join(work, "shots"), log)


def run_on_display(desktop, server, log, measure):
    """Starts `desktop`'s display and returns what `measure()` returns; None when a check failed
    (logged). Stops `server` and closes the desktop in any case."""
    try:
        desktop.start_display()
        return measure()
    except CheckFailed as failure:
        log("FAILED: %s" % failure)
        return None
    finally:
        server.stop()
        desktop.close()
