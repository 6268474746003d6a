#!/usr/bin/env python3
"""Checks that the engine's sources include only their own layer or lower ones.

The layers of unzip32/src, highest first; unzip32/README.md describes them.
Prints each include that goes up a layer and exits 1 when there is one.
"""
import pathlib
import re
import sys

LAYERS = ["api", "call", "plan", "write", "decode", "archive", "codecs", "common", "platform"]
RANK = {name: len(LAYERS) - i for i, name in enumerate(LAYERS)}

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "unzip32/src")
found = []
for path in sorted(root.rglob("*")):
    if path.suffix not in (".h", ".cpp"):
        continue
    layer = path.relative_to(root).parts[0]
    if layer not in RANK:
        found.append(f"{path}: not in any layer")
        continue
    for number, line in enumerate(path.read_text().splitlines(), 1):
        m = re.match(r'#include "([a-z]+)/', line)
        if not m:
            continue
        target = m.group(1)
        if target not in RANK:
            found.append(f"{path}:{number}: includes an unknown layer: {line}")
        elif RANK[target] > RANK[layer]:
            found.append(f"{path}:{number}: {layer} includes the higher layer {target}: {line}")
print("\n".join(found) if found else f"{root}: every include stays in its layer or goes lower")
sys.exit(1 if found else 0)
