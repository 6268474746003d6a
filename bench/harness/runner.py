"""Timing: each tool extracts a corpus into a fresh folder, runs interleaved.

For a corpus that replaces, the tool first extracts it once, untimed, and
the timed run extracts it again over that tree.

A round runs every tool once (A B C A B C ...), so drift in the machine's
state spreads over all tools alike; round 0 warms the caches and is not
counted. Clearing the destination and syncing happen outside the timed part.
"""

import os
import statistics
import subprocess
import time
from dataclasses import dataclass, field


@dataclass
class Run:
    seconds: float
    peak_kib: int  # largest resident set of any one process of the run
    failures: list  # one line per process that exited non-zero


@dataclass
class Measured:
    tool: object
    runs: list = field(default_factory=list)
    failures: list = field(default_factory=list)

    @property
    def median(self):
        return statistics.median(r.seconds for r in self.runs) if self.runs else None

    @property
    def peak_mib(self):
        return max(r.peak_kib for r in self.runs) / 1024 if self.runs else None


def fresh(folder, remove):
    """folder made empty and synced; remove(folder) removes a tree."""
    remove(folder)
    folder.mkdir(parents=True)
    os.sync()


# Peak memory comes from GNU time rather than from our own wait: Linux keeps
# the high-water mark across exec, so a child forked from this Python process
# would report at least this process's size. time's own is a megabyte or two.
TIME = "/usr/bin/time"


def _peak_kib(report):
    """The %M figure: the last line, after any 'Command exited with ...'."""
    lines = report.read_text().split()
    return int(lines[-1]) if lines and lines[-1].isdigit() else 0


def _last_line(log_path):
    with open(log_path, "rb") as log:
        log.seek(max(0, log_path.stat().st_size - 4096))
        lines = log.read().decode(errors="replace").strip().splitlines()
    return lines[-1] if lines else "(no output)"


def run_once(tool, dest, archives, log_path):
    """Times one extraction of archives into dest, which must be fresh."""
    peak, failures = 0, []
    memory = log_path.with_suffix(".rss")
    with open(log_path, "ab") as log:
        started = time.perf_counter()
        for command in tool.commands(dest, archives):
            done = subprocess.run([TIME, "-f", "%M", "-o", str(memory)] + command.argv,
                                  cwd=command.cwd, stdin=subprocess.DEVNULL, stdout=log,
                                  stderr=subprocess.STDOUT)
            peak = max(peak, _peak_kib(memory))
            if done.returncode != 0:
                log.flush()
                failures.append(f"exit {done.returncode} on {command.label}, saying "
                                f"{_last_line(log_path)!r}")
        seconds = time.perf_counter() - started
    memory.unlink(missing_ok=True)
    return Run(seconds, peak, failures)


def _log_of(logs, tool):
    logs.mkdir(parents=True, exist_ok=True)
    return logs / f"{tool.name}.log"


def prepare(tool, dest, archives, log, replaces, remove):
    """A fresh dest; for a corpus that replaces, with the tool's own first
    extraction in it. Returns the failures of that first extraction."""
    fresh(dest, remove)
    if not replaces:
        return []
    failures = run_once(tool, dest, archives, log).failures
    os.sync()
    return failures


def warm_up(tools, archives, work, logs, results, inspect, remove, replaces=False):
    """The untimed round 0: each tool once, its tree shown to inspect(name, dest),
    then removed, so only one tree at a time takes disk space."""
    for tool in tools:
        dest = work / tool.name
        log = _log_of(logs, tool)
        log.unlink(missing_ok=True)
        results[tool.name].failures.extend(
            prepare(tool, dest, archives, log, replaces, remove))
        results[tool.name].failures.extend(run_once(tool, dest, archives, log).failures)
        inspect(tool.name, dest)
        remove(dest)
    print("    round 0 (warm-up): " + ", ".join(t.name for t in tools), flush=True)


def timed_rounds(tools, archives, work, logs, results, runs, each_round, remove,
                 replaces=False):
    """runs rounds of every tool in turn; each_round() runs after every round
    and returns words for the progress line."""
    for round_number in range(1, runs + 1):
        for tool in tools:
            dest = work / tool.name
            log = _log_of(logs, tool)
            results[tool.name].failures.extend(
                prepare(tool, dest, archives, log, replaces, remove))
            run = run_once(tool, dest, archives, log)
            results[tool.name].runs.append(run)
            results[tool.name].failures.extend(run.failures)
            remove(dest)
        said = each_round()
        print(f"    round {round_number}: " + ", ".join(
            f"{t.name} {results[t.name].runs[-1].seconds:.2f} s" for t in tools) + said,
            flush=True)
