#!/usr/bin/env python3
"""Checks that no folder includes a header of a folder above it in the order of use.

Every source folder has a level; a file may include headers of its own folder and of folders with
a lower level. Tests, benchmarks and tools sit above everything and are not checked.
    tools/check_layers.py [project root]
"""
import pathlib
import re
import sys

# The tiers, bottom up: platform -> libraries -> link -> program core -> the features' rules -> the
# features' forms -> the main window. Inside a tier, lower levels first; a feature uses another only
# downward (instrument setup -> evaluation -> spectrum view -> file commands -> settings and start-up
# -> acquisition, in rules and forms alike). A folder not listed takes the level of its nearest
# listed parent.
LEVELS = [
    # platform
    ("platform/oleaut", 0),
    ("platform/win32", 1),
    ("platform/vbrt", 2),
    ("platform/comm", 3),
    ("platform/workbook", 3),
    ("platform/ui", 4),
    # libraries
    ("spectrum_library", 10),
    ("energy_adjust", 20),
    ("equation_parser", 20),
    ("simulator", 20),
    # link
    ("instrument_link", 30),
    # program core
    ("program", 40),
    # the features' rules
    ("instrument_setup", 50),
    ("evaluation", 51),
    ("spectrum_view", 52),
    ("file_commands", 53),
    ("app_setup", 54),
    ("acquisition", 55),
    # the features' forms
    ("instrument_setup/forms", 70),
    ("evaluation/forms", 71),
    ("spectrum_view/forms", 72),
    ("file_commands/forms", 73),
    ("acquisition/forms", 75),
    # the main window
    ("main_window", 90),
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
