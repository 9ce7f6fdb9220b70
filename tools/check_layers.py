#!/usr/bin/env python3
"""Checks every include of the sources against the table of what each part may use.

    tools/check_layers.py [project root]

Each part (a folder, or for the seams of platform/ui a set of files) names the parts it may use;
what those may use it may use too. An include is resolved as the compiler resolves it with the
project root on the include path: a quoted one beside the including file first (so "../x/y.h"
counts as x/y.h), else from the root; one in angle brackets from the root when its first folder is
one of the project's (<acquisition/stop.h>), else it is the system's. A file may include its own
part's headers and those of every part it may use, nothing else, and never one of the tests,
benchmarks or tools. Two units that keep apart (APART) do not include each other. Parts outside
the Qt tier include no Qt header, and neither does a source in a folder the table does not know.
The includes between top-level folders form no cycle. Every C and C++ source and header is checked
(.cpp, .cc, .cxx, .c, .h, .hh, .hpp, .hxx, .inl, .ipp), except those of the tests, benchmarks, tools
and build folders. Answers 1 and lists the faults when there are any.
"""
import os
import pathlib
import re
import sys

# The tiers, bottom up; a part may use parts of its own tier or below, as the table says.
TIERS = ["platform", "libraries", "link", "program core", "rules", "forms", "main window"]

# The seams of the user interface: interfaces and their null fallbacks, free of Qt, for the rules.
UI_SEAMS = {
    "platform/ui/" + name
    for name in (
        "dialogs.h", "dialogs.cpp", "mouse_pointer.h", "mouse_pointer_seam.cpp", "sound.h", "sound_seam.cpp",
        "scripted_dialogs.h", "scripted_dialogs.cpp", "library_boxes.h", "library_boxes.cpp", "form_controls.h",
        "seam_slot.h",
    )
}

# part: (tier, the parts it may use). ARCHITECTURE.md shows the same table.
PARTS = {
    "platform/oleaut": ("platform", []),
    "platform/win32": ("platform", ["platform/oleaut"]),
    "platform/vbrt": ("platform", ["platform/win32"]),
    "platform/comm": ("platform", ["platform/win32"]),
    "platform/workbook": ("platform", ["platform/win32"]),
    "platform/ui seams": ("platform", ["platform/win32"]),
    "platform/ui": ("platform", ["platform/ui seams", "platform/vbrt"]),
    "spectrum_library": ("libraries", ["platform/vbrt"]),
    "energy_adjust": ("libraries", ["spectrum_library"]),
    "equation_parser": ("libraries", ["spectrum_library"]),
    "simulator": ("libraries", ["platform/comm", "platform/vbrt"]),
    "instrument_link": ("link", ["platform/comm", "spectrum_library"]),
    "program": ("program core", ["instrument_link", "energy_adjust", "equation_parser", "platform/ui seams"]),
    "instrument_setup": ("rules", ["program"]),
    "evaluation": ("rules", ["program"]),
    "spectrum_view": ("rules", ["evaluation"]),
    "file_commands": ("rules", ["spectrum_view", "platform/workbook"]),
    "app_setup": ("rules", ["spectrum_view"]),
    "acquisition": ("rules", ["app_setup", "file_commands", "instrument_setup"]),
    "instrument_setup/forms": ("forms", ["instrument_setup", "platform/ui"]),
    "evaluation/forms": ("forms", ["evaluation", "platform/ui"]),
    "spectrum_view/forms": ("forms", ["spectrum_view", "platform/ui"]),
    "file_commands/forms": ("forms", ["file_commands", "spectrum_view/forms"]),
    "acquisition/forms": ("forms", ["acquisition", "platform/ui"]),
    "main_window": (
        "main window",
        ["acquisition/forms", "evaluation/forms", "file_commands/forms", "instrument_setup/forms", "simulator"],
    ),
}
# Units of one part that keep apart: neither's .h or .cpp includes the other's header. The
# housekeeping tick calls the order file's watch, the watch calls the order's read, and the read
# calls no part of the tick.
APART = [("acquisition/housekeeping", "acquisition/remote_command")]
# The parts that may include Qt's headers.
QT_TIER = {"platform/ui"} | {part for part, (tier, _) in PARTS.items() if tier in ("forms", "main window")}
UNCHECKED = ("tests", "bench", "tools")
SOURCES = (".cpp", ".cc", ".cxx", ".c", ".h", ".hh", ".hpp", ".hxx", ".inl", ".ipp")
# Every include: the name of a quoted one, or the name of one in angle brackets.
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)', re.MULTILINE)
QT_HEADER = re.compile(r"(Q[A-Za-z]*|Qt[A-Za-z]*/.*)")


