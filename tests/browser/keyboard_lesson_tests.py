#!/usr/bin/python3
"""A whole lesson by a pupil with no pointer, build-web/potoran.html in a real browser, against
the replay runner doing the same lesson by mouse:
 - "キーボードで操作" reached with Tab and switched on with Space, Esc back to the screen;
 - then real key events alone (the arrows, with Shift 8 pixels; Space and Shift+Space; Enter on
   the page's focused 提出用に保存): the title's simulation, a hypocentre walked to and chosen,
   the waves run to their end (the arrivals as the runner's for that hypocentre and origin, each
   within a second of the page's clock), " 終　了"; the graph with every arrival plotted (each
   a hit: no "訂正") and both lines with their labels; the analysis with the time axis read and a
   P–S time read off the distance axis; the hand-in; the farewell and the page's end;
 - the runner, given the page's lesson after its simulation (`restore`) and the same clicks by
   mouse, shows the same analysis screen pixel for pixel and the same text plane at both
   readings, and writes the same record, line for line (保存日時 aside);
 - the live region hears the simulation's prompt and notice and each arrival time once, the
   P–S time once, and not the clock's seconds nor the readouts that follow the pointer; no key
   reaches the program's buffer from the walks.
Usage: keyboard_lesson_tests.py chromium|webkit BUILD_DIR PAGE DATA_DIR"""

import json
import os
import re
import shutil
import sys
import tempfile
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_driver as pd  # noqa: E402
import access_tests as at  # noqa: E402
import handin_tests as ht  # noqa: E402
from page_driver import check, results  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

# Depth 0 midway between Osaka and Ishinomaki: the shortest waves that reach every station
# (about 106 s to the last S arrival).
HYPOCENTRE = (351, 201)
WAVES_S = 140                     # the most the waves may take on a busy machine
SIMULATION, GRAPH, ANALYSIS, FAREWELL = (100, 350), (280, 350), (430, 350), (545, 350)
FINISH = (400, 290)               # " 終　了" on the result panel
P_POINTS, S_POINTS, LINES, MENU = (585, 110), (585, 155), (585, 200), (585, 287)
DECIDE = (150, 15)                # 決定 over the graph
TIME_AXIS, DISTANCE_AXIS = (585, 110), (585, 155)
TIME_AT, DISTANCE_AT = (300, 240), (60, 170)
PROMPT = "地震がおきるところで，左クリック！"
NOTICE = "直下型の地震が発生しました。"
# The prompts drawn as graphics, as the live region reads them.
GRAPH_FIRST = "先にシミュレーションをしよう！ 何かキーを押してください。"
TIME_HINT = "Ｐ波、Ｓ波の速度を求めよう。 グラフから（距離÷時間）を計算しよう。右クリックで戻ります。"
DISTANCE_HINT = "初期微動継続時間（Ｐ-Ｓ時間）を求めよう。左クリックするとその距離での時間が分かります。"


def clock_seconds(text):
    h, m, s = (int(p) for p in text.split(":"))
    return h * 3600 + m * 60 + s


def places(lesson):
    """Each point's screen pixel (1-5 P, 6-10 S) from the lesson's records, by the graph's scale
    and mapping, and the entries of the farthest station's points, where the lines end."""
    times, km = lesson["quakeTimes"], lesson["quakeKm"]
    origin = clock_seconds(times[0])
    start = origin - origin % 30
    arrival = [0] + [clock_seconds(t) + (86400 if clock_seconds(t) < origin else 0) for t in times[1:]]
    wide = lesson["farthestKm"] > 600 or any(a - start > 180 for a in arrival[1:])
    scale = 1.5 if wide else 2.5
    out = {}
    for i in range(1, 11):
        station = i if i <= 5 else i - 5
        y = 240 - km[station] * 23.33 / 100 if wide else 240 - km[station] * 70 / 200
        out[i] = (round((arrival[i] - start) * scale + 60), round(y))
    far = max(range(1, 6), key=lambda i: (km[i], -i))
    return out, far, far + 5


