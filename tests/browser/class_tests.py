#!/usr/bin/python3
"""The class view, build-web/potoran-class.html, opened from a file in a real browser:
 - 40 records made by the replay runner's `record` from 40 lessons with different hypocentres
   (both scales, one past midnight, one pupil's lines drawn far off), and a table of bad and
   re-saved files made here (spreadsheet re-saves in Windows-31J and in UTF-8 with a BOM, a
   second record under a name, a picture, an empty file, records cut short, a later version's,
   wrong numbers, a ZIP of the class, a spreadsheet's book, files of megabytes and of 64 KB and a
   byte (one of 64 KB is read), duplicates;
   header rows named like an object's own properties, a later version of thirty digits, the
   spreadsheet's "Unicode テキスト" (UTF-16, tabs), 保存日時 reformatted, arrivals a day after the
   origin, file names holding a right-to-left override, a full-width formula sign, a long name,
   format 2 made from a format-1 record), the class picked at once through the file input and the
   rest one by one;
 - every good record is a row, the class's median, mean, range and count are this test's own
   computation from the files, each bad file is named with its reason, the duplicates count once,
   the far pupil is marked with the reason, a name holding markup is shown as text, a record whose
   arrivals cannot be its earthquake's is marked and kept out of the graph and the values, no
   override reverses a reason;
 - the table sorts, a row's click marks that pupil on the graph, the saved CSV has one row per
   pupil; a grade's 230 records shown 100 rows at a time, each page by button or by its range, a
   sort showing its first page of all of them, the reflections those of the page, the saved CSV
   and print holding every row and every reflection; files dropped on the page are read; print
   hides the controls, prints the graph upright and the table across with its headings on every
   page (Chromium);
 - "名前を隠す": numbers for names on screen and in print, the saved table unchanged; at 1920×1080
   the graph in view without scrolling; no name broken inside a word at 1920, 1366 or 1024 wide;
 - "ふりがな": a reading on every kanji of the pupil-facing parts (the captions, the summaries, the
   headings, the values, the answers' shares, the table's headings and cells, the notes), none on
   the names, file names, reflections or the graphs' drawn texts, texts drawn again read too,
   printed with readings (Chromium); off, the same text nodes and names as before;
 - no network request at all, nothing stored, a reload forgets the class.
Usage: class_tests.py chromium|webkit BUILD_DIR PAGE DATA_DIR"""

import base64
import codecs
import io
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import traceback
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_driver as pd  # noqa: E402
from selenium.webdriver.support.ui import Select  # noqa: E402

STATIONS = ["大阪", "岐阜", "松本", "会津", "石巻"]
SURFACE_X = [140, 229, 320, 458, 563]

from page_driver import check, results  # noqa: E402,F401


# Lessons for the replay runner, as tests/lesson_script.h builds them: a first run gives the
# record, from which the points' places follow; the second run plots them, draws the lines to
# the farthest station's points (moved by `skew` pixels) and writes the record.

def half_even(v):
    return int(round(v))  # Python rounds halves to even, as the program does


def seconds(clock):
    h, m, s = (int(p) for p in clock.split(":"))
    return h * 3600 + m * 60 + s


def simulation(x, y, clock):
    return ("clock %s\nwait 1500\nclick 100 350\nwait 1200\nmouse %d %d\nwait 300\nclick %d %d\n"
            "wait 2000\nwait 300000\nclick 400 290\nwait 2500\n" % (clock, x, y, x, y))


def graph(q, skew):
    wide = q["farthestKm"] > 600
    origin = seconds(q["quakeTimes"][0])
    axis = origin - origin % 30
    scale = 1.5 if wide else 2.5
    px, py = {}, {}
    for i in range(1, 11):
        station = i if i <= 5 else i - 5
        t = seconds(q["quakeTimes"][i])
        if t < origin:
            t += 86400
        px[i] = half_even((t - axis) * scale + 60)
        km = q["quakeKm"][station]
        py[i] = half_even(240 - km * 23.33 / 100 if wide else 240 - km * 70 / 200)
    far = max(range(1, 6), key=lambda i: (q["quakeKm"][i], -i))
    s = "click 280 350\nwait 700\n"
    for i in range(1, 11):
        s += "click %s\nwait 300\nclick %d %d\nwait 1500\n" % ("585 110" if i <= 5 else "585 155", px[i], py[i])
    for n, i in enumerate((far, far + 5)):
        ex = min(510, max(px[i] + skew[2 * n], 61))
        ey = min(239, max(py[i] + skew[2 * n + 1], 30))
        s += ("click 585 200\nwait 400\n" if n == 0 else "") + \
            "mouse %d %d\nwait 100\nclick %d %d\nwait 500\nclick 150 15\nwait 1500\n" % (ex, ey, ex, ey)
    return s + "click 585 287\nwait 2500\n"


def replay(build, data, script):
    return pd.replay(build, data, script)


def format1(raw):
    """The format-1 part of a record the runner writes in format 2, as the earlier version wrote it."""
    text = raw.decode("utf-8-sig").replace("ポトラン記録,2\r\n", "ポトラン記録,1\r\n")
    text = re.sub(r"P 波検知から速報まで \(s\),[^\r]*\r\n|振り返り,[^\r]*\r\n", "", text)
    text = re.sub(r"\r\n\r\n問題,解答,正誤\r\n.*$", "\r\n", text, flags=re.S)
    return ("\ufeff" + text).encode("utf-8")


def lesson_record(build, data, x, y, clock, skew, path):
    """A whole lesson with the hypocentre at (x, y) and the clock at `clock`; its record to `path`;
    returns the quake record the lesson ran on."""
    first = replay(build, data, simulation(x, y, clock) + "dump @q.json\n")
    with open(os.path.join(first, "q.json")) as f:
        q = json.load(f)
    shutil.rmtree(first, ignore_errors=True)
    out = replay(build, data, simulation(x, y, clock) + graph(q, skew) + "record @r.csv\n")
    with open(os.path.join(out, "r.csv"), "rb") as f:
        written = f.read()
    with open(path, "wb") as f:
        f.write(format1(written))  # the runner's own format 2 is read in class_record_cases.js
    shutil.rmtree(out, ignore_errors=True)
    return q


def hypocentres():
    """Different hypocentres over the whole cross-section (x 50-635, y 202-393), and clocks."""
    i = 0
    while True:
        yield 52 + (i * 149) % 583, 203 + (i * 61) % 190, "%02d:%02d:%02d" % (8 + i % 7, (i * 17) % 60, (i * 29) % 60)
        i += 1


def make_records(build, data, folder, n, odd=None):
    """n records pupil01.csv ... of finished lessons in `folder`: a hypocentre whose S wave reaches
    a station past the graph's time axis cannot be plotted, and is passed over. The lesson `odd`
    draws its P line far off, the seventh runs past midnight, the others' lines end within a pixel
    of the farthest points. Returns [(path, quake record)]."""
    made = []
    spots = hypocentres()
    while len(made) < n:
        i = len(made)
        x, y, clock = next(spots)
        if i == 6:
            clock = "23:58:40"
        skew = (i % 3 - 1, (i * 2) % 3 - 1, (i * 5) % 3 - 1, i % 2)
        if i == odd:
            skew = (-120, 0, 0, 0)  # a P line much too shallow: a slow P wave
        path = os.path.join(folder, "pupil%02d.csv" % (i + 1))
        q = lesson_record(build, data, x, y, clock, skew, path)
        if "\r\n状態,グラフ完成\r\n" in open(path, encoding="utf-8-sig", newline="").read():
            made.append((path, q))
    return made


