#!/usr/bin/env python3
"""Holds mavelo-widgets to the model of its push and stream rules (push_model.py).

Generates valid payloads, single-fault mutants of them and random streams from a seeded
random, plays them through `play --format json` (many lines per process), decodes a
sample with `decode --format json`, and checks the printed JSON Schemas with
python3-jsonschema against decode's verdict wherever a schema can say it. Any difference
in status, path or kind (or in a state, a stale report or the last timestamp of an
ignored payload) fails, printing the line and the seed.

    model_test.py MAVELO_WIDGETS [--seed N] [--payloads N] [--streams N]
"""
import argparse
import json
import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import push_model as model  # noqa: E402
from push_model import Num, Obj  # noqa: E402


def dump(value):
    if isinstance(value, Num):
        return value.text
    if isinstance(value, Obj):
        return "{" + ",".join(json.dumps(k) + ":" + dump(v) for k, v in value.pairs) + "}"
    if isinstance(value, list):
        return "[" + ",".join(dump(v) for v in value) + "]"
    return json.dumps(value, ensure_ascii=False)


class Generator:
    WHOLE = ["0", "-0", "1", "754", "-5", "45", "9223372036854775807", "-9223372036854775808", "1767225600"]
    FRACTION = ["0.35", "1", "0", "-0.0", "1.7", "1e-5", "1E2", "0.4", "1e-400", "2.5e-324", "1e308",
                "123456789012345678901234567890"]
    TEXT = ["", "\u2014", "Rest", "Bench Press", "Set 2 of 4", "8 reps, 60 kg", "caf\u00e9", "cafe\u0301",
            "\U0001F3CB\ufe0f", "quote \" and \\ back", "line\nbreak", "\u0000nul", "https://x.test/a.png"]
    # Values a mutant puts in a field's place.
    REPLACEMENTS = [None, "x", [], Obj([]), True, Num("1.5", False), Num("1.0", False), Num("1e2", False),
                    Num("-0.0", False), Num("0e0", False), Num("9223372036854775808", True),
                    Num("-9223372036854775809", True), Num("18446744073709551616", True),
                    Num("1e400", False), Num("-1e400", False), Num("1" + "0" * 400, True), Num("2", True),
                    Num("-1", True), Num("0.5", False), "update", "end", "start", "pause", "Update"]

    def __init__(self, rng, activity):
        self.rng, self.activity = rng, activity

    def whole(self):
        r = self.rng
        return Num(r.choice(self.WHOLE) if r.random() < 0.5 else str(r.randint(-10**6, 10**6)), True)

    def state(self):
        r = self.rng
        if self.activity is model.WORKOUT:
            pairs = [(k, self.whole() if read is model.whole else
                      Num(r.choice(self.FRACTION), False) if read is model.double else r.choice(self.TEXT))
                     for k, read in model.WORKOUT_STATE]
            pairs = [(k, Num(v.text, "." not in v.text and "e" not in v.text.lower()) if isinstance(v, Num) else v)
                     for k, v in pairs]
        else:
            pairs = [(k, self.whole() if read is model.whole else r.random() < 0.5) for k, read in model.PLAN_STATE]
        if r.random() < 0.3:
            r.shuffle(pairs)
        if r.random() < 0.2:
            pairs.insert(r.randrange(len(pairs) + 1), ("unknownKey", Obj([("nested", [1, "x"])])))
        return Obj(pairs)

    def attributes(self):
        r = self.rng
        if self.activity is model.WORKOUT:
            return Obj([("workoutTitle", r.choice(self.TEXT)), ("dayTitle", r.choice(self.TEXT))])
        return r.choice([Obj([]), Obj([("any", 1)]), [], None, Num("0", True), "text"])

    def payload(self, timestamp, event=None, state=None):
        r = self.rng
        event = event or r.choice(["update"] * 6 + ["end", "start"])
        aps = [("timestamp", Num(str(timestamp), True)), ("event", event)]
        if event != "end" or r.random() < 0.6:
            aps.append(("content-state", state or self.state()))
        if event == "start":
            aps += [("attributes-type", "WorkoutActivityAttributes"), ("attributes", self.attributes())]
        elif r.random() < 0.05:
            aps.append(("attributes", r.choice([Num("0", True), "x", Obj([])])))  # not read but on a start
        if r.random() < 0.4:
            aps.append(("stale-date", Num(str(timestamp + r.randint(-5, 30)), True)))
        if event == "end" and r.random() < 0.5:
            aps.append(("dismissal-date", Num(str(timestamp + 60), True)))
        if r.random() < 0.3:
            aps.append(("relevance-score", Num(r.choice(["0", "1", "0.5", "1e-3", "0.0"]), r.random() < 0.3)))
        if r.random() < 0.2:
            aps.append(("alert", Obj([("title", r.choice(self.TEXT)), ("body", r.choice(self.TEXT))])))
        if r.random() < 0.1:
            aps.append(("sound", "default"))
        if r.random() < 0.1:  # an earlier occurrence of a key does not count
            key, value = r.choice(aps)
            aps.insert(0, (key, r.choice(self.REPLACEMENTS)))
            aps.append((key, value))
        if r.random() < 0.2:
            r.shuffle(aps)
        return Obj([("aps", Obj(aps))])

    def places(self, value, path=()):
        """Every member of every object in the tree, as (object, index, path)."""
        if isinstance(value, Obj):
            for i, (k, v) in enumerate(value.pairs):
                yield value, i, path + (k,)
                yield from self.places(v, path + (k,))

    def mutant(self, payload):
        """One change to a valid payload's text or tree."""
        r = self.rng
        text = dump(payload)
        how = r.random()
        if how < 0.08:
            cut = r.randrange(1, len(text))
            return r.choice([text[:cut], text[:cut] + "}", text + "x", text[:-1] + ",}", text.replace('":', '"', 1),
                             text + " " + text, text.replace("{", "{,", 1), "\ufeff" + text])
        if how < 0.12:  # the JSON text at and past the limit of 4,096 bytes
            pad = model.MAX_PAYLOAD - len(text.encode()) - len(',"pad":""') + r.choice([0, 0, 1, 2, -1])
            return text[:-1] + ',"pad":"' + "p" * max(pad, 0) + '"}'
        if how < 0.15:
            return r.choice(['[' + text + ']', '"text"', "1", "null", "true", "{}", '{"aps":null}', '{"aps":[]}'])
        if how < 0.18:  # a number the fast reader does not take, then a syntax error
            return text[:-1] + ',"x":' + r.choice(["1e400", "18446744073709551616", "0.5"]) + r.choice([",]", " x}", "}"])
        if how < 0.22:  # a number the fast reader does not take, beside a fault or not
            return text[:-1] + ',"x":' + r.choice(["1e400", "18446744073709551616", "-1e400"]) + "}"
        places = list(self.places(payload))
        obj, i, path = r.choice(places)
        key, value = obj.pairs[i]
        what = r.random()
        if what < 0.25:
            del obj.pairs[i]
        elif what < 0.85:
            obj.pairs[i] = (key, r.choice(self.REPLACEMENTS))
        elif what < 0.92:
            obj.pairs.insert(i + 1, (key, r.choice(self.REPLACEMENTS)))  # the last occurrence counts
        else:
            obj.pairs[i] = (key[:1].upper() + key[1:], value)
        return dump(payload)


