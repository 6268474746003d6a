"""The corpora: what each holds, how it is made from a seed, and its cache.

A corpus is a folder of archives plus manifest.tsv (where each file's data
lies, for the limits helper) and corpus.json, written last, which marks the
folder complete. The folder name carries a hash of the seed and parameters, so
a cached corpus is reused only when it is exactly what would be generated.
"""

import hashlib
import json
import random
import shutil
import struct
import time
import zipfile
import zlib
from dataclasses import dataclass
from pathlib import Path

from . import content, large_entry

GENERATOR_VERSION = 1
MiB = 1 << 20
BLOCK = MiB  # large files are written in blocks of one kind each

# Full sizes; the half size and --quick scale the one parameter named in
# SCALED, so a corpus keeps its shape and grows only in entries or bytes.
FULL = {
    "many-small": {"archives": 20, "files": 2000, "min_bytes": 1 << 10, "max_bytes": 30 << 10},
    "few-large": {"archives": 3, "archive_bytes": 300_000_000},
    "stored": {"archives": 5, "files": 10, "file_bytes": 10 * MiB},
    "tiny-files": {"archives": 1, "files": 100_000, "max_bytes": 200},
    "zip64": {"archives": 1, "entry_bytes": 4608 * MiB},
    # The many-small content with consecutive entries in different folders.
    "interleaved": {"archives": 20, "files": 2000, "min_bytes": 1 << 10, "max_bytes": 30 << 10},
    # One large entry per method (see large_entry.py).
    "large-deflate": {"archives": 1, "entry_bytes": 2_000_000_000},
    "large-bzip2": {"archives": 1, "entry_bytes": 1_000_000_000},
    "large-xz": {"archives": 1, "entry_bytes": 1_000_000_000},
    "large-zstd": {"archives": 1, "entry_bytes": 1_000_000_000},
    "large-stored": {"archives": 1, "entry_bytes": 2_000_000_000},
    # Parts of one export: the same folders in every archive and new files in
    # each, so each archive after the first writes into folders already there.
    "shared-folders": {"archives": 10, "files": 10_000, "max_bytes": 2000},
    # A folder of downloads: many archives of a few small files each, in a
    # folder of its own, so what each archive costs before and after its
    # entries shows.
    "many-archives": {"archives": 1000, "most_files": 4, "min_bytes": 1 << 10,
                      "max_bytes": 30 << 10},
    # A million tiny entries, a thousand to a folder, with zip64 end records.
    "million": {"archives": 1, "files": 1_000_000, "min_bytes": 50, "max_bytes": 200},
}
# Corpora that are another corpus's archives extracted a second time, over
# the tree their first extraction left, so every file replaces an old one.
REPLACING = {"replace": "many-small"}
SCALED = {
    "many-small": "files",
    "few-large": "archive_bytes",
    "stored": "file_bytes",
    "tiny-files": "files",
    "zip64": "entry_bytes",
    "interleaved": "files",
    "shared-folders": "files",
    "million": "files",
    "many-archives": "archives",
    **{name: "entry_bytes" for name in large_entry.METHODS},
}
# The smaller of the two sizes each corpus is measured at, as a share of the
# full one: the full table shows the growth from it. The million entries are
# measured against a tenth of them, so linear growth shows as 10x.
SMALLER = {"million": ("tenth", 0.1)}
HALF = ("half", 0.5)
DEFAULT_CORPORA = ("many-small", "few-large", "stored", "tiny-files", "interleaved", "replace",
                   "shared-folders", "many-archives", "large-deflate", "large-bzip2", "large-xz", "large-zstd", "large-stored",
                   "million")
QUICK_FRACTION = 1 / 20
NEVER_QUICK = {"zip64"}  # shrunk, it would no longer need zip64

