#!/usr/bin/env python3
"""Checks that no folder includes a header of a folder above it in the order of use.

Every source folder has a level; a file may include headers of its own folder and of folders with
a lower level. Tests, benchmarks and tools sit above everything and are not checked.
    tools/check_layers.py [project root]
"""
import pathlib
import re
import sys

# Lower levels first. A folder not listed takes the level of its nearest listed parent.
LEVELS = [
    ("platform/oleaut", 0),
    ("platform/win32", 1),
    ("platform/vbrt", 2),
    ("platform/comm", 3),
    ("platform/workbook", 3),
    ("platform/ui", 4),
    ("spectrum_library", 10),
    ("energy_adjust", 20),
    ("equation_parser", 20),
    ("simulator", 20),
    ("instrument_link", 30),
    ("program", 40),
    ("instrument_link/dialogs", 45),
    ("evaluation", 50),
    ("spectrum_view", 60),
    ("spectrum_view/forms", 70),
    ("evaluation/dialogs", 75),
    ("file_commands", 80),
    ("file_commands/forms", 85),
    ("main_window/logic", 88),
    ("acquisition", 100),
    ("acquisition/dialogs", 105),
    ("main_window", 110),
]
UNCHECKED = ("tests", "bench", "tools", "build")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def folder_of(path: str):
    """The listed folder a path belongs to (the longest listed prefix), or None."""
    best = None
    for folder, level in LEVELS:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best[0]):
                best = (folder, level)
    return best


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    faults = []
    for source in sorted(root.rglob("*")):
        if source.suffix not in (".cpp", ".h", ".c") or not source.is_file():
            continue
        rel = source.relative_to(root).as_posix()
        if rel.split("/")[0] in UNCHECKED or rel.split("/")[0].startswith("build"):
            continue
        own = folder_of(rel)
        if own is None:
            continue
        for included in INCLUDE.findall(source.read_text(errors="replace")):
            target = folder_of(included)
            if target is None or target[0] == own[0]:
                continue
            if target[1] >= own[1]:
                faults.append(f"{rel}: includes {included} ({target[0]} is not below {own[0]})")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) against the order of use")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
