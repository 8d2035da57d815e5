#!/usr/bin/python3
"""The page's hand-in ("提出用に保存" with the field "名前・番号") in a real browser, against the
replay runner:
 - what is typed into the field stays there: no key reaches the program, F10 and Esc included,
   and the keys are the program's again once the field is left;
 - presses during the waves leave the pace and every arrival time as they were;
 - a lesson by touch to both lines, then the hand-in with navigator.share stubbed to capture its
   files: the PNG is the screen, its graph the replay's for the same actions, and the CSV is the
   runner's `record` for the same actions (depth, distances, the lines' speeds and k equal; each
   clock time within a second, as the page's clock starts at a fraction of a second the runner's
   does not have; the name and 保存日時 aside);
 - without sharing (no Web Share, files not shareable, the share refused or throwing at once)
   both files are downloaded under potoran-<name>-YYYYMMDD-HHMMSS; a dismissed share sheet
   downloads nothing; while a share sheet stays open "ダウンロードで保存" is offered beside the
   button, and downloads both;
 - the name is remembered across loads on this device and cleared with "消す", after which the
   files' names leave it out.
Usage: handin_tests.py chromium|webkit BUILD_DIR PAGE DATA_DIR"""

import base64
import os
import re
import shutil
import sys
import tempfile
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_driver as pd  # noqa: E402
import browser_tests as bt  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

check = bt.check
NAME = "3年2組 12番 山田/花子"
NAME_IN_FILES = "3年2組_12番_山田_花子"
HYPOCENTRE = (351, 201)          # depth 0, Osaka and Ishinomaki about 330 km off: 600-km scale
P_END, S_END = (330, 70), (480, 120)
GRAPH_PANEL = (10, 3, 531, 302)  # the graph, without the heading and the results table
WAVES_S = 150                    # the waves, to the last S arrival and the result panel

# navigator.share and canShare as the case has them; the shared files and every download (the
# anchor a page clicks, read back while its blob lives) kept for the test.
STUB = """
var mode = arguments[0];
var b64 = function (buffer) {
  var bytes = new Uint8Array(buffer), s = '';
  for (var i = 0; i < bytes.length; i += 8192) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
  return btoa(s);
};
var keep = function (list, name, blob) {
  var entry = { name: name, data: null };
  list.push(entry);
  blob.arrayBuffer().then(function (b) { entry.data = b64(b); });
};
window.potoranShared = [];
window.potoranDownloads = [];
var define = function (name, value) {
  Object.defineProperty(navigator, name, { value: value, configurable: true, writable: true });
};
if (mode === 'none') {
  define('share', undefined);
  define('canShare', undefined);
} else {
  define('canShare', function (data) { return mode !== 'cannot' && !!data.files; });
  define('share', function (data) {
    if (mode === 'throw') throw new DOMException('no', 'NotAllowedError');
    if (mode === 'hold') {
      return new Promise(function (resolve, reject) { window.potoranSheet = { resolve: resolve, reject: reject }; });
    }
    if (mode === 'refuse') return Promise.reject(new DOMException('no', 'NotAllowedError'));
    if (mode === 'dismiss') return Promise.reject(new DOMException('no', 'AbortError'));
    data.files.forEach(function (f) { keep(window.potoranShared, f.name, f); });
    return Promise.resolve();
  });
}
// The blob behind each object URL (the page's policy lets no script fetch one back).
if (!window.potoranClick) {
  window.potoranBlobs = {};
  var url = URL.createObjectURL;
  URL.createObjectURL = function (blob) {
    var u = url.call(URL, blob);
    window.potoranBlobs[u] = blob;
    return u;
  };
  window.potoranClick = HTMLAnchorElement.prototype.click;
  HTMLAnchorElement.prototype.click = function () {
    if (window.potoranBlobs[this.href]) keep(window.potoranDownloads, this.download, window.potoranBlobs[this.href]);
    return window.potoranClick.call(this);
  };
}
"""

# Keys the page hands to the program, counted.
COUNT_KEYS = """
var P = Module.potoranPage.waits;
window.potoranKeys = [];
if (!P.countedPush) {
  P.countedPush = P.push;
  P.push = function (kind, a, b) {
    if (kind === 1) window.potoranKeys.push(a);
    return P.countedPush.call(P, kind, a, b);
  };
}
"""


