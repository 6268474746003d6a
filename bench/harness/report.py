"""Tables (terminal, Markdown, CSV) and a plot of one benchmark run."""

import csv
from dataclasses import dataclass, field
from typing import Optional

from .cancel import GOAL_SECONDS as CANCEL_GOAL_SECONDS
from .tools import ENGINE

# Per corpus: (what, bound) for our engine on the full size. "speed-up" is
# the fastest peer's time over ours; "speed-up over" (what, bound, row) is a
# limit row's time over ours, for a decoder of the entry's stream; "vs write
# limit" is our time over the time of writing the same bytes from memory on
# one thread, "vs threads' write limit" over that on all cores, "vs threads'
# replace limit" over unlinking and writing each file on all cores, "vs
# threads' one-step replace limit" over replacing each file as the engine
# must, so that a failure keeps the old copy (written unnamed and renamed
# onto it), on all cores; "vs
# grouped" is our time over ours on the corpus GROUPED names, the same kind
# of content in folder order; "growth" is our full time over our time on the
# smaller size.
GOALS = {
    "many-small": (("speed-up", 3.0), ("vs write limit", 1.3)),
    "interleaved": (("speed-up", 3.0), ("vs grouped", 1.1)),
    "replace": (("speed-up", 2.0), ("vs threads' replace limit", 1.3),
                ("vs threads' one-step replace limit", 1.1)),
    "tiny-files": (("vs threads' write limit", 1.3),),
    "shared-folders": (("speed-up", 3.0), ("vs threads' write limit", 1.3)),
    "many-archives": (("speed-up", 3.0),),
    "stored": (("speed-up", 2.0),),
    "few-large": (("speed-up", 1.3),),
    "large-deflate": (("speed-up over", 1.6, "limit: igzip -d (one stream)"),),
    "large-bzip2": (("speed-up over", 1.0, "limit: lbzip2 -d -n2"),),
    "large-xz": (("speed-up", 1.0), ("speed-up over", 1.0, "limit: xz -d -T2")),
    "large-zstd": (("speed-up", 1.0),),
    "large-stored": (("speed-up", 2.0),),
    "million": (("growth", 11.0),),
}
GROUPED = {"interleaved": "many-small"}
# Goals against a limit on all cores: the limit's key and what it is called.
LIMIT_GOALS = {
    "vs threads' write limit": ("write_n", "write"),
    "vs threads' replace limit": ("replace_n", "replace"),
    "vs threads' one-step replace limit": ("replace_safe_n", "one-step replace"),
}
PEAK_GOAL_MIB = 64


@dataclass
class Outcome:
    corpus: object  # corpus.Corpus
    measured: dict  # tool name -> runner.Measured, our engine first
    limits: object  # limits.Limits
    differences: Optional[list] = None  # None when our engine did not run
    notes: list = field(default_factory=list)


@dataclass
class Row:
    name: str
    is_engine: bool
    is_limit: bool
    median: Optional[float]
    low: Optional[float]
    high: Optional[float]
    runs: int
    peak_mib: Optional[float]
    failed: bool
    vs_peer: Optional[float] = None
    vs_limit: Optional[float] = None
    growth: Optional[float] = None  # this size's time over the half size's


def fastest_peer(outcome):
    peers = [m for m in outcome.measured.values()
             if not m.tool.is_engine and not m.tool.is_limit and m.median is not None
             and not m.failures]
    return min(peers, key=lambda m: m.median) if peers else None


def rows(outcome, half=None):
    result = []
    for m in outcome.measured.values():
        seconds = [r.seconds for r in m.runs]
        result.append(Row(m.tool.name, m.tool.is_engine, m.tool.is_limit, m.median,
                          min(seconds, default=None), max(seconds, default=None), len(seconds),
                          m.peak_mib, bool(m.failures)))
    for label, median, _ in (outcome.limits.rows() if outcome.limits else ()):
        result.append(Row(label, False, True, median, None, None, 0, None, False))
    best = fastest_peer(outcome)
    half_rows = {r.name: r for r in rows(half)} if half else {}
    for row in result:
        if row.median is None:
            continue
        if best:
            row.vs_peer = row.median / best.median
        if outcome.limits:
            row.vs_limit = row.median / outcome.limits.reference
        before = half_rows.get(row.name)
        if before and before.median:
            row.growth = row.median / before.median
    return result


