#!/usr/bin/python3
"""The guide's answer key against a real run of the program: every number the guide marks with
data-key="..." is what the worked lesson (worked_lesson.replay, run by the replay runner) records,
shows or implies (the page's "問題" for N = 5 as the runner's `questions` writes them), and every picture marked data-snap="NAME" is the run's snapshot NAME pixel for
pixel, so the key cannot drift from the program. --show prints what the run gives, the pictures
as the data: addresses to put in the guide.
Usage: answer_key_test.py REPLAY DATA_DIR GUIDE_TEMPLATE [--show]"""

import base64

import html.parser
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

STATIONS = ["大阪", "岐阜", "松本", "会津", "石巻"]
# The 600-km scale of the graph: km per pixel row, seconds per pixel column.
KM_PER_ROW = 200 / 70
S_PER_COLUMN = 1 / 2.5


class Keys(html.parser.HTMLParser):
    """The text of every element with a data-key, as a list per key."""

    def __init__(self):
        super().__init__()
        self.found = {}
        self.open = []

        self.snaps = []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if attrs.get("data-snap"):
            self.snaps.append((attrs["data-snap"], attrs.get("src", "")))
        key = attrs.get("data-key")
        self.open.append([tag, key, ""])

    def handle_endtag(self, tag):
        while self.open:
            t, key, text = self.open.pop()
            if key is not None:
                self.found.setdefault(key, []).append(text.strip())
            if self.open:
                self.open[-1][2] += text
            if t == tag:
                break

    def handle_data(self, data):
        if self.open:
            self.open[-1][2] += data


def seconds(clock):
    h, m, s = (int(v) for v in clock.split(":"))
    return h * 3600 + m * 60 + s


def one(x):
    return "%.1f" % x


def pixels(png):
    """A PNG's pixels as raw RGB bytes (ImageMagick)."""
    return subprocess.run(["convert", png, "-alpha", "off", "rgb:-"], check=True,
                          stdout=subprocess.PIPE).stdout


def smallest_png(png, folder):
    """The snapshot as an 8-bit palette PNG with the same pixels, for a short data: address."""
    small = os.path.join(folder, "small-" + os.path.basename(png))
    subprocess.run(["convert", png, "-strip", "png8:" + small], check=True)
    return small if pixels(small) == pixels(png) else png


def readout(path, row):
    with open(path, encoding="utf-8") as f:
        return f.read().split("\n")[row - 1]


def expected(out):
    with open(os.path.join(out, "graph.json")) as f:
        q = json.load(f)
    times, km = q["quakeTimes"], q["quakeKm"]
    origin = seconds(times[0])
    e = {"origin": times[0], "origin-lines": times[0], "depth": str(km[0])}
    for i in range(1, 6):
        p, s = seconds(times[i]) - origin, seconds(times[5 + i]) - origin
        e.update({"km%d" % i: str(km[i]), "p%d" % i: times[i], "s%d" % i: times[5 + i],
                  "pt%d" % i: str(p), "st%d" % i: str(s), "ps%d" % i: str(s - p),
                  "k%d" % i: one(km[i] / (s - p))})
    far = max(range(1, 6), key=lambda i: km[i])
    far_p, far_s = seconds(times[far]) - origin, seconds(times[5 + far]) - origin
    e.update({"far-name": STATIONS[far - 1], "far-km": str(km[far]), "vp-km": str(km[far]),
              "vs-km": str(km[far]), "vp-s": str(far_p), "vs-s": str(far_s),
              "vp": one(km[far] / far_p), "vs": one(km[far] / far_s)})
    # The guide says the drawn lines' slopes give the same speeds.
    slopes = (one(q["pSlope"] * KM_PER_ROW / S_PER_COLUMN), one(q["sSlope"] * KM_PER_ROW / S_PER_COLUMN))
    if q["farthestKm"] > 600 or slopes != (e["vp"], e["vs"]):
        raise AssertionError("the lines' speeds %r differ from the table's %r (or the 900-km scale)"
                             % (slopes, (e["vp"], e["vs"])))
    # The time axis read under the farthest P point.
    m = re.search(r"経過時間\s*(\d+)分\s*(\d+)秒", readout(os.path.join(out, "time.txt"), 21))
    e["read-elapsed"] = "%s分 %s秒" % m.groups()
    if int(m.group(1)) * 60 + int(m.group(2)) != far_p:
        raise AssertionError("the time axis reads %s, not the P time %d s" % (e["read-elapsed"], far_p))
    m = re.search(r"(\d+)時\s*(\d+)分\s*(\d+)秒", readout(os.path.join(out, "time.txt"), 23))
    e["read-clock"] = "%s時 %s分 %s秒" % m.groups()
    # The distance axis: the P-S time at two distances.
    for name, km_key, ps_key in (("distance300.txt", "read-km300", "read-ps300"),
                                 ("distance146.txt", "read-km20", "read-ps20")):
        path = os.path.join(out, name)
        e[km_key] = re.search(r"震源距離\s*(\d+)\s*Km", readout(path, 21)).group(1)
        e[ps_key] = re.search(r"初期微動継続時間\s*(-?\d+)秒", readout(path, 23)).group(1)
    k = float(one(int(e["read-km300"]) / int(e["read-ps300"])))
    e["k"] = one(k)
    e["d20"] = str(round(k * 20))
    e["d30"] = str(round(k * 30))
    vp, vs = float(e["vp"]), float(e["vs"])
    e["k-speeds"] = one(vp * vs / (vp - vs))
    e.update(questions(out, times, km))
    return e