def files_of(page, which, count, seconds=10):
    """The captured files ({name: bytes}) once `count` of them are read back."""
    got = page.wait_for("var l = window[arguments[0]];"
                        "return l.length >= arguments[1] && l.every(function (e) { return e.data !== null; })"
                        " ? l.map(function (e) { return [e.name, e.data]; }) : null;", seconds, which, count)
    return {n: base64.b64decode(d) for n, d in (got or [])}


def press(page, mode):
    page.js(STUB, mode)
    page.page_button("handin")


def csv_lines(data):
    """A record's lines; None unless it is UTF-8 with a BOM and CRLF after every line."""
    if not data.startswith(b"\xef\xbb\xbf") or not data.endswith(b"\r\n"):
        return None
    lines = data[3:].decode("utf-8").split("\r\n")[:-1]
    return None if any("\r" in l or "\n" in l for l in lines) else lines


def header(lines):
    return {l.split(",", 1)[0]: l.split(",", 1)[1] for l in lines[:11] if "," in l}


def rows(lines):
    return [l.split(",") for l in lines[13:18]]


def png_rgb(data):
    with tempfile.NamedTemporaryFile(suffix=".png") as f:
        f.write(data)
        f.flush()
        return pd.png_rgb(f.name)


def seconds_of(clock):
    return bt.seconds_of(clock) if clock else None


def within_a_second(a, b):
    if a is None or b is None:
        return a is None and b is None
    d = abs(a - b) % 86400
    return min(d, 86400 - d) <= 1


def compare_with_runner(csv, ref):
    """The page's record against the runner's for the same actions: what the program computed
    equal; clock times, read off a clock that starts at another fraction of a second, within one."""
    mine, theirs = header(csv), header(ref)
    problems = []
    for key in ["ポトラン記録", "状態", "発生時刻", "震源の深さ (km)", "P 波の速さ (km/s)",
                "S 波の速さ (km/s)", "大森定数 k (km/s)"]:
        if mine.get(key) != theirs.get(key):
            problems.append("%s: %r, runner %r" % (key, mine.get(key), theirs.get(key)))
    if csv[11:13] != ref[11:13]:
        problems.append("the table's header: %r" % csv[11:13])
    for a, b in zip(rows(csv), rows(ref)):
        if a[:2] != b[:2]:
            problems.append("%s: %s, runner %s" % (a[0], a[:2], b[:2]))
        for i in (2, 3):
            if not within_a_second(seconds_of(a[i]), seconds_of(b[i])):
                problems.append("%s: %s, runner %s" % (a[0], a[i], b[i]))
        for i in (4, 5, 6):
            if (a[i] == "") != (b[i] == "") or (a[i] and abs(int(a[i]) - int(b[i])) > 1):
                problems.append("%s column %d: %s, runner %s" % (a[0], i + 1, a[i], b[i]))
    return problems


def stem_of(name):
    m = re.fullmatch(r"(potoran-(?:(.+)-)?(\d{8})-(\d{6}))\.(png|csv)", name)
    return m.groups() if m else None


def saved_at_matches(stem, csv):
    """The file's date and time are the record's 保存日時."""
    _, _, day, hms, _ = stem
    saved = header(csv).get("保存日時", "")
    return saved == "%s-%s-%sT%s:%s:%s" % (day[:4], day[4:6], day[6:], hms[:2], hms[2:4], hms[4:])


def runner_record(build, data, origin, p_end, s_end):
    """The runner's record and graph for the page's actions, its clock set so that the origin
    time is the page's."""
    def script(clock):
        h, m, s = clock // 3600, clock // 60 % 60, clock % 60
        lines = ["clock %02d:%02d:%02d" % (h, m, s), "wait 1500", "click 100 350", "wait 1200",
                 "mouse %d %d" % HYPOCENTRE, "wait 320", "click %d %d" % HYPOCENTRE,
                 "wait %d" % (WAVES_S * 1000), "sound @quake.sound",
                 "click 400 290", "wait 2500", "click 280 350", "wait 1500", "click 585 200", "wait 600"]
        for x, y in (p_end, s_end):
            lines += ["mouse %d %d" % (x, y), "wait 100", "click %d %d" % (x, y), "wait 700",
                      "click 150 15", "wait 1800"]
        lines += ["wait 700", "record @r.csv", "snap @graph.png"]
        return "\n".join(lines) + "\n"

    out = pd.replay(build, data, script(0))
    with open(os.path.join(out, "r.csv"), "rb") as f:
        at_zero = seconds_of(header(csv_lines(f.read()))["発生時刻"])
    shutil.rmtree(out, ignore_errors=True)
    out = pd.replay(build, data, script((origin - at_zero) % 86400))
    with open(os.path.join(out, "r.csv"), "rb") as f:
        record = csv_lines(f.read())
    graph = pd.png_rgb(os.path.join(out, "graph.png"))
    tones = pd.sound_log(os.path.join(out, "quake.sound"))
    shutil.rmtree(out, ignore_errors=True)
    return record, graph, tones


