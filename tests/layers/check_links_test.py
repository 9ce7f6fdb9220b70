#!/usr/bin/env python3
"""tools/check_links.py on link lines written as CMake's Ninja generator writes them: a probe whose
target brings Qt Widgets along, one whose target brings only its own libraries, and a target without
a probe. Only the first and the last are faults; without them the check passes.

    check_links_test.py <tools/check_links.py>
"""
import pathlib
import subprocess
import sys
import tempfile

PROBE = """build link_probes/link_probe_{target}: CXX_EXECUTABLE_LINKER__link_probe_{target}_Debug \
tests/layers/CMakeFiles/link_probe_{target}.dir/link_probe.cpp.o | {archives}
  FLAGS = -g -fsanitize=address,undefined
  LINK_FLAGS = -fsanitize=address,undefined
  LINK_LIBRARIES = {libraries}
  OBJECT_DIR = tests/layers/CMakeFiles/link_probe_{target}.dir
  TARGET_FILE = link_probes/link_probe_{target}

"""
CLEAN = PROBE.format(target="q5_view", archives="spectrum_view/libq5_view.a",
                     libraries="spectrum_view/libq5_view.a evaluation/libq5_eval.a bin/libq5win32.so -ldl")
PLANTED = PROBE.format(target="q5_eval", archives="evaluation/libq5_eval.a",
                       libraries="evaluation/libq5_eval.a program/libq5_app_core.a "
                                 "/usr/lib/x86_64-linux-gnu/libQt6Widgets.so.6.4.2 "
                                 "/usr/lib/x86_64-linux-gnu/libQt6Gui.so.6.4.2 bin/libq5win32.so")
OTHER = """build bin/Q5KORU: CXX_EXECUTABLE_LINKER__Q5KORU_Debug main_window/CMakeFiles/Q5KORU.dir/main.cpp.o
  LINK_LIBRARIES = main_window/libq5_app.a /usr/lib/x86_64-linux-gnu/libQt6Widgets.so.6.4.2

"""


def check(script: str, ninja_text: str, targets: list):
    with tempfile.TemporaryDirectory() as folder:
        ninja = pathlib.Path(folder) / "build.ninja"
        ninja.write_text(ninja_text)
        run = subprocess.run([sys.executable, script, str(ninja), *targets], capture_output=True, text=True,
                             timeout=60)
    return run.returncode, [line for line in run.stdout.splitlines() if "target(s)" not in line]


def main() -> int:
    script = sys.argv[1]
    failures = []
    code, faults = check(script, OTHER + CLEAN + PLANTED, ["q5_view", "q5_eval", "q5_acquisition"])
    reported = {fault.split(":")[0] for fault in faults}
    if code != 1 or reported != {"q5_eval", "q5_acquisition"}:
        failures.append(f"planted: exit {code}, reported {faults}")
    if not any("libQt6Widgets" in fault for fault in faults):
        failures.append(f"planted: Qt Widgets not named in {faults}")
    code, faults = check(script, OTHER + CLEAN, ["q5_view"])
    if code != 0 or faults:
        failures.append(f"clean: exit {code}, reported {faults}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