def number(v):
    """A question's answer or tolerance as the guide writes it: a minus sign for a negative."""
    if isinstance(v, str):
        return v
    text = ("%d" % v) if float(v).is_integer() else repr(v)
    return text.replace("-", "−")


def questions(out, times, km):
    """The keys of the questions the page's "問題" gives on the worked lesson, for N = 5, from the
    runner's `questions`: each answer (q-ID), its tolerance (q-tol-ID), whether the warning is in
    time (q-in-STATION), the T of distance-from-ps; the detecting station and the warning's time
    worked from the table as the guide explains them."""
    with open(os.path.join(out, "questions.json"), encoding="utf-8") as f:
        written = json.load(f)
    if written["eew"] != 5:
        raise AssertionError("the worked lesson's questions are for N = %r, the guide's for 5" % written["eew"])
    e = {}
    for q in written["questions"]:
        e["q-" + q["id"]] = number(q["answer"])
        e["q-tol-" + q["id"]] = number(q["tolerance"])
        if "inTime" in q:
            e["q-in-" + q["id"][len("eew-"):]] = "間に合う" if q["inTime"] else "間に合わない"
        if q["id"] == "distance-from-ps":
            e["q-ps-T"] = re.search(r"初期微動継続時間が (\d+) 秒", q["text"]).group(1)
    origin = seconds(times[0])
    first = min(range(1, 6), key=lambda i: ((seconds(times[i]) - origin) % 86400, km[i]))
    after = (seconds(times[first]) - origin) % 86400
    sent = seconds(times[first]) + 5
    near = min(range(1, 6), key=lambda i: km[i])
    e.update({"q-near": STATIONS[near - 1], "q-eew-first": STATIONS[first - 1], "q-eew-first-p": times[first], "q-eew-first-pt": str(after),
              "q-eew-sent-after": str(after + 5),
              "q-eew-sent": "%02d:%02d:%02d" % ((sent // 3600) % 24, (sent // 60) % 60, sent % 60)})
    if "q-eew-" + STATIONS[first - 1] in e:
        raise AssertionError("the detecting station has a question of its own")
    return e


def main():
    args = [a for a in sys.argv[1:] if a != "--show"]
    if len(args) != 3:
        print(__doc__.strip().splitlines()[-1])
        return 2
    replay, data, guide = (os.path.abspath(a) for a in args)
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "worked_lesson.replay")
    out = tempfile.mkdtemp(prefix="potoran-answer-key-")
    parser = Keys()
    with open(guide, encoding="utf-8") as f:
        parser.feed(f.read())
    failed = 0
    try:
        with open(script) as f:
            text = f.read().replace("@", out + "/")
        path = os.path.join(out, "script")
        with open(path, "w") as f:
            f.write(text)
        subprocess.run([replay, path], cwd=data, check=True, stdout=subprocess.DEVNULL)
        want = expected(out)
        if "--show" in sys.argv:
            for key, value in want.items():
                print("%s\t%s" % (key, value))
            for name in sorted(set(n for n, _ in parser.snaps)):
                with open(smallest_png(os.path.join(out, name), out), "rb") as f:
                    print("%s\tdata:image/png;base64,%s" % (name, base64.b64encode(f.read()).decode()))
            return 0
        for name, src in parser.snaps:
            prefix = "data:image/png;base64,"
            shown = os.path.join(out, "shown.png")
            with open(shown, "wb") as f:
                f.write(base64.b64decode(src[len(prefix):]) if src.startswith(prefix) else b"")
            run = os.path.join(out, name)
            same = (os.path.exists(run) and os.path.getsize(shown) > 0
                    and pixels(shown) == pixels(run))
            if not same:
                print("FAIL picture %s: not the run's snapshot (--show gives the one to use)" % name)
                failed += 1
    finally:
        shutil.rmtree(out, ignore_errors=True)
    for key in sorted(set(want) | set(parser.found)):
        if key not in parser.found:
            print("FAIL %s: the guide does not give it (the run says %s)" % (key, want[key]))
            failed += 1
        elif key not in want:
            print("FAIL %s: the guide gives %r, which no run checks" % (key, parser.found[key]))
            failed += 1
        else:
            wrong = [v for v in parser.found[key] if v != want[key]]
            if wrong:
                print("FAIL %s: the guide says %r, the run %s" % (key, wrong, want[key]))
                failed += 1
    print("%d keys and %d pictures, %d differ" % (len(want), len(parser.snaps), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
