#!/usr/bin/python3
"""The page on pupils' devices, build-web/potoran.html, in a real browser:
 - the fit on an upright and a landscape iPad, a Chromebook and a phone both ways round: the
   rule chosen, the screen centred inside the room, the buttons clear of it and 44 CSS px tall,
   the screen's size that of the page before its features (KEPT_SCREEN; its place too in
   landscape),
   the hint to turn an upright phone, a tap at a screen pixel's centre landing on that pixel;
 - the sharp rule: bands of changed rows drawn again alone equal the whole screen drawn again,
   pixel for pixel;
 - the name field shows 12 full-width characters whole on each device;
 - the settings panel "設定" (on the Chromebook): there from the start with the device check's
   button and the page's three switches, off; opened beside the screen, which is fitted anew clear
   of it, a switch that joins it calling back;
 - whole device pixels at every ratio listed: a device-pixel screenshot of the title has every
   screen pixel as one k x k block of the replay's colour;
 - fingers: a slow aim clicks where it lifts (the earthquake at the lifted pixel, the point
   plotted in point mode), a press held still with a tremor is a right click, so is a tap of
   two fingers;
 - the keyboard buffer keeps 16 keys; the program stopped (an abort, an error that escapes it)
   leaves a message that says to reload;
 - printed on A4, portrait and landscape (Chromium's printToPDF): one page, the screen whole
   inside the margins and as wide as they allow, crisp, no button text, the date below.
Chromium takes its ratio as a forced device scale factor and its viewport from the DevTools
protocol, fingers from Input.dispatchTouchEvent; WebKitGTK its ratio from GDK_SCALE (whole
numbers only), its viewport from the window under Xvfb, and fingers as pointer events of type
touch dispatched in the page.
Usage: touch_fit_tests.py chromium|webkit BUILD_DIR PAGE DATA_DIR"""

import base64
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_driver as pd  # noqa: E402

from page_driver import check, results, skip  # noqa: E402,F401


# name, CSS width and height, device pixel ratio, the rule, whether the page suggests turning.
DEVICES = [
    ("iPad upright", 810, 1080, 2, "whole", False),
    ("iPad landscape", 1080, 810, 2, "sharp", False),
    ("Chromebook", 1366, 768, 1, "sharp", False),
    ("phone upright", 390, 844, 3, "sharp", True),
    ("phone landscape", 844, 390, 3, "sharp", False),
]

# The screen's rectangle on each device (left, top, width, height, CSS px) on the page before it
# had the questions, the 振り返り, the lesson kept and the settings: the page that commit
# d7d66b8^ built (its dist/potoran.html, which its sources build), on the title screen, measured
# once with this file's Session in Chromium 156 and WebKitGTK 2.50 at each device's ratio. The
# two agree but for the upright iPad's top (271.5 in Chromium, 271 in WebKitGTK). The page's
# controls since must leave the screen that size. Upright the screen is as wide as it was, but
# the buttons below it take more rows (the 振り返り under the name, the questions, 前回の続き), so
# it is centred higher up in a shorter room: there its top is not compared.
KEPT_SCREEN = {
    "iPad upright": (85, 271.5, 640, 400),
    "iPad landscape": (0, 115, 928, 580),
    "Chromebook": (0, 4, 1214, 759),
    "phone upright": (0, 488 / 3, 390, 731 / 3),
    "phone landscape": (14, 0, 624, 390),
}


def screen_kept(name, rect, upright):
    """How the screen's rectangle on device `name` differs from the old page's, or ''."""
    want = KEPT_SCREEN[name]
    parts = [0, 2, 3] if upright else [0, 1, 2, 3]
    if all(abs(rect[i] - want[i]) < 0.01 for i in parts):
        return ""
    return "the screen at %s, on the page before its features %s%s" % (
        ", ".join("%.2f" % v for v in rect), ", ".join("%.2f" % v for v in want),
        " (its top not compared)" if upright else "")

# Ratio and k for the whole-pixel screenshots; the viewport is made to fit k at that ratio, the
# buttons beside the screen or (too many for its height) below it.
# WebKitGTK's scale is a whole number, and without a report of the laid-out device pixels the
# page takes whole pixels there only where the size is whole CSS pixels.
BLOCKS = {
    "chromium": [(1, 1, "beside"), (1.25, 2, "beside"), (1.5, 2, "beside"), (1.75, 2, "beside"),
                 (2, 2, "beside"), (2.25, 2, "beside"), (3, 1, "below"), (3, 2, "beside")],
    "webkit": [(1, 1, "beside"), (2, 2, "beside"), (3, 3, "beside")],
}
# The same in Chromium's device emulation, which lays out in CSS pixels and scales the page as a
# whole: whole pixels only where they come out exact (whole CSS pixels), else the sharp rule.
EMULATED = [(3, 1, "below", "sharp"), (2, 2, "beside", "whole"), (1.75, 2, "beside", "sharp")]

