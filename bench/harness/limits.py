"""The machine's limits on a corpus, measured by the orbisk-bench-limits helper."""

import json
import statistics
import subprocess
from dataclasses import dataclass
from pathlib import Path

from .trees import tree_remover

BENCH = Path(__file__).resolve().parent.parent

# (key in the helper's output, row label); write_1 is the limit the tools'
# times are divided by.
MEASURES = (
    ("write_1", "limit: write from memory, 1 thread"),
    ("write_n", "limit: write from memory, {threads} threads"),
    ("replace_1", "limit: replace from memory (unlink, write), 1 thread"),
    ("replace_n", "limit: replace from memory (unlink, write), {threads} threads"),
    ("replace_safe_n",
     "limit: replace in one step from memory (unnamed, renamed onto the old), {threads} threads"),
    ("create_empty", "limit: create the files empty"),
    ("inflate_libdeflate", "limit: inflate in memory, libdeflate"),
    ("inflate_zlib", "limit: inflate in memory, zlib"),
)
REFERENCE = "write_1"


@dataclass
class Limits:
    files: int
    bytes: int
    deflated_bytes: int
    threads: int
    medians: dict  # measure key -> median seconds

    def rows(self):
        """(label, median seconds, measure key) for each measure taken."""
        return [(label.format(threads=self.threads), self.medians[key], key)
                for key, label in MEASURES if key in self.medians]

    @property
    def reference(self):
        return self.medians[REFERENCE]


def build_helper(build_dir):
    """Configures and builds the helper on its own; returns its path."""
    build_dir = Path(build_dir)
    if not (build_dir / "CMakeCache.txt").exists():
        subprocess.run(["cmake", "-S", str(BENCH), "-B", str(build_dir), "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=Release"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(build_dir), "-j2", "--target", "orbisk-bench-limits"],
                   check=True, stdout=subprocess.DEVNULL)
    return build_dir / "orbisk-bench-limits"


def measure_once(helper, corpus, dest):
    """One measured run of every measure (after the helper's own warm-up run)."""
    tree_remover(helper)(dest)
    dest.parent.mkdir(parents=True, exist_ok=True)
    argv = [str(helper), "--manifest", str(corpus.manifest), "--dest", str(dest), "--runs", "1"]
    done = subprocess.run(argv + (["--replace"] if corpus.replaces else []),
                          capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError(done.stderr.strip() or f"{helper.name} exited {done.returncode}")
    return json.loads(done.stdout)


def summarise(found):
    """Limits from several measure_once results: the median of each measure."""
    seconds = {}
    for one in found:
        for key, runs in one["seconds"].items():
            seconds.setdefault(key, []).extend(runs)
    first = found[0]
    return Limits(first["files"], first["bytes"], first["deflated_bytes"], first["threads"],
                  {key: statistics.median(runs) for key, runs in seconds.items()})
