#!/usr/bin/env python3
"""Writes a seed corpus for codecs_fuzz into a folder per decoder.

Each seed is the fuzz input layout: method byte, shape byte, declared size
(16 bits), stream. Sources: 7-Zip's Deflate64 and PPMd output, Python's
bzip2 streams (one and two of them, blocks of 100 kB) and zlib's raw deflate
(small blocks, for the parallel inflater's small chunks) and xz's streams of
several blocks (for CODECS_FUZZ_METHOD=xzblocks) for small generated files, and the Deflate64, Implode, Shrink, PPMd, bzip2 and deflate entries of
the shared conformance archives when that folder is present.
"""
import bz2
import os
import random
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

METHODS = {9: (0, "deflate64"), 6: (1, "implode"), 1: (2, "shrink"), 98: (3, "ppmd"),
           12: (4, "bzip2"), 8: (5, "inflate")}


def raw_entries(path):
    with open(path, "rb") as f:
        data = f.read()
    for info in zipfile.ZipFile(path).infolist():
        if info.compress_type not in METHODS:
            continue
        at = info.header_offset
        name_len, extra_len = struct.unpack("<HH", data[at + 26:at + 30])
        start = at + 30 + name_len + extra_len
        yield info, data[start:start + info.compress_size]


def seed(out_dir, name, info, stream):
    selector, folder = METHODS[info.compress_type]
    shape = ((info.flag_bits & 6) << 5)  # whole input and output pieces
    size = min(info.file_size, 0xFFFF)
    os.makedirs(os.path.join(out_dir, folder), exist_ok=True)
    with open(os.path.join(out_dir, folder, name), "wb") as f:
        f.write(bytes([selector, shape]) + struct.pack("<H", size) + stream)


def deflate_seed(out_dir, name, payload):
    """Raw deflate in blocks of 127 symbols with sync flushes; 128-byte chunks."""
    z = zlib.compressobj(6, zlib.DEFLATED, -15, 1)
    stream = b""
    for at in range(0, len(payload), 500):
        stream += z.compress(payload[at:at + 500]) + z.flush(zlib.Z_SYNC_FLUSH)
    stream += z.flush()
    os.makedirs(os.path.join(out_dir, "inflate"), exist_ok=True)
    with open(os.path.join(out_dir, "inflate", "zlib-" + name), "wb") as f:
        f.write(bytes([METHODS[8][0], 0]) + struct.pack("<H", 1) + stream)


def xz_blocks_seed(out_dir, name, source):
    """An xz stream in blocks of 700 bytes, as `xz -T2` writes them; its small
    dictionary keeps each run quick."""
    stream = subprocess.run(["xz", "-T2", "--block-size=700", "--lzma2=preset=6,dict=64KiB", "-c",
                             source], check=True,
                            stdout=subprocess.PIPE).stdout
    os.makedirs(os.path.join(out_dir, "xzblocks"), exist_ok=True)
    with open(os.path.join(out_dir, "xzblocks", "xz-" + name), "wb") as f:
        f.write(bytes([0, 0]) + struct.pack("<H", 0) + stream)


def generated_inputs():
    rng = random.Random(7)
    vocabulary = [b"archive ", b"folder ", b"zip ", b"entry ", b"\n", b"data "]
    text = b"".join(rng.choice(vocabulary) for _ in range(800))
    yield "text", text
    yield "runs", b"a" * 3000 + text[:500] + b"\0" * 2000
    block = bytes(rng.randrange(256) for _ in range(300))
    yield "far", block + text * 8 + block


def main():
    out_dir = sys.argv[1]
    conformance = sys.argv[2] if len(sys.argv) > 2 else None
    with tempfile.TemporaryDirectory() as tmp:
        for name, payload in generated_inputs():
            source = os.path.join(tmp, name)
            with open(source, "wb") as f:
                f.write(payload)
            deflate_seed(out_dir, name, payload)
            xz_blocks_seed(out_dir, name, source)
            for label, options in [("", ["-mm=Deflate64"]),
                                   ("-ppmd-o4", ["-mm=PPMd", "-mo=4", "-ma=0"]),
                                   ("-ppmd-o16", ["-mm=PPMd", "-mo=16", "-ma=1"])]:
                archive = os.path.join(tmp, name + label + ".zip")
                subprocess.run(["7zz", "a", "-tzip"] + options + ["-bso0", "-bsp0", archive,
                                source], check=True)
                for info, stream in raw_entries(archive):
                    seed(out_dir, "7zz-" + name + label, info, stream)
            for label, stream in [("", bz2.compress(payload, 1)),
                                  ("-two-streams", bz2.compress(payload, 1) + bz2.compress(payload, 9))]:
                os.makedirs(os.path.join(out_dir, "bzip2"), exist_ok=True)
                with open(os.path.join(out_dir, "bzip2", "bz2-" + name + label), "wb") as f:
                    f.write(bytes([METHODS[12][0], 0]) + struct.pack("<H", min(len(payload), 0xFFFF))
                            + stream)
    if conformance and os.path.isdir(conformance):
        for file in sorted(os.listdir(conformance)):
            if not file.endswith(".zip"):
                continue
            try:
                for i, (info, stream) in enumerate(raw_entries(os.path.join(conformance, file))):
                    seed(out_dir, "%s-%d" % (file[:-4], i), info, stream)
            except (zipfile.BadZipFile, NotImplementedError, ValueError, struct.error):
                pass  # the damaged archives of the corpus


if __name__ == "__main__":
    main()