# A finger's pointer event at CSS position (x, y) of the viewport.
FINGER = """
var kind = arguments[0], id = arguments[1], x = arguments[2], y = arguments[3];
document.getElementById('stage').dispatchEvent(new PointerEvent(kind, {
  pointerId: id, pointerType: 'touch', isPrimary: id === 11, clientX: x, clientY: y,
  button: kind === 'pointermove' ? -1 : 0, buttons: kind === 'pointerup' ? 0 : 1,
  width: 20, height: 20, bubbles: true, cancelable: true }));
"""

# The buttons the page hands the program, as they go.
BUTTONS = """
var P = Module.potoranPage.pointer, log = [];
var button = P.button;
P.button = function (b, down) { log.push([b, down ? 1 : 0]); button(b, down); };
window.potoranButtons = log;
"""


class Fingers:
    """Touch in CSS pixels: Chromium's DevTools touch events, or pointer events in the page, at
    the nearest whole CSS pixel in WebKit, whose pointer events carry only those."""

    def __init__(self, page, engine):
        self.page, self.engine, self.down = page, engine, {}

    def _at(self, x, y):
        return (x, y) if self.engine == "chromium" else (round(x), round(y))


    def _send(self, kind):
        points = [{"x": x, "y": y, "id": i} for i, (x, y) in sorted(self.down.items())]
        self.page.d.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": kind, "touchPoints": points})

    def press(self, finger, x, y):
        x, y = self._at(x, y)
        self.down[finger] = (x, y)
        if self.engine == "chromium":
            self._send("touchStart")
        else:
            self.page.js(FINGER, "pointerdown", 11 + finger, x, y)

    def move(self, finger, x, y):
        x, y = self._at(x, y)
        self.down[finger] = (x, y)
        if self.engine == "chromium":
            self._send("touchMove")
        else:
            self.page.js(FINGER, "pointermove", 11 + finger, x, y)

    def lift(self, finger):
        x, y = self.down.pop(finger)
        if self.engine == "chromium":
            self._send("touchEnd")
        else:
            self.page.js(FINGER, "pointerup", 11 + finger, x, y)


def centre(engine, start, scale, p):
    """Where a finger aims at the centre of screen pixel p, in CSS px from the viewport's edge,
    the screen starting at `start`: WebKit's nearest whole CSS pixel inside the screen pixel."""
    c = start + (p + 0.5) * scale
    if engine == "chromium":
        return c
    whole = round(c)
    if whole < start + p * scale:
        whole += 1
    elif whole >= start + (p + 1) * scale:
        whole -= 1
    return whole


class Session:
    """A browser at one device pixel ratio; the viewport set to a CSS size."""

    def __init__(self, engine, ratio, emulated=False):
        self.engine, self.ratio, self.emulated = engine, ratio, emulated
        screen = None
        if engine == "webkit":
            screen = (int(1500 * ratio), int(1500 * ratio))
        self.driver, self.cleanup = pd.start_browser(engine, ratio=None if emulated else ratio, screen=screen)

    def open(self, url, width, height):
        self.size(width, height)
        page = pd.Page(self.driver, url, touch="webdriver" if self.engine == "chromium" else "synthetic")
        self.size(width, height)
        return page

    def size(self, width, height, screen=None):
        """The viewport; in Chromium the display too, of `screen` or the viewport's size."""
        d = self.driver
        if self.engine == "chromium":
            screen = screen or (width, height)
            d.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                "width": width, "height": height, "deviceScaleFactor": self.ratio if self.emulated else 0,
                "mobile": False,
                "screenWidth": screen[0], "screenHeight": screen[1]})
        else:
            # The window holds a tool bar: sized again by what the page was given.
            # On a busy machine the page may not have been laid out anew yet: a frame that seems
            # smaller than its page is asked again.
            d.set_window_rect(0, 0, width, height)
            for _ in range(20):
                time.sleep(0.15)
                got = d.execute_script("return [innerWidth, innerHeight];")
                if got == [width, height]:
                    break
                rect = d.get_window_rect()
                extra = (rect["width"] - got[0], rect["height"] - got[1])
                if min(extra) < 0:
                    continue
                d.set_window_rect(0, 0, width + extra[0], height + extra[1])
        time.sleep(0.4)

    def screenshot(self):
        """The viewport in device pixels: (width, height, RGB bytes)."""
        if self.engine == "chromium":
            png = base64.b64decode(self.driver.execute_cdp_cmd("Page.captureScreenshot", {"format": "png"})["data"])
        else:
            png = self.driver.get_screenshot_as_png()
        with tempfile.NamedTemporaryFile(suffix=".png") as f:
            f.write(png)
            f.flush()
            size = subprocess.run(["identify", "-format", "%w %h", f.name], check=True,
                                  stdout=subprocess.PIPE, text=True).stdout.split()
            return int(size[0]), int(size[1]), pd.png_rgb(f.name)