def part_of(path: str):
    """The part a project path belongs to (the longest listed folder holding it), or None."""
    if path in UI_SEAMS:
        return "platform/ui seams"
    best = None
    for part in PARTS:
        if path == part or path.startswith(part + "/"):
            if best is None or len(part) > len(best):
                best = part
    return best


def apart(path: str, included: str) -> bool:
    """The file and the header it includes belong to two units that keep apart."""
    unit, other = os.path.splitext(path)[0], os.path.splitext(included)[0]
    return (unit, other) in APART or (other, unit) in APART


def may_use(part: str) -> set:
    """Every part this one may use: those the table names, and what they may use."""
    seen = set()
    stack = list(PARTS[part][1])
    while stack:
        used = stack.pop()
        if used not in seen:
            seen.add(used)
            stack.extend(PARTS[used][1])
    return seen


def table_faults() -> list:
    """A table that names an unknown part, uses a higher tier or runs in a circle is itself wrong."""
    faults = []
    for part, (tier, uses) in PARTS.items():
        for used in uses:
            if used not in PARTS:
                faults.append(f"table: {part} may use {used}, which is no part")
            elif TIERS.index(PARTS[used][0]) > TIERS.index(tier):
                faults.append(f"table: {part} ({tier}) may use {used} of the higher tier {PARTS[used][0]}")
    if faults:
        return faults
    for part in PARTS:
        if part in may_use(part):
            faults.append(f"table: {part} may use itself through others")
    return faults


def resolve(root: pathlib.Path, source: str, included: str, quoted: bool):
    """The project path an include names, or None for a header of the system. A quoted one is looked
    for beside the including file first, then from the root; one in angle brackets only from the
    root, and only when it starts with one of the project's folders."""
    if quoted:
        beside = os.path.normpath(os.path.join(os.path.dirname(source), included))
        if (root / beside).is_file():
            return beside.replace(os.sep, "/")
    path = os.path.normpath(included).replace(os.sep, "/")
    if not quoted and (path.startswith("../") or not (root / path.split("/")[0]).is_dir()):
        return None
    return path


def cycle_in(edges: dict):
    """A cycle of the graph as a list of nodes (first repeated at the end), or None."""
    state = {}

    def visit(node, path):
        state[node] = "open"
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == "open":
                return path[path.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt, path + [nxt])
                if found:
                    return found
        state[node] = "done"
        return None

    for node in sorted(edges):
        if node not in state:
            found = visit(node, [node])
            if found:
                return found
    return None


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    faults = table_faults()
    top_edges = {}
    for source in sorted(root.rglob("*")):
        if source.suffix not in SOURCES or not source.is_file():
            continue
        rel = source.relative_to(root).as_posix()
        first = rel.split("/")[0]
        if first in UNCHECKED or first.startswith("build"):
            continue
        own = part_of(rel)
        text = source.read_text(errors="replace")
        allowed = may_use(own) if own else set()
        for quoted_name, angled_name in INCLUDE.findall(text):
            included = quoted_name or angled_name
            shown = included if quoted_name else f"<{included}>"
            target_path = resolve(root, rel, included, bool(quoted_name))
            if target_path is not None and target_path.split("/")[0] in UNCHECKED:
                faults.append(f"{rel}: includes {shown} (product code uses no part of {target_path.split('/')[0]}/)")
                continue
            if target_path is not None and apart(rel, target_path):
                faults.append(f"{rel}: includes {shown} ({os.path.basename(os.path.splitext(rel)[0])} and {os.path.basename(os.path.splitext(target_path)[0])} keep apart)")
            target = part_of(target_path) if target_path is not None else None
            if target is None:
                if own not in QT_TIER and QT_HEADER.fullmatch(included):
                    folder = os.path.dirname(rel) or "."
                    where = f"{own} is free of Qt" if own else f"{folder} is in no part of the table, so free of Qt"
                    faults.append(f"{rel}: includes {shown} ({where})")
                continue
            if own is None or target == own:
                continue
            if target not in allowed:
                faults.append(f"{rel}: includes {shown} ({own} may not use {target})")
            top_from, top_to = own.split("/")[0], target.split("/")[0]
            if top_from != top_to:
                top_edges.setdefault(top_from, set()).add(top_to)
    cycle = cycle_in(top_edges)
    if cycle:
        faults.append("top-level folders include each other: " + " -> ".join(cycle))
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} fault(s) against the table of what each part may use")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
