#!/usr/bin/env bash
# The program against the floor on a large valid configuration: about 40 MiB, nearly all of it
# one top-level key that the program ignores. Wall time of `vitrine-device --check-config
# --config FILE` and of the floor (median of RUNS runs each, taken in turn), and their peak
# resident set size and processor time (user + system), medians from /usr/bin/time -v, with
# the ratios. The processor time is steadier than the wall time on a busy machine.
#
# usage: bench/large-file.sh [RUNS] [BYTES]      (defaults: 21 runs, 41943040 bytes)
# Builds the preset bench (build/bench; VITRINE_BENCH_BUILD changes the folder and
# VITRINE_BENCH_CMAKE_ARGS adds configure arguments) and writes the file there as large.json.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-21}
bytes=${2:-41943040}
dir=${VITRINE_BENCH_BUILD:-build/bench}
read -r -a extra <<<"${VITRINE_BENCH_CMAKE_ARGS:-}"
[ -x /usr/bin/time ] || { echo "$0: needs GNU time (apt-get install time)" >&2; exit 1; }

cmake --preset bench -B "$dir" "${extra[@]}" >/dev/null
cmake --build "$dir" --target vitrine-device vitrine-floor vitrine-make-large-config >/dev/null
large="$dir/large.json"
"$dir/bench/vitrine-make-large-config" examples/vitrine.json "$large" "$bytes"

program=("$dir/device/vitrine-device" --check-config --config "$large")
floor=("$dir/bench/vitrine-floor" "$large")

# Milliseconds of wall time for one run, which must succeed.
wall_ms() {
  local start end
  start=$EPOCHREALTIME
  "$@" >/dev/null
  end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", (e - s) * 1000 }'
}

# Peak resident set size in KiB and processor seconds (user + system) of one run.
usage_of() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '
    /Maximum resident set size/ { kib = $2 }
    /User time \(seconds\)/ { cpu += $2 }
    /System time \(seconds\)/ { cpu += $2 }
    END { print kib, cpu }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One run of each first, so that both find the file in the page cache.
"${program[@]}"
"${floor[@]}"
program_ms=() floor_ms=() program_usage=() floor_usage=()
for ((i = 0; i < runs; i++)); do
  program_ms+=("$(wall_ms "${program[@]}")")
  floor_ms+=("$(wall_ms "${floor[@]}")")
  program_usage+=("$(usage_of "${program[@]}")")
  floor_usage+=("$(usage_of "${floor[@]}")")
done

column() { printf '%s\n' "${@:2}" | awk -v n="$1" '{ print $n }' | median; }
line() {
  awk -v what="$1" -v p="$2" -v f="$3" -v t="$4" -v fmt="$5" 'BEGIN {
    printf "%-9s program " fmt "  floor " fmt "  ratio %.3f%s\n", what, p, f, p / f,
      t == "" ? "" : "  (target <= " t ")"
  }'
}
echo "$(stat -c %s "$large") bytes, $runs runs each, medians"
line "wall ms" "$(column 1 "${program_ms[@]}")" "$(column 1 "${floor_ms[@]}")" 1.10 "%9.1f"
line "peak KiB" "$(column 1 "${program_usage[@]}")" "$(column 1 "${floor_usage[@]}")" 1.05 "%9d"
line "cpu s" "$(column 2 "${program_usage[@]}")" "$(column 2 "${floor_usage[@]}")" "" "%9.2f"
