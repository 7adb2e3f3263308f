#!/usr/bin/env python3
"""The CI recipes of docs/ci.md, run: each job's shell commands as one script (bash -e, as
both CI systems run them), jobs in their order, once per shard with that shard's variables, in a
temporary folder standing for the checkout. The machine set-up and build commands are the
recipe's, but this test has built the program already: `tools/setup.sh` and `cmake` lines are
skipped and build/ is that build. Every job must pass and each shard's junit.xml must parse;
then, with one reference swapped for another picture, a verify job must exit 1.

Usage: ci_recipe_test.py BUILD_DIR SOURCE_DIR
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

import yaml

build, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
text = open(os.path.join(source, "docs", "ci.md"), encoding="utf-8").read()
blocks = [yaml.safe_load(b) for b in re.findall(r"```yaml\n(.*?)```", text, re.S)]
if len(blocks) != 2:
    sys.exit(f"docs/ci.md: expected two yaml recipes, found {len(blocks)}")
github = next(b for b in blocks if "jobs" in b)
gitlab = next(b for b in blocks if "stages" in b)


def runnable(commands):
    return [c for c in commands if not re.match(r"(tools/setup\.sh|cmake)\b", c)]


def github_jobs():
    """(name, commands, shard variables per run) in the order the jobs' needs give."""
    for name, job in github["jobs"].items():
        commands = runnable([step["run"] for step in job["steps"] if "run" in step])
        shards = job.get("strategy", {}).get("matrix", {}).get("shard", [None])
        env = job.get("env", {})
        runs = []
        for shard in shards:
            runs.append({k: str(shard if "matrix.shard" in str(v) else v) for k, v in env.items()})
        yield f"github {name}", commands, runs


def gitlab_jobs():
    before = gitlab["default"]["before_script"]
    jobs = [(n, j) for n, j in gitlab.items() if isinstance(j, dict) and "stage" in j]
    jobs.sort(key=lambda item: gitlab["stages"].index(item[1]["stage"]))
    for name, job in jobs:
        count = job.get("parallel", 1)
        runs = [{"CI_NODE_INDEX": str(k), "CI_NODE_TOTAL": str(count)} for k in range(1, count + 1)]
        yield f"gitlab {name}", runnable(before + job["script"]), runs


def run_job(folder, name, commands, env):
    script = "set -e\n" + "\n".join(commands) + "\n"
    result = subprocess.run(["bash", "-c", script], cwd=folder, env={**os.environ, **env},
                            capture_output=True, text=True, timeout=900)
    return result.returncode, result.stdout + result.stderr


failures = []
for recipe in (github_jobs, gitlab_jobs):
    with tempfile.TemporaryDirectory() as folder:
        shutil.copytree(os.path.join(source, "examples"), os.path.join(folder, "examples"))
        os.symlink(build, os.path.join(folder, "build"))
        verify = None
        for name, commands, runs in recipe():
            if not commands:
                failures.append(f"{name}: no commands")
            for env in runs:
                status, output = run_job(folder, name, commands, env)
                if status != 0:
                    failures.append(f"{name} {env}: exit {status}\n{output}")
            if name.endswith("verify"):
                verify = (name, commands, runs)
        reports = glob.glob(os.path.join(folder, "report-*", "junit.xml"))
        if len(reports) != 2:
            failures.append(f"{recipe.__name__}: junit.xml of two shards expected, found {reports}")
        for report in reports:
            ElementTree.parse(report)
        if not verify:
            failures.append(f"{recipe.__name__}: no verify job")
            continue
        # A reference that differs from what is drawn now: the shard with it exits 1.
        pictures = sorted(glob.glob(os.path.join(folder, "snapshots", "**", "*.png"), recursive=True))
        first = next(p for p in pictures if os.path.getsize(p) != os.path.getsize(pictures[0]))
        shutil.copyfile(pictures[0], first)
        statuses = [run_job(folder, *verify[:2], env)[0] for env in verify[2]]
        if sorted(set(statuses)) != [0, 1] and statuses.count(1) != len(statuses):
            failures.append(f"{verify[0]} with a changed reference: statuses {statuses}, expected a 1")

for failure in failures:
    print(failure, file=sys.stderr)
print("the CI recipes run" if not failures else "the CI recipes failed")
sys.exit(1 if failures else 0)