# few-large: per archive, its files as (name, share of the archive, weights of
# block kinds), so each file mixes compressibility in its own proportion.
LARGE_LAYOUTS = (
    (("records.db", 1.0, {"text": 6, "low_entropy": 2.5, "zeros": 1.5}),),
    (("video.mkv", 0.5, {"random": 97, "zeros": 3}),
     ("backup.tar", 0.5, {"text": 4.5, "random": 3, "low_entropy": 1.5, "zeros": 1})),
    (("disk.img", 1.0, {"random": 3, "zeros": 3, "text": 2.5, "low_entropy": 1.5}),),
)
ZIP64_WEIGHTS = {"text": 5, "zeros": 3, "random": 2}

FOLDER_NAMES = ("src", "lib", "include", "core", "util", "net", "io", "test", "tests", "docs",
                "tools", "app", "ui", "model", "data", "internal", "platform", "common", "api",
                "impl", "gen", "third_party", "scripts", "res", "config", "plugins")
EXTENSIONS = (".c", ".h", ".cpp", ".hpp", ".py", ".js", ".ts", ".go", ".rs", ".java", ".md",
              ".txt", ".json", ".yml", ".cmake", ".sh")
DATE = (2024, 5, 17, 12, 0, 0)


@dataclass
class Corpus:
    name: str
    label: str  # "full", or the smaller size's label ("half", "tenth")
    folder: Path
    summary: dict
    replaces: bool = False  # extracted over its own first extraction

    @property
    def archives(self):
        return [self.folder / a for a in self.summary["archives"]]

    @property
    def manifest(self):
        return self.folder / "manifest.tsv"

    @property
    def title(self):
        s = self.summary
        over = ", over their own extraction" if self.replaces else ""
        return (f"{self.name} ({self.label}: {len(s['archives'])} archives, "
                f"{s['files']:,} files, {_megabytes(s['bytes'])} MB{over})")


def _megabytes(count):
    return f"{count / 1e6:,.0f}" if count >= 10e6 else f"{count / 1e6:.1f}"


def params_for(name, fraction):
    params = dict(FULL[name])
    key = SCALED[name]
    params[key] = max(1, round(params[key] * fraction))
    return params


def smaller_size(name):
    """(label, share of the full size) of the smaller size name is measured at."""
    return SMALLER.get(name, HALF)


def names():
    """Every corpus a run may ask for."""
    return list(FULL) + list(REPLACING)


def ensure(name, label, fraction, seed, root):
    """The corpus from the cache under root, generated first if missing."""
    if name in REPLACING:
        source = ensure(REPLACING[name], label, fraction, seed, root)
        return Corpus(name, label, source.folder, source.summary, replaces=True)
    params = params_for(name, fraction)
    key = json.dumps({"v": GENERATOR_VERSION, "name": name, "seed": seed, "params": params},
                     sort_keys=True)
    folder = Path(root) / f"{name}-{label}-{hashlib.sha1(key.encode()).hexdigest()[:10]}"
    done = folder / "corpus.json"
    if done.exists():
        return Corpus(name, label, folder, json.loads(done.read_text()))
    if folder.exists():
        shutil.rmtree(folder)  # left half-made by an interrupted run
    folder.mkdir(parents=True)
    print(f"  generating {name} ({label}) in {folder} ...", flush=True)
    started = time.monotonic()
    pool = content.text_pool(seed)
    archives = []
    if large_entry.is_large(name):
        rng = random.Random(f"{seed}:large")  # one payload for every method
        archives.append(large_entry.write(folder, name, params["entry_bytes"],
                                          content.Content(rng, pool)))
    for index in range(0 if archives else params["archives"]):
        digits = max(2, len(str(params["archives"] - 1)))  # names sort in order
        path = folder / f"{name}-{index:0{digits}d}.zip"
        rng = random.Random(f"{seed}:{name}:{index}")
        with zipfile.ZipFile(path, "w", compression=zipfile.ZIP_DEFLATED,
                             compresslevel=6) as archive:
            WRITERS[name](archive, index, params, content.Content(rng, pool))
        archives.append(path)
    summary = _write_manifest(folder, archives, large_entry.is_large(name))
    summary.update(name=name, label=label, seed=seed, params=params)
    done.write_text(json.dumps(summary, indent=1))
    print(f"  generated in {time.monotonic() - started:.1f} s", flush=True)
    return Corpus(name, label, folder, summary)


