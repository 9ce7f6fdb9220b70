#!/usr/bin/env bash
# Runs every test of a Google Test program that a filter selects, each in a process of its own as
# ctest runs the discovered ones (the program's process-wide state starts fresh for each), and fails
# when any of them fails or none is selected. The failures' output is shown.
#   each_in_own_process.sh <test program> <filter>
set -u
program=$1
filter=$2
count=0
failed=0
suite=""
while IFS= read -r line; do
  if [[ $line == " "* ]]; then
    name=${line#"${line%%[! ]*}"}
    name=${name%%  #*}
    count=$((count + 1))
    if ! output=$("$program" --gtest_filter="$suite$name" 2>&1); then
      failed=$((failed + 1))
      printf '%s\nFAILED: %s\n' "$output" "$suite$name"
    fi
  else
    suite=$line
  fi
done < <("$program" --gtest_list_tests --gtest_filter="$filter")
echo "$count tests, $failed failed"
[ "$count" -gt 0 ] && [ "$failed" -eq 0 ]