def _number(value, digits=2, suffix=""):
    return "" if value is None else f"{value:.{digits}f}{suffix}"


def markdown_table(outcome, half=None):
    lines = [f"### {outcome.corpus.title}", "",
             "| tool | median s | min–max s | vs fastest peer | vs write limit | peak MiB |"
             + (f" full ÷ {half.corpus.label} |" if half else ""),
             "|---|---:|---:|---:|---:|---:|" + ("---:|" if half else "")]
    for row in rows(outcome, half):
        name = f"**{row.name}**" if row.is_engine else row.name
        if row.failed:
            name += " (FAILED)"
        spread = f"{row.low:.2f}–{row.high:.2f}" if row.runs else ""
        cells = [name, _number(row.median), spread, _number(row.vs_peer, 2, "×"),
                 _number(row.vs_limit, 2, "×"), _number(row.peak_mib, 1)]
        if half:
            cells.append(_number(row.growth, 2, "×"))
        lines.append("| " + " | ".join(cells) + " |")
    lines += ["", machine_line(outcome.limits)]
    lines += [f"- {note}" for note in outcome.notes]
    return "\n".join(lines) + "\n"


def machine_line(limits):
    if limits is None:
        return "Machine: limits not measured."
    rates = []
    for key, name in (("inflate_libdeflate", "libdeflate"), ("inflate_zlib", "zlib")):
        if key in limits.medians and limits.deflated_bytes:
            rate = limits.deflated_bytes / limits.medians[key] / 1e6
            rates.append(f"{name} inflates {rate:,.0f} MB/s")
    if limits.files >= 1000:  # fewer files give no steady rate
        rates.append(f"empty files are made at {limits.files / limits.medians['create_empty']:,.0f}/s")
    return "Machine: " + "; ".join(rates) + "." if rates else ""


def cancel_table(cancels, quick=False):
    """The cancel latency on each archive, and what went wrong in its runs."""
    runs = max(len(c.timed) for c in cancels)
    lines = ["### Cancel latency" + (" (quick sizes)" if quick else ""), "",
             "From setting the cancel flag on another thread, as the Cancel button does, to the "
             "return of the engine call whose progress function answers it: "
             f"{runs} runs after one warm-up, the cancel due at delays spread evenly over the "
             f"range shown. Goal: under {CANCEL_GOAL_SECONDS:g} s. \"Progress saw it\" is the "
             "part of the latency until a progress call answered the flag; \"longest progress "
             "gap\" is the longest wait for a progress call in any run.", "",
             "| archive | cancel after s | median s | min–max s | runs | progress saw it, "
             "median s | longest progress gap s | files left |",
             "|---|---:|---:|---:|---:|---:|---:|---:|"]
    for c in cancels:
        spread = f"{c.low:.3f}–{c.high:.3f}" if c.latencies else ""
        left = "none" if not c.files_left else f"**{c.files_left} (FAIL)**"
        cells = [c.archive.title, f"{c.after[0]:.2f}–{c.after[1]:.2f}", _number(c.median, 3),
                 spread, str(len(c.latencies)), _number(c.seen_median, 3),
                 _number(c.largest_gap, 3), left]
        lines.append("| " + " | ".join(cells) + " |")
    lines.append("")
    lines += [f"- {line}" for c in cancels for line in c.failures]
    return "\n".join(lines) + "\n"


def _cancel_goal_lines(cancels):
    lines = []
    for c in cancels:
        what = f"cancel latency on {c.archive.case} ({c.archive.entry_bytes / 1e6:,.0f} MB)"
        if c.median is None:
            lines.append(f"- {what}: not measured (FAILED)")
            continue
        text = (f"median {c.median:.3f} s, slowest {c.high:.3f} s (goal < "
                f"{CANCEL_GOAL_SECONDS:g} s) {'met' if c.median < CANCEL_GOAL_SECONDS else 'MISSED'}")
        if c.median < CANCEL_GOAL_SECONDS <= c.high:
            text += ", but the slowest run is over it"
        if c.failures:
            text += f"; {len(c.failures)} FAIL line(s) under its table"
        lines.append(f"- {what}: {text}")
    return lines