def mouse_lesson(where, far_p, far_s):
    """The runner's script from the menu on: the graph, both lines, both axes read, the
    record, the farewell: the clicks the keys make on the page."""
    s = ["wait 1500", "click %d %d" % GRAPH, "wait 1500"]
    for i in range(1, 11):
        s += ["click %d %d" % (P_POINTS if i <= 5 else S_POINTS), "wait 500",
              "click %d %d" % where[i], "wait 1500"]
    s += ["click %d %d" % LINES, "wait 600"]
    for i in (far_p, far_s):
        s += ["mouse %d %d" % where[i], "wait 100", "click %d %d" % where[i], "wait 800",
              "click %d %d" % DECIDE, "wait 1500"]
    s += ["snap @lines.png", "click %d %d" % MENU, "wait 2500",
          "click %d %d" % ANALYSIS, "wait 1500", "click %d %d" % TIME_AXIS, "wait 1500",
          "mouse %d %d" % TIME_AT, "wait 500", "text @time.txt", "rclick %d %d" % TIME_AT, "wait 500",
          "click %d %d" % DISTANCE_AXIS, "wait 1500", "mouse %d %d" % DISTANCE_AT, "wait 500",
          "click %d %d" % DISTANCE_AT, "wait 1000", "text @distance.txt", "snap @distance.png",
          "rclick %d %d" % DISTANCE_AT, "wait 500", "click %d %d" % MENU, "wait 2500",
          "record @r.csv", "click %d %d" % FAREWELL, "wait 1000", "text @bye.txt", "wait 3000"]
    return "\n".join(s) + "\n"


