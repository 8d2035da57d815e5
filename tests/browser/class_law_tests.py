#!/usr/bin/python3
"""The class view's law, answers and early warning, build-web/potoran-class.html from a file in a
real browser, fed 40 format-2 records the replay runner's `record` writes with an ANSWERS file
(answers right, wrong and unchecked, worked from the runner's own `questions` for the lesson,
N of 0, 5, 10 or none), 5 format-1 records and one record whose arrivals cannot be its
earthquake's:
 - the class's k of D = kT shown on the law graph and in its text alternative is this test's own
   least squares through the origin over the records' station tables (T > 0), the implausible
   record left out; every station is a point at its (T, D);
 - each question's share of right answers is this test's own count over the ANSWERS files;
 - every station's point on the warning graph lies at the seconds from the warning to its S
   arrival, worked here from the station table (the earliest P detects, the nearer on a tie, the
   warning N s later, N the record's or 5), the zone below 0 shaded, the counts in the text;
 - a row picked out picks out that pupil's points on both graphs;
 - the reflections are shown as text, markup and all;
 - every mark's colour stands out from white by at least 3:1, and P from S.
Usage: class_law_tests.py chromium|webkit BUILD_DIR PAGE DATA_DIR"""

import json
import os
import re
import shutil
import sys
import tempfile
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import class_tests as ct  # noqa: E402  (the lessons the class tests run)
import page_driver as pd  # noqa: E402
from page_driver import check, results  # noqa: E402

STATIONS = ct.STATIONS
REFLECTIONS = [
    "遠い観測点ほど初期微動継続時間が長く、距離はほぼ比例していた。",
    "<b>距離</b>が2倍なら T も2倍<img src=x onerror=\"window.potoranHacked=1\">",
    "=1+1 のように見えても、ただの文字です & <script>window.potoranHacked=2</script>",
    "",
]


def station_table(raw):
    """The record's station rows: [(name, km, p_after, s_after, ps)] with None for empty cells."""
    lines = raw.decode("utf-8-sig").split("\r\n")
    at = next(i for i, line in enumerate(lines) if line.startswith("観測点,"))
    rows = []
    for line in lines[at + 1:at + 6]:
        c = line.split(",")
        num = lambda v: int(v) if v != "" else None  # noqa: E731
        rows.append((c[0], num(c[1]), num(c[4]), num(c[5]), num(c[6])))
    return rows


