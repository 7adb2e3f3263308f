#!/usr/bin/env python3
"""Whole-process throughput and memory of `mavelo-widgets play`.

Writes streams of bare workout states (1 k and 1 M lines by default) into a
temporary folder, plays each several times from a file and from standard input,
with the output going to a file and to a pipe, and prints per case the CPU time
(user + system, from the child's own resource usage) per update, the updates per
second of CPU time and the peak resident memory: min / median / max over the runs.
Ends with the ratio of peak memory at the largest stream to that at the smallest.

    bench/play_throughput.py build/mavelo-widgets [--runs 5] [--lines 1000,1000000]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading

NAMES = ["Bench Press", "Squat", "Deadlift", "Rest", "Overhead Press", "Barbell Row"]


def write_stream(path, lines):
    with open(path, "w", encoding="utf-8") as f:
        for i in range(lines):
            # Each state differs from the one before, so every line is applied.
            f.write(
                '{"elapsedSeconds": %d, "restSecondsRemaining": %d, "currentExerciseName": "%s", '
                '"currentSetInfo": "Set %d of 4", "currentSetTarget": "8 reps, 60 kg", '
                '"currentExerciseThumbnailURL": "", "progressFraction": %.4f}\n'
                % (i, i % 90, NAMES[(i // 50) % len(NAMES)], i % 4 + 1, (i % 1000) / 1000)
            )


def run_once(command, stream, from_input, to_pipe, sink):
    """CPU seconds and peak resident kB of one run of `command`."""
    stdin = open(stream, "rb") if from_input else subprocess.DEVNULL
    args = command + (["-"] if from_input else [stream])
    stdout = subprocess.PIPE if to_pipe else open(sink, "wb")
    # A pipe on standard input too, so the command reads it as a stream, not a file.
    if from_input:
        proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=stdout, stderr=subprocess.DEVNULL)
        def feed():
            try:
                shutil.copyfileobj(stdin, proc.stdin, 1 << 16)
                proc.stdin.close()
            except BrokenPipeError:
                pass

        feeder = threading.Thread(target=feed)
        feeder.start()
    else:
        proc = subprocess.Popen(args, stdin=stdin, stdout=stdout, stderr=subprocess.DEVNULL)
    if to_pipe:
        while proc.stdout.read(1 << 16):
            pass
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    if from_input:
        feeder.join()
        stdin.close()
    if not to_pipe:
        stdout.close()
    if proc.returncode != 0:
        sys.exit("%s exited with %d" % (" ".join(args), proc.returncode))
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def spread(values, fmt):
    values = sorted(values)
    return " / ".join(fmt % v for v in (values[0], statistics.median(values), values[-1]))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("command", help="the mavelo-widgets executable")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--lines", default="1000,1000000", help="stream lengths, comma-separated")
    parser.add_argument("--format", default="text", choices=["text", "json"])
    options = parser.parse_args()
    counts = [int(n) for n in options.lines.split(",")]
    peaks = {}
    with tempfile.TemporaryDirectory(prefix="play-bench-") as folder:
        attributes = os.path.join(folder, "attributes.json")
        with open(attributes, "w", encoding="utf-8") as f:
            f.write('{"workoutTitle": "Upper Body A", "dayTitle": "Week 2, Day 3"}\n')
        command = [os.path.abspath(options.command), "play", "workout", "--attributes", attributes,
                   "--format", options.format]
        sink = os.path.join(folder, "out")
        print("%-8s %-6s %-5s %28s %30s %26s" % ("lines", "input", "out", "CPU ns/update (min/med/max)",
                                                "M updates/s CPU (min/med/max)", "peak RSS MB (min/med/max)"))
        for lines in counts:
            stream = os.path.join(folder, "stream-%d.jsonl" % lines)
            write_stream(stream, lines)
            for from_input in (False, True):
                for to_pipe in (False, True):
                    cpu, rss = [], []
                    for _ in range(options.runs):
                        seconds, kb = run_once(command, stream, from_input, to_pipe, sink)
                        cpu.append(seconds)
                        rss.append(kb / 1024)
                    per = [s / lines * 1e9 for s in cpu]
                    rate = [lines / s / 1e6 if s > 0 else float("inf") for s in cpu]
                    peaks.setdefault(lines, []).extend(rss)
                    print("%-8d %-6s %-5s %28s %30s %26s" % (lines, "stdin" if from_input else "file",
                                                             "pipe" if to_pipe else "file",
                                                             spread(per, "%.0f"), spread(rate, "%.2f"),
                                                             spread(rss, "%.1f")))
            os.remove(stream)
    if len(counts) > 1:
        small, large = statistics.median(peaks[counts[0]]), statistics.median(peaks[counts[-1]])
        print("peak memory at %d lines / at %d lines: %.2f" % (counts[-1], counts[0], large / small))


if __name__ == "__main__":
    main()