def _measure_growth(full, small, key):
    """A limit measure's full-size median over its smaller size's, or None."""
    if not full or not small or key not in full.medians or not small.medians.get(key):
        return None
    return full.medians[key] / small.medians[key]


def goal_lines(outcomes, quick=False, cancels=()):
    """Our engine on each full-size corpus, and on the cancel archives, against its goals."""
    lines = []
    ours_full, full_rows = {}, {}
    smaller = {o.corpus.name: o for o in outcomes if o.corpus.label != "full"}
    for outcome in outcomes:
        if outcome.corpus.label == "full" and ENGINE in outcome.measured:
            full_rows[outcome.corpus.name] = {
                r.name: r for r in rows(outcome, smaller.get(outcome.corpus.name))}
            ours_full[outcome.corpus.name] = full_rows[outcome.corpus.name][ENGINE]
    for outcome in outcomes:
        if outcome.corpus.label != "full" or ENGINE not in outcome.measured:
            continue
        ours = ours_full[outcome.corpus.name]
        if ours.median is None or ours.failed:
            lines.append(f"- {outcome.corpus.name}: our engine FAILED")
            continue
        checks = []
        for what, bound, *row_name in GOALS.get(outcome.corpus.name, ()):
            if what == "speed-up over":
                limit = full_rows[outcome.corpus.name].get(row_name[0])
                if limit is None or limit.median is None or limit.failed:
                    checks.append((False, f"{row_name[0]} not measured in this run"))
                    continue
                value = limit.median / ours.median
                told = (f"{value:.2f}× faster" if value >= 1 else f"{1 / value:.2f}× slower")
                checks.append((value >= bound, f"{told} than {row_name[0].removeprefix('limit: ')}"
                                               f" (goal: {bound}× faster)"))
            elif what == "growth":
                if ours.growth is None:
                    checks.append((False, "the smaller size was not measured in this run, so "
                                          "the growth is unknown"))
                    continue
                label = smaller[outcome.corpus.name].corpus.label
                # The bare write limit's own growth beside ours: the machine's
                # share of the growth (its writeback, its file system).
                limit_growth = _measure_growth(outcome.limits,
                                               smaller[outcome.corpus.name].limits, "write_n")
                beside = (f", against {limit_growth:.2f}× for the write limit on "
                          f"{outcome.limits.threads} threads" if limit_growth else "")
                checks.append((ours.growth <= bound, f"{ours.growth:.2f}× our time on the "
                                                     f"{label} size{beside} (goal ≤ {bound}×)"))
            elif what == "speed-up" and ours.vs_peer:
                value = 1 / ours.vs_peer
                told = (f"{value:.2f}× faster" if value >= 1 else f"{1 / value:.2f}× slower")
                checks.append((value >= bound, f"{told} than the fastest peer (goal: {bound}× "
                                               "faster)"))
            elif what == "vs write limit" and ours.vs_limit:
                checks.append((ours.vs_limit <= bound, f"{ours.vs_limit:.2f}× the write limit "
                                                       f"(goal ≤ {bound}×)"))
            elif what in LIMIT_GOALS and LIMIT_GOALS[what][0] in outcome.limits.medians:
                key, name = LIMIT_GOALS[what]
                ratio = ours.median / outcome.limits.medians[key]
                checks.append((ratio <= bound, f"{ratio:.2f}× the {name} limit on "
                                               f"{outcome.limits.threads} threads (goal ≤ {bound}×)"))
            elif what == "vs grouped":
                grouped = ours_full.get(GROUPED[outcome.corpus.name])
                if grouped is None or grouped.median is None or grouped.failed:
                    checks.append((False, f"{GROUPED[outcome.corpus.name]} not measured in this "
                                          "run, so the time against it is unknown"))
                    continue
                ratio = ours.median / grouped.median
                checks.append((ratio <= bound, f"{ratio:.2f}× our time on "
                                               f"{GROUPED[outcome.corpus.name]} (goal ≤ {bound}×)"))
        checks.append((ours.peak_mib <= PEAK_GOAL_MIB,
                       f"peak {ours.peak_mib:.1f} MiB (goal ≤ {PEAK_GOAL_MIB})"))
        lines.append(f"- {outcome.corpus.name}: " + "; ".join(
            f"{text} {'met' if ok else 'MISSED'}" for ok, text in checks))
    lines += _cancel_goal_lines(cancels)
    if lines and quick:
        lines.insert(0, "(quick corpora: the goals are for the full ones, so this is a hint only)")
    return lines