# The record read back by this test, for its own computation and for the re-saves.

def fields(raw):
    """A record's bytes (UTF-8 with BOM, as the runner writes it) to its rows of fields."""
    text = raw.decode("utf-8-sig")
    assert text.endswith("\r\n"), "a record ends with CRLF"
    return [line.split(",") for line in text[:-2].split("\r\n")]


def value(raw, key):
    for row in fields(raw):
        if row[0] == key:
            return row[1]
    raise KeyError(key)


def quoted(cell):
    """As the record's writer quotes a field."""
    return '"%s"' % cell.replace('"', '""') if re.search(r'[",\r\n]', cell) else cell


def read_back(raw):
    """The header block's values of a record as written or re-saved here (Windows-31J without a
    BOM, quoted or not), times with two digits an hour."""
    if raw[:2] == codecs.BOM_UTF16_LE:
        text = raw[2:].decode("utf-16-le").replace("\t", ",")
    else:
        text = raw.decode("cp932") if raw[:3] != codecs.BOM_UTF8 else raw.decode("utf-8-sig")
    values = {}
    for line in re.split(r"\r?\n", text):
        cells = [c.strip('"') for c in line.split(",")]
        if len(cells) > 1 and cells[0] not in values:
            values[cells[0]] = re.sub(r"^(\d):(\d\d):(\d\d)$", r"0\1:\2:\3", cells[1])
    return values


def with_name(raw, name):
    rows = fields(raw)
    for row in rows:
        if row[0] == "名前":
            row[1:] = [name]
    return "\ufeff" + "".join(",".join(quoted(c) for c in r) + "\r\n" for r in rows)


def resave_sjis(raw, name):
    """As a spreadsheet saves it as CSV: Windows-31J without a BOM, unquoted, every row padded to
    the table's seven columns, times without their leading zero, decimals without trailing
    zeros, the empty line doubled."""
    rows = fields(with_name(raw, name).encode("utf-8"))
    out = []
    for row in rows:
        cells = [re.sub(r"^0(\d:\d\d:\d\d)$", r"\1", c) for c in row]
        cells = [re.sub(r"^(\d+\.\d*?)0+$", r"\1", c).rstrip(".") if re.match(r"^\d+\.\d+$", c) else c for c in cells]
        out.append(",".join(cells + [""] * (7 - len(cells))))
        if not any(row):
            out.append(",,,,,,")
    return ("\r\n".join(out) + "\r\n").encode("cp932")


def resave_utf8(raw, name):
    """UTF-8 with a BOM, every field quoted, LF line ends, trailing empty fields dropped, the
    empty line missing."""
    rows = fields(with_name(raw, name).encode("utf-8"))
    out = []
    for row in rows:
        while row and row[-1] == "":
            row.pop()
        if row:
            out.append(",".join('"%s"' % c.replace('"', '""') for c in row))
    return ("\ufeff" + "\n".join(out) + "\n").encode("utf-8")


def replace_line(raw, key, new):
    text = raw.decode("utf-8-sig")
    lines = text.split("\r\n")
    lines = [new if line.split(",")[0] == key else line for line in lines]
    return ("\ufeff" + "\r\n".join(lines)).encode("utf-8")


def insert_after(raw, key, new):
    text = raw.decode("utf-8-sig")
    lines = text.split("\r\n")
    at = next(i for i, line in enumerate(lines) if line.split(",")[0] == key)
    return ("\ufeff" + "\r\n".join(lines[:at + 1] + new + lines[at + 1:])).encode("utf-8")


def unicode_text(raw, separator):
    """As a spreadsheet saves "Unicode テキスト": UTF-16 LE with a BOM, every row padded to the
    table's seven fields, `separator` between them."""
    rows = fields(raw)
    text = "".join(separator.join(r + [""] * (7 - len(r))) + "\r\n" for r in rows)
    return codecs.BOM_UTF16_LE + text.encode("utf-16-le")


def saved_reformatted(raw):
    """保存日時 as a spreadsheet shows and saves it again: 2026/5/12 10:31, the seconds dropped."""
    text = raw.decode("utf-8-sig")
    text, changed = re.subn(r"保存日時,(\d+)-0?(\d+)-0?(\d+)T(\d+:\d+):\d+",
                            lambda m: "保存日時,%s/%s/%s %s" % m.groups(), text)
    assert changed == 1, "the record's 保存日時 is written as YYYY-MM-DDThh:mm:ss"
    return ("\ufeff" + text).encode("utf-8")