def run(program, args, stdin):
    done = subprocess.run([program] + args, input=stdin.encode(), capture_output=True, timeout=300)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


def same_state(mine, theirs):
    if mine is None or theirs is None:
        return mine is None and theirs is None
    return set(mine) == set(theirs) and all(mine[k] == theirs[k] for k in mine)


class Checker:
    def __init__(self, program, folder, seed):
        self.program, self.folder, self.seed = program, folder, seed
        self.failures = []
        self.counts = {}
        attributes = os.path.join(folder, "attributes.json")
        with open(attributes, "w") as f:
            f.write('{"workoutTitle":"A","dayTitle":"B"}')
        self.attributes = attributes

    def fail(self, what, text, expected, found):
        if len(self.failures) < 40:
            self.failures.append("%s\n  input: %s\n  model: %s\n  found: %s" % (what, text[:300], expected, found))
        else:
            self.failures.append(None)

    def play(self, activity, lines, what, as_array=False):
        """Plays the lines in one process and compares every line's verdict."""
        args = ["play", activity.name, "-", "--format", "json"]
        if activity is model.WORKOUT:
            args += ["--attributes", self.attributes]
        text = "[" + ",\n".join(lines) + "]\n" if as_array else "\n".join(lines) + "\n"
        status, out, err = run(self.program, args, text)
        found = [json.loads(line) for line in out.splitlines()]
        life = model.Life(activity)
        expected = [life.line(n, text) for n, text in enumerate(lines, 1) if text.strip(" \t\r")]
        self.counts[what] = self.counts.get(what, 0) + len(lines)
        by_line = {o["line"]: o for o in found}
        if len(found) != len(expected):
            self.fail("%s: %d verdicts, model %d" % (what, len(found), len(expected)), err[:300], "", "")
        for e in expected:
            o = by_line.get(e["line"], {})
            self.counts[e["status"]] = self.counts.get(e["status"], 0) + 1
            self.counts["stale"] = self.counts.get("stale", 0) + ("stale" in e)
            error = o.get("error", {})
            mine = (e["status"], e.get("path", ""), e.get("kind", ""))
            theirs = (o.get("status"), error.get("path", ""), error.get("kind", ""))
            extra_mine = (e.get("lastTimestamp"), e.get("lastTimestampLine"), e.get("stale"))
            extra_theirs = (o.get("lastTimestamp") if o.get("status") == "ignored" else None,
                            o.get("lastTimestampLine"), o.get("stale"))
            if mine != theirs or extra_mine != extra_theirs or not same_state(e.get("state"), o.get("state")):
                self.fail("%s line %d (%s)" % (what, e["line"], activity.name), lines[e["line"] - 1],
                          (mine, extra_mine, e.get("state")), (theirs, extra_theirs, o.get("state")))
        bad = any(e["status"] == "rejected" for e in expected)
        if status != (65 if bad else 0):
            self.fail("%s: exit %d" % (what, status), err[:300], 65 if bad else 0, status)
        return by_line

    def decode(self, activity, texts):
        """decode ACTIVITY-push, one process per text: its verdict and the value it prints."""
        for text in texts:
            status, out, err = run(self.program, ["decode", activity.name + "-push", "--format", "json"], text)
            self.counts["decode"] = self.counts.get("decode", 0) + 1
            verdict, payload = model.decode_push(activity, text)
            lines = out.splitlines()
            o = json.loads(lines[0]) if len(lines) == 1 else {}
            error = o.get("error", {})
            theirs = (o.get("status"), error.get("path", ""), error.get("kind", ""))
            if len(lines) != 1 or theirs != verdict or status != (0 if verdict[0] == "decoded" else 65):
                self.fail("decode %s-push" % activity.name, text, verdict, (status, out[:300]))
                continue
            if payload:
                aps = o["value"]["aps"]
                got = (aps["timestamp"], aps["event"], aps.get("content-state"), aps.get("attributes"))
                want = (payload["timestamp"], payload["event"], payload["state"], payload["attributes"])
                if not (got[:2] == want[:2] and same_state(want[2], got[2])
                        and (want[3] is None or same_state(want[3], got[3]))):
                    self.fail("decode %s-push value" % activity.name, text, want, got)

    def schema(self, activity, texts, program_decodes):
        try:
            import jsonschema
        except ImportError:
            if os.environ.get("CI") == "true":
                raise
            print("python3-jsonschema is not installed (tools/setup.sh installs it): schemas not checked")
            return
        status, out, err = run(self.program, ["schema", activity.name + "-push"], "")
        schema = json.loads(out)
        jsonschema.Draft202012Validator.check_schema(schema)
        validator = jsonschema.Draft202012Validator(schema)
        for text, decodes in zip(texts, program_decodes):
            strict = model.decode_push(activity, text)[0][0] == "decoded"
            with model.lenient():
                loose = model.decode_push(activity, text)[0][0] == "decoded"
            if strict != loose or model.decode_push(activity, text)[0][2] == "malformed":
                continue  # decided by what a schema cannot say
            self.counts["schema"] = self.counts.get("schema", 0) + 1
            if validator.is_valid(json.loads(text)) != decodes:
                self.fail("schema %s-push" % activity.name, text, "decodes" if decodes else "rejected",
                          "schema says %s" % ("valid" if not decodes else "invalid"))


