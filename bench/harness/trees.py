"""Removing the trees the tools wrote, between runs and outside the timing.

One process unlinking a million files takes minutes, so the limits helper
removes them (`--remove DIR`), its subtrees on several threads.
"""

import subprocess
from pathlib import Path


def tree_remover(helper):
    """A function that removes a folder and everything in it, and nothing
    when the folder does not exist."""

    def remove(folder):
        folder = Path(folder)
        if not folder.exists():
            return
        done = subprocess.run([str(helper), "--remove", str(folder)],
                              capture_output=True, text=True)
        if done.returncode != 0:
            raise RuntimeError(done.stderr.strip() or f"{helper.name} could not remove {folder}")

    return remove
