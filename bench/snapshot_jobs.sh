#!/usr/bin/env bash
# Whole-process benchmark of `snapshot record` over the built-in samples × 2 locales
# × 2 appearances: --jobs 2 against --jobs 1, in interleaved pairs (the machine may
# be shared), with wall time, CPU time, pictures per second per core and the peak
# resident memory of the largest process (a worker, or the parent with one job).
#   bench/snapshot_jobs.sh [RUNS]        (BUILD_DIR picks the build folder, default build)
set -euo pipefail
cd "$(dirname "$0")/.."
program="${BUILD_DIR:-build}/mavelo-widgets"
runs="${1:-5}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
matrix=(--locales en_US,de_DE --appearances dark,light --scale 3)
pictures=$("$program" snapshot record "${matrix[@]}" --jobs 1 --out "$work/count" 2>/dev/null | awk '{print $2}')
for run in $(seq "$runs"); do
  for jobs in 1 2; do
    rm -rf "$work/out"
    /usr/bin/time -f "$jobs %e %U %S %M" -a -o "$work/times" \
      "$program" snapshot record "${matrix[@]}" --jobs "$jobs" --out "$work/out" >/dev/null 2>&1
  done
done
python3 - "$work/times" "$pictures" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1])]
pictures = int(sys.argv[2])
by = {1: [], 2: []}
for jobs, wall, user, system, rss in rows:
    by[int(jobs)].append((float(wall), float(user) + float(system), int(rss)))
def summary(values):
    return f"min {min(values):.2f}  median {statistics.median(values):.2f}  max {max(values):.2f}"
print(f"{pictures} pictures per run, {len(by[1])} interleaved pairs")
for jobs in (1, 2):
    wall = [w for w, _, _ in by[jobs]]
    cpu = [c for _, c, _ in by[jobs]]
    print(f"--jobs {jobs}: wall s {summary(wall)}; cpu s {summary(cpu)}; "
          f"pictures/s per core (cpu) {summary([pictures / c for c in cpu])}; "
          f"peak RSS of one process {max(r for _, _, r in by[jobs]) // 1024} MiB")
speedups = [a[0] / b[0] for a, b in zip(by[1], by[2])]
print(f"speedup (wall, jobs 1 / jobs 2, per pair): {summary(speedups)}")
PY