def wrong(q):
    """An answer outside the question's tolerance."""
    a = q["answer"]
    if isinstance(a, str):
        t = ct.seconds(a) + int(q["tolerance"]) + 30
        return "%02d:%02d:%02d" % ((t // 3600) % 24, (t // 60) % 60, t % 60)
    return repr(round(a + 3 * q["tolerance"] + 1, 1))


def lesson(build, data, x, y, clock, skew, n, i, folder):
    """The lesson's record (format 2, with answers when n is not False) and the answers given."""
    first = ct.replay(build, data, ct.simulation(x, y, clock) + "dump @q.json\n")
    with open(os.path.join(first, "q.json")) as f:
        q = json.load(f)
    shutil.rmtree(first, ignore_errors=True)
    script = ct.simulation(x, y, clock) + ct.graph(q, skew)
    out = ct.replay(build, data, script + "questions @qs.json %d\n" % (5 if n is None else n))
    with open(os.path.join(out, "qs.json"), encoding="utf-8") as f:
        questions = json.load(f)["questions"]
    shutil.rmtree(out, ignore_errors=True)
    answers = []
    for j, question in enumerate(questions):
        kind = (i + j) % 5
        if kind in (0, 1, 2):
            answers.append({"id": question["id"], "answer": str(question["answer"]), "mark": "○"})
        elif kind == 3:
            answers.append({"id": question["id"], "answer": wrong(question), "mark": "×"})
        elif i % 2:
            answers.append({"id": question["id"], "answer": "", "mark": ""})  # not checked
    thinking = {"n": n, "answers": answers, "reflection": REFLECTIONS[i % len(REFLECTIONS)]}
    answers_path = os.path.join(folder, "answers%02d.json" % i)
    with open(answers_path, "w", encoding="utf-8") as f:
        json.dump(thinking, f, ensure_ascii=False)
    out = ct.replay(build, data, script + "record @r.csv %s\n" % answers_path)
    with open(os.path.join(out, "r.csv"), "rb") as f:
        raw = f.read()
    shutil.rmtree(out, ignore_errors=True)
    return raw, thinking


def make_class(build, data, folder):
    """45 finished lessons: 40 in format 2 with answers, 5 in format 1; and one implausible one.
    Returns [(path, raw, thinking or None, counted)]."""
    made = []
    spots = ct.hypocentres()
    ns = [0, 5, 10, None]
    i = 0
    while len(made) < 46:
        x, y, clock = next(spots)
        if i == 6:
            clock = "23:58:40"
        skew = (i % 3 - 1, (i * 2) % 3 - 1, (i * 5) % 3 - 1, i % 2)
        raw, thinking = lesson(build, data, x, y, clock, skew, ns[i % 4], i, folder)
        i += 1
        if "\r\n状態,グラフ完成\r\n" not in raw.decode("utf-8-sig"):
            continue
        k = len(made)
        counted = True
        if k >= 40 and k < 45:
            raw, thinking = ct.format1(raw), None
        elif k == 45:
            # A stopped run that kept another earthquake's times: its points and answers stay out.
            rows = station_table(raw)
            raw = ct.arrivals_after(raw, "石巻", rows[4][1], 700, 900)
            counted = False
        path = os.path.join(folder, "pupil%02d.csv" % (k + 1))
        with open(path, "wb") as f:
            f.write(raw)
        made.append((path, raw, thinking, counted))
    return made


def class_k(made):
    dt = tt = 0
    stations = pupils = 0
    for _, raw, _, counted in made:
        if not counted:
            continue
        used = [(km, ps) for _, km, _, _, ps in station_table(raw) if ps is not None and ps > 0]
        dt += sum(km * ps for km, ps in used)
        tt += sum(ps * ps for _, ps in used)
        stations += len(used)
        pupils += 1 if used else 0
    return dt / tt, stations, pupils


def class_shares(made):
    shares = {}
    for _, _, thinking, counted in made:
        if not counted or not thinking:
            continue
        for a in thinking["answers"]:
            if a["mark"]:
                right, marked = shares.get(a["id"], (0, 0))
                shares[a["id"]] = (right + (a["mark"] == "○"), marked + 1)
    return shares


def warnings(raw, thinking):
    """[(km, seconds)] of the warning at each station with an S arrival."""
    n = 5 if not thinking or thinking["n"] is None else thinking["n"]
    rows = [r for r in station_table(raw) if r[2] is not None]
    first = min(rows, key=lambda r: (r[2], r[1]))
    return sorted((r[1], r[3] - (first[2] + n)) for r in station_table(raw) if r[3] is not None)


# The page.

PLOTTED = """
var box = document.getElementById(arguments[0]);
var base = box.querySelector('svg.base');
function scale(ticks) {
  var a = ticks[0], b = ticks[ticks.length - 1];
  return function (p) { return a[0] + (p - a[1]) * (b[0] - a[0]) / (b[1] - a[1]); };
}
var xs = [], ys = [];
base.querySelectorAll('.grid text').forEach(function (t) {
  var v = Number(t.textContent);
  if (t.getAttribute('text-anchor') === 'middle') xs.push([v, Number(t.getAttribute('x'))]);
  else ys.push([v, Number(t.getAttribute('y')) - 9]);
});
var fx = scale(xs), fy = scale(ys);
function points(g) {
  return Array.prototype.map.call(g.querySelectorAll('.mark'), function (m) {
    var cx = m.tagName === 'circle' ? Number(m.getAttribute('cx')) : Number(m.getAttribute('x')) + 6;
    var cy = m.tagName === 'circle' ? Number(m.getAttribute('cy')) : Number(m.getAttribute('y')) + 6;
    return [fx(cx), fy(cy)];
  });
}
var pupils = {};
base.querySelectorAll('.pupils .pupil').forEach(function (g) { pupils[g.dataset.pupil] = points(g); });
var chosen = box.querySelector('svg.over .pupil.chosen');
var legend = box.querySelector('svg.over .legend');
var zone = base.querySelector('.late-zone');
return { pupils: pupils, chosen: chosen ? [chosen.dataset.pupil, points(chosen)] : null,
         legend: legend ? legend.textContent : '', zeroY: ys.length ? fy(0) : null,
         zone: zone ? [fy(Number(zone.getAttribute('y'))),
                       fy(Number(zone.getAttribute('y')) + Number(zone.getAttribute('height')))] : null,
         summary: document.getElementById(box.querySelector('.plot').getAttribute('aria-describedby')).textContent,
         role: box.querySelector('.plot').getAttribute('role') };
"""

COLOURS = """
function rgb(e, prop) {
  var m = getComputedStyle(e)[prop].match(/\\d+(\\.\\d+)?/g);
  return m ? m.slice(0, 3).map(Number) : null;
}
var out = {};
[['p', '#graph svg.base .p.mark'], ['s', '#graph svg.base .s.mark'], ['law', '#law-graph svg.base .law.mark'],
 ['eew', '#eew-graph svg.base .s.mark'], ['fit', '#law-graph svg.base .fit']].forEach(function (c) {
  var e = document.querySelector(c[1]);
  out[c[0]] = e ? rgb(e, c[0] === 'fit' ? 'stroke' : 'fill') : null;
});
return out;
"""


def luminance(rgb):
    def linear(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)))
    return (lb + 0.05) / (la + 0.05)