def runner_waves(build, data, origin):
    """The runner's arrivals (mm:ss on the panel's rows 3 and 4) for the hypocentre, its clock
    set so that its origin time is the page's."""
    def script(clock):
        return ("clock %02d:%02d:%02d\nwait 1500\nclick %d %d\nwait 1200\nmouse %d %d\nwait 320\n"
                "click %d %d\nwait 110000\ntext @waves.txt\n"
                % ((clock // 3600, clock // 60 % 60, clock % 60) + SIMULATION + HYPOCENTRE * 2))

    out = pd.replay(build, data, script(0))
    with open(os.path.join(out, "waves.txt"), encoding="utf-8") as f:
        zero = clock_seconds(f.read().splitlines()[3].split()[0])
    shutil.rmtree(out, ignore_errors=True)
    out = pd.replay(build, data, script((origin - zero) % 86400))
    with open(os.path.join(out, "waves.txt"), encoding="utf-8") as f:
        text = f.read().splitlines()
    shutil.rmtree(out, ignore_errors=True)
    return text


def runner_rest(build, data, lesson_text, script):
    """The runner from the page's lesson (`restore`), by mouse: its files."""
    folder = tempfile.mkdtemp(prefix="potoran-lesson-")
    kept = os.path.join(folder, "lesson.json")
    with open(kept, "w", encoding="utf-8") as f:
        f.write(lesson_text)
    got = pd.replay(build, data, "restore %s\n%s" % (kept, script))
    files = {}
    for name in ("r.csv", "lines.png", "distance.png", "time.txt", "distance.txt", "bye.txt"):
        path = os.path.join(got, name)
        if name.endswith(".png"):
            files[name] = pd.png_rgb(path)
        else:
            with open(path, "rb") as f:
                files[name] = f.read()
    shutil.rmtree(got, ignore_errors=True)
    shutil.rmtree(folder, ignore_errors=True)
    return files


class Pupil:
    """The pupil's keyboard on the page: walks and presses, each from where the program has
    the pointer once it has stood still."""

    def __init__(self, driver, page):
        self.d = driver
        self.page = page
        self.misses = []

    def cursor(self):
        return tuple(at.cursor(self.page))

    def still(self, seconds=5, quiet=0.3):
        """Where the pointer stands once it has not moved for `quiet` seconds."""
        end = time.time() + seconds
        last, since = self.cursor(), time.time()
        while time.time() < end:
            time.sleep(0.05)
            now = self.cursor()
            if now != last:
                last, since = now, time.time()
            elif time.time() - since >= quiet:
                break
        return last

    def to(self, target, name):
        """Walks the pointer to `target` with the arrows; True once it stands there."""
        target = tuple(target)
        for _ in range(4):
            now = self.still()
            if now == target:
                return True
            at.walk(self.d, now, target)
        ok = self.still() == target
        if not ok:
            self.misses.append("%s: at %s, not %s" % (name, self.cursor(), target))
        return ok

    def click(self, target, name, after=0.5):
        self.to(target, name)
        at.space(self.d)
        time.sleep(after)

    def right_click(self, after=0.5):
        ActionChains(self.d).key_down(Keys.SHIFT).key_down(Keys.SPACE).pause(0.15) \
            .key_up(Keys.SPACE).key_up(Keys.SHIFT).perform()
        time.sleep(after)


def heard(page):
    return [h[1] for h in page.js("return window.potoranHeard;")]


def text_rows(page, rows):
    return [page.text_row(r).rstrip() for r in rows]


def file_rows(data, rows):
    lines = data.decode("utf-8").splitlines()
    return [lines[r - 1].rstrip() for r in rows]


def showing(page, rows, want, seconds=5):
    """The rows once they read `want`, or as they stand after `seconds`."""
    end = time.time() + seconds
    while True:
        now = text_rows(page, rows)
        if now == want or time.time() > end:
            return now
        time.sleep(0.1)


def wait_text(page, row, pattern, seconds):
    end = time.time() + seconds
    while time.time() < end:
        if re.search(pattern, page.text_row(row)):
            return True
        time.sleep(0.2)
    return False


def on_menu(page, seconds=10):
    return page.wait_for("return Module.potoranProgram.onTitleScreen;", seconds)


def lesson(driver, server, page_path, build, data, ref):
    page = at.fresh_page(driver, server, page_path, ref, "keyboard lesson: the title")
    if not page:
        return
    page.js(at.LISTEN)
    page.js(ht.COUNT_KEYS)
    # The switch from the keyboard alone: Tab to 設定, Enter, Tab to the switch, Space, Esc.
    at.tab_to(driver, page, "settings")
    at.press(driver, Keys.ENTER)
    at.tab_to(driver, page, "settings-pointer-keys")
    at.press(driver, Keys.SPACE)
    at.press(driver, Keys.ESCAPE)
    on = page.js("return document.getElementById('settings-pointer-keys').checked;")
    check(on and at.focused(page) == "screen", "キーボードで操作 switched on by Tab, Space; Esc to the screen",
          "on %s, focus %s" % (on, at.focused(page)))
    pupil = Pupil(driver, page)

    # The graph before any simulation: its notice, read aloud, answered with Space.
    marks = {"notice": len(heard(page))}
    pupil.click(GRAPH, "the graph's entry", after=2)
    notice = heard(page)[marks["notice"]:]
    at.space(driver)
    back = on_menu(page)
    check(back and notice.count(GRAPH_FIRST) == 1,
          "the graph first: its notice read once, and Space answers it", "back %s; heard %r" % (back, notice))

    # The simulation: the hypocentre, the waves to their end, " 終　了".
    marks["simulation"] = len(heard(page))
    pupil.click(SIMULATION, "the simulation's entry", after=0.3)
    prompt = wait_text(page, 6, PROMPT, 10)
    pupil.to(HYPOCENTRE, "the hypocentre")
    at.space(driver)
    waves_from = time.time()
    done = False
    while time.time() - waves_from < WAVES_S and not done:
        time.sleep(1)
        cells = ht.arrival_cells(page)
        done = all(cells) and not page.text_row(6).strip()
    text = page.text()
    check(prompt and done, "the hypocentre chosen by the keys; the waves reached every station",
          "prompt %s, after %.0f s: %s" % (prompt, time.time() - waves_from, ht.arrival_cells(page)))
    time.sleep(1.5)
    pupil.click(FINISH, "終了 on the result panel", after=0.5)
    back = on_menu(page)
    sim_heard = heard(page)[marks["simulation"]:]
    lesson_text = page.js("return Module.potoranProgram.saveLesson();")
    check(back and lesson_text, "終了 by the keys: back on the menu", "on the menu %s" % back)
    if not back or not lesson_text:
        return
    kept = json.loads(lesson_text)
    theirs = runner_waves(build, data, clock_seconds(kept["quakeTimes"][0]))
    mine = at.after_origin(text)
    want = at.after_origin(theirs)
    ok = (text[1][29:] == theirs[1][29:] and len(mine) == len(want) == 10
          and all(a[:2] == b[:2] and abs(a[2] - b[2]) <= 1 for a, b in zip(mine, want)))
    check(ok, "the distances and every arrival are the runner's for that hypocentre (within a second)",
          "%s\nrunner %s" % (mine, want))

    # The live region through the simulation: the prompt, the notice and each arrival once,
    # read with its label and its station.
    names = text[0].split()[2:]
    said = []
    for row, label in ((2, "Ｐ波到着時刻:"), (3, "Ｓ波到着時刻:")):
        for i, m in enumerate(at.ARRIVAL.finditer(text[row])):
            told = "%s %s %s" % (label, names[i] if i < len(names) else "?", m.group(0))
            said.append((told, sum(line.count(told) for line in sim_heard)))
    check(len(said) == 10 and all(n == 1 for _, n in said),
          "the live region reads each arrival time once, with its label and its station",
          "%s; heard %r" % ([t for t in said if t[1] != 1], sim_heard))
    prompts = [sum(1 for line in sim_heard if p in line) for p in (PROMPT, NOTICE)]
    check(prompts == [1, 1], "the live region reads the simulation's prompt and notice once each",
          "%s; heard %r" % (prompts, sim_heard))
    origin = text[3][:10].strip()
    clocks = [line for line in sim_heard if at.CLOCK.search(line) and origin not in line]
    check(len(clocks) <= 1, "through the waves, the clock's seconds are not read", repr(clocks))

    # The graph: every point, each a hit; both lines, each confirmed with 決定. The runner does
    # the same by mouse from the page's lesson; the page is given a few seconds to show what the
    # runner shows, as a busy machine may delay its pauses.
    where, far_p, far_s = places(kept)
    got = runner_rest(build, data, lesson_text, mouse_lesson(where, far_p, far_s))
    pupil.click(GRAPH, "the graph's entry", after=1.5)
    corrections = []
    for i in range(1, 11):
        pupil.click(P_POINTS if i <= 5 else S_POINTS, "point %d's button" % i, after=0.5)
        pupil.click(where[i], "point %d" % i, after=1.5)
        # A miss shows 訂正 in the graph's top margin and holds the pointer there.
        if pd.differing(page.canvas(), ref.graph_margin, (210, 4, 261, 29)):
            corrections.append(i)
    pupil.click(LINES, "線を入れる", after=0.6)
    for i in (far_p, far_s):
        pupil.click(where[i], "the line's end at point %d" % i, after=0.8)
        pupil.click(DECIDE, "決定", after=1.5)
    lines_diff = at.shows(page, got["lines.png"])
    pupil.click(MENU, "the graph's メニュー", after=1)
    check(on_menu(page) and not corrections, "every arrival plotted by the keys, each a hit; both lines",
          "missed %s" % corrections)

    # The analysis: the time axis read, then a P-S time off the distance axis.
    pupil.click(ANALYSIS, "the analysis's entry", after=1.5)
    marks["analysis"] = len(heard(page))
    pupil.click(TIME_AXIS, "横軸を読む", after=2)
    walk_from = len(heard(page))
    pupil.to(TIME_AT, "the time axis")
    time_text = showing(page, (21, 23), file_rows(got["time.txt"], (21, 23)))
    time_heard = heard(page)[walk_from:]
    pupil.right_click()
    pupil.click(DISTANCE_AXIS, "縦軸を読む", after=2)
    walk_from = len(heard(page))
    pupil.click(DISTANCE_AT, "the distance axis", after=0.3)
    distance_text = showing(page, (21, 23), file_rows(got["distance.txt"], (21, 23)))
    distance_diff = at.shows(page, got["distance.png"])
    time.sleep(1.5)  # the P-S time stands long enough to be read
    reading_heard = heard(page)[walk_from:]
    pupil.right_click()
    pupil.click(MENU, "the analysis's メニュー", after=1)
    check(on_menu(page), "the analysis left by the keys: back on the menu")

    # The hand-in from the keyboard: Tab to 提出用に保存, Enter; Esc back to the screen.
    page.js(ht.STUB, "share")
    at.tab_to(driver, page, "handin")
    at.press(driver, Keys.ENTER)
    shared = ht.files_of(page, "potoranShared", 2)
    at.press(driver, Keys.ESCAPE)
    focus = at.focused(page)
    csv = next((ht.csv_lines(v) for k, v in shared.items() if k.endswith(".csv")), None)
    check(csv is not None and focus == "screen", "提出用に保存 by Tab and Enter hands in the record; Esc",
          "files %s, focus %s" % (sorted(shared), focus))

    # The farewell and the page's end.
    buffered = at.keys_waiting(page)
    pupil.click(FAREWELL, "終了 on the menu", after=1)
    bye = showing(page, range(1, 26), file_rows(got["bye.txt"], range(1, 26)))
    ended = page.wait_for("return Module.potoranProgram.ended;", 10)
    # Only the pointer keys went to the program: no Tab, Enter or Esc from the page's controls.
    keys = sorted(set(page.js("return window.potoranKeys.slice();")) - {0x20, 0x300, 0x301, 0x302, 0x303})
    check(ended and not pupil.misses and not keys and buffered == 0,
          "the whole lesson by the keys to the farewell: every walk reached its place, only the pointer"
          " keys reached the program", "ended %s; %s; other keys %s; %s in the buffer" % (ended, "; ".join(pupil.misses), keys, buffered))

    # Against the runner doing the same from the page's lesson by mouse.
    ref_csv = ht.csv_lines(got["r.csv"])
    if csv is not None and ref_csv is not None:
        differ = [(a, b) for a, b in zip(csv, ref_csv) if a != b and not a.startswith("保存日時,")]
        check(len(csv) == len(ref_csv) and not differ and ht.header(csv).get("状態") == "グラフ完成",
              "the handed-in record is the runner's, line for line (保存日時 aside)",
              "%d and %d lines; %s" % (len(csv), len(ref_csv), differ[:6]))
    else:
        check(False, "the handed-in record is the runner's", "page %s, runner %s" % (csv is not None, ref_csv is not None))
    check(lines_diff == 0, "the graph with both lines and their labels is the runner's",
          "%d pixels differ" % lines_diff)
    check(distance_diff == 0, "the analysis screen with the P-S reading is the runner's",
          "%d pixels differ" % distance_diff)
    check(time_text == file_rows(got["time.txt"], (21, 23)) and any("時" in r for r in time_text),
          "the time axis's readouts are the runner's", "%r, runner %r" % (time_text, file_rows(got["time.txt"], (21, 23))))
    ps = re.search(r"初期微動継続時間 +(\d+)秒", distance_text[1])
    check(distance_text == file_rows(got["distance.txt"], (21, 23)) and ps and int(ps.group(1)) > 0,
          "the P-S time read off the distance axis is the runner's",
          "%r, runner %r" % (distance_text, file_rows(got["distance.txt"], (21, 23))))
    check(bye == file_rows(got["bye.txt"], range(1, 26)), "the farewell's text is the runner's",
          "%r" % [r for r in bye if r])

    # Nothing but text: the title's masking blocks, drawn again on each return to the menu, are
    # no characters.
    noise = [line for line in heard(page) if "\ufffd" in line or "㊦" in line]
    check(not noise, "the live region hears no masking blocks as text", repr(noise))
    # The live region in the analysis: the P-S time once, the readouts that followed the walks
    # not.
    said = [line for line in reading_heard if ps and re.search(r"(?<!\d)%s秒" % ps.group(1), line)]
    labelled = [line for line in said if "初期微動継続時間 %s秒" % ps.group(1) in line]
    followed = [line for line in time_heard + reading_heard if re.search(r"震源距離|Km|経過時間|時刻", line)]
    check(len(said) == 1 and labelled and not followed,
          "the live region reads the P-S time once, with its label, not the readouts that follow the pointer",
          "said %r; followed %r; heard in the analysis %r" % (said, followed, heard(page)[marks["analysis"]:]))
    hints = [heard(page)[marks["analysis"]:].count(h) for h in (TIME_HINT, DISTANCE_HINT)]
    check(hints == [1, 1], "the live region reads the analysis's hints, each once", "%s; heard %r"
          % (hints, heard(page)[marks["analysis"]:]))

def main():
    engine, build, page_path, data = pd.page_arguments(__doc__)
    ref = at.Reference(build, data)
    out = pd.replay(build, data, "wait 1500\nclick 100 350\nwait 1200\nmouse 351 201\nwait 320\n"
                    "click 351 201\nwait 110000\nclick 400 290\nwait 2500\nclick 280 350\nwait 1500\n"
                    "snap @graph.png\n")
    ref.graph_margin = pd.png_rgb(os.path.join(out, "graph.png"))
    shutil.rmtree(out, ignore_errors=True)
    server = pd.Server(os.path.dirname(os.path.abspath(page_path)))
    driver, cleanup = pd.start_browser(engine)
    print("browser: %s" % pd.version(driver))
    try:
        lesson(driver, server, page_path, build, data, ref)
    except Exception as e:  # the breakdown is the run's failure, reported as one
        traceback.print_exc()
        check(False, "keyboard lesson", "%s: %s" % (type(e).__name__, e))
    finally:
        cleanup()
        server.close()
    return pd.summary(results)


if __name__ == "__main__":
    sys.exit(main())
