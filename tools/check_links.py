#!/usr/bin/env python3
"""Checks from the build's own link lines that no rules target, nor any target below one, links Qt.

    tools/check_links.py <build.ninja>

The targets come from the build, not from a list: every target built in a folder of the rules tier
or a tier below it (the table of tools/check_layers.py; the Qt side of platform/ui excepted), and
every target the build makes before one of those (what it links, and what it depends on otherwise,
as the module a library opens at run time). A static
library is judged by its link probe, an empty program linked with it alone and never built (see
tests/layers/CMakeLists.txt), whose link line lists everything the library brings along; a shared
library, a module or a program by its own link line. Any Qt library on a line (Core, Gui, Widgets,
..., of any Qt version, as a path, -l name or imported target), a static library without a probe, or
a build without rules targets is a fault. Answers 1 and lists the faults when there are any.
"""
import pathlib
import re
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import check_layers  # noqa: E402  (the table of parts and their tiers)

LINK_RULE = re.compile(r"^(?:C|CXX)_(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)_LINKER__")
OBJECT_DIR = re.compile(r"^(?:(.*)/)?CMakeFiles/([^/]+)\.dir$")
PROBE = "link_probe_"
# A library's own name, its file's name without "lib" and the suffixes, that is Qt's.
QT_NAME = re.compile(r"Qt\d*(?:::)?[A-Z][A-Za-z0-9_]*")


def split_ninja(text: str) -> list:
    """The words of a Ninja path list, with "$ ", "$:" and "$$" read back."""
    words, word, i = [], "", 0
    while i < len(text):
        char = text[i]
        if char == "$" and i + 1 < len(text):
            word += text[i + 1]
            i += 2
            continue
        if char == " ":
            if word:
                words.append(word)
            word = ""
        else:
            word += char
        i += 1
    if word:
        words.append(word)
    return words


def link_statements(ninja_text: str) -> dict:
    """Every linked target of the build by name: its kind, folder, output, the outputs it waits for
    and its link line."""
    targets = {}
    current = None
    for line in ninja_text.splitlines():
        if line.startswith("build "):
            current = None
            outputs, _, rest = line[len("build "):].partition(": ")
            words = split_ninja(rest)
            if not words or not LINK_RULE.match(words[0]):
                continue
            deps = [word for word in words[1:] if word not in ("|", "||")]
            current = {"kind": LINK_RULE.match(words[0]).group(1), "outputs": split_ninja(outputs),
                       "deps": deps, "libraries": ""}
            targets[id(current)] = current
        elif current is not None and line.startswith("  "):
            name, _, value = line.strip().partition(" = ")
            if name == "LINK_LIBRARIES":
                current["libraries"] = value
            elif name == "OBJECT_DIR":
                match = OBJECT_DIR.match(value)
                if match:
                    current["folder"], current["name"] = match.group(1) or "", match.group(2)
        elif not line.startswith("  "):
            current = None
    return {entry["name"]: entry for entry in targets.values() if "name" in entry}


def qt_libraries(link_line: str) -> list:
    """The Qt libraries a link line names."""
    found = []
    for word in link_line.split():
        name = word[2:] if word.startswith("-l") else word.rsplit("/", 1)[-1]
        name = re.sub(r"^lib", "", name)
        name = re.sub(r"(?:\.so[.0-9]*|\.a|\.dylib|\.framework)$", "", name)
        if QT_NAME.fullmatch(name):
            found.append(word.rsplit("/", 1)[-1])
    return sorted(set(found))


def free_of_qt(folder: str) -> bool:
    """Whether the table puts a folder in the rules tier or below, outside the Qt side."""
    part = check_layers.part_of(folder)
    if part is None or part in check_layers.QT_TIER:
        return False
    return check_layers.TIERS.index(check_layers.PARTS[part][0]) <= check_layers.TIERS.index("rules")


def to_check(targets: dict) -> list:
    """The rules targets, those of the tiers below and every target the build makes before one of
    them, by name; empty when the build has no rules target."""
    by_output = {output: name for name, entry in targets.items() for output in entry["outputs"]}
    tier_of = {name: check_layers.PARTS[part][0] for name, entry in targets.items()
               if (part := check_layers.part_of(entry["folder"]))}
    if "rules" not in tier_of.values():
        return []
    seen = set()
    stack = [name for name, entry in targets.items() if not name.startswith(PROBE) and free_of_qt(entry["folder"])]
    while stack:
        name = stack.pop()
        if name not in seen:
            seen.add(name)
            stack.extend(by_output[dep] for dep in targets[name]["deps"] if dep in by_output)
    return sorted(seen)


def faults_of(ninja_text: str) -> list:
    targets = link_statements(ninja_text)
    checked = to_check(targets)
    if not checked:
        return ["build: no rules target (none built in a folder of the rules tier)"]
    faults = []
    for name in checked:
        entry = targets[name]
        if entry["kind"] == "STATIC_LIBRARY":
            probe = targets.get(PROBE + name)
            if probe is None:
                faults.append(f"{name}: no link probe")
                continue
            line = probe["libraries"]
        else:
            line = entry["libraries"]
        qt = qt_libraries(line)
        if qt:
            faults.append(f"{name}: links {', '.join(qt)}")
    return faults


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    with open(sys.argv[1], encoding="utf-8", errors="replace") as ninja:
        faults = faults_of(ninja.read())
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} fault(s): a rules target or one below it links Qt, or cannot be judged")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
