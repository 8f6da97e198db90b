#!/usr/bin/env python3
"""Runs commands in turn, round after round, and compares their medians.

usage: bench/measure.py [--runs N] [--warmup N] [--target CHECK]... NAME=COMMAND...

Each round runs every command twice, in the order given, so that a change in the machine's
load reaches all of them alike: once for its wall time, taken around its start and its end,
and its processor time (user + system, from the kernel), and once under GNU time for its peak
resident set size (a child started straight from this process would report this process's own
peak, which the kernel counts until the exec). Every command runs in the environment of a boot
service (bench/service.env), with its output thrown away, and must exit 0. COMMAND is split as
a shell would split it, but no shell runs.

The table gives each command's medians and their ratios to the first command's. A CHECK reads
"A/B METRIC<=BOUND", METRIC one of wall, peak and cpu, for example "program/floor wall<=0.75".
Exit status 1 when a check fails, 2 for a bad command line or a command that failed.
"""

import argparse
import os
import re
import shlex
import shutil
import statistics
import sys
import tempfile
import time
from pathlib import Path

GNU_TIME = "/usr/bin/time"
CHECK = re.compile(r"^\s*([^/\s]+)/(\S+)\s+(wall|peak|cpu)\s*<=\s*([0-9.]+)\s*$")


def fail(message):
    print(f"measure.py: {message}", file=sys.stderr)
    sys.exit(2)


def service_environment():
    lines = (Path(__file__).parent / "service.env").read_text().splitlines()
    return dict(line.split("=", 1) for line in lines if line and not line.startswith("#"))


def parse_command(text, environment):
    name, separator, command = text.partition("=")
    words = shlex.split(command)
    if not separator or not name or not words:
        fail(f"not NAME=COMMAND: {text}")
    program = words[0] if "/" in words[0] else shutil.which(words[0], path=environment["PATH"])
    if program is None:
        fail(f"{words[0]} is not on the boot service's PATH")
    return name, [program, *words[1:]]


def parse_check(text, names):
    match = CHECK.match(text)
    if match is None or match[1] not in names or match[2] not in names:
        fail(f"not a check A/B METRIC<=BOUND of two of the commands: {text}")
    return match[1], match[2], match[3], float(match[4])


def spawn(argv, environment):
    """Wall seconds, processor seconds and exit status of one run, its output thrown away."""
    null = os.open(os.devnull, os.O_RDWR)
    try:
        start = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, environment,
                             file_actions=[(os.POSIX_SPAWN_DUP2, null, descriptor)
                                           for descriptor in (0, 1, 2)])
        _, status, usage = os.wait4(pid, 0)
        wall = time.perf_counter() - start
    finally:
        os.close(null)
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        fail(f"exit status {code}: {shlex.join(argv)}")
    return wall, usage.ru_utime + usage.ru_stime


def peak_kib(argv, environment, report):
    spawn([GNU_TIME, "-f", "%M", "-o", report, *argv], environment)
    return int(Path(report).read_text().split()[-1])


def main():
    parser = argparse.ArgumentParser(usage=__doc__.splitlines()[2].removeprefix("usage: "))
    parser.add_argument("--runs", type=int, default=21)
    parser.add_argument("--warmup", type=int, default=1)
    parser.add_argument("--target", action="append", default=[])
    parser.add_argument("commands", nargs="+", metavar="NAME=COMMAND")
    options = parser.parse_args()
    if not os.access(GNU_TIME, os.X_OK):
        fail(f"needs GNU time, {GNU_TIME} (apt-get install time)")
    environment = service_environment()
    commands = [parse_command(text, environment) for text in options.commands]
    names = [name for name, _ in commands]
    if len(set(names)) != len(names):
        fail("two commands have the same name")
    checks = [parse_check(text, names) for text in options.target]

    wall, cpu, peak = ({name: [] for name in names} for _ in range(3))
    with tempfile.TemporaryDirectory() as folder:
        report = os.path.join(folder, "peak")
        for round_number in range(options.warmup + options.runs):
            for name, argv in commands:
                run_wall, run_cpu = spawn(argv, environment)
                run_peak = peak_kib(argv, environment, report)
                if round_number >= options.warmup:
                    wall[name].append(run_wall)
                    cpu[name].append(run_cpu)
                    peak[name].append(run_peak)

    median = {name: {"wall": statistics.median(wall[name]), "cpu": statistics.median(cpu[name]),
                     "peak": statistics.median(peak[name])} for name in names}
    first = median[names[0]]
    print(f"{options.runs} runs of each, in turn; medians; ratios to {names[0]}")
    print(f"{'':16} {'wall ms':>10} {'cpu ms':>9} {'peak KiB':>10} {'wall':>7} {'peak':>7}")
    for name in names:
        m = median[name]
        print(f"{name:16} {m['wall'] * 1e3:10.3f} {m['cpu'] * 1e3:9.1f} {m['peak']:10.0f} "
              f"{m['wall'] / first['wall']:7.3f} {m['peak'] / first['peak']:7.3f}")

    missed = False
    for a, b, metric, bound in checks:
        ratio = median[a][metric] / median[b][metric]
        missed |= ratio > bound
        print(f"target {a}/{b} {metric} {ratio:.3f} <= {bound:g}: "
              f"{'holds' if ratio <= bound else 'MISSED'}")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
