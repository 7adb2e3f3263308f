#!/usr/bin/env bash
# Whole-process benchmark of `snapshot record` over a 1,000-picture matrix (the example
# workout and plan-download cases, 20 pictures a point, × 5 locales × 2 appearances × 5 text
# sizes): --jobs 2 against --jobs 1, in interleaved pairs (the machine may be shared), with
# wall time, CPU time, pictures per second and the peak resident memory of the process; and
# the peak memory of a 100-picture run of the same matrix (every tenth picture, --shard 1/10)
# next to it, which must stay about the same however many pictures a run writes.
#
# On a busy machine wall time measures the other programs as much as ours, so when
# `perf sched` can record (root, or perf_event_paranoid <= -1) every pair is also run
# once more under it, and the speedup is computed from the scheduler's record of our
# own threads: the critical path of a run is the CPU time of its serial part (before
# the first job thread starts and after the last one ends) plus the most CPU time any
# one job (the first thread is one) spent while they ran.
#   bench/snapshot_jobs.sh [PAIRS]       (BUILD_DIR picks the build folder, default build;
#                                          SCALE the pixels per point, default 3)
set -euo pipefail
cd "$(dirname "$0")/.."
program="$(realpath "${BUILD_DIR:-build}/mavelo-widgets")"
pairs="${1:-5}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/cases"
cp -R examples/cases/workout examples/cases/plan-download "$work/cases/"
matrix=(--cases "$work/cases" --locales en_US,de_DE,ar,ja_JP,fr_FR --appearances dark,light
  --text-sizes xSmall,medium,large,xxLarge,AX3 --scale "${SCALE:-3}")
small=("${matrix[@]}" --shard 1/10)
count() {
  "$program" snapshot record "$@" --jobs 2 --out "$work/count" 2>/dev/null | awk '{print $2}'
}
pictures=$(count "${matrix[@]}")
smallPictures=$(count "${small[@]}")
rm -rf "$work/count"
sched=0
if perf sched record -o "$work/probe.data" -- true >/dev/null 2>&1; then
  sched=1
fi
: >"$work/times"
: >"$work/critical"
: >"$work/small"
for run in $(seq "$pairs"); do
  for jobs in 1 2; do
    rm -rf "$work/out"
    echo "$jobs $(cut -d' ' -f1 /proc/loadavg)" >>"$work/load"
    /usr/bin/time -f "$jobs %e %U %S %M" -a -o "$work/times" \
      "$program" snapshot record "${matrix[@]}" --jobs "$jobs" --out "$work/out" >/dev/null 2>&1
    rm -rf "$work/out"
    /usr/bin/time -f "$jobs %e %U %S %M" -a -o "$work/small" \
      "$program" snapshot record "${small[@]}" --jobs "$jobs" --out "$work/out" >/dev/null 2>&1
  done
  if [ "$sched" = 1 ]; then
    for jobs in 1 2; do
      rm -rf "$work/out"
      # The shell names the process's id, then becomes the program.
      perf sched record -o "$work/sched.data" -- sh -c 'echo $$ >"$0"; exec "$@"' "$work/pid" \
        "$program" snapshot record "${matrix[@]}" --jobs "$jobs" --out "$work/out" >/dev/null 2>&1 || continue
      perf script -i "$work/sched.data" -F comm,pid,time,event,trace 2>/dev/null |
        grep -E 'sched_process_(fork|exit)' >"$work/forks" || true
      perf sched timehist -i "$work/sched.data" 2>/dev/null >"$work/timehist" || true
      python3 - "$work/forks" "$work/timehist" "$jobs" "$(cat "$work/pid")" >>"$work/critical" <<'PY'
import re, sys
forks, timehist, jobs, root = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
children, comm_of, fork_time, exit_time = {}, {}, {}, {}
for line in open(forks):
    m = re.search(r'^\s*(\S+)\s+(\d+)\s+([\d.]+):\s+sched:sched_process_fork: comm=(\S+) pid=(\d+) child_comm=(\S+) child_pid=(\d+)', line)
    if m:
        parent, child = int(m.group(5)), int(m.group(7))
        children.setdefault(parent, []).append(child)
        comm_of[child] = m.group(6)
        fork_time[child] = float(m.group(3))
        continue
    m = re.search(r'^\s*\S+\s+\d+\s+([\d.]+):\s+sched:sched_process_exit: comm=\S+ pid=(\d+)', line)
    if m:
        exit_time[int(m.group(2))] = float(m.group(1))
# Slices of run time per task: (end, run ms, tid, pid, comm).
slices = []
for line in open(timehist):
    m = re.match(r'\s*([\d.]+)\s+\[\d+\]\s+(.+?)\[(\d+)(?:/(\d+))?\]\s+([\d.]+)\s+([\d.]+)\s+([\d.]+)', line)
    if m:
        tid = int(m.group(3))
        slices.append((float(m.group(1)), float(m.group(7)) / 1000, tid, int(m.group(4) or tid), m.group(2)))
