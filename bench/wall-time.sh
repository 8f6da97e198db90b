#!/usr/bin/env bash
# Start-up in wall time, on CONFIG, of the two builds that ship: the Debian package's (dynamic)
# and the device image's (the static PIE). Each runs beside its floor (read and parse CONFIG
# with Boost.JSON's default memory resource) and beside the cheapest program of its kind:
# /bin/true for the dynamic one, an empty static PIE built the same way for the static one.
# With --static-runtime, also the Debian build with the C++ runtime and Boost.JSON linked
# statically (the C library still shared), which the package does not ship. All of them run in
# turn, RUNS times each, through bench/measure.py.
#
# usage: bench/wall-time.sh [--static-runtime] [RUNS] [CONFIG]   (defaults: 2000, examples/vitrine-non-defaults.json)
#
# Builds what bench/builds.sh describes (the -debian and -static folders, and -static-runtime).
# Wall times depend on the machine and its load: take them on a quiet machine. The targets:
# start-up no slower than before the document was parsed into one arena (the ratios to the
# floor then, 1.082 and 1.112, with 0.02 for the spread between runs of this script: the same
# static program gave 1.109 and 1.117), the static PIE within 1.05 times /bin/true and 1.18
# times the empty static PIE.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/builds.sh

static_runtime=false
if [ "${1:-}" = --static-runtime ]; then
  static_runtime=true
  shift
fi
runs=${1:-2000}
config=$(realpath "${2:-examples/vitrine-non-defaults.json}")

build_debian "$prefix-debian" -- vitrine-device vitrine-floor
build bench-static "$prefix-static" -- vitrine-device vitrine-floor vitrine-empty
require_static "$prefix-static/device/vitrine-device"
require_static "$prefix-static/bench/vitrine-empty"

check=(--check-config --config "$config")
mapfile -t commands < <(
  command_line debian "$prefix-debian/device/vitrine-device" "${check[@]}"
  command_line debian-floor "$prefix-debian/bench/vitrine-floor" "$config"
  command_line true /bin/true
  command_line static "$prefix-static/device/vitrine-device" "${check[@]}"
  command_line static-floor "$prefix-static/bench/vitrine-floor" "$config"
  command_line empty-static "$prefix-static/bench/vitrine-empty"
)
if $static_runtime; then
  extra_ldflags="-static-libstdc++ -static-libgcc" \
    build_debian "$prefix-static-runtime" -DBoost_USE_STATIC_LIBS=ON -- vitrine-device
  commands+=("$(command_line static-runtime "$prefix-static-runtime/device/vitrine-device" "${check[@]}")")
fi
bench/measure.py --runs "$runs" --warmup 100 \
  --target "debian/debian-floor wall<=1.10" \
  --target "static/static-floor wall<=1.13" \
  --target "static/true wall<=1.05" \
  --target "static/empty-static wall<=1.18" \
  "${commands[@]}"