LAYOUT = """
var r = document.getElementById('screen').getBoundingClientRect();
var keys = document.getElementById('keys'), k = keys.getBoundingClientRect();
var turn = document.getElementById('turn');
var shown = Array.prototype.filter.call(keys.querySelectorAll('button, input, a'), function (b) {
  return b.getClientRects().length > 0; });
var buttons = shown.map(function (b) {
  var q = b.getBoundingClientRect(); return [q.left, q.top, q.right, q.bottom, b.tagName]; });
var P = Module.potoranPage.screen;
return {left: r.left, top: r.top, width: r.width, height: r.height, vw: innerWidth, vh: innerHeight,
        ratio: devicePixelRatio, keys: [k.left, k.top, k.right, k.bottom], buttons: buttons,
        turn: getComputedStyle(turn).display !== 'none' ? turn.getBoundingClientRect().top : null,
        rule: P.rule, k: P.k, screenUpright: screen.height > screen.width,
        keysScroll: getComputedStyle(keys).overflowY === 'auto' && keys.scrollHeight > keys.clientHeight
          ? keys.scrollHeight : 0};
"""


# The sharp rule's canvas after bands of rows of noise were put on the screen, each drawn again
# by itself, against the same canvas drawn whole: the bands that differ, and how many pixels.
# The screen is put back as it was.
SHARP_BANDS = """
var S = Module.potoranPage.screen, sharp = document.getElementById('sharp');
var c = sharp.getContext('2d');
var read = function () { return new Uint32Array(c.getImageData(0, 0, sharp.width, sharp.height).data.buffer); };
var saved = new Uint32Array(S.image.data.buffer).slice(), frame = saved.slice();
var seed = 12345, faults = [];
var noise = function () { seed = (seed * 1103515245 + 12345) % 2147483648; return seed >> 7; };
[[0, 0], [1, 3], [57, 57], [120, 121], [199, 230], [300, 340], [398, 399], [399, 399]].forEach(function (b) {
  for (var i = b[0] * 640; i < (b[1] + 1) * 640; ++i) frame[i] = (noise() & 0xffffff) | 0xff000000;
  S.blit(frame);
  S.flush();  // a band handed within a frame is drawn at the next
  var partial = read();
  S.drawSharp();
  var full = read(), n = 0;
  for (var j = 0; j < full.length; ++j) if (partial[j] !== full[j]) ++n;
  if (n) faults.push('rows ' + b[0] + '-' + b[1] + ': ' + n + ' pixels');
});
S.blit(saved);
S.flush();
return [S.rule, sharp.width, sharp.height, faults, S.bands];
"""


# The name field holding a name, put back as it was: whether it took it, and the width and
# height its text needs against those shown.
NAME_FIELD = """
var f = document.getElementById('handin-name'), was = f.value;
f.value = arguments[0];
var got = [f.value === arguments[0], f.scrollWidth, f.clientWidth, f.scrollHeight, f.clientHeight];
f.value = was;
return got;
"""


def room_of(f):
    """The room the buttons (and the hint) leave: width and height, from the top left."""
    upright = f["vh"] > f["vw"]
    if upright:
        return f["vw"], (f["turn"] if f["turn"] is not None else f["keys"][1])
    return f["keys"][0], f["vh"]


def pixel_under(page, sx, sy):
    """Where the program's pointer is, as the page last placed the cursor."""
    return page.js("var P = Module.potoranPage.screen; return [P.cursorX, P.cursorY];")


def title_ready(page, ref):
    end = time.time() + 15
    while time.time() < end:
        if page.canvas() == ref:
            return True
        time.sleep(0.2)
    return False


def fit(engine, url, ref_title):
    by_ratio = {}
    for device in DEVICES:
        by_ratio.setdefault(device[3], []).append(device)
    for ratio, devices in sorted(by_ratio.items()):
        session = Session(engine, ratio)
        try:
            page = None
            for name, width, height, _, rule, hint in devices:
                if page is None:
                    page = session.open(url, width, height)
                    title_ready(page, ref_title)
                else:
                    session.size(width, height)
                fit_one(engine, session, page, name, width, height, ratio, rule, hint, ref_title)
        finally:
            session.cleanup()


def sharp_faults(shot, ratio, f, ref):
    """Along the middle device row of screen rows the same as those above and below them (so
    that nothing blends into them from above or below): a device pixel more than one device
    pixel from its screen pixel's edges has that pixel's colour, and where two colours meet at
    most one device pixel is neither of them."""
    sw, sh, data = shot
    x0, y0 = f["left"] * ratio, f["top"] * ratio
    s = f["width"] * ratio / 640
    faults = []
    rows = [y for y in range(1, 399) if ref[(y - 1) * 1920:y * 1920] == ref[y * 1920:(y + 1) * 1920] ==
            ref[(y + 1) * 1920:(y + 2) * 1920]]
    for y in rows[::3]:
        yd = int(y0 + (y + 0.5) * s)
        line = data[yd * sw * 3:(yd + 1) * sw * 3]
        want = ref[y * 1920:(y + 1) * 1920]
        odd = {}
        for xd in range(int(x0) + 1, int(x0 + 640 * s) - 1):
            u = (xd + 0.5 - x0) / s
            x = int(u)
            got = line[xd * 3:xd * 3 + 3]
            own = want[x * 3:x * 3 + 3]
            if got == own:
                continue
            edge = x + 1 if u - x > 0.5 else x
            if min(u - x, x + 1 - u) * s > 1:
                faults.append("(%d, %d) device (%d, %d): %s, not %s" % (x, y, xd, yd, got.hex(), own.hex()))
            elif 0 < edge < 640 and got in (want[(edge - 1) * 3:edge * 3], want[edge * 3:edge * 3 + 3]):
                continue
            else:
                odd[edge] = odd.get(edge, 0) + 1
        faults += ["row %d, the edge before pixel %d: %d blended device pixels" % (y, e, n)
                   for e, n in odd.items() if n > 1]
    return faults


