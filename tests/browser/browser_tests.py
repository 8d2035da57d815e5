#!/usr/bin/python3
"""The page, build-web/potoran.html, in a real browser, against the replay runner:
 - the title in #screen equals the replay's snapshot pixel for pixel, over http:// and from file://;
 - a mouse click on " 終　了" ends in the farewell and the page's closing line;
 - a lesson by touch alone: the hypocentre dragged (the depth readout follows the finger) and
   lifted, Gifu's P time on the panel at the replay's time, the waves stopped with the page's Esc,
   a point plotted and checked, both lines drawn, a reading tool left by a long press, the end;
 - the page's tone schedule against the replay's tone log for the same actions;
 - Esc and F10 from the page's buttons and from the keyboard, a notice ended with "次へ";
 - a tab hidden for 30 s during the waves keeps every arrival time;
 - the pointer keys switched on by "キーボードで操作", real keys: arrows with and without Shift,
   a repeat, Space's press and release as the click, a held Space's repeat no answer to a
   notice and its next press one, a blur letting go of Space, the arrows as keys again once the
   switch is off.
 - setColours switches the canvas to the replay's "colours cud" screens and back at once,
   also while the program waits for a key.
Usage: browser_tests.py chromium|webkit BUILD_DIR PAGE DATA_DIR"""

import os
import re
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_driver as pd  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

ONSET_TOLERANCE_MS = 5      # the page's schedule against the replay's log
# What reached Web Audio against that schedule: a tone queued later than the page's lead (a busy
# machine's late timer) starts when the audio clock allows, a render quantum or two late.
AUDIO_TOLERANCE_MS = 10
SCREEN_TOLERANCE_MS = 100   # Gifu's P time on the panel against the replay's time
HIDDEN_S = 30
ARRIVAL_SLACK_S = 0.3       # how far from its rest's start a step may read the clock

from page_driver import check, results, skip  # noqa: E402,F401


class Reference:
    """What the replay shows for the same actions."""

    def __init__(self, build, data):
        out = pd.replay(build, data, "wait 3000\nsnap @title.png\n")
        self.title = pd.png_rgb(os.path.join(out, "title.png"))
        out = pd.replay(build, data, "wait 3000\nclick 280 350\nwait 1500\nsnap @notice.png\n")
        self.notice = pd.png_rgb(os.path.join(out, "notice.png"))
        out = pd.replay(build, data, "colours cud\nwait 3000\nsnap @title.png\nclick 280 350\n"
                        "wait 1500\nsnap @notice.png\n")
        self.title_cud = pd.png_rgb(os.path.join(out, "title.png"))
        self.notice_cud = pd.png_rgb(os.path.join(out, "notice.png"))
        # The hypocentre right under Matsumoto, as tests/xvfb/pace_audio.sh has it; then Esc.
        out = pd.replay(build, data, "wait 1500\nclick 100 350\nwait 1200\nmouse 320 201\nwait 320\n"
                        "click 320 201\nwait 30000\nsound @quake.sound\nkey esc\nwait 1000\n"
                        "snap @stopped.png\n")
        self.quake = pd.sound_log(os.path.join(out, "quake.sound"))
        self.stopped = pd.png_rgb(os.path.join(out, "stopped.png"))

    def from_announcement(self, tones):
        """Tones and rests from the announcement's 200 Hz on, timed from its start."""
        start = next(t[0] for t in tones if t[1] == 200)
        return [(t[0] - start, t[1], t[2]) for t in tones if t[0] >= start]

    def gifu_text_ms(self):
        """When Gifu's P time is printed, after the announcement: as the rest before the third
        beep starts."""
        rest = None
        beeps = 0
        for start, freq, _ in self.from_announcement(self.quake):
            if freq == 0:
                rest = start
            if freq == 800:
                beeps += 1
                if beeps == 3:
                    return rest
        raise RuntimeError("no third beep in the replay")


# The panel: the origin time (row 4, columns 2-9), Gifu's P time (row 3, columns 51-55); the
# result panel the waves leave.
ORIGIN_BOX = (8, 48, 72, 64)
GIFU_BOX = (400, 32, 440, 48)
RESULT_PANEL = (204, 252, 491, 337)
NOTICE_PANEL = (134, 90, 511, 257)

