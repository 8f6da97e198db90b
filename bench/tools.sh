#!/usr/bin/env bash
# The program beside the tools a user might run on the configuration instead: `jq empty`
# (the text is JSON), Python's json.load (the same, in Python) and python3-jsonschema's
# `jsonschema` against schema/vitrine.schema.json (the file against the schema), each with
# `vitrine-device --check-config --config FILE`, in turn, RUNS times each, through
# bench/measure.py, on every FILE: wall time, processor time and peak resident set size, as
# ratios to the program's. When it builds the program itself, each file has the targets: jq at
# least 5 times and Python at least 3.5 times the program's wall time (exit status 1 when one
# is missed).
#
# usage: bench/tools.sh [--program PROGRAM] [RUNS] [FILE...]
#        (defaults: 200; examples/vitrine-non-defaults.json and a generated file of 1 MiB)
#
# Without --program, builds the bench preset (the default link, as the Debian package's program;
# bench/builds.sh says where) and takes its program; with it, builds nothing, and FILE must be
# given. Needs jq, python3 and python3-jsonschema (scripts/install-deps --bench).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/builds.sh

program=
targets=()
if [ "${1:-}" = --program ]; then
  program=$2
  shift 2
fi
runs=${1:-200}
shift || true
files=("$@")

if [ -z "$program" ]; then
  build bench "$prefix" -- vitrine-device vitrine-make-large-config
  program=$prefix/device/vitrine-device
  targets=(--target "program/jq wall<=0.2" --target "program/python wall<=0.2857")
  if [ ${#files[@]} -eq 0 ]; then
    files=(examples/vitrine-non-defaults.json "$prefix/large-1048576.json")
    "$prefix/bench/vitrine-make-large-config" examples/vitrine-non-defaults.json "${files[1]}" 1048576
  fi
fi
[ ${#files[@]} -gt 0 ] || { echo "$0: --program needs the files to measure" >&2; exit 2; }

missed=0
for file in "${files[@]}"; do
  echo
  echo "$file, $(stat -c %s "$file") bytes"
  mapfile -t commands < <(
    command_line program "$program" --check-config --config "$file"
    command_line jq jq empty "$file"
    command_line python python3 -c 'import json, sys; json.load(open(sys.argv[1], "rb"))' "$file"
    command_line jsonschema jsonschema -i "$file" schema/vitrine.schema.json
  )
  bench/measure.py --runs "$runs" "${targets[@]}" "${commands[@]}" || missed=$?
done
exit "$missed"
