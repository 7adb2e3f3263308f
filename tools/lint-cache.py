#!/usr/bin/env python3
"""Which translation units clang-tidy must read again: a unit whose every file (source and
headers, comments and NOLINT markers included), compile flags, checks and clang-tidy version are
those of a unit found clean before is clean again. The keys are free of the checkout's folder, so
a clone elsewhere on the machine reuses them.

  lint-cache.py stale BUILD UNIT...   prints the units to check; remembers their keys
  lint-cache.py clean BUILD           records those units as clean (after clang-tidy passed)

The cache is $MAVELO_LINT_CACHE, else ~/.cache/mavelo-widgets/clang-tidy.
"""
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


contents = {}


def content(path):
    if path not in contents:
        try:
            contents[path] = hashlib.sha256(open(path, "rb").read()).digest()
        except OSError:
            contents[path] = b"missing"
    return contents[path]


def key_of(entry, common):
    """The unit's key: its flags and every file its compilation read, by the compiler's own
    list of them (the object's .d file, which the build wrote), each path as written there
    (relative to the build for the checkout's files) with its contents. None: not built."""
    args = shlex.split(entry["command"])
    if "-o" not in args:
        return None
    depfile = os.path.join(entry["directory"], args[args.index("-o") + 1] + ".d")
    try:
        listed = open(depfile, encoding="utf-8").read().replace("\\\n", " ").split()[1:]
    except OSError:
        return None
    flags = [a for i, a in enumerate(args[1:], 1)
             if not a.startswith("-I") and a != entry["file"] and args[i - 1] != "-o" and a != "-o"]
    digest = hashlib.sha256(common)
    digest.update("\0".join(flags).encode())
    for path in listed:
        digest.update(path.encode() + b"\0" + content(os.path.join(entry["directory"], path)))
    return digest.hexdigest()


if mode == "stale":
    units = set(sys.argv[3:])
    entries = [e for e in json.load(open(os.path.join(build, "compile_commands.json"))) if e["file"] in units]
    version = subprocess.run(["clang-tidy", "--version"], capture_output=True).stdout
    common = version + open(".clang-tidy", "rb").read()
    keys = [key_of(e, common) for e in entries]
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
