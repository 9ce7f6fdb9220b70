#!/usr/bin/env bash
# Builds the energy-table generator against xraylib and writes data/ZELEnergyTableRevision.csv.
# Needs Debian's libxrl-dev (apt-get install -y libxrl-dev); the normal build does not.
#
#   build_and_run.sh [output path]   writes the table (default: the committed one)
#   build_and_run.sh --check         regenerates into a temporary file and compares its bytes with
#                                    the committed table: 0 when equal, 1 when not, 77 (skipped)
#                                    when xraylib is not installed
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
table="$repo/data/ZELEnergyTableRevision.csv"
cxx="${CXX:-c++}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

check=false
if [ "${1:-}" = "--check" ]; then
  check=true
  out="$work/ZELEnergyTableRevision.csv"
else
  out="${1:-$table}"
fi

# Without xraylib's headers and library the table cannot be regenerated; a check then says so
# rather than passing.
probe='#include <xraylib/xraylib.h>
int main() { return LineEnergy(26, KA1_LINE, nullptr) > 0.0 ? 0 : 1; }'
if ! printf '%s\n' "$probe" | "$cxx" -std=c++20 -x c++ - -o "$work/probe" -lxrl >/dev/null 2>&1; then
  if $check; then
    echo "energy table check skipped: xraylib (libxrl-dev) is not installed"
    exit 77
  fi
  echo "cannot build the generator: xraylib (libxrl-dev) is not installed" >&2
  exit 1
fi

"$cxx" -std=c++20 -O2 -Wall -Wextra -o "$work/generate_energy_table" "$here/generate_energy_table.cpp" -lxrl
"$work/generate_energy_table" "$out"

if ! $check; then
  echo "wrote $out"
  exit 0
fi
if cmp -s "$out" "$table"; then
  echo "energy table check passed: the generator writes the committed $table byte for byte"
  exit 0
fi
echo "energy table check failed: the generator's table differs from the committed $table"
diff "$table" "$out" | head -n 20 || true
exit 1