def fit_one(engine, session, page, name, width, height, ratio, rule, hint, ref_title):
    f = page.js(LAYOUT)
    label = "%s %dx%d ratio %s" % (name, width, height, ratio)
    if [f["vw"], f["vh"], f["ratio"]] != [width, height, ratio]:
        if engine == "webkit" and f["ratio"] == ratio and f["vw"] > width:
            skip(label, "the browser's window is no narrower than %d CSS px" % f["vw"])
        else:
            check(False, label + ": the viewport", "got %sx%s ratio %s" % (f["vw"], f["vh"], f["ratio"]))
        return
    check(f["rule"] == rule, label + ": the %s rule" % rule, "the page took the %s rule" % f["rule"])
    rw, rh = room_of(f)
    problems = []
    left, top, w, h = f["left"], f["top"], f["width"], f["height"]
    if left < -0.01 or top < -0.01 or left + w > rw + 0.01 or top + h > rh + 0.01:
        problems.append("outside the room %.1f x %.1f: %.2f, %.2f, %.2f x %.2f" % (rw, rh, left, top, w, h))
    if abs(left - (rw - w) / 2) > 1 or abs(top - (rh - h) / 2) > 1:
        problems.append("not centred: %.2f, %.2f in %.1f x %.1f" % (left, top, rw, rh))
    if f["rule"] == "sharp" and abs(w - min(rw, rh * 1.6)) > 1:
        problems.append("%.1f CSS px wide, the room holds %.1f" % (w, min(rw, rh * 1.6)))
    if f["rule"] == "whole" and abs(w * ratio - 640 * f["k"]) > 1e-6:
        problems.append("%.4f CSS px wide for k = %s" % (w, f["k"]))
    for b in f["buttons"]:
        if b[3] - b[1] < 44 - 0.01 and b[4] == "BUTTON":
            problems.append("a button %.1f CSS px tall" % (b[3] - b[1]))
        if b[0] < left + w and b[2] > left and b[1] < top + h and b[3] > top:
            problems.append("a button over the screen: %s" % b[:4])
        # Below the page only inside a column that scrolls to it (a phone held sideways).
        below = b[3] > height + 0.01 and not (f.get("keysScroll") and b[3] <= f["keys"][1] + f["keysScroll"] + 0.01)
        if b[0] < -0.01 or b[1] < -0.01 or b[2] > width + 0.01 or below:
            problems.append("a button off the page: %s" % b[:4])
    check(not problems, label + ": the screen centred in the room, the buttons clear of it and 44 px tall",
          "; ".join(problems) or "%.1f x %.1f at %.1f, %.1f" % (w, h, left, top))
    changed = screen_kept(name, (left, top, w, h), height > width)
    check(not changed, label + ": the screen as large as on the page before its features"
          + (" (as wide, centred in its room)" if height > width else ", in the same place"), changed)
    field = page.js(NAME_FIELD, "山田花子" * 3)
    check(field[0] and field[1] <= field[2] and field[3] <= field[4],
          label + ": the name field shows 12 full-width characters whole",
          "value kept %s; %d x %d of %d x %d shown" % (field[0], field[1], field[3], field[2], field[4]))
    if f["rule"] == "sharp":
        page.js("document.getElementById('cursor').style.visibility = 'hidden';")
        time.sleep(0.3)
        faults = sharp_faults(session.screenshot(), ratio, f, ref_title)
        page.js("document.getElementById('cursor').style.visibility = '';")
        check(not faults, label + ": sharp, every screen pixel its colour inside, at most one blended device pixel"
              " at an edge", "; ".join(faults[:4]))
        # WebKitGTK rounds a band drawn alone otherwise: there the page finds so and draws the whole.
        rule, sw, sh, bands, alone = page.js(SHARP_BANDS)
        check(rule == "sharp" and not bands and (alone or engine != "chromium"),
              label + ": sharp, the changed rows drawn again (%s) are the whole screen drawn again, pixel for"
              " pixel (%dx%d)" % ("alone" if alone else "with the whole", sw, sh),
              "; ".join(bands) or "no pixel differs")
    if f["screenUpright"] or not hint:
        check((f["turn"] is not None) == hint, label + ": the hint to turn it %s" % ("shown" if hint else "not shown"),
              "shown" if f["turn"] is not None else "not shown")
    else:
        skip(label + ": the hint to turn it", "the display under Xvfb is not upright")
    # A tap at the centre of a few screen pixels: the program's pointer on that pixel. The title
    # takes the clicks where no button is.
    fingers = Fingers(page, engine)
    missed = []
    scale = w / 640
    for sx, sy in [(3, 2), (321, 111), (636, 397), (17, 250)]:
        x, y = centre(engine, left, scale, sx), centre(engine, top, scale, sy)
        fingers.press(0, x, y)
        time.sleep(0.05)
        fingers.lift(0)
        time.sleep(0.3)
        at = pixel_under(page, sx, sy)
        if at != [sx, sy]:
            missed.append("(%d, %d) landed on %s" % (sx, sy, at))
    check(not missed, label + ": a tap at a screen pixel's centre lands on that pixel", "; ".join(missed))
    if name == "Chromebook":
        settings_panel(page, label, f)


