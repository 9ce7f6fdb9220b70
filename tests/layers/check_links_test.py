#!/usr/bin/env python3
"""tools/check_links.py on a small build written as CMake's Ninja generator writes it: rules targets
over the program core and the platform, the workbook writer module the workbook opens at run time,
the number-text library that only the parsers link, and forms, a program and a test that link Qt as
they may. Each row plants one fault in it (a Qt library in one of its forms, on a target the build
reaches one way or another, or a target the check cannot judge) and names the targets the check must
report; without a plant it passes. The build file's escapes in path lists are read back as Ninja reads
them.

    check_links_test.py <tools/check_links.py>
"""
import copy
import importlib.util
import pathlib
import subprocess
import sys
import tempfile

QT = "/usr/lib/x86_64-linux-gnu/libQt6{}.so.6.4.2"

# name: (kind, folder, output, the outputs it waits for, its own link line). Static libraries get a
# link probe whose line is theirs and their dependencies' outputs.
BUILD = {
    "q5_win32": ("SHARED_LIBRARY", "platform/win32", "bin/libq5win32.so", [], "-ldl"),
    "q5_xlsx_writer": ("MODULE_LIBRARY", "platform/workbook", "bin/libq5_xlsx_writer.so", ["bin/libq5win32.so"],
                       "bin/libq5win32.so /usr/lib/x86_64-linux-gnu/libxlsxwriter.so"),
    "q5_workbook": ("STATIC_LIBRARY", "platform/workbook", "platform/workbook/libq5_workbook.a",
                    ["bin/libq5_xlsx_writer.so", "bin/libq5win32.so"], ""),
    "q5_parser_numbers": ("STATIC_LIBRARY", "equation_parser", "equation_parser/libq5_parser_numbers.a", [], ""),
    "zelq5parser": ("SHARED_LIBRARY", "equation_parser", "bin/libZELQ5Parser.so",
                    ["equation_parser/libq5_parser_numbers.a", "bin/libq5win32.so"],
                    "equation_parser/libq5_parser_numbers.a bin/libq5win32.so"),
    "q5_app_core": ("STATIC_LIBRARY", "program", "program/libq5_app_core.a", ["bin/libq5win32.so"], ""),
    "q5_eval": ("STATIC_LIBRARY", "evaluation", "evaluation/libq5_eval.a",
                ["program/libq5_app_core.a", "bin/libq5win32.so"], ""),
    "q5_file_commands": ("STATIC_LIBRARY", "file_commands", "file_commands/libq5_file_commands.a",
                         ["evaluation/libq5_eval.a", "platform/workbook/libq5_workbook.a"], ""),
    "q5_ui": ("STATIC_LIBRARY", "platform/ui", "platform/ui/libq5_ui.a", ["bin/libq5win32.so"],
              " ".join(QT.format(n) for n in ("Widgets", "Gui", "Core"))),
    "q5_view_forms": ("STATIC_LIBRARY", "spectrum_view/forms", "spectrum_view/forms/libq5_view_forms.a",
                      ["platform/ui/libq5_ui.a"], QT.format("Widgets")),
    "Q5KORU": ("EXECUTABLE", "main_window", "bin/Q5KORU", ["file_commands/libq5_file_commands.a"],
               "file_commands/libq5_file_commands.a " + QT.format("Widgets")),
    "evaluation_tests": ("EXECUTABLE", "tests", "tests/evaluation_tests", ["evaluation/libq5_eval.a"],
                         "evaluation/libq5_eval.a " + QT.format("Core")),
}


def ninja_text(build: dict, probes: set) -> str:
    text = "# CMAKE generated file: DO NOT EDIT!\n\n"
    for name, (kind, folder, output, deps, libraries) in build.items():
        objects = f"{folder}/CMakeFiles/{name}.dir"
        order = f" || {' '.join(deps)}" if deps else ""
        text += f"build {output}: CXX_{kind}_LINKER__{name}_Debug {objects}/{name}.cpp.o{order}\n"
        if kind != "STATIC_LIBRARY":
            text += f"  LINK_FLAGS = -fsanitize=address,undefined\n  LINK_LIBRARIES = {libraries}\n"
        text += f"  OBJECT_DIR = {objects}\n  POST_BUILD = :\n  TARGET_FILE = {output}\n\n"
        if kind == "STATIC_LIBRARY" and name in probes:
            probe = f"link_probe_{name}"
            line = " ".join([output, *deps, libraries]).strip()
            text += (f"build link_probes/{probe}: CXX_EXECUTABLE_LINKER__{probe}_Debug "
                     f"tests/layers/CMakeFiles/{probe}.dir/link_probe.cpp.o | {output} || {output}\n"
                     f"  FLAGS = -g\n  LINK_LIBRARIES = -Wl,-rpath,\"\\$$ORIGIN/../bin\"  {line}\n"
                     f"  OBJECT_DIR = tests/layers/CMakeFiles/{probe}.dir\n"
                     f"  TARGET_FILE = link_probes/{probe}\n\n")
    return text


