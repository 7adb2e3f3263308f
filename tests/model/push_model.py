"""The README's push and stream rules written a second time, small and plain.

A verdict is (status, path, kind): decode gives "decoded" or "rejected", play one of
"applied", "unchanged", "ignored", "rejected" or "ended". Where the README leaves an
order open (which of two faults is named), this follows the envelope's order: the aps
keys as the text has them, then what each event requires, then the state and a start's
attributes.
"""
import contextlib
import json
import math
import unicodedata

MAX_PAYLOAD = 4096
INT64 = (-(2**63), 2**63 - 1)


# What a JSON Schema cannot say: with it on, a whole number may be written with a fraction or
# an exponent, a number beyond a double's range passes, and the size is not checked.
LENIENT = False


@contextlib.contextmanager
def lenient():
    global LENIENT
    LENIENT = True
    try:
        yield
    finally:
        LENIENT = False


class Num:
    """A JSON number as written: the rules tell 1 from 1.0."""

    def __init__(self, text, whole):
        self.text, self.whole = text, whole


class Obj:
    """A JSON object with its members in order, repeated keys included."""

    def __init__(self, pairs):
        self.pairs = pairs

    def last(self):
        """Each key once, at its last occurrence, in text order."""
        where = {k: i for i, (k, _) in enumerate(self.pairs)}
        return [(k, v) for i, (k, v) in enumerate(self.pairs) if where[k] == i]

    def get(self, key, default=None):
        return dict(self.pairs).get(key, default)

    def __contains__(self, key):
        return any(k == key for k, _ in self.pairs)


class Fault(Exception):
    def __init__(self, path, kind):
        super().__init__(path, kind)
        self.path, self.kind = path, kind


def _no_constant(name):
    raise ValueError("not JSON: " + name)


def parse(text):
    """The JSON value, or Fault("", "malformed")."""
    try:
        return json.loads(text, object_pairs_hook=Obj, parse_int=lambda t: Num(t, True),
                          parse_float=lambda t: Num(t, False), parse_constant=_no_constant)
    except (ValueError, RecursionError):
        raise Fault("", "malformed") from None


def type_fault(value, path):
    raise Fault(path, "value null" if value is None else "wrong type")


def whole(value, path):
    if not isinstance(value, Num):
        type_fault(value, path)
    if LENIENT and not value.whole:
        number = float(value.text)
        if math.isfinite(number) and number == int(number) and INT64[0] <= int(number) <= INT64[1]:
            return int(number)
    if not value.whole or not INT64[0] <= int(value.text) <= INT64[1]:
        raise Fault(path, "number does not fit")
    return int(value.text)


def double(value, path):
    if not isinstance(value, Num):
        type_fault(value, path)
    try:
        number = float(value.text)
    except OverflowError:
        number = math.inf
    if not math.isfinite(number) and not LENIENT:
        raise Fault(path, "number does not fit")
    return number


def string(value, path):
    if not isinstance(value, str):
        type_fault(value, path)
    return value


def boolean(value, path):
    if not isinstance(value, bool):
        type_fault(value, path)
    return value


WORKOUT_STATE = [("elapsedSeconds", whole), ("restSecondsRemaining", whole), ("currentExerciseName", string),
                 ("currentSetInfo", string), ("currentSetTarget", string),
                 ("currentExerciseThumbnailURL", string), ("progressFraction", double)]
PLAN_STATE = [("progressPercent", whole), ("completedCount", whole), ("totalCount", whole),
              ("isComplete", boolean)]
WORKOUT_ATTRIBUTES = [("workoutTitle", string), ("dayTitle", string)]


def record(fields, value, prefix):
    """A record's fields in position order; the first bad one is the fault. None: any value."""
    if fields is None:
        return {}
    if not isinstance(value, Obj):
        raise Fault(prefix, "wrong type")  # a null record too: it is not an object
    members = dict(value.last())
    out = {}
    for key, read in fields:
        path = prefix + "." + key if prefix else key
        if key not in members:
            raise Fault(path, "key missing")
        out[key] = read(members[key], path)
    return out


class Activity:
    def __init__(self, name, state, attributes):
        self.name, self.state, self.attributes = name, state, attributes

    def same(self, a, b):
        """States equal as the records compare them: texts by canonical equivalence, -0.0 as 0.0."""
        def norm(v):
            return unicodedata.normalize("NFC", v) if isinstance(v, str) else v
        return all(norm(a[k]) == norm(b[k]) for k, _ in self.state)


WORKOUT = Activity("workout", WORKOUT_STATE, WORKOUT_ATTRIBUTES)
PLAN = Activity("plan-download", PLAN_STATE, None)


def seconds(value, path):
    return whole(value, path)


