#!/usr/bin/python3
"""The page's questions ("問題") in a real browser, over a lesson by touch, against the replay
runner's `questions` for the same lesson (the page's own records, saved and restored in the
runner, so that every clock time is the page's):
 - before a simulation the panel says how the questions come, and opening it leaves the screen
   in view;
 - opened during the waves, keys typed into its fields never reach the program (none queued, the
   keyboard buffer empty), and the arrival times stay the clock at their steps;
 - after both lines: the page's questions are the runner's; the right answers (some at the
   tolerance's edge, typed with full-width digits, ー as minus, ： colons) give ○ for all, with the
   answer and the working shown; "もう一度" clears them; answers just outside each tolerance (or
   the wrong 間に合う／間に合わない) give × for all;
 - the hand-in's record carries N, each question's answer as typed with its mark, and the 振り返り;
 - ?eew=10 gives the runner's questions for N = 10 (the warning's questions changed), shown with
   the questions, and is remembered on the device without the query; ?eew=31 is ignored;
 - with the questions closed the screen is as large as on the page before the questions and the
   page's other controls (the touch fit test's KEPT_SCREEN), on the devices of the touch fit test
   at their ratios (upright, where the buttons below it take more rows, it moves up to stay
   centred in its room), and
   stays whole beside (landscape) or above (upright) the open panel, clear of it;
 - printed (Chromium's printToPDF) with the panel open: the question sheet with the questions'
   texts and no answers or working.
Usage: questions_tests.py chromium|webkit BUILD_DIR PAGE DATA_DIR"""

import base64
import json
import os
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
import touch_fit_tests as tf  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.actions import interaction  # noqa: E402
from selenium.webdriver.common.actions.action_builder import ActionBuilder  # noqa: E402
from selenium.webdriver.common.actions.pointer_input import PointerInput  # noqa: E402

check = bt.check
HYPOCENTRE = (351, 201)          # depth 0, a 600-km lesson
P_END, S_END = (330, 70), (480, 120)
WAVES_S = 150
REFLECTION = "震源から遠いほど、初期微動継続時間が長くなる。\n=SUM(1)のような式も文字のまま。"

# The page's lesson as text, read out of the module (the tests alone do that).
SAVE_LESSON = """
var at = Module._potoranSaveLesson();
return new TextDecoder('utf-8').decode(HEAPU8.slice(at, HEAPU8.indexOf(0, at)));
"""
RESTORE_LESSON = """
var b = new TextEncoder().encode(arguments[0]);
var at = Module._potoranLessonBuffer(b.length);
HEAPU8.set(b, at);
HEAPU8[at + b.length] = 0;
return Module._potoranRestoreLesson(at);
"""
SHOWN = """
return Array.prototype.map.call(document.querySelectorAll('#questions-list > li'), function (li) {
  var w = li.querySelector('.question-working');
  return {id: li.getAttribute('data-id'), n: li.id, mark: li.querySelector('.question-mark').textContent,
          working: w.hidden ? null : w.textContent};
});
"""
SCREEN = "var r = document.getElementById('screen').getBoundingClientRect(); return [r.left, r.top, r.width, r.height];"
PANEL = ("var p = document.getElementById('questions-panel');"
         "if (p.hidden) return null; var r = p.getBoundingClientRect(); return [r.left, r.top, r.width, r.height];")


def touch(page, element):
    """A finger on a control of the page: the driver's touch input in Chromium; a click where
    WebKitWebDriver would make a mouse of it anyway."""
    if page.touch != "webdriver":
        element.click()
        return
    actions = ActionBuilder(page.d, mouse=PointerInput(interaction.POINTER_TOUCH, "finger"))
    f = actions.pointer_action
    f.move_to(element)
    f.pointer_down()
    f.pause(0.05)
    f.pointer_up()
    actions.perform()
    time.sleep(0.15)


def button(page, element_id):
    touch(page, page.d.find_element("id", element_id))
    time.sleep(0.3)


def field(page, qn, part):
    return page.d.find_element("id", "%s-%s" % (qn, part))


def type_into(page, element, text):
    touch(page, element)
    element.clear()
    element.send_keys(text)