def settings_panel(page, label, before):
    """The settings panel: made with the device check's button and the page's switches; opened, the screen is fitted anew
    beside it, clear of every button; a switch that joins it calls back and, clicked, leaves the
    keys with the program; closed, the screen is as before."""
    switches = page.js("return Array.prototype.map.call("
                       " document.querySelectorAll('#settings-panel input[type=checkbox]'),"
                       " function (b) { return [b.id, b.parentNode.textContent, b.checked]; });")
    present = page.js("var c = document.getElementById('settings-check');"
                      "return !!document.getElementById('settings') && !!c && c.textContent === '端末の確認' &&"
                      " c.parentNode.id === 'settings-panel';")
    page.js("window.potoranSwitched = []; PotoranLayout.addSwitch('test', 'テスト',"
            " function (on) { window.potoranSwitched.push(on); });")
    shown = page.js("var b = document.getElementById('settings'), p = document.getElementById('settings-panel');"
                    "return [b.textContent, b.getAttribute('aria-expanded'), p.hidden];")
    page.d.find_element("id", "settings").click()
    time.sleep(0.3)
    opened = page.js(LAYOUT)
    state = page.js("return [document.getElementById('settings').getAttribute('aria-expanded'),"
                    " document.getElementById('settings-panel').hidden];")
    page.d.find_element("id", "settings-test").find_element("xpath", "..").click()
    time.sleep(0.2)
    switched = page.js("return [window.potoranSwitched, document.getElementById('settings-test').checked,"
                       " document.activeElement === document.getElementById('settings-test')];")
    page.d.find_element("id", "settings").click()
    time.sleep(0.3)
    closed = page.js(LAYOUT)
    problems = []
    if switches != [["settings-colours", "色覚に配慮した色", False],
                    ["settings-pointer-keys", "キーボードで操作", False],
                    ["settings-furigana", "ふりがな", False]]:
        problems.append("the page's switches: %s" % switches)
    if not present:
        problems.append("no settings button with the device check's before any switch")
    if shown != ["設定", "false", True] or state != ["true", False]:
        problems.append("button and panel %s, opened %s" % (shown, state))
    rw, rh = room_of(opened)
    left, top, w, h = opened["left"], opened["top"], opened["width"], opened["height"]
    if abs(left - (rw - w) / 2) > 1 or abs(top - (rh - h) / 2) > 1 or left + w > rw + 0.01:
        problems.append("opened, the screen %.1f x %.1f at %.1f, %.1f in a room of %.1f x %.1f" % (w, h, left, top, rw, rh))
    for b in opened["buttons"]:
        if b[0] < left + w and b[2] > left and b[1] < top + h and b[3] > top:
            problems.append("a control over the screen: %s" % b)
    if switched != [[True], True, False]:
        problems.append("the switch: %s" % switched)
    if [closed[k] for k in ("left", "top", "width", "height")] != [before[k] for k in ("left", "top", "width", "height")]:
        problems.append("closed, the screen at %s, before %s" % ([closed[k] for k in ("left", "top", "width", "height")],
                                                                 [before[k] for k in ("left", "top", "width", "height")]))
    check(not problems, label + ": the settings panel, with the device check and the switches, beside the screen", "; ".join(problems))


def wrong_pixels(shot, k, ref, x0, y0):
    """Device pixels of the screen at (x0, y0) that are not their screen pixel's colour."""
    sw, sh, data = shot
    if x0 < 0 or y0 < 0 or x0 + 640 * k > sw or y0 + 400 * k > sh:
        return 640 * 400 * k * k
    n = 0
    for y in range(400):
        row = ref[y * 1920:(y + 1) * 1920]
        want = b"".join(row[i:i + 3] * k for i in range(0, 1920, 3))
        for dy in range(k):
            at = ((y0 + y * k + dy) * sw + x0) * 3
            got = data[at:at + 640 * k * 3]
            if got != want:
                n += sum(1 for i in range(0, len(want), 3) if got[i:i + 3] != want[i:i + 3])
    return n