def envelope(activity, value):
    """The payload's parts, or a Fault."""
    if not isinstance(value, Obj):
        raise Fault("", "wrong type")
    if "aps" not in value:
        raise Fault("aps", "key missing")
    aps = dict(value.last())["aps"]
    if not isinstance(aps, Obj):
        type_fault(aps, "aps")
    got = {}
    for key, v in aps.last():
        path = "aps." + key
        if key in ("timestamp", "stale-date", "dismissal-date"):
            got[key] = seconds(v, path)
        elif key == "event":
            got[key] = string(v, path)
        elif key == "content-state":
            if not isinstance(v, Obj):
                type_fault(v, path)
            got[key] = v
        elif key == "relevance-score":
            score = double(v, path)
            if not 0 <= score <= 1:
                raise Fault(path, "invalid value")
        elif key == "alert":
            if not isinstance(v, Obj):
                type_fault(v, path)
            fields = dict(v.last())
            for k, x in v.last():
                if k in ("title", "body"):
                    string(x, path + "." + k)
            for k in ("title", "body"):
                if k not in fields:
                    raise Fault(path + "." + k, "key missing")
        elif key in ("attributes-type", "attributes"):
            got[key] = v
    for key in ("timestamp", "event"):
        if key not in got:
            raise Fault("aps." + key, "key missing")
    event = got["event"]
    if event not in ("start", "update", "end"):
        raise Fault("aps.event", "invalid value")
    if event != "end" and "content-state" not in got:
        raise Fault("aps.content-state", "key missing")
    if event == "start":
        if "attributes-type" not in got:
            raise Fault("aps.attributes-type", "key missing")
        string(got["attributes-type"], "aps.attributes-type")
        if "attributes" not in got:
            raise Fault("aps.attributes", "key missing")
    if "dismissal-date" in got and event != "end":
        raise Fault("aps.dismissal-date", "not allowed")
    state = None
    if "content-state" in got:
        state = record(activity.state, got["content-state"], "aps.content-state")
    attributes = None
    if event == "start":
        attributes = record(activity.attributes, got["attributes"], "aps.attributes")
    return {"timestamp": got["timestamp"], "event": event, "state": state, "attributes": attributes,
            "stale": got.get("stale-date"), "dismissal": got.get("dismissal-date")}


def size(text):
    return len(text.encode("utf-8"))


def decode_push(activity, text):
    """decode ACTIVITY-push: (verdict, the envelope) or (verdict, None)."""
    body = text[:-1] if text.endswith("\n") else text
    try:
        if size(body) > MAX_PAYLOAD and not LENIENT:
            raise Fault("", "too large")
        return ("decoded", "", ""), envelope(activity, parse(text))
    except Fault as f:
        return ("rejected", f.path, f.kind), None


def decode_state(activity, text):
    try:
        return ("decoded", "", ""), record(activity.state, parse(text), "")
    except Fault as f:
        return ("rejected", f.path, f.kind), None


class Life:
    """One activity's life as play and the push endpoint hold it."""

    def __init__(self, activity):
        self.activity = activity
        self.state = None
        self.last = None  # (timestamp, line) of the last payload applied
        self.stale = None  # (stale-date, line of the state it belongs to)
        self.state_line = 0
        self.ended = 0

    def line(self, number, text):
        """The verdict of one line: a dict of what play's JSON line says."""
        out = {"line": number}
        try:
            if size(text) > MAX_PAYLOAD:
                raise Fault("", "too large")
            value = parse(text)
            if not (isinstance(value, Obj) and "aps" in value):
                state = record(self.activity.state, value, "")
                if self.ended:
                    raise Fault("", "ended")
                return self.apply(out, number, state)
            payload = envelope(self.activity, value)
        except Fault as f:
            out.update(status="rejected", path=f.path, kind=f.kind)
            return out
        if self.ended:
            out.update(status="rejected", path="", kind="ended")
            return out
        stamp = payload["timestamp"]
        if self.last and stamp < self.last[0]:
            out.update(status="ignored", lastTimestamp=self.last[0], lastTimestampLine=self.last[1])
            return out
        went_stale = self.stale if self.stale and self.stale[0] <= stamp else None
        if payload["state"] is not None:
            self.apply(out, number, payload["state"])
            self.stale = (payload["stale"], number) if payload["stale"] is not None else None
        else:
            out.update(status="applied", state=self.state)
        self.last = (stamp, number)
        if went_stale:
            out["stale"] = {"line": went_stale[1], "staleDate": went_stale[0]}
        if payload["event"] == "end":
            out["status"] = "ended"
            self.ended = number
        return out

    def apply(self, out, number, state):
        unchanged = self.state is not None and self.activity.same(self.state, state)
        self.state, self.state_line, self.stale = state, number, None
        out.update(status="unchanged" if unchanged else "applied", state=state)
        return out