def _info(name, minute=0):
    """An entry as zip tools on Unix write it; deflated unless a writer says not.

    Deflate runs at zlib's default level, 6."""
    info = zipfile.ZipInfo(name, date_time=DATE[:4] + (minute % 60, 0))
    info.compress_type = zipfile.ZIP_DEFLATED
    info.external_attr = (0o40755 << 16) | 0x10 if name.endswith("/") else 0o100644 << 16
    return info


def _folder_tree(rng, top, count):
    """count folders under top, nested up to five deep, parents first."""
    folders, seen = [top], {top}
    while len(folders) < count + 1:
        parent = rng.choice(folders)
        child = f"{parent}/{rng.choice(FOLDER_NAMES)}"
        if parent.count("/") >= 5 or child in seen:
            child = f"{parent}/{rng.choice(FOLDER_NAMES)}{len(folders)}"
            if parent.count("/") >= 5 or child in seen:
                continue
        folders.append(child)
        seen.add(child)
    return folders


def _alternating(entries):
    """Files in turns across their folders (one from each folder, then the
    next from each), after the folder entries, parents first."""
    folders = [name for name, size in entries if size is None]
    by_folder = {}
    for name, size in entries:
        if size is not None:
            by_folder.setdefault(name.rsplit("/", 1)[0], []).append((name, size))
    queues = [by_folder[f] for f in sorted(by_folder)]
    files = [queue[turn] for turn in range(max(map(len, queues), default=0))
             for queue in queues if turn < len(queue)]
    return [(f, None) for f in folders] + files


def _write_tree_archive(archive, gen, top, files, folders_count, sizes, interleave=False,
                        folders=None, first_number=0):
    rng = gen.rng
    folders = folders or _folder_tree(rng, top, folders_count)
    entries = [(f + "/", None) for f in folders]
    for number in range(first_number, first_number + files):
        folder = rng.choice(folders)
        stem = rng.choice(content.SYLLABLES) + rng.choice(content.SYLLABLES)
        entries.append((f"{folder}/{stem}_{number}{rng.choice(EXTENSIONS)}", sizes()))
    entries.sort()
    if interleave:
        entries = _alternating(entries)
    for name, size in entries:
        info = _info(name, rng.randrange(60))
        if size is None:
            archive.writestr(info, b"")
        elif size == 0:
            archive.writestr(info, b"", compress_type=zipfile.ZIP_STORED)
        else:
            header = b"// " + name.encode() + b"\n" if size > 200 else b""
            data = gen.text(size, header)
            if size <= 512 and len(zlib.compress(data, 6)) - 6 >= size:
                info.compress_type = zipfile.ZIP_STORED  # as zip tools do when deflate gains nothing
            archive.writestr(info, data)