def same_points(shown, mine, tolerance):
    shown = sorted((round(x, 3), round(y, 3)) for x, y in shown)
    mine = sorted(mine)
    return len(shown) == len(mine) and all(abs(a[0] - b[0]) <= tolerance[0] and abs(a[1] - b[1]) <= tolerance[1]
                                           for a, b in zip(shown, mine))


def run(driver, page_url, made):
    if not check(ct.load(driver, page_url), "the class page opens from a file"):
        return
    ct.pick(driver, [m[0] for m in made], one_at_a_time=False)
    rows = ct.table(driver)
    check(len(rows) == len(made), "every record is a row", "%d rows" % len(rows))
    # The page's pupil numbers follow the order read, which is the order picked here.
    order = {os.path.basename(m[0]): i for i, m in enumerate(made)}
    names = driver.execute_script(
        "return Array.prototype.map.call(document.querySelectorAll('#pupils tbody tr'), function (tr) {"
        " return [tr.dataset.pupil, tr.cells[0].textContent]; });")
    pupil_of = {int(p): order.get(name) for p, name in names}
    check(all(v is not None for v in pupil_of.values()), "each row is a file read", repr(names[:3]))

    # The law: k, the points, the text alternative.
    k, stations, pupils = class_k(made)
    law = driver.execute_script(PLOTTED, "law-box")
    shown_k = re.search(r"k ＝ ([\d.]+) km/s", law["legend"])
    check(shown_k and abs(float(shown_k.group(1)) - k) <= 0.005 + 1e-9, "the law graph's k is the class's least squares",
          "shown %s, worked here %.4f" % (shown_k and shown_k.group(1), k))
    check(("%d 人の %d 観測点" % (pupils, stations)) in law["summary"] and ("k ＝ %.2f km/s" % k) in law["summary"],
          "the law graph's text alternative gives k and the counts", law["summary"])
    check(law["role"] == "img", "the law graph is an image described by its text")
    bad = []
    for i, (_, raw, _, counted) in enumerate(made):
        mine = [(ps, km) for _, km, _, _, ps in station_table(raw) if ps is not None]
        page_order = next(p for p, f in pupil_of.items() if f == i)
        shown = law["pupils"].get(str(page_order))
        if not counted:
            if shown:
                bad.append((i, "implausible record drawn"))
        elif not shown or not same_points(shown, mine, (0.01, 0.05)):
            bad.append((i, shown, mine))
    check(not bad, "every counted station is a point at its (T, D), the implausible record left out", repr(bad[:2]))

    # The answers.
    shares = class_shares(made)
    shown = driver.execute_script(
        "return Array.prototype.map.call(document.querySelectorAll('#answer-shares tbody tr'), function (tr) {"
        " return [tr.dataset.question, tr.cells[0].textContent, tr.cells[1].textContent, tr.cells[2].textContent]; });")
    mine = {q: ("%d %%" % round(100 * r / m + 1e-9), "%d / %d 人" % (r, m)) for q, (r, m) in shares.items()}
    got = {q: (share, count) for q, _, share, count in shown}
    check(got == mine, "each question's share of right answers is the class's own",
          "shown %r, worked here %r" % (sorted(got.items())[:4], sorted(mine.items())[:4]))
    ids = [q for q, _, _, _ in shown]
    unit = ["vp", "vs", "origin", "distance-from-ps", "omori-k"] + ["eew-" + s for s in STATIONS] + ["eew-radius"]
    check(ids == [q for q in unit if q in shares], "the questions in the unit's order", repr(ids))
    check(all(title and title != q for q, title, _, _ in shown), "each question has its name in Japanese",
          repr([t for _, t, _, _ in shown]))

    # The early warning.
    eew = driver.execute_script(PLOTTED, "eew-box")
    bad = []
    in_time = late = 0
    far_late = None
    for i, (_, raw, thinking, counted) in enumerate(made):
        page_order = next(p for p, f in pupil_of.items() if f == i)
        shown = eew["pupils"].get(str(page_order))
        if not counted:
            if shown:
                bad.append((i, "implausible record drawn"))
            continue
        mine = warnings(raw, thinking)
        for km, s in mine:
            if s > 0:
                in_time += 1
            else:
                late += 1
                far_late = km if far_late is None else max(far_late, km)
        if not shown or not same_points(shown, mine, (0.05, 0.05)):
            bad.append((i, shown, mine))
    check(not bad, "every station's warning seconds are the record's own, N the record's or 5", repr(bad[:2]))
    check(late > 0 and in_time > 0, "the class has stations warned in time and too late", "%d, %d" % (in_time, late))
    zone = eew["zone"]
    check(zone and abs(zone[0]) < 1e-6 and zone[1] < 0 and zone[1] <= min(s for p in eew["pupils"].values() for _, s in p),
          "the zone below 0 s is shaded down to the axis", repr(zone))
    check(("%d 観測点のうち、速報が S 波より先に届くのは %d 点、間に合わないのは %d 点" % (in_time + late, in_time, late)) in eew["summary"]
          and ("震源から %d km" % far_late) in eew["summary"],
          "the warning graph's text alternative gives the counts", eew["summary"])

    # A row picked out picks out that pupil's points on both graphs; a second click puts them back.
    target = 3
    page_order = next(p for p, f in pupil_of.items() if f == target)
    row = driver.find_element("css selector", '#pupils tbody tr[data-pupil="%d"] td.number' % page_order)
    row.click()
    law_chosen = driver.execute_script(PLOTTED, "law-box")["chosen"]
    eew_chosen = driver.execute_script(PLOTTED, "eew-box")["chosen"]
    raw = made[target][1]
    check(law_chosen and law_chosen[0] == str(page_order) and
          same_points(law_chosen[1], [(ps, km) for _, km, _, _, ps in station_table(raw) if ps is not None], (0.01, 0.05)),
          "a row picked out picks out the pupil's points on the law graph", repr(law_chosen))
    check(eew_chosen and eew_chosen[0] == str(page_order) and
          same_points(eew_chosen[1], warnings(raw, made[target][2]), (0.05, 0.05)),
          "and on the warning graph", repr(eew_chosen))
    row.click()
    check(driver.execute_script(PLOTTED, "law-box")["chosen"] is None and
          driver.execute_script(PLOTTED, "eew-box")["chosen"] is None, "a second click puts the class back")

    # The reflections, as text.
    listed = driver.execute_script(
        "return Array.prototype.map.call(document.querySelectorAll('#reflection-list dd'), function (dd) {"
        " return [dd.textContent, dd.children.length]; });")
    mine = [t["reflection"] for _, _, t, _ in made if t and t["reflection"]]
    check(sorted(t for t, _ in listed) == sorted(mine) and all(n == 0 for _, n in listed),
          "the reflections are listed as the pupils wrote them, markup as text", repr(listed[:3]))
    check(driver.execute_script("return window.potoranHacked === undefined && "
                                "!document.querySelector('#reflection-list img, #reflection-list script, #reflection-list b');"),
          "no markup of a reflection runs or is made")

    # Colours: each mark against white, and P against S.
    colours = driver.execute_script(COLOURS)
    white = (255, 255, 255)
    low = {k: round(contrast(v, white), 2) for k, v in colours.items() if v is None or contrast(v, white) < 3}
    check(not low, "every graph's marks stand out from white by 3:1 or more", repr(colours))
    check(colours["p"] and colours["s"] and contrast(colours["p"], colours["s"]) >= 3,
          "P and S marks differ in lightness too", repr(colours))


def main():
    engine, build, page_path, data = pd.page_arguments(__doc__)
    folder = tempfile.mkdtemp(prefix="potoran-class-law-")
    try:
        made = make_class(build, data, folder)
        check(len({m[2]["n"] for m in made[:40]}) == 4, "the records' N are 0, 5, 10 and empty")
        driver, cleanup = pd.start_browser(engine)
        print("browser: %s" % pd.version(driver))
        try:
            run(driver, "file://" + page_path, made)
        except Exception as e:  # the breakdown is the run's failure
            traceback.print_exc()
            check(False, "class view's law", "%s: %s" % (type(e).__name__, e))
        finally:
            cleanup()
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return pd.summary(results)


if __name__ == "__main__":
    sys.exit(main())
