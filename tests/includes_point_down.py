#!/usr/bin/env python3
"""Dependencies point one way: the front ends use the core, the core uses the platform's bottom layer,
and the window toolkit uses nothing above that layer. Within the core, the pipeline uses the picture
and the logo, never the other way. Reads every `#include "x.h"` of the sources,
resolves it to the folder that holds x.h, and fails on an include that points back up.
    includes_point_down.py SOURCE_ROOT"""
import re
import sys
from pathlib import Path

FRONT_ENDS = ["app", "ui", "cli", "web", "player"]
PIPELINE = ["pipeline"]
CORE = ["picture", "formats", "logo"]
BOTTOM = ["platform/runtime", "platform/image"]
TOOLKIT = ["platform/gui"]
# The folders each folder's sources may include from.
MAY_USE = {folder: FRONT_ENDS + PIPELINE + CORE + TOOLKIT + BOTTOM for folder in FRONT_ENDS}
MAY_USE.update({folder: CORE + BOTTOM for folder in PIPELINE})
MAY_USE.update({folder: CORE + BOTTOM for folder in CORE})
MAY_USE.update({folder: TOOLKIT + BOTTOM for folder in TOOLKIT})
MAY_USE.update({folder: BOTTOM for folder in BOTTOM})

NOT_SOURCES = {"build", "docs", "packaging", "scripts", "tests"}
SUFFIXES = {".c", ".cc", ".cpp", ".h", ".hpp"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def folder_of(path, root):
    """The source folder a file belongs to: the longest named folder above it, else its top folder."""
    parts = path.relative_to(root).parts
    for depth in (2, 1):
        if len(parts) > depth and "/".join(parts[:depth]) in MAY_USE:
            return "/".join(parts[:depth])
    if len(parts) < 2:
        return None
    return "/".join(parts[:2]) if parts[0] == "platform" and len(parts) > 2 else parts[0]


def main():
    root = Path(sys.argv[1]).resolve()
    tops = [d for d in root.iterdir() if d.is_dir() and d.name not in NOT_SOURCES and not d.name.startswith(".")]
    sources = [p for top in sorted(tops) for p in sorted(top.rglob("*")) if p.suffix in SUFFIXES and p.is_file()]
    failures = []
    # Every folder with sources must have its place, or a new one would escape the check.
    for folder in sorted({folder_of(p, root) for p in sources} - set(MAY_USE) - {None}):
        failures.append(f"{folder}/ has sources but no layer: add it to this check")
    folders = [f for f in MAY_USE if (root / f).is_dir()]
    checked = 0
    for source in sources:
        own = folder_of(source, root)
        if own not in MAY_USE:
            continue
        lines = source.read_text(encoding="utf-8", errors="replace").splitlines()
        for number, line in enumerate(lines, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            name = match.group(1)
            # As the compiler looks: beside the file first, then in the folders' include paths.
            beside = (source.parent / name).resolve()
            if beside.is_file() and root in beside.parents:
                targets = [folder_of(beside, root)]
            else:
                targets = [f for f in folders if (root / f / name).is_file()]
            if not targets:
                continue  # a library's header
            checked += 1
            where = f"{source.relative_to(root)}:{number}"
            if len(targets) > 1:
                failures.append(f"{where} includes {name}, which is in {', '.join(targets)}: rename one")
            elif targets[0] not in MAY_USE.get(own, []) + [own]:
                failures.append(f"{where} includes {targets[0]}/{name}, against the direction of the "
                                f"dependencies ({own}/ may include from {', '.join(MAY_USE[own])})")
    for failure in failures:
        print("FAIL:", failure)
    print(f"{checked} includes of our own headers checked, {len(failures)} failures")
    return 1 if failures or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
