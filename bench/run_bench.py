#!/usr/bin/python3
"""Benchmarks our extraction engine against the extractors users would pick
instead, next to what this machine can do at best, and checks our output.

Corpora are generated from a seed and cached; every corpus is measured at
half and full size. Then the cancel latency is measured on two archives of one
large entry each. Results go to bench/results/report-DATE-TIME.md, .csv and
.png (report-DATE-TIME-quick.* with --quick).
"""

import argparse
import datetime
import shutil
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

from harness import (cancel, cancel_archives, check, corpus, large_entry, limits,  # noqa: E402
                     machine, report, runner, tools, trees)

REPO = HERE.parent
RESULTS = HERE / "results"
DEFAULT_TOOL = REPO / "build/release/unzip32/tool/orbisk-unzip"
ZIP64_DISK = 12e9  # its archive, the reference tree and one tool's tree
SIZES = ("half", "full")  # the smaller first: the full table shows the growth


def parse_args():
    parser = argparse.ArgumentParser(prog="bench/run-bench",
                                     description=__doc__.split("\n\n")[0])
    parser.add_argument("--quick", action="store_true",
                        help=f"corpora at {corpus.QUICK_FRACTION:g} of their size, 3 runs")
    parser.add_argument("--runs", type=int, help="timed runs per tool after the warm-up "
                                                 "(default 5, 3 with --quick)")
    parser.add_argument("--corpora", default=",".join(corpus.DEFAULT_CORPORA),
                        help="comma-separated, from: " + ", ".join(corpus.names()))
    parser.add_argument("--zip64", action="store_true",
                        help="add the zip64 corpus (one entry over 4 GiB; about 10 GB of disk)")
    parser.add_argument("--sizes", default="half,full",
                        help="half (each corpus's smaller size: a tenth for million), full or "
                             "both")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--tool", type=Path, default=DEFAULT_TOOL,
                        help="our engine's command-line tool (built first if it is the default "
                             "and missing)")
    parser.add_argument("--no-engine", action="store_true", help="measure the peers only")
    parser.add_argument("--peers", default=",".join(tools.DEFAULT_PEERS),
                        help="comma-separated; those not installed are skipped")
    parser.add_argument("--no-cancel", action="store_true",
                        help="skip the cancel latency measure")
    parser.add_argument("--cancel-only", action="store_true",
                        help="measure the cancel latency only")
    parser.add_argument("--work", type=Path, default=RESULTS / "work",
                        help="the folder the tools write their trees in (default "
                             "bench/results/work); one on another file system measures that one")
    args = parser.parse_args()
    if args.cancel_only and (args.no_cancel or args.no_engine):
        parser.error("--cancel-only measures our engine: not with --no-cancel or --no-engine")
    args.corpora = [c for c in args.corpora.split(",") if c]
    if args.zip64 and "zip64" not in args.corpora:
        args.corpora.append("zip64")
    unknown = [c for c in args.corpora if c not in corpus.names()]
    args.sizes = [s for s in SIZES if s in args.sizes.split(",")]
    if unknown or not args.sizes:
        parser.error(f"unknown corpus {unknown}" if unknown else "--sizes needs half or full")
    args.cancel_runs = cancel.RUNS if args.runs is None else args.runs
    if args.runs is None:
        args.runs = 3 if args.quick else 5
    args.cancel = not (args.no_cancel or args.no_engine)
    args.work = args.work.resolve()
    if args.cancel_only:
        args.corpora = []
    if args.runs < 1:
        parser.error("--runs must be at least 1")
    return args


def engine_tool(args):
    if args.no_engine:
        return None
    if not args.tool.exists() and args.tool == DEFAULT_TOOL:
        print("Building our engine's tool (release preset) ...", flush=True)
        steps = [["cmake", "--build", "--preset", "release", "--target", "orbisk-unzip", "-j2"]]
        if not (REPO / "build/release/CMakeCache.txt").exists():
            steps.insert(0, ["cmake", "--preset", "release"])
        for step in steps:
            done = subprocess.run(step, cwd=REPO, capture_output=True, text=True)
            if done.returncode != 0:
                print((done.stdout + done.stderr)[-3000:], file=sys.stderr)
                sys.exit("run-bench: cannot build orbisk-unzip; run with --no-engine to measure "
                         "the peers only")
    if not args.tool.exists():
        sys.exit(f"run-bench: {args.tool} does not exist (--tool PATH, or --no-engine)")
    return tools.engine(args.tool.resolve())


