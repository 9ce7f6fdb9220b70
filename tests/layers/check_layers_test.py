#!/usr/bin/env python3
"""tools/check_layers.py on a small tree with one include across each tier boundary, one by a
relative path, one in angle brackets, one sideways between features, one to the Qt side of the user
interface, a Qt header in the rules (by its name and by its module folder) and one in a .hpp header,
an include written without a blank after the directive, a Qt header in a top-level folder the
table does not know, product code using a helper of the tests and one of the benchmarks, and two
units that keep apart including each other (from the root and beside); the tree's allowed includes
(a header beside its file, "../" to a lower part, a seam from the rules, the view on the evaluation,
the main window on a form, a lower part in angle brackets, a system header in an unknown folder,
anything from the tests and benchmarks, the order file's watch on the read) must pass.

    check_layers_test.py <tools/check_layers.py> <fixture tree>
"""
import subprocess
import sys

EXPECTED = {
    "platform/win32/up_to_libraries.cpp: includes spectrum_library/pdz_file.h",
    "spectrum_library/up_to_link.cpp: includes instrument_link/port_module.h",
    "instrument_link/up_to_program.cpp: includes program/globals.h",
    "program/up_to_rules.cpp: includes evaluation/calibration.h",
    "evaluation/up_to_forms.cpp: includes forms/calibration_form.h",
    "evaluation/forms/up_to_main_window.cpp: includes main_window/wiring.h",
    "evaluation/sideways.cpp: includes ../spectrum_view/zoom.h",
    "evaluation/qt_form_side.cpp: includes platform/ui/form.h",
    "evaluation/qt_header.cpp: includes <QWidget>",
    "evaluation/qt_module_header.cpp: includes <QtCore/QString>",
    "spectrum_library/no_blank.cpp: includes ../instrument_link/port_module.h",
    "spectrum_library/angled_up.cpp: includes <program/globals.h>",
    "evaluation/qt_model.hpp: includes <QObject>",
    "reports/qt_report.cpp: includes <QPrinter>",
    "evaluation/test_helper.cpp: includes tests/support/fake_dialogs.h",
    "spectrum_view/bench_hook.cpp: includes <bench/bench_clock.h>",
    "acquisition/housekeeping.cpp: includes acquisition/remote_command.h",
    "acquisition/remote_command.cpp: includes housekeeping.h",
    "top-level folders include each other",
}


def main() -> int:
    script, tree = sys.argv[1], sys.argv[2]
    run = subprocess.run([sys.executable, script, tree], capture_output=True, text=True, timeout=60)
    faults = [line for line in run.stdout.splitlines() if "fault(s) against" not in line]
    found = {line.split(" (")[0] if ": includes" in line else line.split(":")[0] for line in faults}
    missed = EXPECTED - found
    extra = found - EXPECTED
    for line in sorted(missed):
        print(f"not reported: {line}")
    for line in sorted(extra):
        print(f"reported without cause: {line}")
    if run.returncode != 1:
        print(f"exit code {run.returncode}, expected 1")
    return 0 if not missed and not extra and run.returncode == 1 else 1


if __name__ == "__main__":
    sys.exit(main())
