#!/usr/bin/env bash
# The address space a large configuration needs against the memory its load uses, for the two
# shapes a large file takes: many small values (vitrine-make-large-config's records) and one
# long string (--string). For each size in MIB and each build (the bench preset's dynamic
# program and the static PIE), `vitrine-device --check-config --config FILE`: the memory it
# touches (its minor page faults; bench/builds.sh says why not the resident set, which is
# printed beside it), the smallest address-space limit under which it loads the file
# (RLIMIT_AS, what the unit's LimitAS= sets), and the ratio of that limit to the memory touched
# for the load alone (both less the same figures on the 2.4 KB example, the program's own
# start). Then the largest file of each shape that each build loads under LIMIT. Targets: every
# ratio at most 1.05; under 160 MiB, a string of at least 75 MiB and a file of many values of at
# least 39 MiB (exit status 1 when one is missed).
#
# usage: bench/address-space.sh [--limit MIB] [MIB...]   (defaults: 160; 1 2 5 10 20 40 70 100)
#
# Builds the presets bench and bench-static (bench/builds.sh says where) and writes the files in
# the first as space-SHAPE-MIB.json.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/builds.sh

limit_mib=160
if [ "${1:-}" = --limit ]; then
  limit_mib=$2
  shift 2
fi
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1 2 5 10 20 40 70 100)
command -v prlimit >/dev/null || { echo "$0: needs prlimit (util-linux)" >&2; exit 1; }

build bench "$prefix" -- vitrine-device vitrine-make-large-config
build bench-static "$prefix-static" -- vitrine-device
require_static "$prefix-static/device/vitrine-device"
example=examples/vitrine-non-defaults.json
declare -A program=([dynamic]="$prefix/device/vitrine-device"
  [static]="$prefix-static/device/vitrine-device")

# make SHAPE BYTES OUT
make() {
  local option=()
  [ "$1" = string ] && option=(--string)
  "$prefix/bench/vitrine-make-large-config" "${option[@]}" "$example" "$3" "$2"
}

declare -A start_peak start_limit start_touched
for build in dynamic static; do
  start_touched[$build]=$(touched_kib "${program[$build]}" --check-config --config "$example")
  start_peak[$build]=$(peak_kib "${program[$build]}" --check-config --config "$example")
  start_limit[$build]=$(smallest_limit "${program[$build]}" --check-config --config "$example")
done

missed=0
printf '%-8s %6s %-8s %12s %12s %12s %7s\n' shape MiB build "touched KiB" "RSS KiB" "limit KiB" \
  ratio
for shape in values string; do
  for mib in "${sizes[@]}"; do
    file="$prefix/space-$shape-$mib.json"
    make "$shape" $((mib << 20)) "$file"
    for build in dynamic static; do
      command=("${program[$build]}" --check-config --config "$file")
      touched=$(touched_kib "${command[@]}")
      peak=$(peak_kib "${command[@]}")
      limit=$(smallest_limit "${command[@]}")
      ratio=$(awk -v t="$touched" -v l="$limit" -v t0="${start_touched[$build]}" \
        -v l0="${start_limit[$build]}" 'BEGIN { printf "%.3f", (l - l0) / (t - t0) }')
      awk -v r="$ratio" 'BEGIN { exit !(r > 1.05) }' && missed=1
      printf '%-8s %6s %-8s %12s %12s %12s %7s\n' "$shape" "$mib" "$build" "$touched" "$peak" \
        "$limit" "$ratio"
    done
    rm -f "$file"
  done
done
printf 'the example (start-up alone), dynamic / static: touched %s / %s KiB, RSS %s / %s KiB,' \
  "${start_touched[dynamic]}" "${start_touched[static]}" "${start_peak[dynamic]}" \
  "${start_peak[static]}"
printf ' limit %s / %s KiB\n' "${start_limit[dynamic]}" "${start_limit[static]}"

# The largest file of a shape, to within 1/16 MiB, that a build loads under the limit.
declare -A target=([values]=39 [string]=75)
for shape in values string; do
  for build in dynamic static; do
    low=0 high=$((limit_mib << 4))
    file="$prefix/space-$shape-largest.json"
    while [ $((high - low)) -gt 1 ]; do
      middle=$(((low + high) / 2))
      make "$shape" $((middle << 16)) "$file"
      if env -i $(grep -v '^#' bench/service.env) prlimit --as=$((limit_mib << 20)) -- \
        "${program[$build]}" --check-config --config "$file" >/dev/null 2>&1; then
        low=$middle
      else
        high=$middle
      fi
    done
    rm -f "$file"
    largest=$(awk -v n="$low" 'BEGIN { printf "%.2f", n / 16 }')
    verdict=holds
    if awk -v l="$largest" -v t="${target[$shape]}" 'BEGIN { exit !(l < t) }'; then
      verdict=MISSED
      missed=1
    fi
    echo "largest $shape file loading under ${limit_mib} MiB, $build: $largest MiB" \
      "(target >= ${target[$shape]}): $verdict"
  done
done
exit "$missed"