# The depth readout (row 2, columns 18-20) as it changes.
READOUTS = """
var r = { seen: [] };
r.timer = setInterval(function () {
  var p = Module._potoranTextRow(2), s = '';
  for (var i = 17; i < 20; ++i) s += String.fromCharCode(HEAPU8[p + i]);
  s = s.trim();
  if (r.seen[r.seen.length - 1] !== s) r.seen.push(s);
}, 10);
window.potoranReadouts = r;
"""

WATCH = """
var boxes = arguments[0];
var ctx = document.getElementById('screen').getContext('2d');
var sum = function (b) {
  var d = ctx.getImageData(b[0], b[1], b[2] - b[0], b[3] - b[1]).data, h = 0;
  for (var i = 0; i < d.length; ++i) h = (h * 31 + d[i]) | 0;
  return h;
};
var w = { first: boxes.map(sum), seen: boxes.map(function () { return null; }) };
w.timer = setInterval(function () {
  boxes.forEach(function (b, i) { if (w.seen[i] === null && sum(b) !== w.first[i]) w.seen[i] = performance.now(); });
}, 5);
window.potoranWatch = w;
"""


def title_matches(page, ref, seconds=10):
    end = time.time() + seconds
    diff = None
    while time.time() < end:
        diff = pd.differing(page.canvas(), ref.title)
        if diff == 0:
            return 0
        time.sleep(0.2)
    return diff


def await_title(page, ref, name):
    diff = title_matches(page, ref)
    return check(diff == 0, name, "%s pixels differ from the replay's title" % diff if diff else "")


def compare_schedule(name, page_tones, ref_tones, audio_state=None):
    """The page's tones and rests from the announcement on against the replay's, as far as the
    page got; onsets from the announcement within a few ms, and the same in the audio clock."""
    mine = Reference.from_announcement(None, [t[:3] for t in page_tones])
    theirs = Reference.from_announcement(None, ref_tones)
    n = min(len(mine), len(theirs))
    problems = []
    worst = 0.0
    for i in range(n):
        a, b = mine[i], theirs[i]
        if a[1] != b[1] or abs(a[2] - b[2]) > 0.5:
            problems.append("tone %d: %s Hz %s ms, replay %s Hz %s ms" % (i, a[1], a[2], b[1], b[2]))
        worst = max(worst, abs(a[0] - b[0]))
    beeps = sum(1 for t in mine[:n] if t[1] == 800)
    ok = n >= 10 and beeps >= 3 and not problems and worst <= ONSET_TOLERANCE_MS
    check(ok, name + ": the schedule is the replay's",
          "%d tones and rests, %d beeps, worst onset %.2f ms%s" %
          (n, beeps, worst, ("; " + "; ".join(problems[:3])) if problems else ""))
    if audio_state is None:
        return
    if audio_state != "running":
        skip(name + ": tones on Web Audio", "the browser's audio context is %s (no sound device)" % audio_state)
        return
    # What reached Web Audio, heard when the browser's output timestamps say.
    start = next(t for t in page_tones if t[1] == 200)
    heard = [t for t in page_tones if t[1] > 0 and t[0] >= start[0] and t[3] is not None]
    if start[3] is None or len(heard) < 4:
        check(False, name + ": tones on Web Audio", "%d of the tones reached the audio context" % len(heard))
        return
    worst = max(abs((t[3] - start[3]) - (t[0] - start[0])) for t in heard)
    check(worst <= AUDIO_TOLERANCE_MS, name + ": tones on Web Audio at the schedule's times",
          "%d tones, worst %.2f ms" % (len(heard), worst))


