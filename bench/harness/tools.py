"""The extractors compared: our engine's command-line tool and the peers.

A tool turns (destination, archives) into the processes a user would run:
our tool takes every archive in one call, as the program's batch pass does;
a peer runs once per archive.
"""

import shutil
import subprocess
import sys
from dataclasses import dataclass
from pathlib import Path
from typing import Callable, Optional

ENGINE = "orbisk"


@dataclass(frozen=True)
class Command:
    argv: list
    label: str  # which archives, for messages
    cwd: Optional[Path] = None


@dataclass(frozen=True)
class Tool:
    name: str
    is_engine: bool
    commands: Callable  # (dest: Path, archives: list[Path]) -> list[Command]
    version: str = ""
    is_limit: bool = False  # a decoder that shows the machine's limit, not a peer


def engine(path):
    def commands(dest, archives):
        argv = [str(path), str(dest)] + [str(a) for a in archives]
        return [Command(argv, f"all {len(archives)} archives")]

    return Tool(ENGINE, True, commands)


def _per_archive(make):
    return lambda dest, archives: [make(dest, a) for a in archives]


def _version(argv):
    try:
        done = subprocess.run(argv, capture_output=True, text=True, timeout=30)
    except OSError:
        return ""
    lines = [line.strip() for line in (done.stdout + done.stderr).splitlines() if line.strip()]
    return lines[0] if lines else ""


# name: (program, how it extracts one archive, how it says its version)
_PEERS = {
    "bsdtar": ("bsdtar", lambda p, d, a: Command([p, "-xf", str(a), "-C", str(d)], a.name),
               ["--version"]),
    "7zz": ("7zz", lambda p, d, a: Command([p, "x", "-y", "-bd", f"-o{d}", str(a)], a.name), []),
    "python-zipfile": (sys.executable, lambda p, d, a: Command(
        [p, "-m", "zipfile", "-e", str(a), str(d)], a.name), ["--version"]),
    "jar": ("jar", lambda p, d, a: Command([p, "xf", str(a.resolve())], a.name, cwd=d),
            ["--version"]),
}
DEFAULT_PEERS = tuple(_PEERS)
# The methods a peer does not read, by the corpora holding them: such a peer
# is left out of those corpora rather than counted as failing.
CANNOT_READ = {
    "python-zipfile": {"large-xz", "large-zstd"},
    "jar": {"large-bzip2", "large-xz", "large-zstd"},
}


def reads(peer, corpus_name):
    return corpus_name not in CANNOT_READ.get(peer.name, ())


def peers(wanted):
    """The wanted peers that are installed, and the names of those that are not."""
    found, missing = [], []
    for name in wanted:
        if name not in _PEERS:
            raise ValueError(f"unknown peer {name!r}; known: {', '.join(_PEERS)}")
        program, make, version_args = _PEERS[name]
        path = shutil.which(program)
        if path is None:
            missing.append(name)
            continue
        version = _version([path] + version_args) if version_args else _version([path])
        found.append(Tool(name, False, _per_archive(lambda d, a, p=path, m=make: m(p, d, a)),
                          version))
    return found, missing
