"""Cancel latency: how soon our engine returns once a cancel is requested in
the middle of a large entry, and whether it leaves a file behind. Measured by
the orbisk-bench-cancel helper, built with the engine (release preset)."""

import json
import shutil
import statistics
import subprocess
from dataclasses import dataclass
from pathlib import Path

TARGET = "orbisk-bench-cancel"
RUNS = 5  # timed runs per archive unless --runs says otherwise
# When the cancel is due, as shares of the time the same extraction takes
# uncancelled, so it lands inside the entry however fast the engine decodes.
AFTER_SHARES = (0.3, 0.6)
NEVER = 3600.0  # a delay no extraction here reaches
GOAL_SECONDS = 0.5
UZ_CANCELLED = 11


@dataclass
class CancelOutcome:
    archive: object  # cancel_archives.CancelArchive
    after: tuple  # (first, last) delay of the timed runs, seconds
    runs: list  # the helper's figures for each run, the warm-up first
    failures: list  # one FAIL line per thing that went wrong in a run

    @property
    def timed(self):
        return [r for r in self.runs if not r["warm_up"]]

    @property
    def latencies(self):
        return [r["latency_s"] for r in self.timed if _measured(r)]

    @property
    def median(self):
        return statistics.median(self.latencies) if self.latencies else None

    @property
    def low(self):
        return min(self.latencies, default=None)

    @property
    def high(self):
        return max(self.latencies, default=None)

    @property
    def seen_median(self):
        seen = [r["seen_s"] for r in self.timed if _measured(r) and r["answered"]]
        return statistics.median(seen) if seen else None

    @property
    def largest_gap(self):
        return max((r["largest_gap_s"] for r in self.timed), default=None)

    @property
    def files_left(self):
        return sum(len(r["left_files"]) for r in self.runs)


def _measured(run):
    return run["requested"] and run["result"] == UZ_CANCELLED


def build_helper(repo):
    """Builds the helper in the release tree (configured first if need be); its path."""
    steps = [["cmake", "--build", "--preset", "release", "--target", TARGET, "-j2"]]
    if not (repo / "build/release/CMakeCache.txt").exists():
        steps.insert(0, ["cmake", "--preset", "release"])
    for step in steps:
        done = subprocess.run(step, cwd=repo, capture_output=True, text=True)
        if done.returncode != 0:
            raise RuntimeError((done.stdout + done.stderr)[-3000:])
    return repo / "build/release/bench" / TARGET


def delays(helper, archive, work):
    """The cancel delays: AFTER_SHARES of the time one extraction of the
    archive takes without a cancel (the helper's run after its warm-up)."""
    runs = _run_helper(helper, archive, (NEVER, NEVER), 1, work)
    if not runs or runs[-1]["requested"]:
        raise RuntimeError("the uncancelled run to time the archive did not finish")
    return tuple(round(share * runs[-1]["call_s"], 3) for share in AFTER_SHARES)


def _run_helper(helper, archive, after, runs, work):
    work = Path(work)
    if work.exists():
        shutil.rmtree(work)
    work.mkdir(parents=True)
    done = subprocess.run([str(helper), "--archive", str(archive.path), "--work", str(work),
                           "--runs", str(runs), "--after-min", str(after[0]),
                           "--after-max", str(after[1])], capture_output=True, text=True)
    shutil.rmtree(work, ignore_errors=True)
    if done.returncode != 0:
        raise RuntimeError(done.stderr.strip() or f"{helper.name} exited {done.returncode}")
    return json.loads(done.stdout)["runs"]


def measure(helper, archive, after, runs, work):
    """One warm-up run, then runs timed ones, each cancelled after a delay in after."""
    found = _run_helper(helper, archive, after, runs, work)
    outcome = CancelOutcome(archive, after, found, [])
    for number, run in enumerate(found):
        label = "warm-up run" if run["warm_up"] else f"run {number}"
        print("    " + _progress_line(label, run), flush=True)
        for line in _failures(archive.case, label, run):
            print(line, flush=True)
            outcome.failures.append(line)
    return outcome


def _failures(case, label, run):
    lines = []
    if run["left_files"]:
        shown = ", ".join(run["left_files"][:3]) + (" ..." if len(run["left_files"]) > 3 else "")
        lines.append(f"FAIL: {case} {label}: the destination holds {len(run['left_files'])} "
                     f"file(s) after the cancel: {shown}")
    if not run["requested"]:
        lines.append(f"FAIL: {case} {label}: the call returned after {run['call_s']:.2f} s, "
                     f"before the cancel was due at {run['after_s']:.2f} s; not measured")
    elif run["result"] != UZ_CANCELLED:
        lines.append(f"FAIL: {case} {label}: the call returned {run['result']} "
                     f"({run['message']!r}) instead of {UZ_CANCELLED} (cancelled) after the "
                     "cancel was requested")
    return lines


def _progress_line(label, run):
    if not run["requested"]:
        return f"{label}: finished in {run['call_s']:.2f} s, before the cancel was due"
    seen = (f"progress saw it after {run['seen_s']:.3f} s" if run["answered"]
            else "no progress call saw it")
    left = (f"FAIL: {len(run['left_files'])} file(s) left" if run["left_files"]
            else "no file left")
    return (f"{label}: cancel at {run['after_s']:.2f} s, returned {run['latency_s']:.3f} s later "
            f"({seen}; {run['bytes_done'] / 1e6:,.0f} MB decoded; result {run['result']}); "
            f"{left}")