def corpus_tools(data, all_tools):
    """The tools that read data's archives, and the decoders of its limits."""
    chosen = [t for t in all_tools if t.is_engine or tools.reads(t, data.name)]
    left_out = [t.name for t in all_tools if t not in chosen]
    if left_out:
        print(f"  left out, as they do not read this method: {', '.join(left_out)}")
    if large_entry.is_large(data.name):
        missing = large_entry.missing_decoders(data.name)
        if missing:
            print(f"  not installed, so its limit is not measured: {', '.join(missing)}")
        chosen += large_entry.decoder_tools(data.name, data.folder)
    return chosen


def bench_corpus(data, all_tools, helper, runs, work_root):
    """Times every tool on data, with the limits measured in the same rounds."""
    print(f"\n== {data.title}", flush=True)
    all_tools = corpus_tools(data, all_tools)
    work = work_root / f"{data.name}-{data.label}"
    found, limit_runs, limit_errors = {}, [], []
    reference = work / "reference"
    remove = trees.tree_remover(helper)
    runner.fresh(reference, remove)
    if large_entry.is_large(data.name):
        # The entry's own bytes, kept beside the archive: no extractor is trusted to make them.
        (reference / large_entry.ENTRY).hardlink_to(data.folder / large_entry.PAYLOAD)
    else:
        check.reference_tree(data.archives, reference)

    def inspect(name, dest):
        found[name] = check.differences(dest, reference)

    def limits_round():
        if limit_errors:
            return ""
        try:
            limit_runs.append(limits.measure_once(helper, data, work / "limits"))
        except RuntimeError as error:
            limit_errors.append(str(error))
            print(f"!!! limits FAILED: {error}", flush=True)
            return ""
        return f"; writing from memory {limit_runs[-1]['seconds']['write_1'][0]:.2f} s"

    logs = RESULTS / "logs" / work.name
    measured = {tool.name: runner.Measured(tool) for tool in all_tools}
    runner.warm_up(all_tools, data.archives, work, logs, measured, inspect, remove,
                   data.replaces)
    remove(reference)
    runner.timed_rounds(all_tools, data.archives, work, logs, measured, runs, limits_round,
                        remove, data.replaces)
    shutil.rmtree(work, ignore_errors=True)
    outcome = report.Outcome(data, measured, limits.summarise(limit_runs) if limit_runs else None)
    _add_notes(outcome, found, limit_errors)
    return outcome


def _add_notes(outcome, found, limit_errors):
    """What went wrong, under the corpus's table; ours is also printed at once."""
    if limit_errors:
        outcome.notes.append(f"limits FAILED: {limit_errors[0]}")
    for name, lines in found.items():
        if name == tools.ENGINE:
            outcome.differences = lines
        elif lines:
            outcome.notes.append(f"{name}'s tree differs from Python's: " + "; ".join(lines[:3]))
    for m in outcome.measured.values():
        if m.failures:
            unique = list(dict.fromkeys(m.failures))
            outcome.notes.append(f"{m.tool.name} FAILED {len(m.failures)} times: "
                                 + "; ".join(unique[:3]) + (" ..." if len(unique) > 3 else ""))
    if outcome.differences:
        print(f"\n!!! OUR TREE DIFFERS FROM PYTHON'S EXTRACTION on {outcome.corpus.title}:",
              flush=True)
        for line in outcome.differences:
            print(f"!!!   {line}")
        outcome.notes.append("our tree DIFFERS from Python's extraction: "
                             + "; ".join(outcome.differences[:5]))


def bench_cancel(args):
    """The cancel latency on each cancel archive, in the release build's engine."""
    print("\n== Cancel latency", flush=True)
    print("Building the cancel helper (release preset) ...", flush=True)
    try:
        helper = cancel.build_helper(REPO)
    except RuntimeError as error:
        print(error, file=sys.stderr)
        sys.exit("run-bench: cannot build the cancel helper; run with --no-cancel to skip it")
    outcomes = []
    for case in cancel_archives.CASES:
        archive = cancel_archives.ensure(case, args.quick, args.seed, RESULTS / "corpus")
        work = args.work / f"cancel-{case}"
        after = (0.0, 0.0)
        try:
            after = cancel.delays(helper, archive, work)
            print(f"  {archive.title}; cancel {after[0]:.2f}–{after[1]:.2f} s after the start "
                  f"(from {cancel.AFTER_SHARES[0]:g} to {cancel.AFTER_SHARES[1]:g} of an "
                  "uncancelled run)", flush=True)
            outcomes.append(cancel.measure(helper, archive, after, args.cancel_runs, work))
        except RuntimeError as error:
            line = f"FAIL: {case}: the cancel helper failed: {error}"
            print(line, flush=True)
            outcomes.append(cancel.CancelOutcome(archive, after, [], [line]))
    return outcomes