def full_width(text):
    return "".join(chr(ord(c) + 0xFEE0) if "0" <= c <= "9" or c == "." else c for c in text)


def number_text(v):
    return ("%.2f" % v).rstrip("0").rstrip(".") if isinstance(v, float) else str(v)


def answers_for(questions, outside):
    """What to type for each question: at the answer or the tolerance's edge (outside False),
    or just outside it (True): {id: (kind, value)}."""
    got = {}
    for i, q in enumerate(questions):
        tol = q["tolerance"]
        if isinstance(q["answer"], str):
            h, m, s = (int(x) for x in q["answer"].split(":"))
            t = (h * 3600 + m * 60 + s + (tol + 1 if outside else (tol if i % 2 else 0))) % 86400
            got[q["id"]] = ("clock", (t // 3600, t // 60 % 60, t % 60))
            continue
        step = 0.01 if isinstance(tol, float) or "." in str(tol) else 1
        sign = 1 if i % 2 else -1
        v = q["answer"] + sign * (tol + step if outside else (tol if i % 3 == 0 else 0))
        v = round(v, 2)
        if "inTime" in q:
            choice = "in" if q["inTime"] else "late"
            if outside and i % 2 == 0:
                v, choice = q["answer"], ("late" if q["inTime"] else "in")
            got[q["id"]] = ("eew", (choice, v))
        else:
            got[q["id"]] = ("number", v)
    return got


def enter(page, questions, answers):
    """Types the answers as a pupil would on a Japanese keyboard: some full-width, ー for a
    minus, the origin's clock once whole with ： colons."""
    shown = page.js(SHOWN)
    for i, (q, s) in enumerate(zip(questions, shown)):
        kind, value = answers[q["id"]]
        qn = s["n"]
        if kind == "clock":
            h, m, sec = value
            if i % 2:
                type_into(page, field(page, qn, "hours"), full_width("%d：%02d：%02d" % (h, m, sec)))
            else:
                type_into(page, field(page, qn, "hours"), full_width(str(h)))
                type_into(page, field(page, qn, "minutes"), str(m))
                type_into(page, field(page, qn, "seconds"), full_width("%02d" % sec))
            continue
        if kind == "eew":
            choice, value = value
            touch(page, field(page, qn, choice))
        text = number_text(value)
        if text.startswith("-"):
            text = ("ー" if i % 2 else "－") + text[1:]
        type_into(page, field(page, qn, "value"), full_width(text) if i % 2 else text)


def runner_questions(build, data, lesson):
    """The runner's questions for N = 5 and 10 on the page's saved lesson."""
    out = tempfile.mkdtemp(prefix="potoran-questions-")
    with open(os.path.join(out, "lesson.json"), "w", encoding="utf-8") as f:
        f.write(lesson)
    with open(os.path.join(out, "script"), "w") as f:
        f.write("restore %s/lesson.json\nwait 100\nquestions %s/q5.json 5\nquestions %s/q10.json 10\n"
                % (out, out, out))
    subprocess.run([os.path.join(build, "potoran-replay"), os.path.join(out, "script")], cwd=data,
                   check=True, stdout=subprocess.DEVNULL)
    got = {}
    for n in (5, 10):
        with open(os.path.join(out, "q%d.json" % n), encoding="utf-8") as f:
            got[n] = json.load(f)
    shutil.rmtree(out, ignore_errors=True)
    return got


def page_questions(page, n):
    return page.js("return Module.potoranProgram.questions(arguments[0]);", n)


def marks(page):
    return [s["mark"] for s in page.js(SHOWN)]


def keys_during_waves(page):
    """Keys typed into the open panel's fields during the waves: none reaches the program."""
    page.js(ht.COUNT_KEYS)
    button(page, "questions")
    none = page.js("return !document.getElementById('questions-none').hidden;")
    first = page.js("var f = document.querySelector('#questions-list input[type=text]'); return f ? f.id : null;")
    # Before the waves end there are no questions yet: the panel's close button and title take
    # the keys then, as its fields do later.
    title = page.d.find_element("id", "questions-title")
    title.click()
    ActionChains(page.d).send_keys("a1\ue007\ue031\ue00c").perform()  # a, 1, Enter, F1, Esc
    time.sleep(0.3)
    got = page.js("return [window.potoranKeys.slice(), Module._potoranKeysWaiting(),"
                  " document.getElementById('questions-panel').hidden];")
    check(got[0] == [] and got[1] == 0 and got[2],
          "during the waves, keys in the questions' panel never reach the program (Esc closes it)",
          "queued %s, buffer %d, closed %s; no questions yet %s (%s)" % (got[0], got[1], got[2], none, first))


def layout_kept(page, session_size, name):
    """The screen with the questions closed as large as on the page before the questions and the
    page's other controls (the touch fit test's KEPT_SCREEN), and as before after they closed;
    opened, the screen whole and clear of the panel."""
    page.js("window.dispatchEvent(new Event('resize'));")
    time.sleep(0.3)
    now = page.js(SCREEN)
    vw, vh = session_size
    changed = tf.screen_kept(name, now, vh > vw)
    button(page, "questions")
    opened, panel = page.js(SCREEN), page.js(PANEL)
    clear = panel is not None and (opened[0] + opened[2] <= panel[0] + 0.5 or opened[1] + opened[3] <= panel[1] + 0.5)
    inside = opened[0] >= -0.5 and opened[1] >= -0.5 and opened[0] + opened[2] <= vw + 0.5 and opened[1] + opened[3] <= vh + 0.5
    wide = panel is not None and panel[2] >= 280 and panel[3] >= 180
    button(page, "questions-close")
    closed = page.js(SCREEN)
    check(not changed and closed == now and clear and inside and wide and opened[2] >= 250,
          "%s: with the questions closed the screen is as large as on the page before them, and as"
          " before once they close; opened, it stays whole beside or above the panel" % name,
          "%s; now %s, opened %s beside a panel at %s, closed %s" % (changed or "size kept", now, opened, panel, closed))


def devices(engine, url):
    """The touch fit test's devices at their ratios, in Chromium."""
    if engine != "chromium":
        return
    by_ratio = {}
    for device in tf.DEVICES:
        by_ratio.setdefault(device[3], []).append(device)
    for ratio, group in sorted(by_ratio.items()):
        session = tf.Session(engine, ratio)
        try:
            for name, w, h, _, _, _ in group:
                page = session.open(url, w, h)
                time.sleep(0.5)
                layout_kept(page, (w, h), name)
        finally:
            session.cleanup()


def printed(page, questions):
    """Printed with the panel open: the sheet's texts, no answer, no working."""
    if page.touch != "webdriver":
        return
    if page.js(PANEL) is None:
        button(page, "questions")
    pdf = base64.b64decode(page.d.execute_cdp_cmd("Page.printToPDF", {
        "paperWidth": 8.27, "paperHeight": 11.69, "printBackground": False})["data"])
    button(page, "questions-close")
    with tempfile.NamedTemporaryFile(suffix=".pdf") as f:
        f.write(pdf)
        f.flush()
        try:
            text = subprocess.run(["pdftotext", "-layout", f.name, "-"], check=True, stdout=subprocess.PIPE,
                                  text=True).stdout
        except (OSError, subprocess.CalledProcessError) as e:
            pd.skip("the question sheet printed", "no pdftotext: %s" % e)
            return
    flat = "".join(text.split())
    missing = [q["id"] for q in questions if "".join(q["text"].split())[:30] not in flat]
    leaked = [w for w in ("答え合わせ", "答え：間に合", "正解", "考察しよう") if w in flat]
    check(not missing and not leaked and "あなたの地震の問題" in flat and "考え方" in flat,
          "printed with the questions open: the pupil's question sheet, no answers",
          "missing %s, shown %s" % (missing, leaked))


def record_of(page):
    page.js(ht.STUB, "share")
    page.page_button("handin")
    shared = ht.files_of(page, "potoranShared", 2)
    csv = [n for n in shared if n.endswith(".csv")]
    return ht.csv_lines(shared[csv[0]]) if csv else None


def lesson(driver, server, page_path, build, data, title, engine):
    url = server.url(os.path.basename(page_path))
    touch_kind = "webdriver" if engine == "chromium" else "synthetic"
    page = pd.Page(driver, url, touch=touch_kind)
    page.js("localStorage.clear();")
    page = pd.Page(driver, url, touch=touch_kind)
    if not bt.await_title(page, title, "questions: title"):
        return
    if page.touch == "synthetic":
        page.start_sound()
    before = page.js(SCREEN)
    button(page, "questions")
    state = page.js("return [document.getElementById('questions').getAttribute('aria-expanded'),"
                    " !document.getElementById('questions-none').hidden,"
                    " document.querySelectorAll('#questions-list li').length,"
                    " document.getElementById('questions-eew').textContent];")
    opened, panel = page.js(SCREEN), page.js(PANEL)
    button(page, "questions-close")
    check(state[:3] == ["true", True, 0] and " 5 秒後" in state[3] and panel and opened[0] + opened[2] <= panel[0] + 0.5
          and page.js(SCREEN) == before,
          "before a simulation the panel says how the questions come, beside the screen; N is 5",
          "%s, screen %s beside the panel %s" % (state, opened, panel))

    # The waves, the panel opened and typed into while they spread.
    page.tap(100, 350)
    time.sleep(1.5)
    page.drag([(250, 330), (300, 260), HYPOCENTRE], pause=0.4, hold_at_end=0.2)
    time.sleep(5)
    keys_during_waves(page)
    cells = None
    end = time.time() + WAVES_S
    while time.time() < end:
        cells = ht.arrival_cells(page)
        if all(cells):
            break
        time.sleep(1)
    shown = [int(c[:2]) * 60 + int(c[3:]) for c in cells if c]
    expected, unmatched = bt.arrivals_unmatched(page.tones(), page.clock_at_zero(), shown)
    check(len(shown) == 10 and len(expected) == 10 and not unmatched,
          "after keys typed into the questions during the waves every arrival time is the clock at its step",
          "%d shown, unmatched %s, rests before the beeps at %s, largest catch-up %.0f ms" % (
              len(shown), unmatched, bt.rest_times(expected), page.largest_catch_up_ms()))

    # Both lines by touch; then the questions against the runner's on the same lesson.
    time.sleep(3)
    page.tap(407, 291)
    time.sleep(2.5)
    page.tap(280, 350)
    time.sleep(1.5)
    bt.draw_lines_by_touch(page, [P_END, S_END])
    time.sleep(0.7)
    saved = page.js(SAVE_LESSON)
    ref = runner_questions(build, data, saved)
    mine = page_questions(page, 5)
    ids = [q["id"] for q in ref[5]["questions"]]
    check(mine == ref[5] and "distance-from-ps" in ids and "eew-radius" in ids and any(i.startswith("eew-") for i in ids),
          "the page's questions are the runner's for the same lesson", "%s" % ids)
    questions = ref[5]["questions"]

    page.js(ht.COUNT_KEYS)
    button(page, "questions")
    listed = [s["id"] for s in page.js(SHOWN)]
    enter(page, questions, answers_for(questions, outside=False))
    typed = page.js("return [window.potoranKeys.slice(), Module._potoranKeysWaiting()];")
    check(listed == ids and typed == [[], 0], "keys typed into the answer fields never reach the program",
          "listed %s; queued %s, buffer %d" % (listed, typed[0], typed[1]))
    button(page, "questions-check")
    got = page.js(SHOWN)
    score = page.js("return document.getElementById('questions-score').textContent;")
    worked = all(s["working"] and q["explanation"] in s["working"] for s, q in zip(got, questions))
    check([s["mark"] for s in got] == ["○ 正解"] * len(questions) and worked and
          score == "%d問中 %d問 正解" % (len(questions), len(questions)),
          "the right answers (at the tolerance's edges, full-width, ー, ：) give ○ for all, the answer and"
          " working shown", "%s; %s" % ([(s["id"], s["mark"]) for s in got], score))
    right_record = record_of(page)

    button(page, "questions-again")
    cleared = page.js("return [Array.prototype.every.call(document.querySelectorAll('#questions-list input'),"
                      " function (i) { return i.type === 'radio' ? !i.checked : i.value === ''; }),"
                      " document.querySelectorAll('.question-working:not([hidden])').length,"
                      " document.getElementById('questions-score').textContent];")
    check(cleared == [True, 0, ""], "もう一度 clears the answers, the marks and the working", "%s" % cleared)
    enter(page, questions, answers_for(questions, outside=True))
    button(page, "questions-check")
    got = marks(page)
    check(got == ["× まちがい"] * len(questions), "answers just outside each tolerance (or the wrong 間に合う／間に合わない)"
          " give ×", "%s" % list(zip(ids, got)))

    # The hand-in carries N, the answers as typed with their marks, and the 振り返り.
    reflection = page.d.find_element("id", "handin-reflection")
    touch(page, reflection)
    first, second = REFLECTION.split("\n")
    reflection.send_keys(first)
    # The line break put in by the script: drivers differ in what a typed "\n" becomes.
    page.js("var f = document.getElementById('handin-reflection'); f.value += '\\n' + arguments[0];"
            "f.dispatchEvent(new Event('input', {bubbles: true})); f.blur();", second)
    wrong_record = record_of(page)
    problems = []
    for label, lines, wanted in [("right", right_record, "○"), ("wrong", wrong_record, "×")]:
        if not lines:
            problems.append("%s: no record" % label)
            continue
        head = {l.split(",", 1)[0]: l.split(",", 1)[1] for l in lines if "," in l}
        try:
            at = lines.index("問題,解答,正誤")
        except ValueError:
            problems.append("%s: no 問題 table" % label)
            continue
        rows = [l.split(",") for l in lines[at + 1:at + 1 + len(ids)]]
        if head.get("P 波検知から速報まで (s)") != "5":
            problems.append("%s: N %r" % (label, head.get("P 波検知から速報まで (s)")))
        if [r[0] for r in rows] != ids or any(r[-1] != wanted or not r[1] for r in rows):
            problems.append("%s: rows %s" % (label, rows))
    if wrong_record:
        head = {l.split(",", 1)[0]: l.split(",", 1)[1] for l in wrong_record if "," in l}
        want = REFLECTION.replace("\n", " ")
        if head.get("振り返り") != want:
            problems.append("振り返り %r" % head.get("振り返り"))
    check(not problems, "the hand-in's record carries N, each answer as typed with its mark, and the 振り返り",
          "; ".join(problems))
    printed(page, questions)

    # ?eew=10 from the address: the runner's questions for N = 10, remembered without the query.
    for query, n in [("?eew=10", 10), ("", 10), ("?eew=31", 10)]:
        page = pd.Page(driver, url + query, touch=touch_kind)
        time.sleep(3)
        restored = page.js(RESTORE_LESSON, saved)
        button(page, "questions")
        line = page.js("return document.getElementById('questions-eew').textContent;")
        listed = page.js(SHOWN)
        eew = [s["id"] for s in listed if s["id"].startswith("eew-")]
        ok = (restored == 0 and page_questions(page, n) == ref[n] and (" %d 秒後" % n) in line and
              [s["id"] for s in listed] == [q["id"] for q in ref[n]["questions"]])
        if query == "?eew=10":
            differ = [q["answer"] for q in ref[10]["questions"] if q["id"].startswith("eew-")] != \
                [q["answer"] for q in ref[5]["questions"] if q["id"].startswith("eew-")]
            enter(page, ref[10]["questions"], answers_for(ref[10]["questions"], outside=False))
            button(page, "questions-check")
            ok = ok and differ and marks(page) == ["○ 正解"] * len(listed)
        check(ok and eew, "the address %r: N = %d, the runner's questions for it%s" % (
            query or "without a query", n, ", every answer ○" if query == "?eew=10" else ""),
            "restored %s; %r; %s" % (restored, line, [(s["id"], s["mark"]) for s in listed]))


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
        check(False, "questions", "%s: %s" % (type(e).__name__, e))
    finally:
        cleanup()
    try:
        devices(engine, server.url(os.path.basename(page_path)))
    except Exception as e:
        traceback.print_exc()
        check(False, "questions on the devices", "%s: %s" % (type(e).__name__, e))
    finally:
        server.close()
    return pd.summary(bt.results)


if __name__ == "__main__":
    sys.exit(main())
