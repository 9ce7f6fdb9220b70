#!/usr/bin/env python3
"""tools/bench-check with a stand-in for a Google Benchmark program that writes down the options it was
given, writes the figures it is told into its --benchmark_out file, sleeps and answers the exit code
it is told. The verdict passes only when every target of the table is met; it fails on a figure over
its limit (or under a >= limit), on a median of side-by-side pairs over its limit, on a benchmark that
reported an error, on a counter or benchmark that is missing, on a program that ended without
figures and on one that overran its time. The runs get the table's benchmarks as their filter, and
a figure of two benchmarks gets interleaved repetitions.

    bench_check_test.py <tools/bench-check>
"""
import json
import os
import pathlib
import subprocess
import sys
import tempfile
import time

BENCH = """#!/usr/bin/env python3
import json, os, sys, time
with open(os.environ["FAKE_ARGS"], "a") as f:
    f.write(" ".join(sys.argv[1:]) + "\\n")
time.sleep(float(os.environ.get("FAKE_SLEEP", "0")))
out = [a.split("=", 1)[1] for a in sys.argv if a.startswith("--benchmark_out=")]
if out and os.environ.get("FAKE_JSON"):
    with open(out[0], "w") as f:
        f.write(os.environ["FAKE_JSON"])
sys.exit(int(os.environ.get("FAKE_EXIT", "0")))
"""

TABLE = """# a comment line
target\tprogram\tfigure\tlimit\tfrom\tguards
conversion ratio\tfake_bench\tWindow[ratio]\t<= 2.0\tstated\tthe conversion
polls\tfake_bench\tPoll/2048/2[polls]\t>= 10\tchosen\tthe polls
read\tfake_bench\tRead[real_us] / Plain[real_us]\t<= 1.5\tstated\tthe read
"""


def run(name, real, unit, index):
    return {"name": name, "run_name": name, "run_type": "iteration", "repetition_index": index,
            "real_time": real, "cpu_time": real, "time_unit": unit}


def figures(ratio=1.5, polls=12, pairs=(1.0, 1.0, 1.2, 3.0, 3.0, 1.1, 1.0), error=None, drop=None):
    """Window with its ratio, Poll with its polls, and Read and Plain repetitions whose ratios are
    `pairs` (Read in microseconds, Plain in nanoseconds), with an aggregate that must be left aside."""
    window = {**run("Window/iterations:3", 100.0, "ms", 0), "ratio": ratio}
    if error:
        window.update(error_occurred=True, error_message=error)
    benchmarks = [window, {**run("Poll/2048/2/manual_time", 1.0, "ms", 0), "polls": polls}]
    for i, r in enumerate(pairs):
        benchmarks.append(run("Read", 10.0 * r, "us", i))
        benchmarks.append(run("Plain", 10000.0, "ns", i))
    benchmarks.append({**run("Read_median", 99.0, "us", 0), "run_type": "aggregate"})
    for b in benchmarks:
        b.pop(drop, None)
    return json.dumps({"context": {}, "benchmarks": benchmarks})


# (case, the program's figures, its exit code, its sleep in seconds, verdict, a text the output must
#  hold).
ROWS = [
    ("every target met; two pairs over, their median not", figures(), 0, 0, 0, "3 of 3 targets met"),
    ("a ratio over its limit", figures(ratio=2.01), 0, 0, 1, "OVER"),
    ("a count under its >= limit", figures(polls=9), 0, 0, 1, "OVER"),
    ("the median of the pairs over", figures(pairs=(1.0, 1.6, 1.6, 1.6, 1.0, 1.6, 1.0)), 0, 0, 1, "OVER"),
    ("a benchmark that reported an error", figures(error="outputs differ"), 0, 0, 1, "outputs differ"),
    ("a counter missing", figures(drop="polls"), 0, 0, 1, "has no counter polls"),
    ("a program that ended without figures", "", 3, 0, 1, "ended with status 3"),
    ("a program that overran its time", figures(), 0, 30, 1, "was ended"),
]


def main() -> int:
    script = sys.argv[1]
    failures = []
    for what, json_text, exit_code, sleep, verdict, text in ROWS:
        with tempfile.TemporaryDirectory() as folder:
            folder = pathlib.Path(folder)
            (folder / "bench").mkdir()
            bench = folder / "bench" / "fake_bench"
            bench.write_text(BENCH)
            bench.chmod(0o755)
            table = folder / "targets.tsv"
            table.write_text(TABLE)
            env = dict(os.environ, FAKE_ARGS=str(folder / "args"), FAKE_JSON=json_text, FAKE_EXIT=str(exit_code),
                       FAKE_SLEEP=str(sleep), Q5_BENCH_TIMEOUT="3")
            began = time.monotonic()
            result = subprocess.run([script, "--no-build", "--table", str(table), "--build-dir", str(folder)],
                                    env=env, capture_output=True, text=True, timeout=120)
            took = time.monotonic() - began
            output = result.stdout + result.stderr
            if result.returncode != verdict:
                failures.append(f"{what}: answered {result.returncode}, expected {verdict}\n{output}")
            if text not in output:
                failures.append(f"{what}: '{text}' not in\n{output}")
            if took > 20:
                failures.append(f"{what}: took {took:.0f} s")
            for line in output.splitlines():
                name = next((t for t in ("conversion ratio", "polls", "read") if line.startswith(t + " ")), None)
                if name and verdict == 0 and "ok" not in line.split():
                    failures.append(f"{what}: {name} not met: {line}")
            calls = (folder / "args").read_text().splitlines() if (folder / "args").exists() else []
            single = [c for c in calls if "--benchmark_repetitions" not in c]
            paired = [c for c in calls if "--benchmark_repetitions=" in c]
            if len(single) != 1 or "--benchmark_filter=^(Poll/2048/2|Window)(/|$)" not in single[0]:
                failures.append(f"{what}: the single figures' run got {single}")
            if len(paired) != 1 or "--benchmark_filter=^(Plain|Read)(/|$)" not in paired[0] or \
                    "--benchmark_enable_random_interleaving=true" not in paired[0]:
                failures.append(f"{what}: the pairs' run got {paired}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
