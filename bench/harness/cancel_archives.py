"""The archives the cancel latency is measured on: one large entry each, of
source-like text, so decoding takes seconds and a cancel lands well inside it.

Cached under the corpus folder like the corpora, keyed by seed and parameters;
corpus.json, written last, marks an archive's folder complete.
"""

import hashlib
import json
import random
import shutil
import time
import zipfile
from dataclasses import dataclass
from pathlib import Path

from . import content, corpus

GENERATOR_VERSION = 1
MiB = 1 << 20

# name: (zipfile method, full entry bytes, quick entry bytes). 2,000,000,000
# bytes stays below the size at which Python's zipfile needs zip64.
CASES = {
    "deflate": (zipfile.ZIP_DEFLATED, 2_000_000_000, 200_000_000),
    "bzip2": (zipfile.ZIP_BZIP2, 300_000_000, 40_000_000),
}


@dataclass
class CancelArchive:
    case: str
    path: Path
    entry_bytes: int
    archive_bytes: int

    @property
    def title(self):
        return (f"{self.case}: one entry of {self.entry_bytes / 1e6:,.0f} MB "
                f"({self.archive_bytes / 1e6:,.0f} MB compressed)")


def ensure(case, quick, seed, root):
    """The archive of case from the cache under root, generated first if missing."""
    method, full, small = CASES[case]
    size = small if quick else full
    key = json.dumps({"v": GENERATOR_VERSION, "case": case, "seed": seed, "bytes": size},
                     sort_keys=True)
    folder = Path(root) / f"cancel-{case}-{hashlib.sha1(key.encode()).hexdigest()[:10]}"
    path = folder / f"cancel-{case}.zip"
    done = folder / "corpus.json"
    if done.exists():
        return CancelArchive(case, path, **json.loads(done.read_text()))
    if folder.exists():
        shutil.rmtree(folder)  # left half-made by an interrupted run
    folder.mkdir(parents=True)
    print(f"  generating the {case} cancel archive ({size / 1e6:,.0f} MB) in {folder} ...",
          flush=True)
    started = time.monotonic()
    _write(path, method, size, content.Content(random.Random(f"{seed}:cancel:{case}"),
                                               content.text_pool(seed)))
    summary = {"entry_bytes": size, "archive_bytes": path.stat().st_size}
    done.write_text(json.dumps(summary, indent=1))
    print(f"  generated in {time.monotonic() - started:.1f} s", flush=True)
    return CancelArchive(case, path, **summary)


def _write(path, method, size, gen):
    """One entry at the top of the archive, streamed in 1 MiB slices of text, at
    zlib's and bzip2's default levels (6 and 9)."""
    info = zipfile.ZipInfo("words.txt", date_time=corpus.DATE)
    info.compress_type = method
    info.external_attr = 0o100644 << 16
    with zipfile.ZipFile(path, "w") as archive:
        with archive.open(info, "w") as out:
            left = size
            while left > 0:
                out.write(gen.text(min(MiB, left)))
                left -= MiB
