# Sourced by the measuring scripts: the benchmark builds, each configured from its preset (or,
# for the Debian package's build, from the bench preset with the package's flags) and built
# for the targets named. VITRINE_BENCH_BUILD is the folder of the bench preset's build (default
# build/bench); the others are that name with -debian or -static added. VITRINE_BENCH_CMAKE_ARGS
# adds configure arguments to every build (split at spaces, so none may hold one).

prefix=${VITRINE_BENCH_BUILD:-build/bench}
read -r -a extra <<<"${VITRINE_BENCH_CMAKE_ARGS:-}"

# build PRESET DIR [CONFIGURE ARGUMENTS...] -- TARGET...
build() {
  local preset=$1 dir=$2
  shift 2
  local configure=()
  while [ "$1" != -- ]; do configure+=("$1"); shift; done
  shift
  cmake --preset "$preset" -B "$dir" "${configure[@]}" "${extra[@]}" >/dev/null
  cmake --build "$dir" --target "$@" >/dev/null
}

# build_debian DIR [CONFIGURE ARGUMENTS...] -- TARGET...: the flags that dpkg-buildpackage gives debian/rules, CPPFLAGS
# added to the compiler's as debhelper does for CMake, and no build type of CMake's, with the
# linker flags of extra_ldflags added when it is set. CMake reads the flags when it first
# configures a folder, so the folder is made anew.
build_debian() {
  local dir=$1
  shift
  command -v dpkg-buildflags >/dev/null || { echo "$0: needs dpkg-buildflags (dpkg-dev)" >&2; exit 1; }
  flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
  rm -rf "$dir"
  CXXFLAGS="$(flags CXXFLAGS) $(flags CPPFLAGS)" LDFLAGS="$(flags LDFLAGS) ${extra_ldflags:-}" \
    build bench "$dir" -DCMAKE_BUILD_TYPE=None "$@"
}

# The static build must hold no program interpreter, or it is not what the image ships.
require_static() {
  if readelf -lW "$1" | grep -q INTERP; then
    echo "$0: $1 is not statically linked" >&2
    exit 1
  fi
}

# NAME=COMMAND for bench/measure.py, each word quoted as the shell would need it.
command_line() {
  local name=$1
  shift
  printf '%s=%s\n' "$name" "$(printf '%q ' "$@")"
}

# smallest_limit COMMAND...: the smallest address-space limit (RLIMIT_AS, what a unit's LimitAS=
# sets), in KiB to within 64, under which COMMAND exits 0 in a boot service's environment.
smallest_limit() {
  local service low=0 high=$((8 << 20)) middle
  mapfile -t service < <(grep -v '^#' bench/service.env)
  while [ $((high - low)) -gt 64 ]; do
    middle=$(((low + high) / 2))
    if env -i "${service[@]}" prlimit --as=$((middle * 1024)) -- "$@" >/dev/null 2>&1; then
      high=$middle
    else
      low=$middle
    fi
  done
  echo "$high"
}

# peak_kib COMMAND...: the peak resident set size of one run without a limit, in KiB.
peak_kib() {
  local service
  mapfile -t service < <(grep -v '^#' bench/service.env)
  env -i "${service[@]}" /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1
}

# touched_kib COMMAND...: the memory one run touches, in KiB: its minor page faults (each the
# first touch of a page) times the page size. The kernel's peak resident set size lags behind
# by a few hundred KiB (its counters are summed per processor), which is as much as a small
# file's arena could waste; a page freed and touched again counts twice here.
touched_kib() {
  local service
  mapfile -t service < <(grep -v '^#' bench/service.env)
  env -i "${service[@]}" /usr/bin/time -f %R "$@" 2>&1 >/dev/null |
    awk -v page="$(getconf PAGESIZE)" 'END { printf "%d\n", $1 * page / 1024 }'
}
