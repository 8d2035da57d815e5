#!/usr/bin/python3
"""The lesson kept on the device (web/lesson_keep.js) in a real browser:
 - a lesson by touch (the waves stopped with Esc, both lines on the graph) is kept as each
   section ends, with the name typed into "名前・番号", and never during a run;
 - after a reload the title is the replay's, "前回の続き" shows the kept lesson's name and time;
   reached with Tab and pressed with Enter (no key reaching the program) it puts the lesson
   back: the analysis screen and the graph's first screen are the ones before the reload,
   pixel for pixel;
 - with the page's storage refused (every use throws) or full (every write throws): the title
   as ever, nothing to restore, no error through a section's end, and no older lesson left to be
   taken for the new one;
 - "記録から再開" with the record the page's hand-in made: the same analysis screen, the lesson
   kept for the next load; the record saved again in Shift_JIS by a spreadsheet: the same
   lesson; damaged records refused, the runner's reason shown in the page's alert, nothing
   changed;
 - "前回の続きを消す" (in the settings panel) clears the kept lesson, the name stays.
Usage: lesson_keep_tests.py chromium|webkit BUILD_DIR PAGE DATA_DIR"""

import base64
import calendar
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_driver as pd  # noqa: E402
import browser_tests as bt  # noqa: E402
import handin_tests as ht  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

check = bt.check
KEY = "potoran.lesson"
NAME = "2組 7番 佐藤"
HYPOCENTRE = (320, 201)     # at 松本, 0 km deep: its arrivals come at once
WAVES_S = 8                 # then Esc
P_END, S_END = (300, 150), (450, 170)

# The page's storage made to throw, before any of its scripts runs: refused (every use of
# localStorage throws, as a private window or a refused site does) or full (every write throws).
# The real storage stays reachable for the test, and the page's errors are counted.
STORAGE = {
    "refused": """
Object.defineProperty(window, 'localStorage', {configurable: true, get: function () {
  throw new DOMException('refused', 'SecurityError'); }});""",
    "full": """
Storage.prototype.setItem = function () { throw new DOMException('full', 'QuotaExceededError'); };""",
}
WATCH_ERRORS = """
window.potoranErrors = [];
window.potoranRealStorage = window.localStorage;
window.addEventListener('error', function (e) { window.potoranErrors.push(String(e.message)); });
window.addEventListener('unhandledrejection', function (e) { window.potoranErrors.push(String(e.reason)); });
"""

BUTTONS = """
var b = function (id) { var e = document.getElementById(id); return e ? e.disabled : null; };
var r = document.getElementById('lesson-resume');
return {resume: b('lesson-resume'), forget: b('lesson-forget'), open: b('lesson-open'),
        lines: Array.prototype.map.call(r.querySelectorAll('span'), function (s) { return s.textContent; }),
        label: r.getAttribute('aria-label'),
        alert: document.getElementById('notice-alert').textContent,
        status: document.getElementById('notice-status').textContent};
"""

NOTICE_SHOWN = """
var e = document.getElementById(arguments[0]), r = e.getBoundingClientRect();
return e.textContent && r.height > 20 && r.top >= 0 && r.bottom <= innerHeight && r.left >= 0 &&
    r.right <= innerWidth && getComputedStyle(e).visibility === 'visible' ? e.textContent : null;
"""


class StorageServer(pd.Server):
    """A folder of its own holding the page, and the page again as .potoran-refused.html and
    .potoran-full.html with its storage made to throw (the script allowed by the page's
    policy): the same origin, so the same storage."""

    def __init__(self, page_path):
        self.folder = tempfile.mkdtemp(prefix="potoran-storage-")
        shutil.copy(page_path, self.folder)
        with open(page_path, encoding="utf-8") as f:
            page = f.read()
        for mode, script in STORAGE.items():
            script = WATCH_ERRORS + script
            digest = base64.b64encode(hashlib.sha256(script.encode("utf-8")).digest()).decode()
            changed = page.replace("script-src ", "script-src 'sha256-%s' " % digest, 1)
            changed = re.sub(r'(<meta http-equiv="Content-Security-Policy"[^>]*>)',
                             lambda m: m.group(1) + "\n<script>" + script + "</script>", changed, count=1)
            with open(os.path.join(self.folder, ".potoran-%s.html" % mode), "w", encoding="utf-8") as f:
                f.write(changed)
        super().__init__(self.folder)

    def close(self):
        super().close()
        shutil.rmtree(self.folder, ignore_errors=True)