def typing(page):
    """The name typed into the field: it stays the field's, F10 and Esc included."""
    page.js(COUNT_KEYS)
    field = page.d.find_element("id", "handin-name")
    field.click()
    field.send_keys(NAME)
    field.send_keys(Keys.F10)
    focused = page.js("return document.activeElement === document.getElementById('handin-name');")
    field.send_keys(Keys.ESCAPE)
    time.sleep(0.3)
    state = page.js("return [document.getElementById('handin-name').value, window.potoranKeys.slice(),"
                    " document.activeElement === document.getElementById('handin-name'),"
                    " localStorage.getItem('potoran.handin.name')];")
    check(state[0] == NAME and state[1] == [] and focused,
          "what is typed into 名前・番号 stays there: no key reaches the program, F10 included",
          "value %r, keys to the program %s" % (state[0], state[1]))
    check(not state[2], "Esc leaves the field", "still focused" if state[2] else "")
    check(state[3] == NAME, "the name is kept in this browser's storage", repr(state[3]))
    ActionChains(page.d).key_down("a").pause(0.05).key_up("a").perform()
    time.sleep(0.3)
    keys = page.js("return window.potoranKeys.slice();")
    check(keys == [ord("a")], "once the field is left, the keys are the program's again", "keys %s" % keys)


# Typed names and the part of a file name they become: nothing any file system refuses, no
# invisible or control characters, blanks as "_", at most 40 characters, none for a blank field.
FILE_NAMES = [
    ("山田 花子", "山田_花子"),
    ("a\\b/c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"),
    ("  3年\u30002組\t12番  ", "3年_2組_12番"),
    ("..隠し..", "隠し"),
    ("\u202e\u200bgpj.exe\u0007", "gpj.exe"),
    ("   ", ""),
    ("あ" * 45, "あ" * 40),
    ("\U0001F600" * 41, "\U0001F600" * 40),
]


def file_names(page):
    got = page.js("return arguments[0].map(function (n) { return PotoranHandIn.fileNamePart(n); });",
                  [typed for typed, _ in FILE_NAMES])
    wrong = [(t, g, w) for (t, w), g in zip(FILE_NAMES, got) if g != w]
    check(not wrong, "a typed name becomes a file name part every file system takes",
          "; ".join("%r gave %r, not %r" % w for w in wrong))


OFFERED = ("var b = document.getElementById('handin-download');"
           "return b ? [b.textContent, b.previousElementSibling && b.previousElementSibling.id] : null;")


def share_sheet_open(page):
    """While a share sheet stays open, "ダウンロードで保存" beside the button: pressed, both files are
    downloaded (and not again when the sheet then fails); the sheet closing withdraws it. A share
    that ends at once offers nothing."""
    results = []
    # How the sheet ends: after the pupil pressed the offer, shared, refused.
    for ending, press_offer, wanted in [("reject", True, 2), ("resolve", False, 0), ("reject", False, 2)]:
        press(page, "hold")
        early = page.js(OFFERED)
        offered = page.wait_for(OFFERED, 3)
        if press_offer and offered:
            page.page_button("handin-download")
        time.sleep(0.3)
        page.js("window.potoranSheet.%s(new DOMException('no', 'NotAllowedError'));" % ending)
        got = files_of(page, "potoranDownloads", wanted, 5 if wanted else 1.5)
        time.sleep(0.3)
        late = page.js(OFFERED)
        names = sorted(got)
        count = page.js("return window.potoranDownloads.length;")
        ok = (early is None and offered == ["ダウンロードで保存", "handin"] and late is None and count == wanted
              and (not wanted or (names[0].endswith(".csv") and names[1].endswith(".png"))))
        results.append((ending, press_offer, ok, offered, late, count, names))
    press(page, "share")
    files_of(page, "potoranShared", 2)
    time.sleep(1.5)
    quick = page.js(OFFERED)
    check(all(r[2] for r in results) and quick is None,
          "while the share sheet stays open, ダウンロードで保存 beside the button downloads both files once;"
          " a sheet that closes withdraws it, one that ends at once offers nothing",
          "%s; after a quick share %s" % (results, quick))


