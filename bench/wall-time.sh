#!/usr/bin/env bash
# Start-up in wall time: the static PIE `vitrine-device --check-config --config CONFIG` and its
# floor against /bin/true, each run RUNS times by hyperfine without a shell, medians compared.
#
# usage: bench/wall-time.sh [RUNS] [CONFIG]     (defaults: 3000, examples/vitrine.json)
#
# Uses the static build of bench/startup.sh (the bench-static preset, build/bench-static;
# VITRINE_BENCH_BUILD changes the prefix), configuring and building it if it is missing. Wall times depend on the machine
# and its load: take them on a quiet machine. The timings stay in the build folder
# (wall-time.json).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-3000}
config=$(realpath "${2:-examples/vitrine.json}")
dir=${VITRINE_BENCH_BUILD:-build/bench}-static
for tool in hyperfine python3; do
  command -v "$tool" >/dev/null || { echo "$0: needs $tool (apt-get install $tool)" >&2; exit 1; }
done

cmake --preset bench-static -B "$dir" >/dev/null
cmake --build "$dir" --target vitrine-device vitrine-floor >/dev/null

hyperfine --shell=none --warmup 200 --runs "$runs" --style none \
  --export-json "$dir/wall-time.json" \
  /bin/true \
  "$dir/device/vitrine-device --check-config --config $config" \
  "$dir/bench/vitrine-floor $config"

python3 - "$dir/wall-time.json" <<'EOF'
import json, statistics, sys
results = json.load(open(sys.argv[1]))["results"]
median = [statistics.median(r["times"]) for r in results]
names = ["/bin/true", "program", "floor"]
for name, value in zip(names, median):
    print(f"{name:10} median {value * 1e6:8.1f} µs")
print(f"program / true {median[1] / median[0]:.3f}  (target <= 1.05)")
print(f"floor / true   {median[2] / median[0]:.3f}")
print(f"program / floor {median[1] / median[2]:.3f}")
EOF