def linking(name, library):
    """A plant: the target's link line (its probe's for a static library) gains a library."""
    def plant(build, probes):
        kind, folder, output, deps, libraries = build[name]
        build[name] = (kind, folder, output, deps, f"{libraries} {library}".strip())
    return plant


def new_target(name, kind, folder, libraries, waited_by=None):
    """A plant: a target the build did not have, made before `waited_by` when given."""
    def plant(build, probes):
        output = f"{folder}/lib{name}.a" if kind == "STATIC_LIBRARY" else f"bin/lib{name}.so"
        build[name] = (kind, folder, output, [], libraries)
        probes.add(name)
        if waited_by:
            kind_by, folder_by, output_by, deps_by, libraries_by = build[waited_by]
            build[waited_by] = (kind_by, folder_by, output_by, deps_by + [output], libraries_by)
    return plant


def without_probe(name):
    return lambda build, probes: probes.discard(name)


def without_rules(build, probes):
    for name in [n for n, entry in build.items() if entry[1] in ("evaluation", "file_commands")]:
        del build[name]


# (what is planted, the plant, the targets reported).
ROWS = [
    ("nothing", None, set()),
    ("Qt Widgets with what it needs on a rules target",
     linking("q5_eval", " ".join(QT.format(n) for n in ("Widgets", "Gui", "Core"))), {"q5_eval"}),
    ("Qt Core alone on a rules target", linking("q5_file_commands", QT.format("Core")), {"q5_file_commands"}),
    ("Qt Gui alone on a rules target", linking("q5_eval", QT.format("Gui")), {"q5_eval"}),
    ("Qt Core by -l name on the program core", linking("q5_app_core", "-lQt6Core"), {"q5_app_core"}),
    ("a static Qt Core on a rules target", linking("q5_eval", "/opt/qt6-static/lib/libQt6Core.a"), {"q5_eval"}),
    ("a static Qt Widgets on a module", linking("q5_xlsx_writer", "/opt/qt6/lib/libQt6Widgets.a"),
     {"q5_xlsx_writer"}),
    ("Qt 5 Gui on the workbook", linking("q5_workbook", "/usr/lib/x86_64-linux-gnu/libQt5Gui.so.5"),
     {"q5_workbook"}),
    ("Qt Core on the number-text library no rules target links",
     linking("q5_parser_numbers", QT.format("Core")), {"q5_parser_numbers"}),
    ("Qt Gui on the workbook writer module, opened at run time", linking("q5_xlsx_writer", QT.format("Gui")),
     {"q5_xlsx_writer"}),
    ("a new rules target with Qt Network", new_target("q5_reports", "STATIC_LIBRARY", "app_setup",
                                                      QT.format("Network")), {"q5_reports"}),
    ("a module in a folder the table does not know, made before a rules target, with Qt Widgets",
     new_target("q5_chart_export", "MODULE_LIBRARY", "chart_export", QT.format("Widgets"), "q5_file_commands"),
     {"q5_chart_export"}),
    ("a rules target without its link probe", without_probe("q5_eval"), {"q5_eval"}),
    ("no rules target at all", without_rules, {"build"}),
]


# The words of a build line's path list as Ninja reads them back: "$ " a space within a path, "$:" a
# colon, "$$" a dollar sign.
ESCAPES = [
    ("plain words", "a.o  b.o || c.a", ["a.o", "b.o", "||", "c.a"]),
    ("a space in a path", "rules$ dir/lib.a x.o", ["rules dir/lib.a", "x.o"]),
    ("a colon and a dollar", "C$:/b/lib$$x.a", ["C:/b/lib$x.a"]),
    ("a trailing dollar", "a$", ["a$"]),
]


def escape_failures(script: str) -> list:
    spec = importlib.util.spec_from_file_location("check_links", script)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return [f"{what}: {text!r} read as {module.split_ninja(text)}, expected {words}"
            for what, text, words in ESCAPES if module.split_ninja(text) != words]


def check(script: str, text: str):
    with tempfile.TemporaryDirectory() as folder:
        ninja = pathlib.Path(folder) / "build.ninja"
        ninja.write_text(text)
        run = subprocess.run([sys.executable, script, str(ninja)], capture_output=True, text=True, timeout=60)
    return run.returncode, [line for line in run.stdout.splitlines() if "fault(s)" not in line]


def main() -> int:
    script = sys.argv[1]
    failures = escape_failures(script)
    for what, plant, expected in ROWS:
        build, probes = copy.deepcopy(BUILD), {n for n, entry in BUILD.items() if entry[0] == "STATIC_LIBRARY"}
        if plant:
            plant(build, probes)
        code, faults = check(script, ninja_text(build, probes))
        reported = {fault.split(":")[0] for fault in faults}
        if reported != expected or code != (1 if expected else 0):
            failures.append(f"{what}: exit {code}, reported {faults}, expected {sorted(expected)}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