def arrival_cells(page):
    """The panel's arrival times (mm:ss), P then S, station by station; None where not yet in."""
    cells = []
    for row in (3, 4):
        for i in range(5):
            cell = page.columns(row, 44 + 7 * i, 48 + 7 * i)
            cells.append(cell if re.fullmatch(r"\d\d:\d\d", cell) else None)
    return cells


def lesson(driver, server, page_path, build, data, title, engine):
    folder = tempfile.mkdtemp(prefix="potoran-handin-")
    if engine == "chromium":
        driver.execute_cdp_cmd("Page.setDownloadBehavior", {"behavior": "allow", "downloadPath": folder})
    url = server.url(os.path.basename(page_path))
    page = pd.Page(driver, url, touch="webdriver" if engine == "chromium" else "synthetic")
    page.js("localStorage.clear();")
    page = pd.Page(driver, url, touch=page.touch)
    if not bt.await_title(page, title, "hand-in: title"):
        return
    typing(page)
    file_names(page)
    if page.touch == "synthetic":
        page.start_sound()

    # The waves, with presses of 提出用に保存 while they spread.
    page.tap(100, 350)
    time.sleep(1.5)
    page.drag([(250, 330), (300, 260), HYPOCENTRE], pause=0.4, hold_at_end=0.2)
    during = []
    for wait in (3, 6, 10):
        time.sleep(wait)
        press(page, "share")
        during.append(files_of(page, "potoranShared", 2))
    ok = all(len(f) == 2 for f in during)
    for f in during:
        for name, content in f.items():
            if name.endswith(".csv"):
                lines = csv_lines(content)
                ok = ok and lines is not None and len(lines) == 47 and header(lines).get("状態") == "シミュレーション前"
            else:
                ok = ok and len(png_rgb(content)) == 640 * 400 * 3
    check(ok, "presses during the waves hand in a picture and the record so far",
          "%s" % [sorted(f) for f in during])
    cells = None
    end = time.time() + WAVES_S
    while time.time() < end:
        cells = arrival_cells(page)
        if all(cells):
            break
        time.sleep(1)
    zero = page.clock_at_zero()
    tones = page.tones()
    # Every arrival time shown is the clock at the time its step read it: as the rest before its
    # beep started (or a little after), on the page's own schedule, which is the replay's.
    shown = [int(c[:2]) * 60 + int(c[3:]) for c in cells if c]
    expected, unmatched = bt.arrivals_unmatched(tones, zero, shown)
    check(len(shown) == 10 and len(expected) == 10 and not unmatched,
          "after presses during the waves every arrival time is the clock at its step",
          "%d shown, %d beeps, unmatched %s; shown %s, rests before the beeps at %s"
          % (len(shown), len(expected), unmatched, cells, bt.rest_times(expected)))

    # Both lines by touch, then the hand-in.
    time.sleep(3)
    page.tap(407, 291)
    time.sleep(2.5)
    page.tap(280, 350)
    time.sleep(1.5)
    bt.draw_lines_by_touch(page, [P_END, S_END])
    time.sleep(0.7)
    press(page, "share")
    shared = files_of(page, "potoranShared", 2)
    screen = page.canvas()
    names = sorted(shared)
    stems = [stem_of(n) for n in names]
    check(len(names) == 2 and all(stems) and stems[0][0] == stems[1][0] and stems[0][1] == NAME_IN_FILES,
          "the share sheet gets both files, named potoran-<name>-YYYYMMDD-HHMMSS", "%s" % names)
    if len(names) != 2 or not all(stems):
        return
    csv = csv_lines(shared[names[0]])
    png = png_rgb(shared[names[1]])
    check(png == screen, "the shared PNG is the screen", "%d pixels differ" % pd.differing(png, screen))
    check(csv is not None and header(csv).get("名前") == NAME and saved_at_matches(stems[0], csv),
          "the record holds the typed name, and its 保存日時 is the files' date and time",
          repr(header(csv) if csv else None))
    ref, graph, ref_tones = runner_record(build, data, seconds_of(csv[4].split(",")[1]), P_END, S_END)
    bt.compare_schedule("hand-in", tones, ref_tones)
    problems = compare_with_runner(csv, ref)
    check(not problems and header(csv).get("状態") == "グラフ完成",
          "the shared CSV is the runner's record for the same actions",
          "; ".join(problems) or "%s km/s, %s km/s, k %s" % tuple(
              header(csv).get(k) for k in ["P 波の速さ (km/s)", "S 波の速さ (km/s)", "大森定数 k (km/s)"]))
    check([r[2][3:] for r in rows(csv)] + [r[3][3:] for r in rows(csv)] == cells,
          "the record's arrival times are the ones the panel showed", "%s" % cells)
    diff = pd.differing(png, graph, GRAPH_PANEL)
    check(diff == 0, "the handed-in graph, with the pupil's lines, is the replay's", "%d pixels differ" % diff)

    took = page.js("var t = performance.now(); for (var i = 0; i < 10; ++i) PotoranHandIn.handIn();"
                   "return (performance.now() - t) / 10;")
    print("a hand-in takes %.1f ms of the page's time (mean of 10)" % took)

    # Without sharing, both files are downloaded.
    for mode, wanted in [("none", 2), ("cannot", 2), ("refuse", 2), ("throw", 2), ("dismiss", 0)]:
        press(page, mode)
        got = files_of(page, "potoranDownloads", wanted, 5 if wanted else 1.5)
        names = sorted(got)
        stems = [stem_of(n) for n in names]
        ok = len(names) == wanted and all(stems) and len({s[0] for s in stems}) <= 1
        if wanted and ok:
            lines = csv_lines(got[names[0]])
            ok = (stems[0][1] == NAME_IN_FILES and png_rgb(got[names[1]]) == page.canvas() and
                  saved_at_matches(stems[0], lines) and lines[:2] + lines[3:] == csv[:2] + csv[3:])
        check(ok, "share %s: %s" % (mode, "both files downloaded, the same record and screen" if wanted
                                     else "nothing downloaded"), "%s" % names)
        if engine == "chromium" and mode == "none":
            landed = []
            for _ in range(100):
                landed = sorted(n for n in os.listdir(folder) if not n.endswith(".crdownload"))
                if len(landed) >= 2:
                    break
                time.sleep(0.1)
            check(landed == names, "the browser saves both downloads under their names", "%s" % landed)
    shutil.rmtree(folder, ignore_errors=True)
    share_sheet_open(page)

    # The name is remembered on this device, and cleared with 消す.
    page = pd.Page(driver, url)
    kept = page.js("return document.getElementById('handin-name').value;")
    page.page_button("handin-forget")
    state = page.js("return [document.getElementById('handin-name').value, localStorage.getItem('potoran.handin.name')];")
    press(page, "none")
    got = files_of(page, "potoranDownloads", 2)
    stems = [stem_of(n) for n in sorted(got)]
    empty = len(got) == 2 and all(s and s[1] is None for s in stems)
    if empty:
        empty = header(csv_lines(got[sorted(got)[0]])).get("名前") == ""
    page = pd.Page(driver, url)
    after = page.js("return document.getElementById('handin-name').value;")
    check(kept == NAME and state == ["", None] and empty and after == "",
          "the name is remembered across loads, and 消す clears it: the files leave it out",
          "kept %r, after 消す %s, files %s, after a reload %r" % (kept, state, sorted(got), after))


def main():
    engine, build, page_path, data = pd.page_arguments(__doc__)
    out = pd.replay(build, data, "wait 3000\nsnap @title.png\n")

    class Title:
        title = pd.png_rgb(os.path.join(out, "title.png"))

    shutil.rmtree(out, ignore_errors=True)
    server = pd.Server(os.path.dirname(page_path))
    driver, cleanup = pd.start_browser(engine)
    print("browser: %s" % pd.version(driver))
    try:
        lesson(driver, server, page_path, build, data, Title, engine)
    except Exception as e:  # the breakdown is the run's failure, reported as one
        traceback.print_exc()
        check(False, "hand-in", "%s: %s" % (type(e).__name__, e))
    finally:
        cleanup()
        server.close()
    results = bt.results
    return pd.summary(results)


if __name__ == "__main__":
    sys.exit(main())