def main():
    args = parse_args()
    RESULTS.mkdir(exist_ok=True)
    args.work.mkdir(parents=True, exist_ok=True)
    facts = machine.describe(args.work)
    if facts["filesystem"] in ("tmpfs", "ramfs"):
        print(f"warning: {args.work} is in memory ({facts['filesystem']}); "
              "times will not show the disk", file=sys.stderr)
    if "zip64" in args.corpora:
        free = shutil.disk_usage(args.work).free
        if free < ZIP64_DISK:
            sys.exit(f"run-bench: the zip64 corpus needs about {ZIP64_DISK / 1e9:.0f} GB free "
                     f"under {args.work}; there are {free / 1e9:.1f} GB")
    ours = engine_tool(args) if args.corpora else None
    peers, missing = tools.peers([p for p in args.peers.split(",") if p]) if args.corpora \
        else ([], [])
    if missing:
        print(f"not installed, skipped: {', '.join(missing)}")
    if args.corpora and not peers:
        sys.exit("run-bench: no peer is installed")
    if args.corpora:
        print("Building the limits helper ...", flush=True)
        helper = limits.build_helper(REPO / "build" / "bench")
    all_tools = ([ours] if ours else []) + peers

    outcomes = []
    for name in args.corpora:
        fraction = 1.0 if (not args.quick or name in corpus.NEVER_QUICK) else corpus.QUICK_FRACTION
        smaller, share = corpus.smaller_size(name)
        for size in args.sizes:
            label, scale = (smaller, share) if size == "half" else ("full", 1.0)
            data = corpus.ensure(name, label, fraction * scale, args.seed, RESULTS / "corpus")
            outcomes.append(bench_corpus(data, all_tools, helper, args.runs, args.work))
        print()
        print(report.markdown_table(outcomes[-1], outcomes[-2] if len(args.sizes) == 2 else None))
    cancels = bench_cancel(args) if args.cancel else []
    if cancels:
        print()
        print(report.cancel_table(cancels, args.quick))

    header = {
        "date": datetime.datetime.now().isoformat(timespec="seconds"),
        "command": " ".join(["bench/run-bench"] + sys.argv[1:]),
        "seed": args.seed,
        "runs": f"{args.runs} per tool, interleaved, after one warm-up round",
        **({"cancel runs": f"{args.cancel_runs} per archive after one warm-up run, with "
                           "build/release's engine"} if cancels else {}),
        **{k: v for k, v in facts.items() if k != "filesystem"},
        "tools": "; ".join(f"{t.name}: {t.version or t.commands(Path('DEST'), [Path('A')])[0].argv[0]}"
                           for t in all_tools),
    }
    # One set of files per run, so a partial run never overwrites a full one.
    stamp = datetime.datetime.now().strftime("%Y%m%d-%H%M%S")
    stem = RESULTS / f"report-{stamp}{'-quick' if args.quick else ''}"
    text = report.markdown(outcomes, header, args.quick, cancels)
    stem.with_suffix(".md").write_text(text)
    report.write_csv(outcomes, stem.with_suffix(".csv"), cancels, args.quick)
    if outcomes:  # the plot shows the corpora only
        report.plot(outcomes, stem.with_suffix(".png"))
    goals = report.goal_lines(outcomes, args.quick, cancels)
    if goals:
        print("Our engine against its goals:\n" + "\n".join(goals))
    print(f"\nWrote {stem}.md, {stem.name}.csv" + (f" and {stem.name}.png" if outcomes else ""))

    bad = [f"{o.corpus.name} ({o.corpus.label})" for o in outcomes
           if o.differences or o.limits is None or any(m.failures for m in o.measured.values())]
    bad += [f"cancel latency on {c.archive.case}" for c in cancels if c.failures]
    if bad:
        print("\nFAILED: " + ", ".join(bad) + " — see the notes under their tables",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