def markdown(outcomes, header, quick=False, cancels=()):
    halves = {o.corpus.name: o for o in outcomes if o.corpus.label != "full"}
    parts = ["# Extraction benchmark", ""]
    parts += [f"- {key}: {value}" for key, value in header.items()]
    parts += ["", "Times are medians of wall seconds. Ratios are a time over another time: "
              "below 1× is faster. Peak memory is the largest resident set of one process; "
              "peers run once per archive.", ""]
    goals = goal_lines(outcomes, quick, cancels)
    if goals:
        parts += ["## Our engine against its goals", ""] + goals + [""]
    for outcome in outcomes:
        half = halves.get(outcome.corpus.name) if outcome.corpus.label == "full" else None
        parts.append(markdown_table(outcome, half))
    if cancels:
        parts.append(cancel_table(cancels, quick))
    return "\n".join(parts)


def write_csv(outcomes, path, cancels=(), quick=False):
    halves = {o.corpus.name: o for o in outcomes if o.corpus.label != "full"}
    with open(path, "w", newline="") as out:
        table = csv.writer(out)
        table.writerow(["corpus", "size", "archives", "files", "bytes", "tool", "kind", "median_s",
                        "min_s", "max_s", "runs", "vs_fastest_peer", "vs_write_limit",
                        "peak_mib", "full_over_half", "failed"])
        for outcome in outcomes:
            s = outcome.corpus.summary
            half = halves.get(outcome.corpus.name) if outcome.corpus.label == "full" else None
            for row in rows(outcome, half):
                kind = "engine" if row.is_engine else "limit" if row.is_limit else "peer"
                table.writerow([outcome.corpus.name, outcome.corpus.label, len(s["archives"]),
                                s["files"], s["bytes"], row.name, kind, _number(row.median, 4),
                                _number(row.low, 4), _number(row.high, 4), row.runs,
                                _number(row.vs_peer, 3), _number(row.vs_limit, 3),
                                _number(row.peak_mib, 1), _number(row.growth, 3),
                                int(row.failed)])
        for c in cancels:
            table.writerow([f"cancel-{c.archive.case}", "quick" if quick else "full", 1, 1,
                            c.archive.entry_bytes, ENGINE, "cancel latency",
                            _number(c.median, 4), _number(c.low, 4), _number(c.high, 4),
                            len(c.latencies), "", "", "", "", int(bool(c.failures))])


def plot(outcomes, path):
    """One panel per corpus: median seconds of every tool and limit, per size."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    names = list(dict.fromkeys(o.corpus.name for o in outcomes))
    figure, axes = plt.subplots(len(names), 1, figsize=(10, 3.2 * len(names)), squeeze=False)
    for axis, name in zip(axes[:, 0], names):
        sizes = [o for o in outcomes if o.corpus.name == name]
        labels = [r.name for r in rows(sizes[0]) if r.median is not None]
        height = 0.8 / len(sizes)
        for k, outcome in enumerate(sizes):
            by_name = {r.name: r.median for r in rows(outcome)}
            values = [by_name.get(label) or 0 for label in labels]
            positions = [i + k * height for i in range(len(labels))]
            axis.barh(positions, values, height=height, label=outcome.corpus.label)
        axis.set_yticks([i + height * (len(sizes) - 1) / 2 for i in range(len(labels))], labels)
        axis.invert_yaxis()
        axis.set_xlabel("median wall seconds")
        axis.set_title(sizes[-1].corpus.title if len(sizes) == 1 else
                       f"{name}: full and half size")
        axis.legend(loc="lower right")
        axis.grid(axis="x", alpha=0.3)
    figure.tight_layout()
    figure.savefig(path, dpi=110)
    plt.close(figure)
