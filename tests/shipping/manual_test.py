#!/usr/bin/env python3
"""Every option `--help` lists, for the program and each command, is on its man page and in
each shell's completion; the pages read without a warning in groff, and each shell accepts
its completion's syntax. zsh and fish are checked where installed.

Usage: manual_test.py PROGRAM MANUAL_DIR (the folder the build wrote man/ and completions/ into)
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

program, manual = sys.argv[1], sys.argv[2]
pages = os.path.join(manual, "man", "man1")
completions = os.path.join(manual, "completions")
failures = []


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, timeout=60, **kwargs)


def help_of(words):
    """The options and subcommands `--help` lists for a command."""
    text = run([program, *words, "--help"]).stdout
    options, commands, section = set(), [], None
    for line in text.splitlines():
        if re.match(r"^\S.*:$", line):
            section = line
            continue
        names = re.match(r"^  (-[\w-]+(?:,\s*-[\w-]+)*)", line)
        if names and section == "Options:":
            options.update(n.strip() for n in names.group(1).split(","))
        command = re.match(r"^  ([a-z][\w-]*)\s", line)
        if command and section == "Subcommands:":
            commands.append(command.group(1))
    return options, commands


# Every command, from the program's own help down.
tree = {(): help_of([])}
pending = [()]
while pending:
    words = pending.pop()
    for command in tree[words][1]:
        tree[words + (command,)] = help_of([*words, command])
        pending.append(words + (command,))
if len(tree) < 10 or not tree[()][0]:
    sys.exit(f"--help lists too little to check: {sorted(tree)}")


def rendered(page):
    """The page as groff sets it, plain text, and what groff warned about."""
    result = run(["groff", "-man", "-Tutf8", "-ww", "-rLL=250n", "-P-cbou", page])
    return result.stdout, result.stderr


texts = {}
for name in sorted(os.listdir(pages)):
    text, warnings = rendered(os.path.join(pages, name))
    if warnings or not text:
        failures.append(f"groff on {name}: {warnings or 'no output'}")
    texts[name] = text
if shutil.which("man"):
    for name in sorted(os.listdir(pages)):
        result = run(["man", "--warnings", "-l", os.path.join(pages, name)], env={**os.environ, "MANPAGER": "cat"})
        if result.returncode != 0 or result.stderr:
            failures.append(f"man -l {name}: {result.stderr}")

for words, (options, commands) in tree.items():
    page = "mavelo-widgets" + "".join("-" + w for w in words[:1]) + ".1"
    text = texts.get(page, "")
    if len(words) > 1:  # a subcommand's subcommand: a section of its command's page
        heading = " ".join(words)
        start = text.find("\n   " + heading + "\n")
        following = re.search(r"\n   \S.*\n|\nEXIT STATUS\n", text[start + 1 :]) if start >= 0 else None
        text = text[start : start + 1 + following.start()] if following else ""
    for option in sorted(options):
        if not re.search(r"(^|[\s,])" + re.escape(option) + r"([\s,]|$)", text, re.M):
            failures.append(f"{page}: {' '.join(words) or 'the program'}: no {option}")
    for command in commands:
        if not re.search(r"^\s+" + re.escape(command) + r"\b", text, re.M):
            failures.append(f"{page}: no command {command}")

# bash: the completion function, asked at each command for what may follow.
bash = os.path.join(completions, "mavelo-widgets")
if run(["bash", "-n", bash]).returncode != 0:
    failures.append("bash -n rejects the completion")
for words, (options, commands) in tree.items():
    for current in ("-", ""):
        line = ["mavelo-widgets", *words, current]
        script = (f"source {bash!r}; COMP_WORDS=({' '.join(repr(w) for w in line)}); "
                  f"COMP_CWORD={len(line) - 1}; _mavelo_widgets; printf '%s\\n' \"${{COMPREPLY[@]}}\"")
        offered = set(run(["bash", "-c", script]).stdout.split())
        wanted = options if current == "-" else set(commands)
        for missing in sorted(wanted - offered):
            failures.append(f"bash: {' '.join(line)}: does not offer {missing}")

# zsh: its syntax, and each command's list of options.
zsh_file = os.path.join(completions, "_mavelo-widgets")
zsh_text = open(zsh_file, encoding="utf-8").read()
for words, (options, _) in tree.items():
    block = re.search(r"\('" + re.escape("".join("/" + w for w in words)) + r"'\)\n\s+options=\((.*)\)\n", zsh_text)
    for option in sorted(options):
        if not block or f"'{option}:" not in block.group(1):
            failures.append(f"zsh: {' '.join(words) or 'the program'}: no {option}")
if shutil.which("zsh"):
    if run(["zsh", "-n", zsh_file]).returncode != 0:
        failures.append("zsh -n rejects the completion")
else:
    print("zsh is not installed: its syntax is not checked")

# fish: asked as a user's shell would be, at each command.
fish_file = os.path.join(completions, "mavelo-widgets.fish")
if shutil.which("fish"):
    if run(["fish", "-n", fish_file]).returncode != 0:
        failures.append("fish -n rejects the completion")
    with tempfile.TemporaryDirectory() as home:
        for words, (options, commands) in tree.items():
            for current in ("-", ""):
                line = " ".join(["mavelo-widgets", *words, current])
                result = run(["fish", "--no-config", "-c", f"source {fish_file!r}; complete -C {line!r}"],
                             env={**os.environ, "HOME": home, "XDG_CONFIG_HOME": home, "XDG_DATA_HOME": home})
                offered = {entry.split("\t")[0] for entry in result.stdout.splitlines()}
                wanted = options if current == "-" else set(commands)
                for missing in sorted(wanted - offered):
                    failures.append(f"fish: {line}: does not offer {missing}")
else:
    print("fish is not installed: its completion is not checked")

for failure in failures:
    print(failure, file=sys.stderr)
print(f"checked {len(tree)} commands: {'failed' if failures else 'every option is everywhere'}")
sys.exit(1 if failures else 0)
