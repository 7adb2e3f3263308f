#!/usr/bin/env python3
"""What the home-screen widget's timeline must show, by Python's zoneinfo.

zoneinfo reads the system's tz database ($TZDIR, else /usr/share/zoneinfo) on its own,
so it is an independent reading of the same files the widget host reads. For every zone
and link of the database (the Z and L lines of its tzdata.zi), over 2026 and 2027, it
finds each change of offset, to the second, and writes timelines that start 3 hours
before it, 1 second before it, at it, and 2.5 hours before it (each crosses the gap or
overlap), plus three timelines every zone gets. A timeline is five entries an hour apart,
each with its ISO 8601 date in the zone's offset and its time of day in en_US.

Output, tab-separated, one line per timeline:
    zone  now(ISO 8601, UTC)  date1  time1  ...  date5  time5
preceded by "version\t<tzdata version>" and "zones\t<count>".
"""
import datetime
import os
import sys
import zoneinfo

FIRST = int(datetime.datetime(2026, 1, 1, tzinfo=datetime.timezone.utc).timestamp())
END = int(datetime.datetime(2028, 1, 1, tzinfo=datetime.timezone.utc).timestamp())
STEP = 6 * 3600  # no zone changes its offset twice within six hours
FIXED = ["2026-01-01T00:00:00Z", "2026-07-01T12:30:00Z", "2027-12-31T21:45:00Z"]

folder = os.environ.get("TZDIR") or "/usr/share/zoneinfo"
zoneinfo.reset_tzpath([folder])


def names():
    version, found = None, []
    with open(os.path.join(folder, "tzdata.zi"), encoding="utf-8") as zi:
        for line in zi:
            if line.startswith("# version "):
                version = line.split()[2]
            fields = line.split()
            if fields and fields[0] == "Z":
                found.append(fields[1])
            elif fields and fields[0] == "L":
                found.append(fields[2])
    return version, sorted(set(found))


def offset_at(zone, t):
    return datetime.datetime.fromtimestamp(t, zone).utcoffset()


def changes(zone):
    """Every moment of [FIRST, END) at which the zone's offset differs from the second before."""
    found = []
    before = offset_at(zone, FIRST - 1)
    t = FIRST
    while t < END:
        following = min(t + STEP, END)
        if offset_at(zone, following - 1) != before:
            low, high = t, following - 1  # the change is in (low - 1, high]
            while low < high:
                middle = (low + high) // 2
                if offset_at(zone, middle) != before:
                    high = middle
                else:
                    low = middle + 1
            found.append(low)
            before = offset_at(zone, low)
            t = low + 1
            continue
        t = following
    return found


def iso_utc(t):
    return datetime.datetime.fromtimestamp(t, datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


def entry(zone, t):
    local = datetime.datetime.fromtimestamp(t, zone)
    offset = int(local.utcoffset().total_seconds())
    sign = "-" if offset < 0 else "+"
    offset = abs(offset)
    text = local.strftime("%Y-%m-%dT%H:%M:%S") + "%s%02d:%02d" % (sign, offset // 3600, offset // 60 % 60)
    if offset % 60:
        text += ":%02d" % (offset % 60)
    hour = local.hour % 12 or 12
    time = "%d:%02d\u202f%s" % (hour, local.minute, "AM" if local.hour < 12 else "PM")
    return text, time


def main():
    version, zones = names()
    out = sys.stdout
    out.write("version\t%s\nzones\t%d\n" % (version, len(zones)))
    for name in zones:
        zone = zoneinfo.ZoneInfo(name)
        starts = [int(datetime.datetime.strptime(s, "%Y-%m-%dT%H:%M:%S%z").timestamp()) for s in FIXED]
        for change in changes(zone):
            starts += [change - 3 * 3600, change - 1, change, change - 9000]
        for now in starts:
            fields = [name, iso_utc(now)]
            for hour in range(5):
                fields.extend(entry(zone, now + hour * 3600))
            out.write("\t".join(fields) + "\n")


if __name__ == "__main__":
    main()
