#!/usr/bin/env bash
# Whole-process benchmark of `snapshot verify` of an unchanged matrix of the built-in
# samples against `snapshot record` of it, in CPU time (user + system, every thread):
# the machine may be shared, and wall time would measure the other programs too.
# Record and verify run in interleaved rounds, each record into a fresh folder, each
# verify against the first record; the script prints min/median/max of each and of
# the ratio verify/record per round.
#   bench/snapshot_verify.sh [ROUNDS] [MATRIX OPTIONS...]
# (BUILD_DIR picks the build folder, default build; JOBS the --jobs, default 1.) With no
# matrix options, the default matrix: every built-in sample at one point, 56 pictures.
set -euo pipefail
cd "$(dirname "$0")/.."
program="$(realpath "${BUILD_DIR:-build}/mavelo-widgets")"
rounds="${1:-7}"
shift || true
matrix=("$@" --jobs "${JOBS:-1}")
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$program" snapshot record "${matrix[@]}" --out "$work/references" --quiet >"$work/recorded"
cat "$work/recorded"
cpu() { # the command's user + system seconds, to the microsecond (time(1) prints hundredths)
  python3 -c '
import resource, subprocess, sys
# A process may start with its parent'"'"'s children counted: the difference is the command'"'"'s.
before = resource.getrusage(resource.RUSAGE_CHILDREN)
status = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
after = resource.getrusage(resource.RUSAGE_CHILDREN)
print(f"{after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime:.6f}")
sys.exit(status)' "$@" || {
    echo "failed: $*" >&2
    exit 1
  }
}
: >"$work/rounds"
for _ in $(seq "$rounds"); do
  rm -rf "$work/out"
  r=$(cpu "$program" snapshot record "${matrix[@]}" --out "$work/out" --quiet)
  v=$(cpu "$program" snapshot verify "${matrix[@]}" --against "$work/references" --report "$work/report" --quiet)
  echo "$r $v" >>"$work/rounds"
done
python3 - "$work/rounds" <<'PY'
import statistics, sys
rows = [tuple(map(float, line.split())) for line in open(sys.argv[1])]
def line(name, values, unit):
    values = sorted(values)
    print(f"{name:<14} min {values[0]:.3f}{unit}  median {statistics.median(values):.3f}{unit}  max {values[-1]:.3f}{unit}")
line("record CPU", [r for r, _ in rows], " s")
line("verify CPU", [v for _, v in rows], " s")
line("verify/record", [v / r for r, v in rows], "")
PY