def arrivals_unmatched(tones, zero, shown):
    """The beeps of the page's tone log, as the time of day (seconds, fractional) their rests
    started, and those of the shown arrival times (minutes*60 + seconds) that no beep accounts
    for. A step reads the time of day, shows it and then queues the rest before its beep; the
    page may hand control to the browser in between to show what was drawn, so the reading comes
    a little before the rest starts, by up to a held-up wait (100 ms) and the drawing. A reading
    within ARRIVAL_SLACK_S of its rest's start, either side, counts."""
    starts = [zero + tones[i - 1][0] / 1000 for i in range(1, len(tones)) if tones[i][1] == 800]
    # Each beep accounts for one shown second within its window: matched in the order the
    # windows end, each to the earliest second still free, so that no choice takes another's.
    windows = sorted(((int(t - ARRIVAL_SLACK_S), int(t + ARRIVAL_SLACK_S)) for t in starts),
                     key=lambda w: w[1])
    unmatched = sorted(shown)
    for lo, hi in windows:
        hit = next((v for v in unmatched if any(v == x % 3600 for x in range(lo, hi + 1))), None)
        if hit is not None:
            unmatched.remove(hit)
    return starts, unmatched


def rest_times(starts):
    """The rests' start times as mm:ss.ss, for failure lines."""
    return ["%02d:%05.2f" % (t % 3600 // 60, t % 60) for t in starts]


def draw_lines_by_touch(page, ends):
    """On the graph, from the line drawing's button: a rubber band dragged to each of `ends`
    and lifted there, each confirmed with "決定"."""
    page.tap(585, 200)
    time.sleep(0.6)
    for end in ends:
        page.drag([(end[0] - 40, end[1] + 20), end], pause=0.2)
        time.sleep(0.7)
        page.tap(150, 15)
        time.sleep(1.8)


def depth_at(y):
    return round((y - 201) * 50 / 32)


def seconds_of(clock):
    h, m, s = clock.split(":")
    return int(h) * 3600 + int(m) * 60 + int(s)


# The scenarios.

def titles(driver, server, page_path, ref):
    page = pd.Page(driver, server.url(os.path.basename(page_path)))
    await_title(page, ref, "http://: the title equals the replay's snapshot")
    page = pd.Page(driver, "file://" + os.path.abspath(page_path))
    await_title(page, ref, "file://: the title equals the replay's snapshot")
    return page


def layout_and_saving(driver, page, ref, engine):
    """The screen fitted beside or below the buttons, centred, again on resize: at a whole
    number of device pixels a pixel where that fills three quarters of the room's width, else
    filling the room (the sharp rule); Alt+Enter toggles full screen; the saved PNG is the screen."""
    problems = []
    for size in [(1400, 900), (1900, 1000), (800, 1100), (1500, 1000)]:
        driver.set_window_size(*size)
        time.sleep(0.5)
        f = page.js("var r = document.getElementById('screen').getBoundingClientRect();"
                    "var k = document.getElementById('keys').getBoundingClientRect();"
                    "return [r.left, r.top, r.width, r.height, devicePixelRatio, innerWidth, innerHeight,"
                    " k.left, k.top, document.getElementById('keys').className, Module.potoranPage.screen.rule];")
        left, top, w, h, ratio, vw, vh, kl, kt, where, rule = f
        scale = w * ratio / 640
        upright = vh > vw
        free_w, free_h = (vw, kt) if upright else (kl, vh)
        most = min(free_w * ratio / 640, free_h * ratio / 400)
        whole = int(most) >= 1 and int(most) >= 0.75 * most
        if rule != ("whole" if whole else "sharp"):
            problems.append("%s: the %s rule, %.2f would fit" % (size, rule, most))
        elif whole and (abs(scale - round(scale)) > 1e-6 or abs(h * ratio / 400 - scale) > 1e-6 or
                        round(scale) != int(most)):
            problems.append("%s: %.3f device pixels a pixel, %s would fit" % (size, scale, int(most)))
        elif not whole and abs(w - min(free_w, free_h * 1.6)) > 1:
            problems.append("%s: %.1f CSS px wide in a room of %.0f x %.0f" % (size, w, free_w, free_h))
        if abs(left - (free_w - w) / 2) > 1 or abs(top - (free_h - h) / 2) > 1:
            problems.append("%s: not centred (%s, %s)" % (size, left, top))
        if where.split()[0] != ("below" if upright else "beside"):
            problems.append("%s: buttons %s" % (size, where))
    driver.set_window_size(*pd.WINDOW)
    time.sleep(0.5)
    check(not problems, "the screen is fitted by its rule and centred", "; ".join(problems))
    # Read back while it is written, an accelerated canvas broke WebKitGTK's page process.
    kept = page.js("var c = Module.potoranPage.screen.context;"
                   "return c.getContextAttributes ? c.getContextAttributes().willReadFrequently : null;")
    if kept is None:
        skip("the screen's canvas kept in memory", "the browser does not report a context's attributes")
    else:
        check(kept, "the screen's canvas is kept in memory, for the reads of every frame", "willReadFrequently %s" % kept)

    if engine == "chromium":
        page.key_chord("alt", "enter")
        full = page.wait_for("return !!document.fullscreenElement;", 5)
        page.key_chord("alt", "enter")
        back = page.wait_for("return !document.fullscreenElement;", 5)
        check(bool(full) and bool(back), "Alt+Enter toggles full screen", "full %s, back %s" % (full, back))
        folder = tempfile.mkdtemp(prefix="potoran-saved-")
        driver.execute_cdp_cmd("Page.setDownloadBehavior", {"behavior": "allow", "downloadPath": folder})
        page.page_button("save")
        saved = []
        # A loaded machine may take seconds over the download.
        for _ in range(300):
            saved = [n for n in os.listdir(folder) if n.endswith(".png")]
            if saved:
                break
            time.sleep(0.05)
        named = bool(saved) and re.fullmatch(r"potoran-\d{8}-\d{6}\.png", saved[0]) is not None
        diff = pd.differing(pd.png_rgb(os.path.join(folder, saved[0])), ref.title) if saved else None
        check(named and diff == 0, "the saved PNG is the screen, named after the date and time",
              "%s, %s pixels differ" % (saved, diff))
        shutil.rmtree(folder, ignore_errors=True)


def farewell(page, ref):
    page.mouse_click(545, 350)
    ended = page.wait_for("return Module.potoranPage.ended", 15)
    state = page.ended()
    check(bool(ended) and state[0] == 0 and state[1] != "none" and
          state[2] == "終了しました。ページを再読み込みすると、もう一度始まります。",
          "a mouse click on the end button ends in the farewell and the closing line", repr(state))
    check("おつかれさまでした。　またね！" in page.text_row(11), "the farewell stays on the screen",
          repr(page.text_row(11).strip()))


def lesson_by_touch(driver, server, page_path, ref, engine):
    page = pd.Page(driver, server.url(os.path.basename(page_path)),
                   touch="webdriver" if engine == "chromium" else "synthetic")
    if not await_title(page, ref, "touch: title"):
        return
    if page.touch == "synthetic":
        page.start_sound()
    page.tap(100, 350)
    time.sleep(1.5)
    # The finger goes down in the cross-section and drags to the hypocentre; the depth readout
    # (row 2, columns 18-20) follows it.
    path = [(250, 330), (270, 300), (290, 260), (305, 230), (320, 201)]
    page.js(READOUTS)
    page.js(WATCH, [ORIGIN_BOX, GIFU_BOX])
    page.drag(path, pause=0.4, hold_at_end=0.2)
    shown = page.js("clearInterval(window.potoranReadouts.timer); return window.potoranReadouts.seen;")
    wanted = [str(depth_at(y)) for _, y in path]
    at = 0
    for value in shown:
        if at < len(wanted) and value == wanted[at]:
            at += 1
    check(at == len(wanted), "touch: the depth readout follows the finger",
          "wanted %s in turn, shown %s" % (wanted, shown))
    expected = ref.gifu_text_ms()
    seen = page.wait_for("var w = window.potoranWatch, s = w.seen;"
                         "if (s[0] === null || s[1] === null) return null;"
                         "clearInterval(w.timer); return s;",
                         expected / 1000 + 10)
    if seen:
        shown = seen[1] - seen[0]
        check(abs(shown - expected) <= SCREEN_TOLERANCE_MS,
              "touch: Gifu's P time on the panel at the replay's time",
              "%.0f ms after the origin time, replay %d ms" % (shown, expected))
    else:
        check(False, "touch: Gifu's P time on the panel", "not seen")
    # What the panel shows for Gifu's P point.
    origin = page.columns(4, 2, 9)
    gifu_p = page.columns(3, 51, 55)
    distances = [int(page.columns(2, 45 + 7 * i, 47 + 7 * i)) for i in range(5)]
    gifu_km = distances[1]
    # The waves stopped from the page's button: the result panel is the replay's.
    time.sleep(1.0)
    page.page_button("key-esc")
    time.sleep(1.0)
    diff = pd.differing(page.canvas(), ref.stopped, RESULT_PANEL)
    check(diff == 0, "page button Esc stops the waves: the result panel is the replay's", "%d pixels differ" % diff)
    compare_schedule("touch", page.tones(), ref.quake, page.audio_state())

    # The graph: the result panel's end button, the graph section, Gifu's P point plotted.
    page.tap(407, 291)
    time.sleep(2.5)
    page.tap(280, 350)
    time.sleep(1.5)
    o = seconds_of(origin)
    p = o - o % 3600 + seconds_of("00:" + gifu_p)
    if p < o:
        p += 3600
    wide = max(distances) > 600
    x = round((p - (o - o % 30)) * (1.5 if wide else 2.5) + 60)
    y = round(240 - gifu_km * (0.2333 if wide else 0.35))
    page.tap(585, 110)
    time.sleep(0.5)
    before = len(page.tones())
    page.tap(x, y)
    time.sleep(2.0)
    after = [t[1] for t in page.tones()[before:] if t[1] > 0]
    check(len(after) >= 6 and 100 not in after, "touch: Gifu's P point plotted at (%d, %d) and taken as right" % (x, y),
          "tones after the tap: %s" % after)
    # Both lines: the rubber band dragged and lifted, each confirmed with "決定".
    draw_lines_by_touch(page, [(x + 150, y - 60), (x + 250, y - 40)])
    page.tap(585, 287)
    time.sleep(2.5)
    # The analysis: the time axis read, left with a long press.
    page.tap(430, 350)
    time.sleep(1.0)
    page.tap(585, 110)
    time.sleep(0.8)
    page.drag([(280, 240), (300, 240)], pause=0.3)
    time.sleep(0.3)
    reading = "\n".join(page.text())
    page.long_press(300, 240)
    time.sleep(0.6)
    left = "\n".join(page.text())
    # The time axis's readout stands on the text plane while the tool reads.
    check("経過時間" in reading and "経過時間" not in left, "touch: the reading tool is left with a long press",
          "readout while reading: %s, after: %s" % ("経過時間" in reading, "経過時間" in left))
    page.tap(585, 287)
    time.sleep(2.5)
    page.tap(545, 350)
    ended = page.wait_for("return Module.potoranPage.ended", 15)
    check(bool(ended), "touch: the lesson ends at the farewell", repr(page.ended()))


def keys(driver, server, page_path, ref):
    page = pd.Page(driver, server.url(os.path.basename(page_path)))
    if not await_title(page, ref, "keys: title"):
        return
    # The graph before any simulation: a notice, ended with "次へ".
    page.mouse_click(280, 350)
    time.sleep(1.5)
    diff = pd.differing(page.canvas(), ref.notice, NOTICE_PANEL)
    check(diff == 0, "the notice is the replay's", "%d pixels differ" % diff)
    page.page_button("key-enter")
    await_title(page, ref, "the notice ends with the page's 次へ, back on the title")
    for how in ["page button", "keyboard"]:
        page.mouse_click(100, 350)
        time.sleep(1.5)
        if how == "page button":
            page.page_button("key-f10")
        else:
            page.key("f10")
        await_title(page, ref, "%s F10 leaves the simulation" % how)
    for how in ["page button", "keyboard"]:
        page.mouse_click(100, 350)
        time.sleep(1.5)
        page.mouse_click(320, 201)
        time.sleep(2.0)
        if how == "page button":
            page.page_button("key-esc")
        else:
            page.key("esc")
        time.sleep(1.0)
        diff = pd.differing(page.canvas(), ref.stopped, RESULT_PANEL)
        check(diff == 0, "%s Esc stops the waves: the result panel is the replay's" % how, "%d pixels differ" % diff)
        page.mouse_click(407, 291)
        await_title(page, ref, "%s Esc: the result panel's end button, back on the title" % how)


def pointer_keys(driver, server, page_path, ref):
    """The pointer keys through the page's switch "キーボードで操作" and real keys: the page sends
    each press as event 1 (second field: bit 0 Shift, bit 1 a repeat) and each release as
    event 5; a repeat, which WebDriver cannot make, is a KeyboardEvent dispatched on the screen."""
    # The switch is remembered: the scenario starts and leaves the browser with nothing kept.
    pd.Page(driver, server.url(os.path.basename(page_path))).js("localStorage.clear();")
    page = pd.Page(driver, server.url(os.path.basename(page_path)))
    try:
        pointer_keys_on(driver, page, ref)
    finally:
        page.js("localStorage.clear();")


def pointer_keys_on(driver, page, ref):
    if not await_title(page, ref, "pointer keys: title"):
        return
    cursor = "var S = Module.potoranPage.screen; return [S.cursorX, S.cursorY, S.cursorShown];"
    repeat = ("document.activeElement.dispatchEvent(new KeyboardEvent('keydown', {key: arguments[0],"
              " code: arguments[1], shiftKey: arguments[2], repeat: true, bubbles: true, cancelable: true}));")

    def settled(expected):
        end = time.time() + 5
        got = None
        while time.time() < end:
            got = page.js(cursor)
            if got == expected:
                break
            time.sleep(0.1)
        return got

    def switch():
        page.page_button("settings")
        driver.find_element("id", "settings-pointer-keys").click()
        page.page_button("settings")

    switch()
    on = page.js("return [document.getElementById('settings-pointer-keys').checked,"
                 " document.activeElement.id];")
    check(on == [True, "screen"], "pointer keys: switched on, the keys go to the screen", repr(on))
    # What the page queues for the program, as it queues it.
    page.js("var W = Module.potoranPage.waits, push = W.push; window.potoranQueued = [];"
            "W.push = function (k, a, b) { window.potoranQueued.push([k, a | 0, b | 0]); push(k, a, b); };")
    queued = "var q = window.potoranQueued; window.potoranQueued = []; return q;"
    # The title leaves the cursor on " グラフにしよう" at (340, 350): left 1, up 8, right 8
    # twice (the second a repeat), down 1.
    K = Keys
    ActionChains(driver).send_keys(K.ARROW_LEFT).key_down(K.SHIFT).send_keys(K.ARROW_UP) \
        .key_down(K.ARROW_RIGHT).perform()
    page.js(repeat, "ArrowRight", "ArrowRight", True)
    ActionChains(driver).key_up(K.ARROW_RIGHT).key_up(K.SHIFT).send_keys(K.ARROW_DOWN).perform()
    got = settled([355, 343, True])
    check(got == [355, 343, True], "pointer keys: the arrows move 1 pixel, with Shift 8, repeated too",
          "cursor at %s" % got)
    sent = page.js(queued)
    expected = [[1, 0x302, 0], [5, 0x302, 0], [1, 0x300, 1], [5, 0x300, 0], [1, 0x303, 1], [1, 0x303, 3],
                [5, 0x303, 0], [1, 0x301, 0], [5, 0x301, 0]]
    check(sent == expected, "pointer keys: each press with its Shift and repeat bits, each release as event 5",
          "%s" % sent)
    waiting = page.js("return Module._potoranKeysWaiting();")
    check(waiting == 0, "pointer keys: the arrows stay out of the key buffer", "%s keys" % waiting)
    # Shift+left, then Space held down: the button is down from its press.
    ActionChains(driver).key_down(K.SHIFT).send_keys(K.ARROW_LEFT).key_up(K.SHIFT).key_down(K.SPACE).perform()
    time.sleep(1.5)
    diff = pd.differing(page.canvas(), ref.notice, NOTICE_PANEL)
    check(diff == 0, "pointer keys: Space clicks the graph entry; its notice is the replay's",
          "%d pixels differ" % diff)
    # Held, Space repeats: no answer to the notice; let go and pressed again, it is one.
    page.js(repeat, " ", "Space", False)
    time.sleep(0.5)
    diff = pd.differing(page.canvas(), ref.notice, NOTICE_PANEL)
    check(diff == 0, "pointer keys: a held Space's repeat does not answer the notice", "%d pixels differ" % diff)
    ActionChains(driver).key_up(K.SPACE).pause(0.1).send_keys(K.SPACE).perform()
    await_title(page, ref, "pointer keys: Space answers the notice, back on the title")
    # Space held when the window loses the focus: its release goes elsewhere, so the page sends
    # it on the blur, and once only. Up in the title's sky first, where a click does nothing.
    ActionChains(driver).key_down(K.SHIFT).send_keys(*[K.ARROW_UP] * 8).key_up(K.SHIFT).perform()
    page.js(queued)
    ActionChains(driver).key_down(K.SPACE).perform()
    time.sleep(0.3)
    page.js("window.dispatchEvent(new Event('blur'));")
    time.sleep(0.3)
    ActionChains(driver).key_up(K.SPACE).perform()
    time.sleep(0.3)
    sent = page.js(queued)
    check(sent == [[1, 0x20, 0], [5, 0x20, 0]] and await_title(page, ref, "pointer keys: nothing clicked in the sky"),
          "pointer keys: a blur lets go of a held Space, its later release is not sent again", repr(sent))
    start = page.js(cursor)[:2]
    switch()
    time.sleep(0.5)
    before = page.js("return Module._potoranKeysWaiting();")
    ActionChains(driver).send_keys(K.ARROW_LEFT, K.SPACE).perform()
    time.sleep(0.5)
    waiting = page.js("return Module._potoranKeysWaiting();") - before
    got = page.js(cursor)
    check(waiting == 2 and got[:2] == start,
          "pointer keys off: the arrow and Space go into the buffer, nothing moves",
          "%s keys, cursor at %s" % (waiting, got))


def saved_png(driver, page):
    """The PNG the page's "画像を保存" writes, as raw RGB (Chromium, which downloads through CDP)."""
    folder = tempfile.mkdtemp(prefix="potoran-saved-")
    try:
        driver.execute_cdp_cmd("Page.setDownloadBehavior", {"behavior": "allow", "downloadPath": folder})
        page.page_button("save")
        # A loaded machine may take seconds over the download.
        for _ in range(300):
            saved = [n for n in os.listdir(folder) if n.endswith(".png")]
            if saved:
                return pd.png_rgb(os.path.join(folder, saved[0]))
            time.sleep(0.05)
        return None
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def colours(driver, server, page_path, ref, engine):
    page = pd.Page(driver, server.url(os.path.basename(page_path)))
    if not await_title(page, ref, "colours: title"):
        return

    def shows(screen, box=(0, 0, 640, 400)):
        diff = None
        for _ in range(40):
            diff = pd.differing(page.canvas(), screen, box)
            if diff == 0:
                break
            time.sleep(0.05)
        return diff

    program = "Module.potoranProgram.setColours(arguments[0]);"
    page.js(program, "cud")
    diff = shows(ref.title_cud)
    check(diff == 0, "setColours('cud'): the title in the replay's colours cud", "%s pixels differ" % diff)
    if engine == "chromium":
        png = saved_png(driver, page)
        diff = pd.differing(png, ref.title_cud) if png else None
        check(diff == 0, "the saved PNG shows the colours the pupil sees", "%s pixels differ" % diff)
    page.mouse_click(280, 350)
    time.sleep(1.5)
    diff = shows(ref.notice_cud, NOTICE_PANEL)
    check(diff == 0, "the notice in the replay's colours cud", "%s pixels differ" % diff)
    # The notice waits for a key alone: the canvas changes all the same, without input.
    page.js(program, "standard")
    back = shows(ref.notice, NOTICE_PANEL)
    page.js(program, "cud")
    again = shows(ref.notice_cud, NOTICE_PANEL)
    check(back == 0 and again == 0, "while the notice waits for a key, the colours switch at once",
          "standard %s, cud %s pixels differ" % (back, again))
    page.page_button("key-enter")
    diff = shows(ref.title_cud)
    page.js(program, "standard")
    check(diff == 0 and await_title(page, ref, "setColours('standard'): the standard title again"),
          "次へ: back on the title in colours cud", "%s pixels differ" % diff)


def hidden_tab(driver, server, page_path, ref, engine):
    page = pd.Page(driver, server.url(os.path.basename(page_path)))
    if not await_title(page, ref, "hidden: title"):
        return
    page.mouse_click(100, 350)
    time.sleep(1.5)
    page.mouse_click(320, 201)
    time.sleep(3)
    main = driver.current_window_handle
    # A tab that plays sound keeps its timers; one that does not (muted, no sound device) has
    # them slowed. Chromium here slows this light page's timers little, but a Chromebook freezes
    # hidden tabs: the page is frozen for most of the time it is hidden, as that does.
    page.js("var a = Module.potoranPage.sound.audio; if (a) a.suspend();")
    if engine == "chromium":
        driver.execute_cdp_cmd("Page.setWebLifecycleState", {"state": "frozen"})
        driver.switch_to.new_window("tab")
        driver.get("about:blank")
    else:
        driver.minimize_window()
    time.sleep(HIDDEN_S)
    if engine == "chromium":
        driver.close()
        driver.switch_to.window(main)
        driver.execute_cdp_cmd("Page.setWebLifecycleState", {"state": "active"})
    else:
        driver.set_window_rect(0, 0, pd.WINDOW[0], pd.WINDOW[1])
    time.sleep(3)
    states = [s[1] for s in page.js("return Module.potoranPage.visibility;")]
    caught = page.largest_catch_up_ms()
    if "hidden" not in states:
        skip("hidden tab", "the page was never hidden (%s)" % states)
    tones = page.tones()
    compare_schedule("hidden %d s" % HIDDEN_S, tones, ref.quake)
    # Every arrival time shown is the clock at the time the step read it: as the tone before its
    # beep started (or a little after).
    zero = page.clock_at_zero()
    shown = []
    for row in (3, 4):
        for i in range(5):
            cell = page.columns(row, 44 + 7 * i, 48 + 7 * i)
            if cell[2:3] == ":" and cell.replace(":", "").isdigit():
                shown.append(int(cell[:2]) * 60 + int(cell[3:]))
    expected, unmatched = arrivals_unmatched(tones, zero, shown)
    if engine == "chromium":
        check(caught > HIDDEN_S * 1000 / 2, "hidden %d s: the clock caught up after the freeze" % HIDDEN_S,
              "largest catch-up %.0f ms" % caught)
    check(len(shown) == len(expected) and len(shown) >= 3 and not unmatched,
          "hidden %d s: every arrival time as the clock stood at its step" % HIDDEN_S,
          "%d shown, %d beeps, unmatched %s, rests before the beeps at %s, largest catch-up %.0f ms,"
          " visibility %s" % (len(shown), len(expected), unmatched, rest_times(expected), caught, states))


def main():
    engine, build, page_path, data = pd.page_arguments(__doc__)
    ref = Reference(build, data)
    server = pd.Server(os.path.dirname(os.path.abspath(page_path)))
    driver, cleanup = pd.start_browser(engine)
    print("browser: %s" % pd.version(driver))
    try:
        def titles_and_end():
            page = titles(driver, server, page_path, ref)
            layout_and_saving(driver, page, ref, engine)
            farewell(page, ref)

        scenarios = {"titles": titles_and_end,
                     "touch": lambda: lesson_by_touch(driver, server, page_path, ref, engine),
                     "keys": lambda: keys(driver, server, page_path, ref),
                     "pointer": lambda: pointer_keys(driver, server, page_path, ref),
                     "colours": lambda: colours(driver, server, page_path, ref, engine),
                     "hidden": lambda: hidden_tab(driver, server, page_path, ref, engine)}
        # BROWSER_SCENARIOS=touch,keys runs only those.
        pd.run_scenarios(scenarios, "BROWSER_SCENARIOS")
    finally:
        cleanup()
        server.close()
    return pd.summary(results)


if __name__ == "__main__":
    sys.exit(main())
