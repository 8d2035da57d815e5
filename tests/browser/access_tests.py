#!/usr/bin/python3
"""The page's access features, build-web/potoran.html, in a real browser, against the replay:
 - "色覚に配慮した色" in "設定" turns the canvas into the replay's "colours cud" title and is
   remembered after a reload, off again too; where storage throws it still switches, and is
   not remembered;
 - Tab reaches every control of the page in the page's order, each with a visible focus ring,
   none of the Tabs reaching the program, Shift+Tab back to the screen; no ring at the start;
 - a key on a focused control acts on that control and not on the program: Enter on "使い方"
   opens the guide, Enter on "設定" opens the panel, Enter on "次へ (Enter)" gives its one key,
   Esc gives the focus back to the screen; with nothing focused a key is the program's; with
   "設定" open, Tab goes through its controls, in order, before "全画面";
 - "キーボードで操作" switched on from the keyboard alone, then by keys alone: the title's
   simulation entry, a hypocentre walked to with the arrows and chosen with Space, the waves'
   first arrivals as the replay's for the same hypocentre;
 - meanwhile the live region receives the prompt, the notice and the arrival times, and never
   the clock's seconds (nor the readouts that followed the pointer); the canvas has a name.
Usage: access_tests.py chromium|webkit BUILD_DIR PAGE DATA_DIR"""

import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_driver as pd  # noqa: E402
from page_driver import check, results  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

# The page's controls in the order Tab reaches them, the settings panel closed.
TAB_ORDER = ["key-esc", "key-f10", "key-enter", "save", "handin-forget", "handin-name",
             "handin-reflection", "handin", "questions", "settings", "fullscreen"]
# ... and with it open, those of the panel after 設定 (前回の続きを消す is greyed, nothing kept).
PANEL_ORDER = ["settings-colours", "settings-pointer-keys", "settings-furigana", "settings-check",
               "lesson-open", "guide"]
# The hypocentre right under Matsumoto (0 km from it: its P and S arrive at once).
HYPOCENTRE = (320, 201)


class Reference:
    def __init__(self, build, data):
        out = pd.replay(build, data, "wait 3000\nsnap @title.png\n")
        self.title = pd.png_rgb(os.path.join(out, "title.png"))
        out = pd.replay(build, data, "colours cud\nwait 3000\nsnap @title.png\n")
        self.title_cud = pd.png_rgb(os.path.join(out, "title.png"))
        out = pd.replay(build, data, "wait 1500\nclick 100 350\nwait 1200\nmouse %d %d\nwait 320\n"
                        "click %d %d\nwait 3000\ntext @quake.txt\n" % (HYPOCENTRE * 2))
        with open(os.path.join(out, "quake.txt"), encoding="utf-8") as f:
            self.quake = f.read().splitlines()


def shows(page, screen, seconds=5):
    diff = None
    end = time.time() + seconds
    while time.time() < end:
        diff = pd.differing(page.canvas(), screen)
        if diff == 0:
            return 0
        time.sleep(0.1)
    return diff


def fresh_page(driver, server, page_path, ref, name):
    """The page loaded with nothing remembered, showing its title."""
    url = server.url(os.path.basename(page_path))
    pd.Page(driver, url)
    driver.execute_script("localStorage.clear();")
    page = pd.Page(driver, url)
    diff = shows(page, ref.title, 10)
    check(diff == 0, "%s: the title" % name, "%s pixels differ" % diff)
    return page if diff == 0 else None


def keys_waiting(page):
    return page.js("return Module._potoranKeysWaiting();")


def focused(page):
    return page.js("var a = document.activeElement; return a ? a.id || a.tagName : null;")


def press(driver, *keys):
    ActionChains(driver).send_keys(*keys).perform()


def tab_to(driver, page, element_id, most=20):
    """Tab until `element_id` has the focus; the ids passed on the way."""
    passed = []
    for _ in range(most):
        press(driver, Keys.TAB)
        passed.append(focused(page))
        if passed[-1] == element_id:
            break
    return passed


RING = """
var e = arguments[0] ? document.getElementById(arguments[0]) : document.activeElement;
var s = getComputedStyle(e);
return s.outlineStyle !== 'none' && parseFloat(s.outlineWidth) >= 2;
"""


