#!/usr/bin/env bash
# Builds the energy-table generator against xraylib and writes data/ZELEnergyTableRevision.csv.
# Needs Debian's libxrl-dev (apt-get install -y libxrl-dev); the normal build does not.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
out="${1:-$repo/data/ZELEnergyTableRevision.csv}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

c++ -std=c++20 -O2 -Wall -Wextra -o "$work/generate_energy_table" "$here/generate_energy_table.cpp" -lxrl
"$work/generate_energy_table" "$out"
echo "wrote $out"
