"""Corpora of one large entry, one per compression method, and the decoders
that set this machine's limit for each.

The entry's bytes are kept beside the archive (payload.bin), so the tree check
and the limits helper need no decoder of their own, and the method's own
stream is kept as a file of its own format (.gz, .bz2, .xz, .zst), so the
command-line decoders decode exactly the bytes that are in the zip.
"""

import shutil
import struct
import subprocess
import zlib
from pathlib import Path

from .tools import Command, Tool

ENTRY = "payload.bin"
PAYLOAD = "payload.bin"  # the entry's bytes, beside the archive
MiB = 1 << 20
# Mixed like a database dump or disk image: mostly text, some tables, a few
# runs of zeros and of incompressible bytes.
WEIGHTS = {"text": 7, "low_entropy": 2, "zeros": 0.75, "random": 0.25}

# corpus name: (zip method, stream suffix, compressor argv reading stdin and
# writing stdout or None for Python's zlib, version needed to extract)
METHODS = {
    "large-deflate": (8, ".gz", None, 20),
    # lbzip2 writes standard bzip2 streams of 900 kB blocks, as `bzip2 -9` does, faster.
    "large-bzip2": (12, ".bz2", ["lbzip2", "-9", "-n2", "-c"], 46),
    # As `xz -T2` makes it: a stream of 24 MiB blocks whose headers give their sizes.
    "large-xz": (95, ".xz", ["xz", "-6", "-T2", "-c"], 63),
    "large-zstd": (93, ".zst", ["zstd", "-3", "-T2", "-q", "-c"], 63),
    "large-stored": (0, None, None, 10),
}

# corpus name: the decoders that show this machine's limit for the stream,
# as (row name, argv reading stdin and writing stdout).
DECODERS = {
    "large-deflate": (("limit: igzip -d (one stream)", ["igzip", "-d", "-c"]),),
    "large-bzip2": (("limit: bzip2 -d", ["bzip2", "-d", "-c"]),
                    ("limit: lbzip2 -d -n2", ["lbzip2", "-d", "-n2", "-c"])),
    "large-xz": (("limit: xz -d -T1", ["xz", "-d", "-T1", "-c"]),
                 ("limit: xz -d -T2", ["xz", "-d", "-T2", "-c"])),
    "large-zstd": (("limit: zstd -d", ["zstd", "-d", "-q", "-c"]),),
    "large-stored": (),
}


def is_large(name):
    return name in METHODS


def write(folder, name, entry_bytes, gen, weights=None):
    """The archive of corpus name in folder, its payload and its stream file.
    Returns the archive's path."""
    method, suffix, compressor, version = METHODS[name]
    payload = folder / PAYLOAD
    crc = _write_payload(payload, entry_bytes, gen, weights or WEIGHTS)
    archive = folder / f"{name}.zip"
    if method == 0:
        _write_zip(archive, method, version, crc, entry_bytes, payload, 0, entry_bytes)
        return archive
    stream = folder / f"{ENTRY}{suffix}"
    if compressor is None:
        _gzip(payload, stream)
        # A gzip member from zlib is a 10-byte header, the raw deflate stream
        # and an 8-byte trailer: the zip holds the deflate stream alone.
        _write_zip(archive, method, version, crc, entry_bytes, stream, 10,
                   stream.stat().st_size - 18)
    else:
        with open(payload, "rb") as source, open(stream, "wb") as out:
            subprocess.run(compressor, stdin=source, stdout=out, check=True)
        _write_zip(archive, method, version, crc, entry_bytes, stream, 0, stream.stat().st_size)
    return archive


def stream_of(folder):
    """The method's own stream file in a large-entry corpus's folder, if any."""
    found = [p for p in Path(folder).glob(f"{ENTRY}.*")]
    return found[0] if found else None


def decoder_tools(name, folder):
    """The limit rows of corpus name: each decoder writes the entry's bytes to
    DEST/payload.bin, so its tree is checked like the tools' trees."""
    stream = stream_of(folder)
    tools = []
    for row, argv in DECODERS[name]:
        if shutil.which(argv[0]) is None:
            continue

        def commands(dest, _archives, argv=argv):
            script = '"$@" < "$STREAM" > "$OUT"'
            return [Command(["env", f"STREAM={stream}", f"OUT={Path(dest) / ENTRY}", "sh", "-c",
                             script, "sh"] + argv, stream.name)]

        tools.append(Tool(row, False, commands, is_limit=True))
    return tools


def missing_decoders(name):
    return [argv[0] for _, argv in DECODERS.get(name, ()) if shutil.which(argv[0]) is None]


def _write_payload(path, size, gen, weights):
    kinds, shares = list(weights), list(weights.values())
    crc = 0
    with open(path, "wb") as out:
        left = size
        while left > 0:
            block = gen.block(gen.rng.choices(kinds, shares)[0], min(MiB, left))
            crc = zlib.crc32(block, crc)
            out.write(block)
            left -= len(block)
    return crc


def _gzip(source_path, stream_path):
    """A gzip member at zlib's default level, 6, as zip tools deflate."""
    packer = zlib.compressobj(6, zlib.DEFLATED, 31)
    with open(source_path, "rb") as source, open(stream_path, "wb") as out:
        while block := source.read(4 * MiB):
            out.write(packer.compress(block))
        out.write(packer.flush())


def _copy_range(source_path, offset, length, out):
    with open(source_path, "rb") as source:
        source.seek(offset)
        left = length
        while left > 0:
            block = source.read(min(4 * MiB, left))
            if not block:
                raise RuntimeError(f"{source_path} is shorter than expected")
            out.write(block)
            left -= len(block)


def _write_zip(archive, method, version, crc, size, data_path, offset, length):
    """A zip of one entry named ENTRY whose data are length bytes of data_path
    from offset; sizes below 4 GiB, so no zip64 records."""
    if size >= 0xFFFFFFFF or length >= 0xFFFFFFFF:
        raise ValueError("large-entry corpora stay below 4 GiB")
    name = ENTRY.encode()
    dos_time, dos_date = (12 << 11), ((2024 - 1980) << 9) | (5 << 5) | 17
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, version, 0, method, dos_time, dos_date, crc,
                        length, size, len(name), 0) + name
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, (3 << 8) | version, version, 0,
                          method, dos_time, dos_date, crc, length, size, len(name), 0, 0, 0, 0,
                          0o100644 << 16, 0) + name
    with open(archive, "wb") as out:
        out.write(local)
        _copy_range(data_path, offset, length, out)
        directory_start = out.tell()
        out.write(central)
        out.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central),
                              directory_start, 0))