def colours(driver, server, page_path, ref):
    page = fresh_page(driver, server, page_path, ref, "colours switch")
    if not page:
        return
    page.page_button("settings")
    page.d.find_element("id", "settings-colours").click()
    diff = shows(page, ref.title_cud)
    check(diff == 0, "色覚に配慮した色 on: the replay's colours cud title", "%s pixels differ" % diff)
    check(focused(page) == "screen", "switched by a click, the keys are the program's again", focused(page))
    page = pd.Page(driver, server.url(os.path.basename(page_path)))
    diff = shows(page, ref.title_cud, 10)
    on = page.js("return document.getElementById('settings-colours').checked;")
    check(diff == 0 and on, "色覚に配慮した色 is remembered after a reload",
          "%s pixels differ, switch %s" % (diff, on))
    page.page_button("settings")
    page.d.find_element("id", "settings-colours").click()
    diff = shows(page, ref.title)
    page = pd.Page(driver, server.url(os.path.basename(page_path)))
    again = shows(page, ref.title, 10)
    check(diff == 0 and again == 0, "switched off, the standard title, after a reload too",
          "%s and %s pixels differ" % (diff, again))
    # Storage that throws: the switch works, and nothing is remembered.
    page.js("Storage.prototype.setItem = function () { throw new Error('refused'); };")
    page.page_button("settings")
    page.d.find_element("id", "settings-colours").click()
    diff = shows(page, ref.title_cud)
    page = pd.Page(driver, server.url(os.path.basename(page_path)))
    again = shows(page, ref.title, 10)
    check(diff == 0 and again == 0, "storage that throws: switched all the same, not remembered",
          "%s and %s pixels differ" % (diff, again))


def tab_order(driver, server, page_path, ref):
    page = fresh_page(driver, server, page_path, ref, "tab order")
    if not page:
        return
    ring = page.js("return getComputedStyle(document.getElementById('stage')).outlineStyle;")
    check(focused(page) == "screen" and ring == "none",
          "at the start the screen has the focus, with no ring round it", "%s, %s" % (focused(page), ring))
    order, rings = [], []
    for _ in TAB_ORDER:
        press(driver, Keys.TAB)
        order.append(focused(page))
        rings.append(page.js(RING, None))
    check(order == TAB_ORDER, "Tab reaches every control in the page's order", repr(order))
    check(all(rings), "each has a visible focus ring", repr(list(zip(order, rings))))
    back = []
    for _ in TAB_ORDER:
        ActionChains(driver).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT).perform()
        back.append(focused(page))
    ring = page.js(RING, "stage")
    check(back == list(reversed(TAB_ORDER))[1:] + ["screen"] and ring,
          "Shift+Tab goes back to the screen, which then shows its ring", "%r, ring %s" % (back, ring))
    check(keys_waiting(page) == 0 and shows(page, ref.title) == 0,
          "no Tab reached the program", "%s keys waiting" % keys_waiting(page))
    pd.Page(driver, server.url(os.path.basename(page_path)))  # the profile's windows stay one


def enter_on_controls(driver, server, page_path, ref):
    page = fresh_page(driver, server, page_path, ref, "keys on controls")
    if not page:
        return
    tab_to(driver, page, "settings")
    press(driver, Keys.ENTER)
    expanded = page.js("var p = document.getElementById('settings-panel');"
                       "return [document.activeElement.id, !p.hidden,"
                       " document.getElementById('settings').getAttribute('aria-expanded')];")
    check(expanded[1:] == [True, "true"] and expanded[0] == "settings" and keys_waiting(page) == 0,
          "Enter on a focused 設定 opens its panel, and does not reach the program",
          "%r, %s keys waiting" % (expanded, keys_waiting(page)))
    passed, rings = [], []
    for _ in PANEL_ORDER:
        press(driver, Keys.TAB)
        passed.append(focused(page))
        rings.append(page.js(RING, None))
    windows = len(driver.window_handles)
    press(driver, Keys.ENTER)
    opened = None
    end = time.time() + 10
    while time.time() < end and opened is None:
        if len(driver.window_handles) > windows:
            opened = True
        time.sleep(0.1)
    main = driver.current_window_handle
    for w in driver.window_handles:
        if w != main:
            driver.switch_to.window(w)
            driver.close()
    driver.switch_to.window(main)
    check(passed == PANEL_ORDER and all(rings), "with 設定 open, Tab goes on through its controls in order,"
          " each with its ring", "%r, rings %s" % (passed, rings))
    check(bool(opened) and keys_waiting(page) == 0,
          "Enter on a focused 使い方 opens the guide, and does not reach the program",
          "windows %d -> %d, %s keys waiting" % (windows, len(driver.window_handles) + (1 if opened else 0),
                                                 keys_waiting(page)))
    # Back from 使い方 to 設定, through the controls between them; after the panel, 全画面.
    ActionChains(driver).key_down(Keys.SHIFT).send_keys(*[Keys.TAB] * len(PANEL_ORDER)).key_up(Keys.SHIFT).perform()
    back_on = focused(page)
    after = tab_to(driver, page, "fullscreen")
    ActionChains(driver).key_down(Keys.SHIFT).send_keys(*[Keys.TAB] * (len(PANEL_ORDER) + 1)).key_up(Keys.SHIFT).perform()
    check(back_on == "settings" and after == PANEL_ORDER + ["fullscreen"] and focused(page) == "settings",
          "Shift+Tab from 使い方 goes back to 設定, and after the panel Tab reaches 全画面",
          "%s, then %r, then %s" % (back_on, after, focused(page)))
    press(driver, Keys.ENTER)
    closed = page.js("return document.getElementById('settings-panel').hidden;")
    tab_to(driver, page, "key-enter")
    focus_on = focused(page)
    press(driver, Keys.ENTER)
    time.sleep(0.3)
    check(closed and focus_on == "key-enter" and keys_waiting(page) == 1,
          "Enter on a focused 次へ (Enter) gives its one key", "panel closed %s, focus %s, %s keys waiting"
          % (closed, focus_on, keys_waiting(page)))
    press(driver, Keys.ESCAPE)
    time.sleep(0.3)
    check(focused(page) == "screen" and keys_waiting(page) == 1,
          "Esc on a control gives the focus back to the screen, no key to the program",
          "%s, %s keys waiting" % (focused(page), keys_waiting(page)))
    page.js("document.activeElement.blur();")
    nothing = focused(page)
    press(driver, "a")
    time.sleep(0.3)
    check(nothing == "BODY" and keys_waiting(page) == 2, "with nothing focused, a key is the program's",
          "focus %s, %s keys waiting" % (nothing, keys_waiting(page)))