def blocks(engine, url, ref_title):
    cases = [(r, k, where, "whole", False) for r, k, where in BLOCKS[engine]]
    if engine == "chromium":
        cases += [(r, k, where, rule, True) for r, k, where, rule in EMULATED]
    for ratio, k, where, rule, emulated in cases:
        label = "ratio %s%s, %d device pixels a pixel" % (ratio, " emulated" if emulated else "", k)
        session = Session(engine, ratio, emulated)
        try:
            # A viewport just larger than the screen at k and its buttons.
            width = -(-640 * k // ratio) + 6
            height = -(-400 * k // ratio) + 6
            if where == "beside":
                # The buttons measured at the height they will have: a short window sets them
                # in two columns.
                page = session.open(url, 1000, int(height))
                width += page.js("return document.getElementById('keys').offsetWidth;")
            else:
                page = session.open(url, int(width), 1000)
                height += page.js("return document.getElementById('keys').offsetHeight;")
            session.size(int(width), int(height), screen=(1920, 1080))
            if not title_ready(page, ref_title):
                check(False, label + ": the title", "not the replay's")
                continue
            f = page.js(LAYOUT)
            if rule == "sharp":
                check(f["rule"] == "sharp", label + ": not exact in emulation, the sharp rule instead",
                      "the %s rule, %.4f CSS px wide" % (f["rule"], f["width"]))
                continue
            if f["rule"] != "whole" or f["k"] != k:
                check(False, label + ": the whole-pixel rule in %dx%d" % (width, height),
                      "%s rule, k %s, %.4f CSS px wide" % (f["rule"], f["k"], f["width"]))
                continue
            # The arrow aside.
            page.js("document.getElementById('cursor').style.visibility = 'hidden';")
            time.sleep(0.3)
            shot = session.screenshot()
            gx, gy = round(f["left"] * ratio), round(f["top"] * ratio)
            best = min((wrong_pixels(shot, k, ref_title, x, y), x, y)
                       for x in range(gx - 1, gx + 2) for y in range(gy - 1, gy + 2))
            check(best[0] == 0, label + ": every screen pixel one k x k block of the replay's colour",
                  "%d device pixels wrong at best, the screen at (%d, %d) of %dx%d" % (best + shot[:2]))
            if emulated:
                # The ratio alone changes, as a move to another display changes it: the page
                # follows. Chromium's emulation sends no event for it (a real zoom resizes the
                # page, a real display answers the resolution query), and a page at rest waits
                # for its next input, so the pupil's next move of the mouse is the cue here.
                session.ratio = 1
                session.size(int(width), int(height), screen=(1920, 1080))
                page.mouse_move(320, 200)
                time.sleep(0.3)
                f = page.js(LAYOUT)
                check(f["ratio"] == 1 and f["rule"] == "whole" and f["k"] == 1 and abs(f["width"] - 640) < 1e-6,
                      label + ": the ratio changed to 1 alone, the page fits again",
                      "ratio %s, the %s rule, k %s, %.2f CSS px wide" % (f["ratio"], f["rule"], f["k"], f["width"]))
        finally:
            session.cleanup()


def simulation_depth(page):
    return page.columns(2, 18, 20).strip()


def gestures(engine, url, ref_title, build, data):
    devices = [d for d in DEVICES if d[0] in ("iPad upright", "phone landscape", "Chromebook")]
    for name, width, height, ratio, _, _ in devices:
        session = Session(engine, ratio)
        try:
            page = session.open(url, width, height)
            if not title_ready(page, ref_title):
                check(False, name + ": the title", "not the replay's")
                continue
            gestures_on(engine, page, name, build, data, point_mode=(name == "iPad upright"))
        finally:
            session.cleanup()


def css_of(page, sx, sy):
    left, top, scale = page.layout()
    return left + (sx + 0.5) * scale, top + (sy + 0.5) * scale


def buttons_since(page):
    return page.js("var l = window.potoranButtons.slice(); window.potoranButtons.length = 0; return l;")


def gestures_on(engine, page, name, build, data, point_mode):
    fingers = Fingers(page, engine)
    if engine == "webkit":
        page.start_sound()
    page.js(BUTTONS)
    left, top, scale = page.layout()
    # Held still, trembling by a CSS pixel: the right click (the title ignores it).
    x, y = css_of(page, 320, 120)
    fingers.press(0, x, y)
    for dx, dy in [(1, 0), (0, 1), (-1, 0), (0, -1), (1, 1)]:
        time.sleep(0.15)
        fingers.move(0, x + dx, y + dy)
    time.sleep(0.4)
    fingers.lift(0)
    time.sleep(0.4)
    got = buttons_since(page)
    check(got == [[1, 1], [1, 0]], name + ": a press held still with a tremor is a right click", "buttons %s" % got)
    # Two fingers tapped together: the right click, and no left click.
    fingers.press(0, x, y)
    time.sleep(0.03)
    fingers.press(1, x + 60, y + 10)
    time.sleep(0.12)
    fingers.lift(1)
    time.sleep(0.02)
    fingers.lift(0)
    time.sleep(0.4)
    got = buttons_since(page)
    check(got == [[1, 1], [1, 0]], name + ": a tap of two fingers is a right click", "buttons %s" % got)

    # The simulation: a slow aim at a depth, 2 CSS px every 0.2 s five times, then lifted.
    fingers.press(0, *css_of(page, 100, 350))
    time.sleep(0.05)
    fingers.lift(0)
    time.sleep(1.8)
    buttons_since(page)
    x, y = css_of(page, 300, 280)
    fingers.press(0, x, y)
    for step in range(1, 6):
        time.sleep(0.2)
        fingers.move(0, x, y + 2 * step)
    time.sleep(0.2)
    # Where the finger really was: WebKit's events are at whole CSS pixels.
    lift_y = fingers.down[0][1]
    fingers.lift(0)
    lifted = page.js("var r = document.getElementById('screen').getBoundingClientRect();"
                     "return Math.floor((arguments[0] - r.top) * 400 / r.height);", lift_y)
    time.sleep(0.5)
    got = buttons_since(page)
    depth = round((lifted - 201) * 50 / 32)
    tones = [t[1] for t in page.tones()]
    check(got[:2] == [[0, 1], [0, 0]] and [1, 1] not in got and 200 in tones and
          simulation_depth(page) == str(depth),
          name + ": a slow aim starts the earthquake where it lifts",
          "buttons %s, depth shown %s, the lifted pixel's %d, announcement %s" %
          (got, simulation_depth(page), depth, 200 in tones))
    if point_mode:
        page.wait_for("var p = Module._potoranTextRow(3); return HEAPU8[p + 52] === 58;", 60)
    page.page_button("key-esc")
    time.sleep(1.0)
    if not point_mode:
        return
    # Point mode: Gifu's P point aimed at slowly and lifted on it is plotted and taken as right.
    origin = page.columns(4, 2, 9)
    gifu_p = page.columns(3, 51, 55)
    distances = [int(page.columns(2, 45 + 7 * i, 47 + 7 * i)) for i in range(5)]
    if ":" not in gifu_p:
        check(False, name + ": point mode", "no P time at Gifu (%r)" % gifu_p)
        return
    fingers.press(0, *css_of(page, 407, 291))
    fingers.lift(0)
    time.sleep(2.5)
    fingers.press(0, *css_of(page, 280, 350))
    fingers.lift(0)
    time.sleep(1.5)
    fingers.press(0, *css_of(page, 585, 110))
    fingers.lift(0)
    time.sleep(0.6)

    def seconds(clock):
        h, m, s = clock.split(":")
        return int(h) * 3600 + int(m) * 60 + int(s)
    o = seconds(origin)
    p = o - o % 3600 + seconds("00:" + gifu_p)
    if p < o:
        p += 3600
    wide = max(distances) > 600
    px = round((p - (o - o % 30)) * (1.5 if wide else 2.5) + 60)
    py = round(240 - distances[1] * (0.2333 if wide else 0.35))
    before = len(page.tones())
    buttons_since(page)
    # Aimed from 10 CSS px to the left, 2 CSS px at a time.
    tx, ty = css_of(page, px, py)
    fingers.press(0, tx - 10, ty)
    for step in range(1, 6):
        time.sleep(0.2)
        fingers.move(0, tx - 10 + 2 * step, ty)
    time.sleep(0.2)
    fingers.lift(0)
    time.sleep(2.0)
    got = buttons_since(page)
    after = [t[1] for t in page.tones()[before:] if t[1] > 0]
    check([1, 1] not in got and len(after) >= 6 and 100 not in after,
          name + ": in point mode a slow aim plots Gifu's P point where it lifts (%d, %d)" % (px, py),
          "buttons %s, tones after %s" % (got, after))


def keys_and_stops(engine, url, ref_title):
    session = Session(engine, 1)
    try:
        page = session.open(url, 1366, 768)
        if not title_ready(page, ref_title):
            check(False, "keys: the title", "not the replay's")
            return
        for _ in range(40):
            page.key("a")
        time.sleep(0.5)
        waiting = page.js("return Module._potoranKeysWaiting();")
        check(waiting == 16, "40 keys on the title leave 16 in the buffer", "%s waiting" % waiting)
        # The program stopped from inside: an abort, or an error escaping it.
        for how, call in [("an abort", "abort('forced by the test')"),
                          ("an error that escapes", "throw new Error('forced by the test')")]:
            page = session.open(url, 1366, 768)
            page.wait_for("return Module.potoranPage.waits.waitId > 2", 10)
            page.js("var P = Module.potoranPage.waits; P.queue = { length: 1, push: function () {},"
                    " shift: function () { " + call + "; } }; P.wake();")
            shown = page.wait_for("var m = document.getElementById('stopped');"
                                  "return getComputedStyle(m).display !== 'none' ? m.textContent : null;", 5)
            check(bool(shown) and "再読み込みしてください" in shown,
                  "after %s the page says to reload" % how, repr(shown))
    finally:
        session.cleanup()


def printing(engine, url, ref_title):
    if engine != "chromium":
        skip("printing", "printToPDF is Chromium's")
        return
    session = Session(engine, 1)
    folder = tempfile.mkdtemp(prefix="potoran-print-")
    try:
        page = session.open(url, 1366, 768)
        title_ready(page, ref_title)
        margin_mm = 12
        for landscape in (False, True):
            label = "printed on A4 %s" % ("landscape" if landscape else "portrait")
            pdf = base64.b64decode(session.driver.execute_cdp_cmd("Page.printToPDF", {
                "landscape": landscape, "paperWidth": 8.27, "paperHeight": 11.69,
                "printBackground": True})["data"])
            path = os.path.join(folder, "page.pdf")
            with open(path, "wb") as f:
                f.write(pdf)
            info = subprocess.run(["pdfinfo", path], check=True, stdout=subprocess.PIPE, text=True).stdout
            pages = int(next(line.split()[1] for line in info.splitlines() if line.startswith("Pages:")))
            text = subprocess.run(["pdftotext", path, "-"], check=True, stdout=subprocess.PIPE, text=True).stdout
            buttons = [t for t in ["中止", "F10", "次へ", "画像を保存", "全画面", "終了しました", "横向き"] if t in text]
            images = subprocess.run(["pdfimages", "-list", path], check=True, stdout=subprocess.PIPE,
                                    text=True).stdout.splitlines()[2:]
            # The screen's place: the title's blue frame in the page drawn at 2 dots a mm.
            subprocess.run(["pdftoppm", "-r", "50.8", "-png", "-singlefile", path, os.path.join(folder, "p")],
                           check=True)
            w, h, rgb = pd_raster(os.path.join(folder, "p.png"))
            xs, ys = [], []
            for y in range(h):
                for x in range(w):
                    r, g, b = rgb[(y * w + x) * 3:(y * w + x) * 3 + 3]
                    if b > 200 and r < 60 and g < 60:
                        xs.append(x)
                        ys.append(y)
            problems = []
            if pages != 1:
                problems.append("%d pages" % pages)
            if buttons:
                problems.append("button text %s" % buttons)
            if "印刷" not in text:
                problems.append("no date and time")
            if len(images) != 1 or images[0].split()[3:5] != ["640", "400"] or images[0].split()[9] != "no":
                problems.append("the screen not one 640 x 400 image without interpolation: %s" % images)
            if not xs:
                problems.append("no screen on the page")
            else:
                box = [min(xs) / 2, min(ys) / 2, (max(xs) + 1) / 2, (max(ys) + 1) / 2]   # mm
                page_w, page_h = (297, 210) if landscape else (210, 297)
                inner_w = page_w - 2 * margin_mm
                if box[0] < margin_mm - 1 or box[1] < margin_mm - 1 or box[2] > page_w - margin_mm + 1 or \
                        box[3] > page_h - margin_mm + 1:
                    problems.append("outside the margins: %s mm" % box)
                if box[2] - box[0] < inner_w - 2:
                    problems.append("%.0f mm wide of %d" % (box[2] - box[0], inner_w))
                if abs((box[2] - box[0]) / (box[3] - box[1]) - 1.6) > 0.03:
                    problems.append("aspect %.3f" % ((box[2] - box[0]) / (box[3] - box[1])))
            check(not problems, label + ": one page, the screen whole inside the margins and as wide as they allow,"
                  " crisp, the date below, no buttons", "; ".join(problems) or text.strip())
    finally:
        session.cleanup()
        subprocess.run(["rm", "-rf", folder])


def pd_raster(path):
    size = subprocess.run(["identify", "-format", "%w %h", path], check=True, stdout=subprocess.PIPE,
                          text=True).stdout.split()
    return int(size[0]), int(size[1]), pd.png_rgb(path)


def main():
    engine, build, page_path, data = pd.page_arguments(__doc__)
    out = pd.replay(build, data, "wait 3000\nsnap @title.png\n")
    ref_title = pd.png_rgb(os.path.join(out, "title.png"))
    server = pd.Server(os.path.dirname(page_path))
    url = server.url(os.path.basename(page_path))
    scenarios = {"fit": lambda: fit(engine, url, ref_title),
                 "blocks": lambda: blocks(engine, url, ref_title),
                 "gestures": lambda: gestures(engine, url, ref_title, build, data),
                 "keys": lambda: keys_and_stops(engine, url, ref_title),
                 "print": lambda: printing(engine, url, ref_title)}
    # TOUCH_FIT_SCENARIOS=fit,print runs only those.
    try:
        pd.run_scenarios(scenarios, "TOUCH_FIT_SCENARIOS")
    finally:
        server.close()
    return pd.summary(results)


if __name__ == "__main__":
    sys.exit(main())
