#!/usr/bin/env python3
"""tools/fuzz in a copy of its tree whose build is a stand-in: cmake does nothing, and each target is
a program that writes down the options it was given and answers the exit code it is told. The run
fails when any target fails (the first, a middle or the last one) and names the failed ones; every
target gets its own largest input and the options of its own row of the script, no other's.

    fuzz_script_test.py <tools/fuzz>
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

FUZZER = """#!/bin/sh
printf '%s\\n' "$@" > "$FAKE_ARGS_DIR/$(basename "$0")"
case " $FAKE_FAILING " in *" $(basename "$0" _fuzz) "*) exit 1 ;; esac
exit 0
"""

# Targets of the real script: one with options of its own, two without.
TARGETS = {"settings_load": ["-max_len=2048", "-len_control=0"], "equation": ["-max_len=4096"],
           "zel_params": ["-max_len=4096"]}
# Options given to some targets only, which no other target may get.
OWN_OPTIONS = {"-len_control=0": {"settings_load"}}

# (case, the targets that fail, the verdict).
ROWS = [
    ("every target passes", [], 0),
    ("the first target fails", ["settings_load"], 1),
    ("a middle target fails", ["equation"], 1),
    ("the last target fails", ["zel_params"], 1),
    ("two targets fail", ["settings_load", "zel_params"], 1),
]


def tree(folder: pathlib.Path, script: pathlib.Path) -> pathlib.Path:
    """A copy of the script and its helper in a tree of their own, with a stand-in cmake and build."""
    (folder / "tools").mkdir()
    for name in ("fuzz", "fuzz_target"):
        shutil.copy2(script.parent / name, folder / "tools" / name)
    (folder / "tests" / "fuzz" / "corpus").mkdir(parents=True)
    fuzzers = folder / "build-fuzz" / "fuzz"
    fuzzers.mkdir(parents=True)
    for target in TARGETS:
        (folder / "tests" / "fuzz" / f"{target}_fuzz.cpp").write_text("")
        fuzzer = fuzzers / f"{target}_fuzz"
        fuzzer.write_text(FUZZER)
        fuzzer.chmod(0o755)
    bin_folder = folder / "fake_bin"
    bin_folder.mkdir()
    cmake = bin_folder / "cmake"
    cmake.write_text("#!/bin/sh\nexit 0\n")
    cmake.chmod(0o755)
    return bin_folder


def main() -> int:
    script = pathlib.Path(sys.argv[1]).resolve()
    failures = []
    for what, failing, verdict in ROWS:
        with tempfile.TemporaryDirectory() as folder:
            folder = pathlib.Path(folder)
            bin_folder = tree(folder, script)
            args_dir = folder / "args"
            args_dir.mkdir()
            env = dict(os.environ, PATH=f"{bin_folder}:{os.environ['PATH']}", FAKE_ARGS_DIR=str(args_dir),
                       FAKE_FAILING=" ".join(failing))
            run = subprocess.run([str(folder / "tools" / "fuzz"), "1", *TARGETS], env=env, capture_output=True,
                                 text=True, timeout=120)
            if run.returncode != verdict:
                failures.append(f"{what}: answered {run.returncode}, expected {verdict}\n{run.stderr}")
            failed_line = next((line for line in run.stderr.splitlines() if line.startswith("failed:")), "")
            for target in TARGETS:
                if (target in failing) != (target in failed_line.split()):
                    failures.append(f"{what}: {target} {'not ' if target in failing else ''}named in "
                                    f"'{failed_line}'")
                given = args_dir / f"{target}_fuzz"
                args = given.read_text().split("\n") if given.exists() else []
                for arg in TARGETS[target] + ["-max_total_time=1", "-print_final_stats=1"]:
                    if arg not in args:
                        failures.append(f"{what}: {target} did not get {arg} (got {args})")
                for arg, owners in OWN_OPTIONS.items():
                    if target not in owners and arg in args:
                        failures.append(f"{what}: {target} got {arg}, an option of {sorted(owners)}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
