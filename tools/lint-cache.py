#!/usr/bin/env python3
"""Which translation units clang-tidy must read again: a unit whose exact text (after the
preprocessor, comments and NOLINT markers kept), compile flags, checks and clang-tidy version
were found clean before is clean again. The keys are free of the checkout's folder, so a clone
elsewhere on the machine reuses them.

  lint-cache.py stale BUILD UNIT...   prints the units to check; remembers their keys
  lint-cache.py clean BUILD           records those units as clean (after clang-tidy passed)

The cache is $MAVELO_LINT_CACHE, else ~/.cache/mavelo-widgets/clang-tidy.
"""
import concurrent.futures
import hashlib
import json
import os
import shlex
import subprocess
import sys

cache = os.environ.get("MAVELO_LINT_CACHE") or os.path.join(
    os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "mavelo-widgets", "clang-tidy")
mode, build = sys.argv[1], sys.argv[2]
pending = os.path.join(build, "clang-tidy.pending")


def key_of(entry, common):
    args = shlex.split(entry["command"])
    # The unit's text as the compiler sees it, without line markers (they name folders).
    command, flags, skip = [], [], False
    for arg in args:
        if skip:
            skip = False
            continue
        if arg == "-o":
            skip = True
            continue
        command.append(arg)
    preprocessed = subprocess.run(command + ["-E", "-P", "-C"], cwd=entry["directory"], capture_output=True)
    if preprocessed.returncode != 0:
        return None
    for arg in command[1:]:
        if not arg.startswith("-I") and arg != entry["file"]:
            flags.append(arg)
    digest = hashlib.sha256(common)
    digest.update("\0".join(flags).encode())
    digest.update(preprocessed.stdout)
    return digest.hexdigest()


if mode == "stale":
    units = set(sys.argv[3:])
    entries = [e for e in json.load(open(os.path.join(build, "compile_commands.json"))) if e["file"] in units]
    version = subprocess.run(["clang-tidy", "--version"], capture_output=True).stdout
    common = version + open(".clang-tidy", "rb").read()
    with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 2) as pool:
        keys = list(pool.map(lambda e: key_of(e, common), entries))
    with open(pending, "w") as out:
        for entry, key in zip(entries, keys):
            if key is None or not os.path.exists(os.path.join(cache, key[:2], key)):
                print(entry["file"])
                if key:
                    out.write(key + "\n")
elif mode == "clean":
    if os.path.exists(pending):
        for key in open(pending).read().split():
            os.makedirs(os.path.join(cache, key[:2]), exist_ok=True)
            open(os.path.join(cache, key[:2], key), "w").close()
        os.remove(pending)
else:
    sys.exit(__doc__)