def payload_corpus(rng, activity, count):
    """Valid payloads and single-fault mutants, as texts."""
    gen = Generator(rng, activity)
    texts = []
    for n in range(count):
        payload = gen.payload(rng.choice([100, 200, 200, 300]) + n)
        texts.append(dump(payload) if rng.random() < 0.35 else gen.mutant(payload))
    return texts


def stream(rng, activity, length):
    gen = Generator(rng, activity)
    clock = rng.randint(0, 10**9)
    lines, last = [], None
    for _ in range(length):
        clock += rng.choice([0, 1, 1, 2, 5])
        stamp = clock + rng.choice([0] * 8 + [-1, -3, 1])
        pick = rng.random()
        if pick < 0.1:
            lines.append(dump(gen.state()))
        elif pick < 0.13:
            lines.append(rng.choice(["", "  ", "\t"]))
        elif pick < 0.25:
            lines.append(gen.mutant(gen.payload(stamp)))
        else:
            event = "end" if rng.random() < 0.7 / length else rng.choice(["update"] * 12 + ["start"])
            state = last if last and rng.random() < 0.3 else gen.state()  # the same state: unchanged
            last = state
            lines.append(dump(gen.payload(stamp, event, state)))
    while lines and lines[0].lstrip(" \t").startswith("["):
        lines.pop(0)  # a first line starting with "[" makes the stream one array: below
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("--seed", type=int, default=20261218)
    parser.add_argument("--payloads", type=int, default=3000, help="payloads and mutants per activity")
    parser.add_argument("--streams", type=int, default=40, help="random streams per activity")
    parser.add_argument("--decodes", type=int, default=60, help="payloads decoded one by one per activity")
    args = parser.parse_args()
    rng = random.Random(args.seed)
    with tempfile.TemporaryDirectory() as folder:
        checker = Checker(args.program, folder, args.seed)
        for activity in (model.WORKOUT, model.PLAN):
            texts = [t for t in payload_corpus(rng, activity, args.payloads) if "\n" not in t and "\r" not in t]
            lines = [t for t in texts if not t.lstrip(" \t").startswith("[")]
            played = checker.play(activity, lines, "payloads")
            # What decode says of each payload, from play: one that decodes is played or, after
            # an end, rejected as ended; one that does not gets its own error.
            verdicts = {}
            for n, text in enumerate(lines, 1):
                o = played.get(n, {})
                verdicts[text] = o.get("status") != "rejected" or o.get("error", {}).get("kind") == "ended"
            # The same payloads as one JSON array, an element a line: each element's verdict is
            # its line's, numbered by the line it starts on.
            # (An array's lines are held to 4,096 bytes as a whole: a longer element stops it.)
            whole = [t for t in lines[:1500] if _safe(t) is not None and model.size(t) < model.MAX_PAYLOAD]
            checker.play(activity, whole, "array", as_array=True)
            sample = rng.sample(texts, min(args.decodes, len(texts)))
            sample += [lines[0] + "\n", lines[0] + "\r\n"]
            checker.decode(activity, sample)
            envelope_texts = [t for t in lines if isinstance(_safe(t), Obj) and "aps" in _safe(t)]
            checker.schema(activity, envelope_texts, [verdicts[t] for t in envelope_texts])
            for _ in range(args.streams):
                checker.play(activity, stream(rng, activity, rng.randint(20, 1500)), "streams")
        print("seed %d: %s" % (args.seed, ", ".join("%s %d" % kv for kv in sorted(checker.counts.items()))))
        if checker.failures:
            shown = [f for f in checker.failures if f]
            print("%d differences from the model (seed %d); the first %d:" % (len(checker.failures), args.seed,
                                                                             len(shown)))
            print("\n".join(shown))
            return 1
        return 0


def _safe(text):
    try:
        return model.parse(text)
    except model.Fault:
        return None


if __name__ == "__main__":
    sys.exit(main())
