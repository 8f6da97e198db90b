#!/usr/bin/env bash
# Start-up cost in instructions, counted by callgrind (dynamic loader included):
# `vitrine-device --check-config --config CONFIG` against the floor (read CONFIG whole, parse it
# with Boost.JSON, exit) on the same file, in the default build, in the Debian package's build
# (dpkg-buildflags with hardening=+all and no build type of CMake's, as debian/rules builds)
# and in the static build.
#
# usage: bench/startup.sh [--inherit-env] [CONFIG]      (default CONFIG: examples/vitrine.json)
#
# Both programs run in the environment a boot service gets (a handful of variables), because
# the C library's start-up reads every variable: with a shell's forty the floor costs some
# 20 000 instructions more. --inherit-env runs them in this shell's environment instead.
# Builds the presets bench and bench-static (build/bench and build/bench-static), and the bench
# preset again with the Debian package's flags (build/bench-debian). VITRINE_BENCH_CMAKE_ARGS
# adds configure arguments to all three (for trying flags) and VITRINE_BENCH_BUILD puts them in
# other folders (that prefix, and it with -debian and -static). The profiles stay in the build
# folders (callgrind.program.out, callgrind.floor.out) for callgrind_annotate.
set -euo pipefail
cd "$(dirname "$0")/.."

environment=(env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8
  INVOCATION_ID=6f1d0c2a9b8e4f3aa1c55d2e7b904c13 JOURNAL_STREAM=8:23456 SYSTEMD_EXEC_PID=412)
environment_name="a boot service's environment"
if [ "${1:-}" = --inherit-env ]; then
  environment=()
  environment_name="this shell's environment"
  shift
fi
config=$(realpath "${1:-examples/vitrine.json}")
prefix=${VITRINE_BENCH_BUILD:-build/bench}
read -r -a extra <<<"${VITRINE_BENCH_CMAKE_ARGS:-}"
command -v valgrind >/dev/null || { echo "$0: needs valgrind (apt-get install valgrind)" >&2; exit 1; }

build() {
  local preset=$1 dir=$2
  shift 2
  cmake --preset "$preset" -B "$dir" "$@" "${extra[@]}" >/dev/null
  cmake --build "$dir" --target vitrine-device vitrine-floor >/dev/null
}

# The flags that dpkg-buildpackage gives debian/rules, CPPFLAGS added to the compiler's as
# debhelper does for CMake; CMake reads them when it first configures a folder.
build_debian() {
  local dir=$1 flags
  command -v dpkg-buildflags >/dev/null || { echo "$0: needs dpkg-buildflags (dpkg-dev)" >&2; exit 1; }
  flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
  rm -rf "$dir"
  CXXFLAGS="$(flags CXXFLAGS) $(flags CPPFLAGS)" LDFLAGS="$(flags LDFLAGS)" \
    build bench "$dir" -DCMAKE_BUILD_TYPE=None
}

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
    printf "%-8s program %9d  floor %9d  ratio %.3f  (target <= %.2f)   main: %d / %d\n",
      label, pp[1], ff[1], pp[1] / ff[1], t, pp[2], ff[2]
  }'
}

build bench "$prefix"
build_debian "$prefix-debian"
build bench-static "$prefix-static"
if readelf -lW "$prefix-static/device/vitrine-device" | grep -q INTERP; then
  echo "$0: $prefix-static/device/vitrine-device is not statically linked" >&2
  exit 1
fi

echo "instructions for one start-up on $config, in $environment_name"
report default "$prefix" 1.10
report debian "$prefix-debian" 1.10
report static "$prefix-static" 1.50