def arrivals_after(raw, station, km, p, s):
    """The station's arrivals moved to p and s seconds after the origin, its distance to km, its
    differences agreeing: a record whose stopped run kept another earthquake's times."""
    origin = seconds(value(raw, "発生時刻"))
    clock = lambda t: "%02d:%02d:%02d" % ((t // 3600) % 24, (t // 60) % 60, t % 60)  # noqa: E731
    row = [station, str(km), clock(origin + p), clock(origin + s), str(p), str(s), str(s - p)]
    return replace_line(raw, station, ",".join(row))


def version2(raw, resume=("震源 x,380", "震源 y,290", "大阪 P,10:01:02", "P 線 x2,510")):
    """Format 2 from a format-1 record: the warning time and the reflection after k, the questions
    and the resume block after the station table."""
    text = raw.decode("utf-8-sig").replace("ポトラン記録,1\r\n", "ポトラン記録,2\r\n")
    k = next(line for line in text.split("\r\n") if line.startswith("大森定数 k (km/s),"))
    text = text.replace(k + "\r\n", k + "\r\nP 波検知から速報まで (s),12\r\n振り返り,P 波が先に届いた。\r\n")
    text += "\r\n問題,解答,正誤\r\nvp,5.4,○\r\neew-大阪,8,×\r\n\r\n再開,値\r\n" + "".join(r + "\r\n" for r in resume)
    return ("\ufeff" + text).encode("utf-8")


def padded(raw):
    """As a spreadsheet saves a CSV again: every row padded to seven fields, empty lines doubled."""
    rows = fields(raw)
    return ("\ufeff" + "".join(",".join(r + [""] * (7 - len(r))) + "\r\n" + (",,,,,,\r\n" if not any(r) else "")
                               for r in rows)).encode("utf-8")


# Names whose words must never break, and a file name holding a right-to-left override.
LONG_NAME = "勅使河原一二三四五六七八九"
OVERRIDE = "\u202e"


def zipped(entries):
    """A ZIP archive of (name, bytes): a platform's download of the class, or a spreadsheet's book."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        for name, raw in entries:
            z.writestr(name, raw)
    return out.getvalue()


def case_files(build, data, folder, good, extra):
    """The table of bad and re-saved files, written into `folder`: (name, kind, expected), kind
    being "good" (expected: the name the table shows), "bad" (the reason's telling words) or
    "same" (the file it repeats)."""
    first = open(good[0][0], "rb").read()
    second = open(good[1][0], "rb").read()
    third = open(good[2][0], "rb").read()
    snap = replay(build, data, "wait 3000\nsnap @title.png\n")
    picture = open(os.path.join(snap, "title.png"), "rb").read()
    shutil.rmtree(snap, ignore_errors=True)
    blank = replay(build, data, "wait 3000\nrecord @blank.csv\n")
    empty_record = open(os.path.join(blank, "blank.csv"), "rb").read()
    shutil.rmtree(blank, ignore_errors=True)
    e = [open(p, "rb").read() for p, _ in extra]
    p3 = fields(third)
    station_row = next(i for i, r in enumerate(p3) if r[0] == "松本")
    typed_over = p3[station_row][:]
    typed_over[4] = str(int(typed_over[4]) + 5)
    markup = '<img src=x onerror="document.title=1">佐藤'
    cases = [
        ("山田さん（表計算で保存）.csv", resave_sjis(e[0], "山田 花子"), "good", "山田 花子"),
        ("山田さん（もう一度）.csv", with_name(e[3], "山田 花子").encode("utf-8"), "good", "山田 花子"),
        ("suzuki.csv", resave_utf8(e[1], "鈴木一郎"), "good", "鈴木一郎"),
        ("markup.csv", with_name(e[2], markup).encode("utf-8"), "good", markup),
        ("まだ.csv", empty_record, "good", "まだ.csv"),
        ("title.png", picture, "bad", "画像"),
        ("empty.csv", b"", "bad", "空のファイル"),
        ("class.zip", zipped([("pupil01.csv", first), ("pupil03.csv", third)]), "bad", "ZIP ファイルです。展開"),
        ("book.xlsx", zipped([("[Content_Types].xml", b"<Types/>"), ("xl/workbook.xml", b"<workbook/>")]), "bad",
         "「CSV」の形式で保存し直して"),
        ("truncated.csv", first[:len(first) * 3 // 4], "bad", "途中で切れて"),
        ("three-stations.csv", b"\r\n".join(first.split(b"\r\n")[:-3]) + b"\r\n", "bad",
         "観測点の表が途中で切れています（3 行"),
        ("format3.csv", first.replace("ポトラン記録,1".encode(), "ポトラン記録,3".encode()), "bad", "新しい形式"),
        ("format-huge.csv", first.replace("ポトラン記録,1".encode(), ("ポトラン記録," + "9" * 30).encode()), "bad",
         "新しい形式（形式 99999999999999999999…）"),
        ("constructor.csv", insert_after(first, "状態", ["constructor,x"]), "bad", "記録にはない行「constructor」"),
        ("__proto__.csv", insert_after(first, "名前", ["__proto__,x"]), "bad", "記録にはない行「__proto__」"),
        ("toString.csv", insert_after(first, "発生時刻", ["toString,x"]), "bad", "記録にはない行「toString」"),
        ("高橋さん（Unicode テキスト）.txt", unicode_text(with_name(e[0], "高橋 美咲").encode("utf-8"), "\t"), "good",
         "高橋 美咲"),
        ("田中さん（UTF-16）.csv", unicode_text(with_name(e[1], "田中 蓮").encode("utf-8"), ","), "good", "田中 蓮"),
        ("伊藤さん.csv", arrivals_after(with_name(e[2], "伊藤 陽菜").encode("utf-8"), "松本", 247, 86370, 86398),
         "flawed", "伊藤 陽菜"),
        ("formula.csv", with_name(e[3], "＝1+2").encode("utf-8"), "good", "＝1+2"),
        ("long.csv", with_name(e[0], LONG_NAME).encode("utf-8"), "good", LONG_NAME),
        (OVERRIDE + "小林.csv", with_name(e[1], "小林 結衣").encode("utf-8"), "good", "小林 結衣"),
        ("小林さんのコピー.csv", with_name(e[1], "小林 結衣").encode("utf-8"), "same", OVERRIDE + "小林.csv"),
        (OVERRIDE + "scores.csv", "\ufeff名前,点数\r\n山田,80".encode(), "bad", "ポトランの記録ではありません"),
        ("v2.csv", version2(with_name(e[2], "松本 大翔").encode("utf-8")), "good", "松本 大翔"),
        ("v2-excel.csv", padded(version2(with_name(e[2], "松本 大翔").encode("utf-8"))), "same", "v2.csv"),
        ("v2-resume.csv", version2(with_name(e[3], "佐々木 凛").encode("utf-8"), resume=["震源 x,abc"]), "bad",
         "整数でも時刻"),
        ("pupil02-日時.csv", saved_reformatted(second), "same", "pupil02.csv"),
        ("depth.csv", replace_line(first, "震源の深さ (km)", "震源の深さ (km),12O"), "bad", "震源の深さ"),
        ("typed-over.csv", replace_line(third, "松本", ",".join(typed_over)), "bad", "合いません"),
        ("scores.csv", "\ufeff名前,点数\r\n山田,80\r\n".encode(), "bad", "ポトランの記録ではありません"),
        ("scores-unended.csv", "\ufeff名前,点数\r\n山田,80".encode(), "bad", "ポトランの記録ではありません"),
        ("huge.csv", first * (5 * 1024 * 1024 // len(first)), "bad", "大きすぎ"),
        # The limit, 64 KB, to the byte: a file of that size is read, one byte more is not.
        ("limit.csv", b"a" * 65536, "bad", "1 行目が「ポトラン記録」で始まっていません"),
        ("past-limit.csv", b"a" * 65537, "bad", "大きすぎます（65 KB）"),
        ("pupil01 (1).csv", first, "same", "pupil01.csv"),
        ("pupil03-excel.csv", resave_sjis(third, ""), "same", "pupil03.csv"),
    ]
    for name, raw, _, _ in cases:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(raw)
    return [(os.path.join(folder, name), kind, expected) for name, _, kind, expected in cases]


# The page.

def load(driver, url):
    driver.get(url)
    end = time.time() + 20
    while time.time() < end:
        if driver.execute_script("return !!(window.potoranClass && document.getElementById('files'));"):
            return True
        time.sleep(0.05)
    return False


def pick(driver, paths, one_at_a_time):
    """The files given to the page's file input, as a teacher picks them."""
    groups = [[p] for p in paths] if one_at_a_time else [paths]
    for group in groups:
        loads = driver.execute_script("return potoranClass.loads.length;")
        driver.find_element("id", "files").send_keys("\n".join(group))
        end = time.time() + 30
        while time.time() < end and driver.execute_script("return potoranClass.loads.length;") == loads:
            time.sleep(0.02)


def table(driver):
    return driver.execute_script("""
        return Array.prototype.map.call(document.querySelectorAll('#pupils tbody tr'), function (tr) {
          return { pupil: tr.dataset.pupil, cells: Array.prototype.map.call(tr.cells, function (c) {
            return c.textContent; }), far: tr.classList.contains('far'),
            chosen: tr.classList.contains('chosen'), elements: tr.querySelectorAll('img, script').length };
        });""")


def shown_stats(driver):
    return driver.execute_script("""
        var out = {};
        document.querySelectorAll('#stats tbody tr').forEach(function (tr) {
          out[tr.dataset.quantity] = Array.prototype.map.call(tr.cells, function (c) { return c.textContent; });
        });
        return out;""")


def bad_list(driver):
    return driver.execute_script("""
        return Array.prototype.map.call(document.querySelectorAll('#bad-list li'), function (li) {
          return [li.querySelector('.file').textContent, li.querySelector('.reason').textContent,
                  li.classList.contains('same')];
        });""")


CAPTURE_SAVE = """
window.potoranSaved = [];
if (window.potoranSaveCaught) return;
window.potoranSaveCaught = true;
var make = URL.createObjectURL;
URL.createObjectURL = function (blob) {
  var r = new FileReader();
  r.onload = function () {
    var b = new Uint8Array(r.result), s = '';
    for (var i = 0; i < b.length; ++i) s += String.fromCharCode(b[i]);
    window.potoranSaved.push(btoa(s));
  };
  r.readAsArrayBuffer(blob);
  return make.call(URL, blob);
};
HTMLAnchorElement.prototype.click = function () { window.potoranSavedName = this.download; };
"""


def saved_table(driver):
    """The table as 保存 saves it: its bytes (none if nothing came within 10 s) and file name."""
    driver.execute_script(CAPTURE_SAVE)
    driver.find_element("id", "save").click()
    saved = None
    end = time.time() + 10
    while time.time() < end and not saved:
        saved = driver.execute_script("return window.potoranSaved && window.potoranSaved[0];")
        time.sleep(0.05)
    return (base64.b64decode(saved) if saved else b""), driver.execute_script("return window.potoranSavedName;")


DROP = """
var files = arguments[0].map(function (f) {
  var s = atob(f[1]), b = new Uint8Array(s.length);
  for (var i = 0; i < s.length; ++i) b[i] = s.charCodeAt(i);
  return new File([b], f[0], { type: 'text/csv' });
});
var t = new DataTransfer();
files.forEach(function (f) { t.items.add(f); });
var target = document.getElementById('drop');
['dragenter', 'dragover', 'drop'].forEach(function (type) {
  target.dispatchEvent(new DragEvent(type, { dataTransfer: t, bubbles: true, cancelable: true }));
});
"""


def number(text):
    text = text.replace("！", "").strip()
    return float(text) if text else None


def near(shown, mine):
    """A value the page shows to two decimals against this test's own."""
    return shown is not None and abs(shown - mine) <= 0.005 + 1e-9


# The pupil-facing parts of the class view, which take readings; the names, file names and
# reflections (the pupils' own words) and the drawings' texts take none.
READ_PARTS = ("#result figcaption, #result .summary, #result h2, #result .note, #stats, #answer-shares,"
              " #pupils thead, #pupils tbody td")
OWN_WORDS = "#pupils th.name, #reflection-list, #result .plot"

# The pupils' own words as shown (the names, the reflections), and any reading among them.
OWN_TEXTS = r"""
var out = {texts: [], readings: 0};
document.querySelectorAll(arguments[0]).forEach(function (e) {
  out.texts.push(e.textContent);
  out.readings += e.querySelectorAll('ruby, rt, .furigana, .furigana-rt').length;
});
return out;"""


def readings(engine, driver):
    """The switch "ふりがな": a reading on every kanji of the pupil-facing parts (a scan of its
    own, not the module's), none on the pupils' words, kept on texts drawn again, printed; switched
    off, the very same text nodes and names as before."""
    import furigana_tests as ft  # its scans, independent of web/furigana.js
    roots = "#result, #tools"
    before = driver.execute_script(ft.UNREAD, READ_PARTS)
    own = driver.execute_script(OWN_TEXTS, OWN_WORDS)
    count = driver.execute_script(ft.SNAPSHOT, roots)
    check(len(before) > 100 and own["readings"] == 0 and any("振り返り" in t for t in
          driver.execute_script("return Array.prototype.map.call(document.querySelectorAll('#result h2'),"
                                " function (h) { return h.textContent; });")),
          "%s: the class view starts without readings" % engine, "%d kanji unread" % len(before))
    box = driver.find_element("id", "furigana")
    box.click()
    time.sleep(0.2)
    unread = driver.execute_script(ft.UNREAD, READ_PARTS)
    on_own = driver.execute_script(OWN_TEXTS, OWN_WORDS)
    s = driver.execute_script("return {checked: document.getElementById('furigana').checked,"
                              " ruby: document.querySelectorAll('#result ruby').length,"
                              " hidden: document.querySelectorAll('#result rt:not([aria-hidden=\"true\"])').length,"
                              " elsewhere: document.querySelectorAll('ruby').length"
                              "   - document.querySelectorAll('#result ruby').length};")
    check(not unread and s["checked"] and s["ruby"] > 100 and s["hidden"] == 0 and s["elsewhere"] == 0,
          "%s: ふりがな puts a reading on every kanji of the captions, summaries, headings, values,"
          " answers and the table" % engine, "%r; %s" % (s, ft.unread_list(unread)))
    check(on_own == own, "%s: the names, file names, reflections and drawings' texts keep no readings"
          % engine, repr((on_own["readings"], [t for t in on_own["texts"] if t not in own["texts"]][:3])))
    if engine == "chromium":
        text = "".join(t for _, t in printed(driver))
        check(all(r in text for r in ("ちゅうおうち", "せいとうりつ", "しょきびどうけいぞくじかん")),
              "chromium: printed with readings on, the readings print", text[:200])
    box.click()
    time.sleep(0.2)
    diff = driver.execute_script(ft.SAME_AS_SNAPSHOT, roots)
    check(not diff, "%s: switched off, the class view has the same %d text nodes and names as before"
          % (engine, count), "; ".join(diff[:10]))

    # On again, the table and the reflections drawn again under it (names hidden and shown, a
    # sort and back): the new texts get readings, the names none.
    box.click()
    time.sleep(0.2)
    driver.find_element("id", "hide-names").click()
    time.sleep(0.2)
    hidden_own = driver.execute_script(OWN_TEXTS, OWN_WORDS)
    sort = driver.find_element("css selector", "#pupils thead button.sort[data-column='1']")
    sort.click()
    sort.click()
    driver.find_element("id", "hide-names").click()
    time.sleep(0.2)
    unread = driver.execute_script(ft.UNREAD, READ_PARTS)
    again_own = driver.execute_script(OWN_TEXTS, OWN_WORDS)
    check(not unread and hidden_own["readings"] == 0 and again_own["readings"] == 0
          and any(re.fullmatch(r"生徒 \d+", t) for t in hidden_own["texts"]),
          "%s: texts drawn again while it is on get readings, the names and numbers none" % engine,
          "%r; %s" % ((hidden_own["readings"], again_own["readings"]), ft.unread_list(unread)))
    box.click()
    time.sleep(0.2)
    left = driver.execute_script("return document.querySelectorAll('ruby, rt, .furigana, [data-furigana-label]').length;")
    check(left == 0 and not box.is_selected(), "%s: and off again, no reading is left" % engine, "%d left" % left)


def run(engine, driver, page_url, good, cases, odd):
    if not check(load(driver, page_url), "the class page opens from a file"):
        return
    # The class at once, then the other files one by one, as a teacher adds them later.
    pick(driver, [p for p, _ in good], one_at_a_time=False)
    pick(driver, [p for p, _, _ in cases], one_at_a_time=True)

    row_kinds = ("good", "flawed")  # the kinds of file that are rows
    good_files = [open(p, "rb").read() for p, _ in good]
    good_files += [open(p, "rb").read() for p, kind, _ in cases if kind in row_kinds]
    expected_names = [os.path.basename(p) for p, _ in good] + [e for _, kind, e in cases if kind in row_kinds]
    flawed_names = {e for _, kind, e in cases if kind == "flawed"}
    # A row is known by its name and origin time (two records may share a name).
    expected = sorted(zip(expected_names, (read_back(raw)["発生時刻"] for raw in good_files)))
    rows = table(driver)

    def key(row):
        return row["cells"][0], row["cells"][2]

    names = [r["cells"][0] for r in rows]
    check(sorted(key(r) for r in rows) == expected,
          "every good and re-saved record is one row, a record without a name under its file's name",
          "%d rows for %d records; differing: %s" % (len(rows), len(expected),
                                                    set(map(key, rows)) ^ set(expected)))
    status = driver.find_element("id", "status").text
    check(status.startswith("%d 人分の記録があります。" % len(expected)), "the status counts the class", status)

    # The re-saves read as the records they were: depth, origin and Vp as in the originals.
    by_key = {key(r): r["cells"] for r in rows}
    wrong = []
    markup = next(e for p, _, e in cases if p.endswith("/markup.csv"))
    for shown_name, i in (("山田 花子", 0), ("鈴木一郎", 1), (markup, 2), ("山田 花子", 3)):
        raw = open(EXTRA[i], "rb").read()
        cells = by_key.get((shown_name, value(raw, "発生時刻")))
        want = [value(raw, "震源の深さ (km)"), value(raw, "発生時刻"), "%.2f" % float(value(raw, "P 波の速さ (km/s)"))]
        if not cells or cells[1:4] != want:
            wrong.append((shown_name, cells and cells[1:4], want))
    check(not wrong, "the spreadsheet re-saves read as their records (Windows-31J, quoted, 9:05:03)", repr(wrong))
    twice = [r["cells"][-1] for r in rows if r["cells"][0] == "山田 花子"]
    check(len(twice) == 2 and all("同じ名前の記録がほかにもあります（全部で 2 件" in n for n in twice)
          and not any("同じ名前" in r["cells"][-1] for r in rows if r["cells"][0] != "山田 花子"),
          "two records under one name are both kept, each with a note", repr(twice))
    markup_row = [r for r in rows if r["cells"][0] == markup]
    check(len(markup_row) == 1 and markup_row[0]["elements"] == 0 and driver.title != "1",
          "a name holding markup is shown as text", repr(markup_row))
    blank = [r["cells"] for r in rows if r["cells"][0] == "まだ.csv"]
    check(len(blank) == 1 and all(c == "" for c in blank[0][1:-1]) and "シミュレーション" in blank[0][-1],
          "the record before any simulation is a row with empty values and a note", repr(blank))

    # Format 2: its score (one of two marked questions right) in the table, its reflection listed
    # under its name, as text.
    v2_rows = [r["cells"] for r in rows if r["cells"][0] == "松本 大翔"]
    heads = driver.execute_script("""var out = [];
        document.querySelectorAll('#pupils thead th[data-column]').forEach(function (th) {
          out[Number(th.dataset.column)] = th.querySelector('.print-head').textContent; });
        return out;""")
    score_at = heads.index("正答") if "正答" in heads else None  # the headings in the order of a row's cells
    reflections = driver.execute_script("""return Array.prototype.map.call(
        document.querySelectorAll('#reflection-list dt'), function (dt) {
          return [dt.textContent, dt.nextElementSibling.textContent, dt.nextElementSibling.children.length]; });""")
    check(len(v2_rows) == 1 and score_at is not None and v2_rows[0][score_at] == "1/2"
          and reflections == [["松本 大翔", "P 波が先に届いた。", 0]]
          and all(r["cells"][score_at] == "" for r in rows if r["cells"][0] != "松本 大翔"),
          "a format-2 record's score in the table and its reflection under its name; no score for format 1",
          repr((v2_rows, heads, reflections)))

    # The class's values against this test's own computation from the files.
    keys = {"vp": "P 波の速さ (km/s)", "vs": "S 波の速さ (km/s)", "k": "大森定数 k (km/s)"}
    mine = {}  # a row's key to the record's values
    for row_key, raw in zip(zip(expected_names, (read_back(raw)["発生時刻"] for raw in good_files)), good_files):
        if row_key[0] in flawed_names:
            continue  # kept out of the class's values
        values = read_back(raw)
        mine[row_key] = {q: float(values[k]) for q, k in keys.items() if values.get(k)}
    shown = shown_stats(driver)
    far = set()
    for q in keys:
        values = [v[q] for v in mine.values() if q in v]
        row = shown.get(q)
        ok = row is not None and len(values) > 30
        if ok:
            low, high = row[3].split("〜")
            ok = (near(number(row[1]), statistics.median(values)) and near(number(row[2]), statistics.mean(values))
                  and near(float(low), min(values)) and near(float(high), max(values))
                  and row[4] == "%d 人" % len(values))
        check(ok, "the class's %s: median, mean, range and count as computed here" % q,
              "shown %s; here median %.4f, mean %.4f, %d values" % (
                  row, statistics.median(values) if values else 0, statistics.mean(values) if values else 0,
                  len(values)))
        # Far: more than 3 robust standard deviations (1.4826 MAD) from the median, at least 5 %.
        middle = statistics.median(values)
        limit = 3 * max(1.4826 * statistics.median([abs(v - middle) for v in values]), 0.05 * abs(middle))
        far |= {n for n, v in mine.items() if q in v and abs(v[q] - middle) > limit}
    far |= {n for n, v in mine.items() if "vp" in v and v["vs"] >= v["vp"]}

    # Each bad file named with its reason, the duplicates once.
    listed = {name: (reason, same) for name, reason, same in bad_list(driver)}
    for path, kind, expected in cases:
        name = os.path.basename(path)
        if kind in row_kinds:
            continue
        got = listed.get(name)
        if kind == "bad":
            check(got is not None and expected in got[0] and not got[1],
                  "%s is listed with its reason" % name, repr(got))
        else:
            check(got is not None and got[1] and expected in got[0] and names.count(name) == 0,
                  "%s counts once, as %s" % (name, expected), repr(got))
    check(len(listed) == sum(1 for c in cases if c[1] not in row_kinds), "only the bad and repeated files are listed",
          repr(sorted(listed)))

    odd_name = os.path.basename(good[odd][0])
    odd_rows = [r for r in rows if r["cells"][0] == odd_name]
    marked = {key(r) for r in rows if r["far"]}
    check(len(odd_rows) == 1 and odd_rows[0]["far"] and "Vp" in odd_rows[0]["cells"][-1],
          "the pupil whose P line is far off is marked, with the reason", repr(odd_rows))
    check(marked == far and len(far) < len(rows) // 4, "the pupils marked are those far from the class's median",
          "marked %s, far by this test's rule %s" % (sorted(marked), sorted(far)))

    # Sorting by Vp, both ways; empty values last.
    driver.find_element("css selector", "#pupils thead button.sort[data-column='3']").click()
    up = [number(r["cells"][3]) for r in table(driver)]
    driver.find_element("css selector", "#pupils thead button.sort[data-column='3']").click()
    down = [number(r["cells"][3]) for r in table(driver)]
    filled = [v for v in up if v is not None]
    check(filled == sorted(filled) and up[-1] is None and [v for v in down if v is not None] == sorted(filled, reverse=True)
          and down[-1] is None, "the table sorts by Vp up and down, empty values last", "%s / %s" % (up[:5], down[:5]))

    # A row's click marks that pupil on the graph.
    target = next(r for r in table(driver) if r["cells"][0] == "pupil05.csv")
    driver.find_element("css selector", "#pupils tbody tr[data-pupil='%s'] td.number" % target["pupil"]).click()
    marked = driver.execute_script("""
        var g = Array.prototype.slice.call(document.querySelectorAll('#graph g.pupil.chosen'));
        var all = {};
        document.querySelectorAll('#graph g.pupil').forEach(function (e) { all[e.dataset.pupil] = 1; });
        return [g.map(function (e) { return e.dataset.pupil; }).filter(function (v, i, a) { return a.indexOf(v) === i; }),
                g.reduce(function (n, e) { return n + e.querySelectorAll('.line').length; }, 0),
                g.reduce(function (n, e) { return n + e.querySelectorAll('.mark').length; }, 0),
                document.querySelectorAll('#graph .pupils.dimmed').length > 0,
                Object.keys(all).length, document.querySelectorAll('#graph .medians .median').length];""")
    chosen_rows = [r["cells"][0] for r in table(driver) if r["chosen"]]
    check(marked[:4] == [[target["pupil"]], 2, 10, True] and chosen_rows == ["pupil05.csv"],
          "a row's click marks that pupil's points and lines on the graph, the others dimmed", repr((marked, chosen_rows)))
    check(marked[4] == len(expected_names) - len(flawed_names) and marked[5] == 2,
          "every pupil on the graph but the flawed, with the two median lines", repr(marked))

    # A record whose arrivals lie a day after its origin: marked with the reason, off the graph.
    flawed = [r for r in table(driver) if r["cells"][0] in flawed_names]
    off_graph = driver.execute_script("""
        var times = Array.prototype.filter.call(document.querySelectorAll('#graph .grid text'), function (t) {
          return t.getAttribute('y') === '576'; }).map(function (t) { return Number(t.textContent); });
        return [arguments[0].filter(function (p) {
                  return document.querySelector('#graph g.pupil[data-pupil="' + p + '"]'); }).length,
                Math.max.apply(null, times),
                arguments[0].filter(function (p) {
                  return document.querySelector('#pupils tr.flawed[data-pupil="' + p + '"]'); }).length];""",
        [r["pupil"] for r in flawed])
    check(len(flawed) == len(flawed_names) == 1 and all("86398 秒後" in r["cells"][-1] and "グラフとクラスの値には入れていません"
                                                       in r["cells"][-1] for r in flawed)
          and off_graph[0] == 0 and off_graph[1] <= 360 and off_graph[2] == 1,
          "a record with an arrival a day after its origin is marked with the reason and kept off the graph, "
          "which it does not stretch", repr((flawed, off_graph)))

    # No override in a file's name reverses the reason beside it: in every item of the list, the
    # name comes first, and each run of the reason's own text reads left to right.
    order = driver.execute_script("""
        function forward(node) {
          var r = document.createRange();
          for (var i = 0; i + 1 < node.length; ++i) {
            r.setStart(node, i); r.setEnd(node, i + 1); var a = r.getBoundingClientRect();
            r.setStart(node, i + 1); r.setEnd(node, i + 2); var b = r.getBoundingClientRect();
            if (Math.abs(a.top - b.top) < 1 && a.width > 0 && b.width > 0) return a.left < b.left;
          }
          return true;
        }
        return Array.prototype.map.call(document.querySelectorAll('#bad-list li'), function (li) {
          var file = li.querySelector('.file'), reason = li.querySelector('.reason');
          var texts = Array.prototype.filter.call(reason.childNodes, function (n) { return n.nodeType === 3; });
          // The colon after the name: right of the name's end where both are on one line.
          var r = document.createRange(), colon = file.nextSibling;
          r.setStart(colon, 0); r.setEnd(colon, 1);
          var c = r.getBoundingClientRect(), rects = file.getClientRects(), end = rects[rects.length - 1];
          return [file.textContent, Math.abs(c.top - end.top) > 1 || c.left >= end.right - 1, texts.every(forward),
                  reason.textContent];
        });""")
    overridden = [o for o in order if OVERRIDE in o[0] + o[3]]
    check(len(order) == len(listed) and all(o[1] and o[2] for o in order)
          and {o[0] for o in overridden} == {OVERRIDE + "scores.csv", "小林さんのコピー.csv"},
          "file names holding a right-to-left override leave the reasons beside them as they are",
          repr([o for o in order if not (o[1] and o[2])] or overridden))

    # The table saved as one CSV.
    raw, name = saved_table(driver)
    text = raw[3:].decode("utf-8", errors="replace")
    lines = text.split("\r\n")
    body = lines[1:-1]
    first_cells = [line.split(",")[0] for line in body]
    file_cells = [line.split(",")[1] for line in body]
    check(raw[:3] == codecs.BOM_UTF8 and text.endswith("\r\n") and "\n" not in text.replace("\r\n", "")
          and lines[0].startswith("名前,ファイル名,") and len(body) == len(expected_names)
          and all(os.path.basename(p) in file_cells for p, _ in good) and "山田 花子" in first_cells
          and re.fullmatch(r"potoran-class-\d{8}-\d{6}\.csv", name or "") is not None,
          "the saved table: UTF-8 with a BOM, CRLF, one row per pupil", "%s, %d rows, %r" % (name, len(body), lines[:2]))
    markup_line = [line for line in body if "佐藤" in line]
    check(len(markup_line) == 1 and markup_line[0].startswith('"<img src=x onerror=""document.title=1"">佐藤",markup.csv,'),
          "a name with quotes is quoted in the saved table", repr(markup_line))
    formula_line = [line for line in body if ",formula.csv," in line]
    check(len(formula_line) == 1 and formula_line[0].startswith("'＝1+2,formula.csv,"),
          "a name starting with a full-width ＝ is kept as text in the saved table", repr(formula_line))

    # Names hidden for projecting: numbers on screen (and in print, below), the saved table as it was.
    rows_before_hiding = table(driver)
    driver.find_element("id", "hide-names").click()
    hidden_rows = table(driver)
    numbered = all(re.fullmatch(r"生徒 \d+", r["cells"][0]) for r in hidden_rows)
    page_text = driver.execute_script("return document.body.innerText;")
    leaked = [n for n in expected_names + [os.path.basename(p) for p, _, _ in cases] if n in page_text]
    again, _ = saved_table(driver)
    bad_note = driver.execute_script("return document.getElementById('bad-hidden').textContent;")
    check(numbered and len(hidden_rows) == len(expected_names) and not leaked and again == raw
          and "%d 件" % len(listed) in bad_note,
          "名前を隠す: numbers instead of names and file names on screen, the saved table unchanged",
          repr((hidden_rows[:2], leaked[:3], again == raw, bad_note)))

    if engine == "chromium":
        driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "print"})
        shown_in_print = driver.execute_script("""
            var d = function (s) { var e = document.querySelector(s); return e && getComputedStyle(e).display !== 'none'
              && e.getBoundingClientRect().height > 0; };
            return [d('#drop'), d('.tools'), d('#graph'), d('#pupils'), d('#stats'), d('#law-graph'), d('#eew-graph')];""")
        driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": ""})
        hidden_pages = printed(driver)
        driver.find_element("id", "hide-names").click()
        pages = printed(driver)
        upright = lambda size: abs(size[0] - 595.3) < 2 and abs(size[1] - 841.9) < 2  # noqa: E731
        across = lambda size: abs(size[0] - 841.9) < 2 and abs(size[1] - 595.3) < 2  # noqa: E731
        # The graphs and the values upright (the distance-time graph first, the law and the warning
        # on the next page), then the table across.
        up = next((i for i, (size, _) in enumerate(pages) if not upright(size)), len(pages))
        check(shown_in_print == [False, False, True, True, True, True, True] and 2 <= up < len(pages)
              and all(across(size) for size, _ in pages[up:]) and "k ＝" not in pages[0][1]
              and any("k ＝" in text for _, text in pages[1:up]),
              "printed on A4: the graphs and the values upright, the table across, without the controls",
              "%s, pages %s" % (shown_in_print, [size for size, _ in pages]))
        # Every page of the table repeats its headings (a button in them would print empty).
        heads = ["名前", "震源の", "発生時刻", "Vp", "Vs", "注意", "初期微動継続時間"] + STATIONS
        table_pages = [text for _, text in pages if "pupil" in text]
        bare = [(i, [h for h in heads if h not in text]) for i, text in enumerate(table_pages)
                if not all(h in text for h in heads)]
        check(len(table_pages) >= 2 and not bare, "every printed page of the table has its headings",
              "%d pages of the table; without headings: %s" % (len(table_pages), bare))
        hidden_text = "".join(text for _, text in hidden_pages)
        printed_names = [n for n in expected_names if n in hidden_text]
        # Numbers are shorter than names, so the table may take a page less.
        check(not printed_names and "生徒 1" in hidden_text and 2 <= len(hidden_pages) <= len(pages),
              "printed with names hidden: numbers, no names",
              "names %r, 生徒 1 %s, %d pages against %d" % (printed_names[:3], "生徒 1" in hidden_text,
                                                         len(hidden_pages), len(pages)))
    else:
        driver.find_element("id", "hide-names").click()
    back = [r["cells"][0] for r in table(driver)]
    check(back == [r["cells"][0] for r in rows_before_hiding], "the names come back when the switch is off", repr(back[:3]))

    # At 1920 × 1080 the graph in view without scrolling; no name broken inside a word.
    for width, height in ((1920, 1080), (1366, 768), (1024, 768)):
        viewport(driver, width, height)
        fit = driver.execute_script("""
            window.scrollTo(0, 0);
            var g = document.getElementById('graph').getBoundingClientRect();
            var broken = [];
            document.querySelectorAll('#pupils tbody th').forEach(function (th) {
              var walk = document.createTreeWalker(th, NodeFilter.SHOW_TEXT), node, m;
              while ((node = walk.nextNode())) {
                var re = /\\S+/g;
                while ((m = re.exec(node.data))) {
                  var r = document.createRange(); r.setStart(node, m.index); r.setEnd(node, m.index + m[0].length);
                  var tops = Array.prototype.map.call(r.getClientRects(), function (x) { return Math.round(x.top); });
                  if (tops.some(function (t) { return Math.abs(t - tops[0]) > 1; })) broken.push(m[0]);
                }
              }
            });
            var t = document.getElementById('pupils');
            return [innerWidth, innerHeight, g.top, g.bottom, g.height, broken,
                    t.getBoundingClientRect().width > t.parentNode.getBoundingClientRect().width + 1];""")
        if width == 1920:
            check(fit[:2] == [1920, 1080] and fit[2] >= 0 and fit[3] <= fit[1] and fit[4] >= 0.55 * fit[1],
                  "at 1920 × 1080 the whole graph is in view without scrolling", repr(fit[:5]))
        # Broken only where no column has room to give (the table wider than its box), and a name
        # of letters (not the markup, which breaks where any text may) never.
        names = {w for n in expected_names if "<" not in n for w in n.split()}
        check(fit[0] == width and (not fit[5] or fit[6]) and not names & set(fit[5]),
              "at %d wide no name is broken inside a word while a column beside it has room" % width, repr(fit))
    viewport(driver, *pd.WINDOW)

    readings(engine, driver)

    # Files dropped on the page; clearing; nothing stored; a reload forgets the class.
    driver.find_element("id", "clear").click()
    cleared = [len(table(driver)), driver.find_element("id", "result").get_attribute("hidden") is not None,
               len(bad_list(driver)), driver.execute_script("return document.querySelectorAll('#graph .pupils .mark').length;")]
    check(cleared == [0, True, 0, 0], "すべて消す empties the class", repr(cleared))
    dropped = [(os.path.basename(p), base64.b64encode(open(p, "rb").read()).decode()) for p, _ in good[:3]]
    picture = next(p for p, _, _ in cases if p.endswith("/title.png"))
    dropped.append(("title.png", base64.b64encode(open(picture, "rb").read()).decode()))
    driver.execute_script(DROP, dropped)
    end = time.time() + 10
    while time.time() < end and len(table(driver)) < 3:
        time.sleep(0.05)
    after_drop = [r["cells"][0] for r in table(driver)]
    check(after_drop == ["pupil01.csv", "pupil02.csv", "pupil03.csv"] and [b[0] for b in bad_list(driver)] == ["title.png"],
          "files dropped on the page are read, after the class was cleared", repr((after_drop, bad_list(driver))))
    stored = driver.execute_script("""
        var n = 0; try { n = localStorage.length + sessionStorage.length; } catch (e) { n = -1; }
        return [n, document.cookie];""")
    check(stored == [0, ""], "nothing stored on the computer", repr(stored))
    RESOURCES.extend(driver.execute_script(
        "return performance.getEntriesByType('resource').map(function (e) { return e.name; });"))
    load(driver, page_url)
    check(len(table(driver)) == 0 and driver.find_element("id", "result").get_attribute("hidden") is not None,
          "a reload forgets the class", "%d rows" % len(table(driver)))


GRADE = 230  # a grade's records: more than two pages of the table


def grade_files(sources, folder, names, writers=()):
    """Copies of the records at `sources` in turn, one under each of `names`, written into
    `folder`; those of `writers` in format 2 with a reflection of their own, "<name>の振り返り".
    Their paths."""
    os.makedirs(folder, exist_ok=True)
    paths = []
    for i, name in enumerate(names):
        raw = open(sources[i % len(sources)], "rb").read()
        if name in writers:
            raw = version2(raw).replace("振り返り,P 波が先に届いた。".encode(), ("振り返り,%sの振り返り" % name).encode())
        paths.append(os.path.join(folder, "grade%03d.csv" % i))
        with open(paths[-1], "wb") as f:
            f.write(with_name(raw, name).encode("utf-8"))
    return paths


def page_shown(driver):
    """The table's rows on screen (their names), how many it holds in all, and the pager."""
    return driver.execute_script("""
        var rows = Array.prototype.filter.call(document.querySelectorAll('#pupils tbody tr'), function (tr) {
          return tr.getClientRects().length > 0; }).map(function (tr) { return tr.cells[0].textContent; });
        var pick = document.getElementById('page-pick');
        return { rows: rows, all: document.querySelectorAll('#pupils tbody tr').length,
                 pager: getComputedStyle(document.getElementById('pager')).display !== 'none',
                 status: document.getElementById('page-status').textContent,
                 ranges: Array.prototype.map.call(pick.options, function (o) { return o.text; }),
                 value: pick.value,
                 ends: [document.getElementById('page-prev').getAttribute('aria-disabled'),
                        document.getElementById('page-next').getAttribute('aria-disabled')],
                 focus: document.activeElement && document.activeElement.id };""")


def grade(engine, driver, page_url, good, folder):
    """A class needs no pages; a grade's table is shown 100 rows at a time, each page chosen by
    button or by its range, a sort showing the new order's first page; paper and the saved table
    take every row."""
    load(driver, page_url)
    pick(driver, [p for p, _ in good], one_at_a_time=False)
    shown = page_shown(driver)
    check(not shown["pager"] and len(shown["rows"]) == shown["all"] == len(good),
          "a class of %d: every row shown, no pager" % len(good), repr((shown["pager"], len(shown["rows"]))))
    driver.find_element("id", "clear").click()

    # Copies of the class's records, each under a name of its own, read in the order
    # 生徒230, 生徒229, ..., 生徒001; one in ten in format 2, with a reflection of its own.
    names = ["生徒%03d" % (GRADE - i) for i in range(GRADE)]
    writers = {n for i, n in enumerate(names) if i % 10 == 3}
    pick(driver, grade_files([p for p, _ in good], os.path.join(folder, "grade"), names, writers), one_at_a_time=False)

    def reflections():
        return driver.execute_script("""return Array.prototype.map.call(document.querySelectorAll('#reflection-list dt'),
            function (dt) { return [dt.textContent, dt.nextElementSibling.textContent]; });""")

    def written(rows):
        return [[n, n + "の振り返り"] for n in rows if n in writers]

    def status(first, last):
        return "全 %d 人のうち、%d〜%d 人目を表示しています。" % (GRADE, first, last)

    shown = page_shown(driver)
    check(shown["pager"] and shown["all"] == 100 and shown["rows"] == names[:100]
          and shown["status"] == status(1, 100) and shown["ranges"] == ["1〜100 人目", "101〜200 人目", "201〜230 人目"]
          and shown["ends"] == ["true", "false"],
          "%s: a grade of %d: its first 100 rows alone in the table, in the order read; the pager with three ranges"
          % (engine, GRADE),
          repr({k: v for k, v in shown.items() if k != "rows"}))
    check(reflections() == written(names[:100]) and len(written(names[:100])) == 10,
          "%s: the reflections listed are those of the page's pupils, in its order" % engine, repr(reflections()[:3]))
    following = driver.find_element("id", "page-next")
    following.click()
    following.click()
    last = page_shown(driver)
    following.click()  # at the end: nothing happens, and the focus stays
    again = page_shown(driver)
    check(last["rows"] == names[200:] and last["status"] == status(201, 230) and last["value"] == "2"
          and last["ends"] == ["false", "true"] and again == last and again["focus"] == "page-next",
          "%s: 次の 100 人 twice shows the last 30; once more does nothing, the button keeps the focus" % engine,
          repr({k: v for k, v in again.items() if k != "rows"}))
    Select(driver.find_element("id", "page-pick")).select_by_index(1)
    middle = page_shown(driver)
    driver.find_element("id", "page-prev").click()
    first = page_shown(driver)
    check(middle["rows"] == names[100:200] and middle["status"] == status(101, 200) and middle["ends"] == ["false", "false"]
          and first["rows"] == names[:100] and first["ends"] == ["true", "false"],
          "%s: a page chosen by its range, and 前の 100 人 back to the first" % engine, repr(middle["status"]))

    # ふりがな switched on and off with one page shown reaches the rows of the others: the copies
    # of the far pupil (one on each page) have notes in kanji.
    readings_in = "return document.querySelectorAll('#pupils tbody .furigana, #pupils tbody ruby').length;"
    furigana = driver.find_element("id", "furigana")
    furigana.click()
    Select(driver.find_element("id", "page-pick")).select_by_index(2)
    on_other = driver.execute_script(readings_in)
    furigana.click()
    Select(driver.find_element("id", "page-pick")).select_by_index(0)
    off_other = driver.execute_script(readings_in)
    check(on_other > 0 and off_other == 0,
          "%s: ふりがな switched on the first page reads the last page's notes, and off on the last, none is left on "
          "the first" % engine, repr((on_other, off_other)))

    # Sorted by name from the last page: the new order's first page, among every pupil.
    Select(driver.find_element("id", "page-pick")).select_by_index(2)
    heading = driver.find_element("css selector", "#pupils thead button.sort[data-column='0']")
    heading.click()
    up = page_shown(driver)
    heading.click()
    down = page_shown(driver)
    check(up["rows"] == sorted(names)[:100] and up["value"] == "0" and up["status"] == status(1, 100)
          and down["rows"] == sorted(names, reverse=True)[:100] and reflections() == written(down["rows"]),
          "%s: a sort by name shows its first 100 of all %d, both ways, with their reflections" % (engine, GRADE),
          repr((up["rows"][:2], down["rows"][:2])))
    row = driver.find_element("css selector", "#pupils tbody tr[data-pupil='5']")
    row.find_element("css selector", "td.number").click()
    check(row.get_attribute("aria-selected") == "true"
          and driver.execute_script("return document.querySelectorAll('#graph svg.over .pupil.chosen').length;") == 2,
          "%s: a row of the page picks that pupil out on the graph" % engine)

    lines = saved_table(driver)[0][3:].decode("utf-8").split("\r\n")[1:-1]
    check([line.split(",")[0] for line in lines] == sorted(names, reverse=True),
          "%s: the saved table holds all %d pupils, in the order shown" % (engine, GRADE), "%d rows" % len(lines))
    if engine == "chromium":
        text = "".join(t for _, t in printed(driver))
        missing = [n for n in names if n not in text] + [w for w in writers if w + "の振り返り" not in text]
        after = page_shown(driver)
        check(not missing and "表示する範囲" not in text and "次の 100 人" not in text
              and after["rows"] == down["rows"] and after["all"] == 100 and reflections() == written(down["rows"]),
              "printed, the table holds all %d pupils and the reflections all %d, no pager; the screen has its page "
              "back" % (GRADE, len(writers)),
              "%d missing, %d rows after" % (len(missing), after["all"]))


def printed(driver):
    """The page printed to PDF (Chromium): each page's (width, height) in points and its text."""
    pdf = base64.b64decode(driver.execute_cdp_cmd("Page.printToPDF", {"preferCSSPageSize": True})["data"])
    with tempfile.NamedTemporaryFile(suffix=".pdf") as f:
        f.write(pdf)
        f.flush()
        info = subprocess.run(["pdfinfo", "-f", "1", "-l", "999", f.name], check=True, stdout=subprocess.PIPE,
                              text=True).stdout
        text = subprocess.run(["pdftotext", "-layout", f.name, "-"], check=True, stdout=subprocess.PIPE,
                              text=True).stdout
    sizes = [(float(w), float(h)) for w, h in re.findall(r"Page\s+\d+ size:\s+([\d.]+) x ([\d.]+) pts", info)]
    texts = text.split("\f")
    return list(zip(sizes, texts))


def viewport(driver, width, height):
    """The window sized so that the page's viewport is width × height."""
    driver.set_window_size(width, height)
    for _ in range(3):
        inner = driver.execute_script("return [innerWidth, innerHeight];")
        if inner == [width, height]:
            return
        size = driver.get_window_size()
        driver.set_window_size(size["width"] + width - inner[0], size["height"] + height - inner[1])
        time.sleep(0.2)


def requests(driver, engine, page_url):
    """Every request the browser made from the page's first load on, other than for the page."""
    urls = []
    if engine == "chromium":
        started = False  # before it, the browser's own first tab
        for entry in driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message.get("method") in ("Network.requestWillBeSent", "Network.webSocketCreated"):
                url = message["params"].get("request", {}).get("url") or message["params"].get("url")
                started = started or url == page_url
                if started:
                    urls.append(url)
    urls += RESOURCES + driver.execute_script(
        "return performance.getEntriesByType('resource').map(function (e) { return e.name; });")
    return [u for u in urls if u != page_url]


EXTRA = []      # the extra lessons' records, re-saved by the cases
RESOURCES = []  # what the page fetched before its reload


def main():
    engine, build, page_path, data = pd.page_arguments(__doc__)
    folder = tempfile.mkdtemp(prefix="potoran-class-")
    try:
        odd = 11
        made = make_records(build, data, folder, 44, odd=odd)
        good, extra = made[:40], made[40:]
        EXTRA[:] = [p for p, _ in extra]
        scales = {q["farthestKm"] > 600 for _, q in good}
        check(scales == {True, False}, "the 40 lessons cover both scales", repr(scales))
        cases_dir = os.path.join(folder, "cases")
        os.mkdir(cases_dir)
        cases = case_files(build, data, cases_dir, good, extra)
        page_url = "file://" + page_path
        # WebKit's X screen leaves room for a 1920 × 1080 viewport.
        driver, cleanup = pd.start_browser(engine, network_log=True, screen=(2200, 1400))
        print("browser: %s" % pd.version(driver))
        try:
            try:
                run(engine, driver, page_url, good, cases, odd)
                grade(engine, driver, page_url, good, folder)
            except Exception as e:  # the breakdown is the run's failure
                traceback.print_exc()
                check(False, "class view", "%s: %s" % (type(e).__name__, e))
            sent = requests(driver, engine, page_url)
            check(not sent, "no network request at all", repr(sent[:5]))
        finally:
            cleanup()
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return pd.summary(results)


if __name__ == "__main__":
    sys.exit(main())
