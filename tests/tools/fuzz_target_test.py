#!/usr/bin/env python3
"""tools/fuzz_target with a stand-in for a libFuzzer program that writes down the options it was
given, leaves a finding where libFuzzer would (its -artifact_prefix) and answers the exit code it is
told. The verdict fails on a finding of this run or an earlier one left in the found folder, and on a
failed run; it passes only on a clean run with an empty found folder. The fuzzer always gets the
per-input timeout (5 seconds, or Q5_FUZZ_TIMEOUT) and the found folder, beside the caller's options.

    fuzz_target_test.py <tools/fuzz_target>
"""
import os
import pathlib
import subprocess
import sys
import tempfile

FUZZER = """#!/bin/sh
printf '%s\\n' "$@" > "$FAKE_ARGS"
for arg in "$@"; do
  case $arg in -artifact_prefix=*) prefix=${arg#-artifact_prefix=} ;; esac
done
[ -z "$FAKE_FINDING" ] || echo input > "$prefix$FAKE_FINDING"
exit "${FAKE_EXIT:-0}"
"""

# (case, a file already in found/, what this run finds, the fuzzer's exit code, Q5_FUZZ_TIMEOUT,
#  verdict, the timeout the fuzzer must get).
ROWS = [
    ("a clean run", None, None, 0, None, 0, "5"),
    ("a clean run, a longer bound asked for", None, None, 0, "12", 0, "12"),
    ("an earlier finding still in found/", "crash-0a1b", None, 0, None, 1, "5"),
    ("this run's hang", None, "timeout-77ce", 70, None, 1, "5"),
    ("this run's leak, left behind though the fuzzer answered 0", None, "leak-5d2e", 0, "2", 1, "2"),
    ("a failed run without a finding", None, None, 1, None, 1, "5"),
]


def main() -> int:
    script = sys.argv[1]
    failures = []
    for what, earlier, finding, exit_code, timeout, verdict, given_timeout in ROWS:
        with tempfile.TemporaryDirectory() as folder:
            folder = pathlib.Path(folder)
            fuzzer = folder / "reader_fuzz"
            fuzzer.write_text(FUZZER)
            fuzzer.chmod(0o755)
            found = folder / "found" / "reader"
            if earlier:
                found.mkdir(parents=True)
                (found / earlier).write_text("input")
            env = {key: value for key, value in os.environ.items() if key != "Q5_FUZZ_TIMEOUT"}
            env.update(FAKE_ARGS=str(folder / "args"), FAKE_FINDING=finding or "", FAKE_EXIT=str(exit_code))
            if timeout:
                env["Q5_FUZZ_TIMEOUT"] = timeout
            run = subprocess.run([script, str(fuzzer), str(found), "-max_len=64", str(folder / "corpus")], env=env,
                                 capture_output=True, text=True, timeout=60)
            args = (folder / "args").read_text().split("\n") if (folder / "args").exists() else []
            if run.returncode != verdict:
                failures.append(f"{what}: answered {run.returncode}, expected {verdict}\n{run.stderr}")
            for name in (earlier, finding):
                if name and verdict and name not in run.stderr:
                    failures.append(f"{what}: {name} not named in\n{run.stderr}")
            for arg in (f"-timeout={given_timeout}", f"-artifact_prefix={found}/", "-max_len=64",
                        str(folder / "corpus")):
                if arg not in args:
                    failures.append(f"{what}: the fuzzer did not get {arg} (got {args})")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