tree, todo = set(), [root]
while todo:
    task = todo.pop()
    tree.add(task)
    todo.extend(children.get(task, []))
# The jobs: the first thread and the threads it names "mavelo-job". Any other thread
# (the text engine's helpers) counts for the job that started it.
parent_of = {child: parent for parent, kids in children.items() for child in kids}
# (A thread a job starts inherits its name: only the first thread's are jobs.)
job_threads = {tid for _, _, tid, _, comm in slices
               if tid in tree and comm == 'mavelo-job' and parent_of.get(tid) == root}
def job_of(task):
    while task not in job_threads and task != root and task in parent_of:
        task = parent_of[task]
    return task
if job_threads:
    start = min(fork_time[t] for t in job_threads)
    end = max(exit_time.get(t, max(e for e, _, tid, _, _ in slices if tid == t)) for t in job_threads)
else:
    start = end = float('inf')
serial, parallel = 0.0, {}
for end_at, run, tid, pid, _ in slices:
    if tid not in tree:
        continue
    begin = end_at - run
    inside = max(0.0, min(end_at, end) - max(begin, start))
    serial += run - inside
    parallel[job_of(tid)] = parallel.get(job_of(tid), 0.0) + inside
total = serial + sum(parallel.values())
print(jobs, serial + max(parallel.values(), default=0.0), total, serial)
PY
    done
  fi
done
python3 - "$work/times" "$pictures" "$work/critical" "$work/load" "$work/small" "$smallPictures" <<'PY'
import statistics, sys
def runs(path):
    by = {1: [], 2: []}
    for jobs, wall, user, system, rss in (line.split() for line in open(path)):
        by[int(jobs)].append((float(wall), float(user) + float(system), int(rss)))
    return by
by, small = runs(sys.argv[1]), runs(sys.argv[5])
pictures, smallPictures = int(sys.argv[2]), int(sys.argv[6])
def summary(values, digits=2):
    return (f"min {min(values):.{digits}f}  median {statistics.median(values):.{digits}f}  "
            f"max {max(values):.{digits}f}")
loads = [float(line.split()[1]) for line in open(sys.argv[4])]
print(f"{pictures} pictures per run, {len(by[1])} interleaved pairs; "
      f"1-minute load average during the runs: {summary(loads)}")
for jobs in (1, 2):
    wall = [w for w, _, _ in by[jobs]]
    cpu = [c for _, c, _ in by[jobs]]
    print(f"--jobs {jobs}: wall s {summary(wall)}; cpu s (all threads) {summary(cpu)}; "
          f"pictures/s (wall) {summary([pictures / w for w in wall], 1)}; "
          f"pictures/s per core (cpu) {summary([pictures / c for c in cpu], 1)}; "
          f"peak RSS MiB {summary([r / 1024 for _, _, r in by[jobs]], 1)}")
print(f"speedup, pictures per wall second (jobs 2 / jobs 1, per pair): "
      f"{summary([a[0] / b[0] for a, b in zip(by[1], by[2])])}")
for jobs in (1, 2):
    print(f"--jobs {jobs}: peak RSS of {pictures} pictures / that of {smallPictures} (per pair): "
          f"{summary([a[2] / b[2] for a, b in zip(by[jobs], small[jobs])])}; "
          f"{smallPictures} pictures: peak RSS MiB {summary([r / 1024 for _, _, r in small[jobs]], 1)}")
critical = {1: [], 2: []}
for line in open(sys.argv[3]):
    jobs, path, total, serial = line.split()
    critical[int(jobs)].append((float(path), float(total), float(serial)))
if critical[1] and len(critical[1]) == len(critical[2]):
    for jobs in (1, 2):
        print(f"--jobs {jobs} under perf sched: critical path cpu s {summary([p for p, _, _ in critical[jobs]], 3)}; "
              f"serial part s {summary([s for _, _, s in critical[jobs]], 3)}; "
              f"cpu s of all jobs {summary([t for _, t, _ in critical[jobs]], 3)}")
    print(f"speedup, critical path (jobs 1 cpu / jobs 2 critical path, per pair): "
          f"{summary([a[0] / b[0] for a, b in zip(critical[1], critical[2])])}")
    # What the serial part alone allows: the rest of the one-job run split evenly.
    print(f"bound from the serial part (jobs 1 cpu / (serial + rest of jobs 1 cpu / 2)): "
          f"{summary([a[0] / (b[2] + (a[0] - b[2]) / 2) for a, b in zip(critical[1], critical[2])])}")
else:
    print("perf sched unavailable: no critical-path figures")
PY
