"""Removing the trees the tools wrote, between runs and outside the timing.

One process unlinking a million files takes minutes; several `rm` processes,
each on subtrees of its own, share the kernel's work across the cores.
"""

import os
import shutil
import subprocess
from pathlib import Path

# Descend until the tree offers this many subtrees a process, or this deep.
_SUBTREES_PER_PROCESS = 4
_MAX_DEPTH = 3


def _subtrees(folder, wanted):
    """Folders below folder, as many as wanted where the tree has them."""
    level = [folder]
    for _ in range(_MAX_DEPTH):
        below = [entry for f in level for entry in _folders_in(f)]
        if not below:
            break
        level = below
        if len(level) >= wanted:
            break
    return [] if level == [folder] else level


def _folders_in(folder):
    with os.scandir(folder) as entries:
        return [Path(e.path) for e in entries if e.is_dir(follow_symlinks=False)]


def remove_tree(folder):
    """Removes folder and everything in it; nothing when it does not exist."""
    folder = Path(folder)
    if not folder.exists():
        return
    processes = os.cpu_count() or 1
    subtrees = _subtrees(folder, processes * _SUBTREES_PER_PROCESS)
    groups = [subtrees[i::processes] for i in range(processes)]
    running = [subprocess.Popen(["rm", "-rf", "--", *map(str, group)])
               for group in groups if group]
    codes = [p.wait() for p in running]
    if any(codes):
        raise RuntimeError(f"rm could not remove part of {folder}")
    shutil.rmtree(folder)  # the files and folders above the subtrees
