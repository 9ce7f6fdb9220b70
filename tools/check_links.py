#!/usr/bin/env python3
"""Checks from the build's own link lines that no rules target links Qt.

    tools/check_links.py <build.ninja> <target>...

Each target named has a link probe (an empty program linked with it alone, never built: see
tests/layers/CMakeLists.txt); its link line in build.ninja lists every library the target brings
along. A Qt library on it, or a probe missing, is a fault. Answers 1 and lists the faults when there
are any.
"""
import re
import sys

PROBE = re.compile(r"^build [^:]*: CXX_EXECUTABLE_LINKER__link_probe_(\S+?)_[A-Za-z]+ ")
QT = re.compile(r"(?:lib)?Qt6?[A-Z][A-Za-z]*(?:\.so[.0-9]*|\.a\b)|Qt6::\w+")


def link_lines(ninja_text: str) -> dict:
    """The libraries on each probe's link line, by the target it probes."""
    lines = {}
    target = None
    for line in ninja_text.splitlines():
        match = PROBE.match(line)
        if match:
            target = match.group(1)
            lines[target] = ""
        elif target is not None and line.startswith("  "):
            name, _, value = line.strip().partition(" = ")
            if name == "LINK_LIBRARIES":
                lines[target] = value
        else:
            target = None
    return lines


def main() -> int:
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    with open(sys.argv[1], encoding="utf-8", errors="replace") as ninja:
        lines = link_lines(ninja.read())
    faults = []
    for target in sys.argv[2:]:
        if target not in lines:
            faults.append(f"{target}: no link probe in {sys.argv[1]}")
            continue
        qt = sorted(set(QT.findall(lines[target])))
        if qt:
            faults.append(f"{target}: links {', '.join(qt)}")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} rules target(s) linking Qt or without a probe")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
