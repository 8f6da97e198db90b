#!/usr/bin/env bash
# Start-up cost in instructions, counted by callgrind (dynamic loader included):
# `vitrine-device --check-config --config CONFIG` against the floor (read CONFIG whole, parse it
# with Boost.JSON's default memory resource, exit) on the same file, in the default build, in
# the Debian package's build (dpkg-buildflags with hardening=+all and no build type of CMake's,
# as debian/rules builds) and in the static build. The targets: the dynamic builds at most 1.02
# times their floor, the static PIE at most 1.15 times its own.
#
# usage: bench/startup.sh [--inherit-env] [CONFIG]      (default CONFIG: examples/vitrine-non-defaults.json)
#
# Both programs run in the environment a boot service gets (bench/service.env), because the C
# library's start-up reads every variable: with a shell's forty the floor costs some 20 000
# instructions more. --inherit-env runs them in this shell's environment instead. Builds the
# presets bench and bench-static and the Debian package's build (bench/builds.sh says where).
# The profiles stay in the build folders (callgrind.program.out, callgrind.floor.out) for
# callgrind_annotate.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/builds.sh

mapfile -t service < <(grep -v '^#' bench/service.env)
environment=(env -i "${service[@]}")
environment_name="a boot service's environment"
if [ "${1:-}" = --inherit-env ]; then
  environment=()
  environment_name="this shell's environment"
  shift
fi
config=$(realpath "${1:-examples/vitrine-non-defaults.json}")
command -v valgrind >/dev/null || { echo "$0: needs valgrind (apt-get install valgrind)" >&2; exit 1; }

# Instructions of one run: the whole process, then `main` alone (what the program itself does
# once the loader and the C library have started it).
count() {
  local out=$1
  shift
  "${environment[@]}" valgrind --tool=callgrind --callgrind-out-file="$out" \
    --log-file="$out.log" "$@" >/dev/null
  local total main
  total=$(sed -n 's/.*Collected : //p' "$out.log")
  main=$(callgrind_annotate --inclusive=yes "$out" |
    awk '$NF ~ /\]$/ && $(NF-1) ~ /:main$/ { gsub(",", "", $1); print $1; exit }')
  echo "$total ${main:-0}"
}

report() {
  local label=$1 dir=$2 target=$3
  local program floor
  program=$(count "$dir/callgrind.program.out" "$dir/device/vitrine-device" --check-config \
    --config "$config")
  floor=$(count "$dir/callgrind.floor.out" "$dir/bench/vitrine-floor" "$config")
  awk -v label="$label" -v t="$target" -v p="$program" -v f="$floor" 'BEGIN {
    split(p, pp, " "); split(f, ff, " ")
    printf "%-8s program %9d  floor %9d  ratio %.3f  (target <= %.3f)   main: %d / %d\n",
      label, pp[1], ff[1], pp[1] / ff[1], t, pp[2], ff[2]
  }'
}

targets=(vitrine-device vitrine-floor)
build bench "$prefix" -- "${targets[@]}"
build_debian "$prefix-debian" -- "${targets[@]}"
build bench-static "$prefix-static" -- "${targets[@]}"
require_static "$prefix-static/device/vitrine-device"

echo "instructions for one start-up on $config, in $environment_name"
report default "$prefix" 1.02
report debian "$prefix-debian" 1.02
report static "$prefix-static" 1.15