def _many_small(archive, index, params, gen):
    lo, hi = params["min_bytes"], params["max_bytes"]
    _write_tree_archive(archive, gen, f"project-{index:02d}", params["files"],
                        max(1, params["files"] // 15), lambda: gen.rng.randint(lo, hi))


def _interleaved(archive, index, params, gen):
    lo, hi = params["min_bytes"], params["max_bytes"]
    _write_tree_archive(archive, gen, f"mixed-{index:02d}", params["files"],
                        max(1, params["files"] // 15), lambda: gen.rng.randint(lo, hi),
                        interleave=True)


def _tiny_files(archive, index, params, gen):
    hi = params["max_bytes"]
    _write_tree_archive(archive, gen, f"tiny-{index:02d}", params["files"],
                        max(1, params["files"] // 100), lambda: gen.rng.randint(0, hi))


def _shared_folders(archive, index, params, gen):
    hi = params["max_bytes"]
    # One tree for every archive, drawn from a generator of its own.
    folders = _folder_tree(random.Random("shared-folders:tree"), "export", 100)
    _write_tree_archive(archive, gen, "export", params["files"], len(folders),
                        lambda: gen.rng.randint(0, hi), folders=folders,
                        first_number=index * params["files"])


def _many_archives(archive, index, params, gen):
    lo, hi = params["min_bytes"], params["max_bytes"]
    _write_tree_archive(archive, gen, f"download-{index:04d}",
                        gen.rng.randint(1, params["most_files"]), 0,
                        lambda: gen.rng.randint(lo, hi))


def _million(archive, index, params, gen):
    lo, hi = params["min_bytes"], params["max_bytes"]
    _write_tree_archive(archive, gen, f"many-{index:02d}", params["files"],
                        max(1, params["files"] // 1000), lambda: gen.rng.randint(lo, hi))


def _stored(archive, index, params, gen):
    for number in range(params["files"]):
        info = _info(f"media-{index:02d}/IMG_{number:04d}.jpg", number)
        archive.writestr(info, gen.random(params["file_bytes"]), compress_type=zipfile.ZIP_STORED)


def _write_blocks(archive, name, size, weights, gen, force_zip64=False):
    kinds, shares = list(weights), list(weights.values())
    with archive.open(_info(name), "w", force_zip64=force_zip64) as out:
        left = size
        while left > 0:
            kind = gen.rng.choices(kinds, shares)[0]
            out.write(gen.block(kind, min(BLOCK, left)))
            left -= BLOCK


def _few_large(archive, index, params, gen):
    for name, share, weights in LARGE_LAYOUTS[index % len(LARGE_LAYOUTS)]:
        _write_blocks(archive, f"large-{index:02d}/{name}", round(params["archive_bytes"] * share),
                      weights, gen)


def _zip64(archive, index, params, gen):
    _write_blocks(archive, f"huge-{index:02d}/volume.img", params["entry_bytes"], ZIP64_WEIGHTS,
                  gen, force_zip64=True)


WRITERS = {"many-small": _many_small, "few-large": _few_large, "stored": _stored,
           "tiny-files": _tiny_files, "zip64": _zip64, "interleaved": _interleaved,
           "shared-folders": _shared_folders, "many-archives": _many_archives,
           "million": _million}


def _write_manifest(folder, archives, large=False):
    """manifest.tsv for the limits helper, and the corpus's totals.

    The helper decodes stored and deflated data only: a large entry of
    another method is given to it as its payload file, stored."""
    totals = {"archives": [a.name for a in archives], "files": 0, "folders": 0, "bytes": 0,
              "archive_bytes": sum(a.stat().st_size for a in archives)}
    payload = folder / large_entry.PAYLOAD
    with zipfile.ZipFile(archives[0]) as archive:
        plain_only = large and archive.infolist()[0].compress_type not in (0, 8)
    if plain_only:
        size = payload.stat().st_size
        (folder / "manifest.tsv").write_text(f"archive\t{payload.resolve()}\n"
                                             f"file\t0\t0\t{size}\t{size}\t{large_entry.ENTRY}\n")
        totals.update(files=1, bytes=size)
        return totals
    folders = set()  # a folder in several archives is made once
    with open(folder / "manifest.tsv", "w") as manifest:
        for path in archives:
            manifest.write(f"archive\t{path.resolve()}\n")
            with zipfile.ZipFile(path) as archive, open(path, "rb") as raw:
                for info in archive.infolist():
                    if info.is_dir():
                        if info.filename in folders:
                            continue
                        folders.add(info.filename)
                        totals["folders"] += 1
                        manifest.write(f"dir\t{info.filename}\n")
                        continue
                    raw.seek(info.header_offset + 26)
                    name_length, extra_length = struct.unpack("<HH", raw.read(4))
                    offset = info.header_offset + 30 + name_length + extra_length
                    manifest.write(f"file\t{info.compress_type}\t{offset}\t{info.compress_size}\t"
                                   f"{info.file_size}\t{info.filename}\n")
                    totals["files"] += 1
                    totals["bytes"] += info.file_size
    return totals