def cursor(page):
    return page.js("var S = Module.potoranPage.screen; return [S.cursorX, S.cursorY];")


def walk(driver, frm, to):
    """The arrow presses from `frm` to `to`: 8 pixels a press with Shift, then 1."""
    chain = ActionChains(driver)
    for axis, minus, plus in [(0, Keys.ARROW_LEFT, Keys.ARROW_RIGHT), (1, Keys.ARROW_UP, Keys.ARROW_DOWN)]:
        d = to[axis] - frm[axis]
        key = plus if d > 0 else minus
        d = abs(d)
        if d >= 8:
            chain.key_down(Keys.SHIFT)
            for _ in range(d // 8):
                chain.send_keys(key)
            chain.key_up(Keys.SHIFT)
        for _ in range(d % 8):
            chain.send_keys(key)
    chain.perform()


def space(driver):
    ActionChains(driver).key_down(Keys.SPACE).pause(0.15).key_up(Keys.SPACE).perform()


# Every line the live region is given, kept by the test (the region itself keeps the last few).
LISTEN = """
window.potoranHeard = [];
new MutationObserver(function (records) {
  records.forEach(function (r) {
    r.addedNodes.forEach(function (n) { window.potoranHeard.push([performance.now(), n.textContent]); });
  });
}).observe(document.getElementById('live'), {childList: true});
"""

CLOCK = re.compile(r"(\d\d):(\d\d):(\d\d)")
ARRIVAL = re.compile(r"(?<![\d:])(\d\d):(\d\d)(?![\d:])")


def after_origin(text):
    """The arrival times on the panel (mm:ss on rows 3 and 4) as (row, place, seconds after the
    origin time on row 4)."""
    origin = CLOCK.search(text[3][:10])
    if not origin:
        return []
    zero = int(origin.group(2)) * 60 + int(origin.group(3))
    out = []
    for row in (2, 3):
        for m in ARRIVAL.finditer(text[row]):
            out.append((row + 1, m.start(), (int(m.group(1)) * 60 + int(m.group(2)) - zero) % 3600))
    return out


def keyboard_lesson(driver, server, page_path, ref):
    page = fresh_page(driver, server, page_path, ref, "by keyboard")
    if not page:
        return
    live = page.js("var l = document.getElementById('live'), s = document.getElementById('screen');"
                   "return [l.getAttribute('aria-live'), l.getBoundingClientRect().width,"
                   " s.getAttribute('aria-label')];")
    check(live[0] == "polite" and live[1] <= 1 and live[2],
          "a polite live region, unseen; the screen has a name", repr(live))
    page.js(LISTEN)
    # The switch from the keyboard alone: Tab to 設定, Enter, Tab to the switch, Space, Esc.
    tab_to(driver, page, "settings")
    press(driver, Keys.ENTER)
    tab_to(driver, page, "settings-pointer-keys")
    press(driver, Keys.SPACE)
    kept = focused(page)
    press(driver, Keys.ESCAPE)
    on = page.js("return document.getElementById('settings-pointer-keys').checked;")
    check(on and kept == "settings-pointer-keys" and focused(page) == "screen",
          "キーボードで操作 switched on from the keyboard; Esc, and the keys are the program's",
          "on %s, focus after Space %s, after Esc %s" % (on, kept, focused(page)))
    # The title leaves the cursor on " グラフにしよう" at (340, 350); its simulation entry is at
    # (100, 350).
    start = cursor(page)
    walk(driver, start, (100, 350))
    time.sleep(0.3)
    at = cursor(page)
    check(at == [100, 350] and keys_waiting(page) == 0,
          "the arrows walk the pointer (8 pixels with Shift), none into the key buffer",
          "from %s to %s, %s keys waiting" % (start, at, keys_waiting(page)))
    space(driver)
    time.sleep(1.2)
    sim = cursor(page)
    walking = len(page.js("return window.potoranHeard;"))
    walk(driver, sim, HYPOCENTRE)
    time.sleep(0.4)
    at = cursor(page)
    check(at == list(HYPOCENTRE), "in the simulation, the pointer walked to the hypocentre",
          "from %s to %s" % (sim, at))
    walked = len(page.js("return window.potoranHeard;"))
    space(driver)
    time.sleep(6)
    text = page.text()
    got, want = after_origin(text), after_origin(ref.quake)
    ok = (text[1][29:] == ref.quake[1][29:] and len(got) == len(want) >= 2
          and all(g[0] == w[0] and abs(g[1] - w[1]) <= 1 for g, w in zip(got, want)))
    detail = "%s, replay %s" % (got, want)
    if not ok:
        detail += "\n%s\nreplay:\n%s" % ("\n".join(text[:4]), "\n".join(ref.quake[:4]))
    check(ok, "Space chose the hypocentre: distances and the first arrivals as the replay's", detail)
    press(driver, Keys.ESCAPE)
    time.sleep(1.5)
    heard = page.js("return window.potoranHeard;")
    lines = [h[1] for h in heard]
    arrivals = [m.group(0) for row in (2, 3) for m in ARRIVAL.finditer(text[row])]
    said = [t for t in arrivals if any(t in line and ("到着" in line) for line in lines)]
    check(arrivals and said == arrivals,
          "the live region reads the arrival times, with what they are", "arrivals %s, heard %r" % (arrivals, lines))
    check(any("左クリック" in line for line in lines) and any("地震が発生しました" in line for line in lines),
          "the live region reads the prompt and the notice", repr(lines))
    # The clock ticked every second through the simulation: at most its first reading, when the
    # screen was drawn, is read.
    origin = text[3][:10].strip()
    clocks = [line for line in lines if CLOCK.search(line) and origin not in line]
    check(len(clocks) <= 1, "the clock's seconds are not read", repr(clocks))
    # The depth ("12(Km)") and the distances (bare figures, a station's name before a lone one).
    readouts = [line for line in lines[walking:walked]
                if re.search(r"\d\(Km\)", line) or re.fullmatch(r"[^\d:]*[\d ]+", line)]
    check(not readouts, "nor the readouts that followed the pointer", repr(readouts))
    check(any(line.startswith("地震発生時刻 ") and origin in line for line in lines),
          "the origin time is read, with its label above it", repr(lines))
    # Remembered: after a reload the keys are the pointer's from the start.
    page = pd.Page(driver, server.url(os.path.basename(page_path)))
    title = shows(page, ref.title, 10)
    on = page.js("return document.getElementById('settings-pointer-keys').checked;")
    start = cursor(page)
    press(driver, Keys.ARROW_LEFT)
    time.sleep(0.3)
    at = cursor(page)
    check(title == 0 and on and at == [start[0] - 1, start[1]] and keys_waiting(page) == 0,
          "キーボードで操作 is remembered: after a reload the arrows move the pointer",
          "switch %s, from %s to %s, %s keys waiting" % (on, start, at, keys_waiting(page)))
    page.js("localStorage.clear();")


def main():
    engine, build, page_path, data = pd.page_arguments(__doc__)
    ref = Reference(build, data)
    server = pd.Server(os.path.dirname(os.path.abspath(page_path)))
    driver, cleanup = pd.start_browser(engine)
    print("browser: %s" % pd.version(driver))
    try:
        scenarios = {"colours": lambda: colours(driver, server, page_path, ref),
                     "tab": lambda: tab_order(driver, server, page_path, ref),
                     "controls": lambda: enter_on_controls(driver, server, page_path, ref),
                     "keyboard": lambda: keyboard_lesson(driver, server, page_path, ref)}
        # ACCESS_SCENARIOS=tab,keyboard runs only those.
        pd.run_scenarios(scenarios, "ACCESS_SCENARIOS")
    finally:
        cleanup()
        server.close()
    return pd.summary(results)


if __name__ == "__main__":
    sys.exit(main())
