#!/usr/bin/env bash
# The program against the floor from the example configuration to a large file, in the default
# and the static build: `vitrine-device --check-config --config FILE` and the floor (read FILE
# whole and parse it with Boost.JSON's default memory resource) on examples/vitrine-non-defaults.json (2 455
# bytes) and on generated valid configurations of about each size in BYTES, in the two shapes a
# large file takes, nearly all of it one top-level key that the program ignores: many small
# values (catalogue-like records) and one long string. For each file the four programs run in
# turn, RUNS times each, through bench/measure.py: wall time, processor time, peak resident set
# size; then the smallest address-space limit (RLIMIT_AS, what the unit's LimitAS= sets) under
# which each build of the program loads it. The targets, for the largest file of many values in
# both builds: at most 0.70 times the floor's wall time and 0.78 times its peak.
#
# usage: bench/sizes.sh [RUNS] [BYTES...]   (defaults: 21; 102400 1048576 10485760 41943040)
#
# Builds the presets bench and bench-static (bench/builds.sh says where) and writes the files in
# the first as large-BYTES.json and string-BYTES.json.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/builds.sh

runs=${1:-21}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(102400 1048576 10485760 41943040)

build bench "$prefix" -- vitrine-device vitrine-floor vitrine-make-large-config
build bench-static "$prefix-static" -- vitrine-device vitrine-floor
require_static "$prefix-static/device/vitrine-device"

files=(examples/vitrine-non-defaults.json)
for bytes in "${sizes[@]}"; do
  files+=("$prefix/large-$bytes.json")
  "$prefix/bench/vitrine-make-large-config" examples/vitrine-non-defaults.json "${files[-1]}" "$bytes"
done
largest=${files[-1]}
for bytes in "${sizes[@]}"; do
  files+=("$prefix/string-$bytes.json")
  "$prefix/bench/vitrine-make-large-config" --string examples/vitrine-non-defaults.json \
    "${files[-1]}" "$bytes"
done

missed=0
for file in "${files[@]}"; do
  targets=()
  if [ "$file" = "$largest" ]; then
    for build in dynamic static; do
      targets+=(--target "$build/$build-floor wall<=0.70" --target "$build/$build-floor peak<=0.78")
    done
  fi
  echo
  echo "$file, $(stat -c %s "$file") bytes"
  mapfile -t commands < <(
    command_line dynamic "$prefix/device/vitrine-device" --check-config --config "$file"
    command_line dynamic-floor "$prefix/bench/vitrine-floor" "$file"
    command_line static "$prefix-static/device/vitrine-device" --check-config --config "$file"
    command_line static-floor "$prefix-static/bench/vitrine-floor" "$file"
  )
  bench/measure.py --runs "$runs" "${targets[@]}" "${commands[@]}" || missed=$?
  echo "smallest address-space limit that loads it: dynamic" \
    "$(smallest_limit "$prefix/device/vitrine-device" --check-config --config "$file") KiB, static" \
    "$(smallest_limit "$prefix-static/device/vitrine-device" --check-config --config "$file") KiB"
done
exit "$missed"