def kept(page):
    text = page.js("return (window.potoranRealStorage || localStorage).getItem(arguments[0]);", KEY)
    return json.loads(text) if text else None


def on_title(page, seconds=10):
    """Once the page was told that the program waits on the title menu."""
    return page.wait_for("return document.getElementById('lesson-open').disabled === false;", seconds)


def simulation(page, waves_s):
    """A run by touch: the hypocentre dragged to, the waves for `waves_s` s, stopped with the
    page's Esc, and left through the result panel's end button."""
    page.tap(100, 350)
    time.sleep(1.5)
    page.drag([(250, 330), (290, 260), HYPOCENTRE], pause=0.4, hold_at_end=0.2)
    time.sleep(waves_s / 2)
    during = (kept(page), page.js(BUTTONS))
    time.sleep(waves_s / 2)
    page.page_button("key-esc")
    time.sleep(1.0)
    page.tap(407, 291)
    return during


def runner_reason(build, data, content):
    """What the runner's `restore` says of a file: its reason, or None when it takes it."""
    folder = tempfile.mkdtemp(prefix="potoran-restore-")
    try:
        path = os.path.join(folder, "lesson.csv")
        with open(path, "wb") as f:
            f.write(content)
        with open(os.path.join(folder, "script"), "w") as f:
            f.write("restore %s\nwait 100\n" % path)
        run = subprocess.run([os.path.join(build, "potoran-replay"), os.path.join(folder, "script")],
                             cwd=data, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if run.returncode == 0:
            return None
        m = re.search(r"cannot restore [^:]*: (.*)", run.stderr.decode("utf-8"))
        return m.group(1).strip() if m else run.stderr.decode("utf-8")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def pick(page, folder, name, content):
    """A file chosen in the picker "記録から再開" opens."""
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(content)
    page.js("PotoranLayout.say('');")
    page.d.find_element("id", "lesson-file").send_keys(path)


def lesson(page, title):
    """The lesson by touch, kept as each section ends; returns the graph's first screen, the
    analysis screen, the handed-in record and the kept lesson."""
    if not bt.await_title(page, title, "lesson kept: the title"):
        return None
    on_title(page)
    first = page.js(BUTTONS)
    check(first["resume"] and first["forget"] and first["open"] is False and first["lines"][1:] == ["なし", ""],
          "with nothing kept, 前回の続き and 前回の続きを消す are greyed, saying so; 記録から再開 is ready", "%s" % first)
    field = page.d.find_element("id", "handin-name")
    field.click()
    field.send_keys(NAME)
    field.send_keys(Keys.ESCAPE)
    if page.touch == "synthetic":
        page.start_sound()
    during, buttons = simulation(page, WAVES_S)
    after = page.wait_for("var t = localStorage.getItem(arguments[0]); return t && JSON.parse(t);", 5, KEY)
    lesson_text = page.js("return Module.potoranProgram.saveLesson();")
    ok = (after and after["name"] == NAME and after["lesson"] == lesson_text and
          json.loads(after["lesson"])["simulationDone"] == 1 and
          abs(time.time() - time_of(after["saved"])) < 30)
    check(during is None and buttons["resume"] and buttons["open"] and ok,
          "nothing is kept during the run (the buttons greyed); at its end the lesson is, with the name and the time",
          "during the waves %s, %s; after %s" % (during, buttons, after and dict(after, lesson=flags(after["lesson"]))))

    page.tap(280, 350)
    time.sleep(1.5)
    graph = page.canvas()
    bt.draw_lines_by_touch(page, [P_END, S_END])
    page.tap(585, 287)
    drawn = page.wait_for("var t = localStorage.getItem(arguments[0]);"
                          "return t && JSON.parse(JSON.parse(t).lesson).graphDone === 1 ? JSON.parse(t) : null;", 8, KEY)
    check(bool(drawn), "the graph's end keeps the lesson with both lines", flags((kept(page) or {}).get("lesson")))
    on_title(page)
    shown = page.js(BUTTONS)
    check(shown["resume"] and shown["lines"][1] == NAME,
          "前回の続き, the program holding that lesson already, is greyed, with the name", "%s" % shown)

    page.tap(430, 350)
    time.sleep(1.0)
    analysis = page.canvas()
    ht.press(page, "share")
    files = ht.files_of(page, "potoranShared", 2)
    record = [v for n, v in files.items() if n.endswith(".csv")]
    page.tap(585, 287)
    time.sleep(2.5)
    on_title(page)
    return graph, analysis, record[0] if record else None, kept(page)


def flags(lesson):
    """What a kept lesson holds, in short."""
    try:
        d = json.loads(lesson)
        return "simulationDone %s graphDone %s" % (d.get("simulationDone"), d.get("graphDone"))
    except (TypeError, ValueError):
        return repr(lesson)[:60]


def time_of(iso):
    """An ISO time in UTC (as the page keeps it) as seconds since the epoch."""
    return calendar.timegm(time.strptime(iso[:19], "%Y-%m-%dT%H:%M:%S"))


def after_reload(page, title, graph, analysis, before):
    """前回の続き after a reload, by the keyboard: the lesson back, pixel for pixel."""
    if not bt.await_title(page, title, "after a reload, the title as ever"):
        return
    on_title(page)
    shown = page.js(BUTTONS)
    saved = time.localtime(time_of(before["saved"]))
    when = "%d/%d %d:%02d" % (saved.tm_mon, saved.tm_mday, saved.tm_hour, saved.tm_min)
    check(shown["resume"] is False and shown["lines"] == ["前回の続き", NAME, when] and
          NAME in shown["label"] and "%d月%d日" % (saved.tm_mon, saved.tm_mday) in shown["label"],
          "after a reload 前回の続き is offered with the kept lesson's name and time", "%s" % shown)
    page.js(ht.COUNT_KEYS)
    field = page.d.find_element("id", "handin-name")
    field.click()
    # Tab on from the name field, through the page's other controls, to 前回の続き.
    focused = None
    for _ in range(12):
        page.d.switch_to.active_element.send_keys(Keys.TAB)
        focused = page.js("return document.activeElement.id;")
        if focused == "lesson-resume":
            break
    if page.d.capabilities.get("browserName") == "chrome":
        # The other two are in the settings panel: named as they are shown (opened by a script,
        # which leaves the focus on 前回の続き).
        page.js("document.getElementById('settings').click();")
        names = {i: page.d.find_element("id", i).accessible_name for i in ("lesson-resume", "lesson-forget", "lesson-open")}
        page.js("document.getElementById('settings').click();")
        check(names["lesson-resume"].startswith("前回の続き（" + NAME) and names["lesson-forget"] == "前回の続きを消す"
              and names["lesson-open"] == "記録から再開", "the buttons' accessible names", "%s" % names)
    page.d.switch_to.active_element.send_keys(Keys.ENTER)
    restored = page.wait_for("return document.getElementById('notice-status').textContent;", 3)
    state = page.js(BUTTONS)
    lesson_text = page.js("return Module.potoranProgram.saveLesson();")
    keys = page.js("return window.potoranKeys.slice();")
    check(focused == "lesson-resume" and restored and restored.startswith("前回（") and NAME in restored
          and lesson_text == before["lesson"] and state["resume"] and keys == [],
          "Tab from the name field reaches 前回の続き, and Enter there puts the lesson back (no key to the program)",
          "focus on %r, notice %r, lesson %s, keys to the program %s" % (focused, restored, lesson_text == before["lesson"], keys))
    check(page.js(NOTICE_SHOWN, "notice-status") is not None and bt.title_matches(page, title, 2) == 0,
          "the notice stands over the screen; the title is unchanged", "%s" % state)
    page.tap(430, 350)
    time.sleep(1.0)
    diff = pd.differing(page.canvas(), analysis)
    gone = page.js("return document.getElementById('notice-status').textContent;")
    check(diff == 0 and gone == "", "考察しよう after 前回の続き: the analysis screen before the reload, pixel for pixel",
          "%d pixels differ; notice %r" % (diff, gone))
    page.tap(585, 287)
    time.sleep(2.5)
    page.tap(280, 350)
    time.sleep(1.5)
    diff = pd.differing(page.canvas(), graph)
    check(diff == 0, "グラフにしよう after 前回の続き: the graph's first screen before the reload", "%d pixels differ" % diff)


def storage_throws(driver, server, title, touch):
    """With the storage refused or full: nothing to restore, no error, and nothing stale."""
    for mode in STORAGE:
        page = pd.Page(driver, server.url(".potoran-%s.html" % mode), touch)
        real_before = page.js("return window.potoranRealStorage && window.potoranRealStorage.getItem(arguments[0]);", KEY)
        if not bt.await_title(page, title, "storage %s: the title as ever" % mode):
            continue
        on_title(page)
        first = page.js(BUTTONS)
        if touch == "synthetic":
            page.start_sound()
        simulation(page, 3)
        back = on_title(page)
        time.sleep(0.5)
        after = page.js(BUTTONS)
        state = page.js("return [window.potoranErrors, Module.potoranPage.failed, document.body.className];")
        real_after = page.js("return window.potoranRealStorage && window.potoranRealStorage.getItem(arguments[0]);", KEY)
        diff = bt.title_matches(page, title, 3)
        # Refused: nothing read. Full: the older lesson (there is one, from the lesson before) is
        # offered, but once this one cannot be kept it no longer is, nor kept, to be taken for it.
        offered = first["resume"] is False and first["lines"][1] == NAME
        stale = mode == "full" and real_after is not None
        check(real_before is not None and (offered if mode == "full" else first["lines"][1] == "なし") and back and
              after["resume"] and after["lines"][1] == "なし" and after["alert"] == "" and
              state[:2] == [[], False] and "stopped" not in state[2] and diff == 0 and not stale,
              "storage %s: %s, no error through a section's end, the title back as ever"
              % (mode, "the older lesson offered, then dropped when this one cannot be kept" if mode == "full"
                 else "nothing to restore"),
              "before %s, after %s, errors/failed/body %s, title diff %s, kept after %s"
              % (first, after, state, diff, (real_after or "")[:40]))


def records(driver, url, title, touch, build, data, record, analysis):
    """記録から再開: the handed-in record, a spreadsheet's Shift_JIS copy, damaged records."""
    folder = tempfile.mkdtemp(prefix="potoran-records-")
    try:
        page = pd.Page(driver, url, touch)
        page.js("localStorage.clear();")
        page = pd.Page(driver, url, touch)
        if not bt.await_title(page, title, "records: the title"):
            return
        on_title(page)
        untouched = page.js("return Module.potoranProgram.saveLesson();")
        text = record.decode("utf-8-sig")
        damaged = [
            ("a depth the 再開 block does not give", text.replace("\r\n震源の深さ (km),0\r\n", "\r\n震源の深さ (km),5\r\n", 1)),
            ("format 1", text.replace("ポトラン記録,2", "ポトラン記録,1", 1)),
            ("an arrival edited", re.sub(r"(松本 S 波の到着時刻,)(\d\d:\d\d:)(\d\d)",
                                         lambda m: m.group(1) + m.group(2) + "%02d" % ((int(m.group(3)) + 30) % 60), text)),
            ("the hand-in's picture, not a record", None),
        ]
        for name, changed in damaged:
            content = b"\x89PNG\r\n\x1a\n" + bytes(range(256)) * 4 if changed is None else b"\xef\xbb\xbf" + changed.encode("utf-8")
            if changed is not None and changed == text:
                check(False, "record %s: the case changes the record" % name)
                continue
            reason = runner_reason(build, data, content)
            pick(page, folder, "damaged.csv", content)
            shown = page.wait_for(NOTICE_SHOWN, 3, "notice-alert")
            state = page.js(BUTTONS)
            same = page.js("return Module.potoranProgram.saveLesson();") == untouched
            check(reason is not None and shown == "この記録からは再開できません。" + reason and state["status"] == ""
                  and same and bt.title_matches(page, title, 2) == 0,
                  "record %s: refused with the runner's reason in the page's alert, nothing changed" % name,
                  "runner %r, page %r; lesson unchanged %s" % (reason, shown, same))
        pick(page, folder, "potoran-2組_7番_佐藤-20261221-104100.csv", record)
        shown = page.wait_for(NOTICE_SHOWN, 3, "notice-status")
        now = page.js("return Module.potoranProgram.saveLesson();")
        kept_now = kept(page)
        check(shown == "記録「potoran-2組_7番_佐藤-20261221-104100.csv」の続きから始めます。「グラフにしよう」か「考察しよう」を選んでください。"
              and page.js(BUTTONS)["alert"] == "" and kept_now and kept_now["lesson"] == now,
              "記録から再開 with the handed-in record: said so, and kept for the next load", "%r, kept %s" % (shown, kept_now))
        page.tap(430, 350)
        time.sleep(1.0)
        diff = pd.differing(page.canvas(), analysis)
        check(diff == 0, "考察しよう after 記録から再開: the analysis screen of the lesson, pixel for pixel",
              "%d pixels differ" % diff)
        page.tap(585, 287)
        time.sleep(2.5)

        # A spreadsheet's copy in Shift_JIS, in a new page: the same lesson.
        page = pd.Page(driver, url, touch)
        page.js("localStorage.clear();")
        page = pd.Page(driver, url, touch)
        bt.title_matches(page, title)
        on_title(page)
        pick(page, folder, "potoran.csv", text.encode("cp932"))
        shown = page.wait_for(NOTICE_SHOWN, 3, "notice-status")
        again = page.js("return Module.potoranProgram.saveLesson();")
        check(shown is not None and again == now, "記録から再開 with a spreadsheet's Shift_JIS copy: the same lesson",
              "%r; the same lesson %s" % (shown, again == now))

        # 前回の続きを消す in the settings panel: the kept lesson gone, the name left as it is.
        name_before = page.js("return document.getElementById('handin-name').value;")
        page.settings_control("lesson-forget")
        state = page.js(BUTTONS)
        page = pd.Page(driver, url, touch)
        on_title(page)
        later = page.js(BUTTONS)
        check(kept(page) is None and state["resume"] and state["lines"][1] == "なし" and later["resume"] and
              page.js("return document.getElementById('handin-name').value;") == name_before,
              "前回の続きを消す clears the kept lesson, the name stays", "%s; after a reload %s" % (state, later))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    engine, build, page_path, data = pd.page_arguments(__doc__)
    out = pd.replay(build, data, "wait 3000\nsnap @title.png\n")

    class Title:
        title = pd.png_rgb(os.path.join(out, "title.png"))

    shutil.rmtree(out, ignore_errors=True)
    server = StorageServer(page_path)
    driver, cleanup = pd.start_browser(engine)
    print("browser: %s" % pd.version(driver))
    touch = "webdriver" if engine == "chromium" else "synthetic"
    url = server.url(os.path.basename(page_path))
    try:
        page = pd.Page(driver, url, touch)
        page.js("localStorage.clear();")
        page = pd.Page(driver, url, touch)
        got = lesson(page, Title)
        if got:
            graph, analysis, record, before = got
            after_reload(pd.Page(driver, url, touch), Title, graph, analysis, before)
            storage_throws(driver, server, Title, touch)
            if record:
                records(driver, url, Title, touch, build, data, record, analysis)
            else:
                check(False, "the hand-in's record", "none was shared")
    except Exception as e:  # the breakdown is the run's failure, reported as one
        traceback.print_exc()
        check(False, "lesson kept", "%s: %s" % (type(e).__name__, e))
    finally:
        cleanup()
        server.close()
    return pd.summary(bt.results)


if __name__ == "__main__":
    sys.exit(main())
