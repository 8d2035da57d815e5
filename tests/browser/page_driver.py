"""The page in a real browser through WebDriver: headless Chromium, or WebKit (WebKitWebDriver
with MiniBrowser) under a private Xvfb; a local web server for http://; the page's canvas, text
plane and tone schedule; mouse, finger and key input in the page's 640x400 screen pixels; the
replay runner as the reference. Needs Debian's python3-selenium (run with /usr/bin/python3)."""

import base64
import functools
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import traceback

from selenium import webdriver
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions import interaction
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.actions.pointer_input import PointerInput
from selenium.webdriver.chrome.service import Service as ChromeService
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.webkitgtk.options import Options as WebKitOptions

WINDOW = (1400, 900)
MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"


class Server:
    """http.server on a free port of 127.0.0.1, serving one folder."""

    def __init__(self, folder):
        handler = functools.partial(Quiet, directory=folder)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, name):
        return "http://127.0.0.1:%d/%s" % (self.port, name)

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class Xvfb:
    """A private X server on a display it picks itself."""

    def __init__(self, size=None):
        read, write = os.pipe()
        size = size or (WINDOW[0] + 200, WINDOW[1] + 200)
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "%dx%dx24" % size,
             "-nolisten", "tcp"],
            pass_fds=[write], stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                break
            number += chunk
        os.close(read)
        if not number.strip():
            self.close()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number.decode().strip()

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()


def start_browser(engine, network_log=False, ratio=None, screen=None):
    """A WebDriver session on `engine` ("chromium", "webkit", or "webkit-cpu": WebKitGTK painting
    on the CPU, its compositing off, since its compositor here runs on a software GL that no
    teacher's device has); returns (driver, cleanup).
    `network_log`: Chromium keeps the DevTools protocol's network events for
    driver.get_log("performance"). `ratio`: the device pixel ratio, as the display's own scale
    (Chromium's forced device scale factor; WebKitGTK's GDK_SCALE, whole numbers only); `screen`:
    the X screen's size in device pixels (WebKit)."""
    profile = tempfile.mkdtemp(prefix="potoran-browser-")
    xvfb = None
    if engine == "chromium":
        options = webdriver.ChromeOptions()
        options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
        for arg in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                    "--disable-background-networking", "--disable-component-update", "--disable-sync",
                    "--user-data-dir=" + profile, "--window-size=%d,%d" % WINDOW]:
            options.add_argument(arg)
        if ratio:
            options.add_argument("--force-device-scale-factor=%s" % ratio)
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        service = ChromeService(executable_path=shutil.which("chromedriver") or "/usr/bin/chromedriver")
        prefs = {"browser": "ALL"}
        if network_log:
            prefs["performance"] = "ALL"
        options.set_capability("goog:loggingPrefs", prefs)
        driver = webdriver.Chrome(service=service, options=options)
    else:
        xvfb = Xvfb(screen)
        os.environ["DISPLAY"] = xvfb.display
        if ratio:
            os.environ["GDK_SCALE"] = "%d" % ratio
        else:
            os.environ.pop("GDK_SCALE", None)
        os.environ.pop("WAYLAND_DISPLAY", None)
        if engine == "webkit-cpu":
            os.environ["WEBKIT_DISABLE_COMPOSITING_MODE"] = "1"
        else:
            os.environ.pop("WEBKIT_DISABLE_COMPOSITING_MODE", None)
        os.environ["HOME"] = profile
        os.environ["XDG_RUNTIME_DIR"] = profile
        options = WebKitOptions()
        options.binary_location = MINIBROWSER
        options.add_argument("--automation")
        try:
            driver = webdriver.WebKitGTK(executable_path=shutil.which("WebKitWebDriver") or "/usr/bin/WebKitWebDriver",
                                         options=options)
        except Exception:
            xvfb.close()
            raise
        driver.set_window_rect(0, 0, WINDOW[0], WINDOW[1])

    def cleanup():
        try:
            driver.quit()
        finally:
            if xvfb:
                xvfb.close()
            shutil.rmtree(profile, ignore_errors=True)

    return driver, cleanup


def version(driver):
    caps = driver.capabilities
    return "%s %s" % (caps.get("browserName"), caps.get("browserVersion"))


class Page:
    """One load of the page."""

    def __init__(self, driver, url, touch="webdriver"):
        """`touch` "webdriver": fingers are the driver's touch input; "synthetic": they are
        pointer events of type touch dispatched in the page (WebKitWebDriver turns touch input
        into a mouse)."""
        self.d = driver
        self.touch = touch
        driver.get(url)
        self.wait_for("return !!(window.Module && Module.potoranPage)", 20)

    def js(self, script, *args):
        return self.d.execute_script(script, *args)

    def wait_for(self, script, seconds, *args):
        end = time.time() + seconds
        while time.time() < end:
            value = self.js(script, *args)
            if value:
                return value
            time.sleep(0.05)
        return None

    # What the page shows and keeps.

    def canvas(self):
        """The canvas's backing store as raw RGB bytes, 640 x 400 x 3."""
        data = self.js("var c = document.getElementById('screen');"
                       "var d = c.getContext('2d').getImageData(0, 0, 640, 400).data;"
                       "var s = ''; for (var i = 0; i < d.length; i += 4) {"
                       "  s += String.fromCharCode(d[i], d[i + 1], d[i + 2]); }"
                       "return btoa(s);")
        return base64.b64decode(data)

    def row_bytes(self, row):
        """Row `row` (1-25) of the text plane, one byte a column (Windows-31J)."""
        data = self.js("var p = Module._potoranTextRow(arguments[0]); var s = '';"
                       "for (var i = p; HEAPU8[i]; ++i) s += String.fromCharCode(HEAPU8[i]);"
                       "return btoa(s);", row)
        return base64.b64decode(data)

    def text_row(self, row):
        return self.row_bytes(row).decode("cp932", errors="replace")

    def columns(self, row, first, last):
        """Columns first-last (1-80, both included) of a row, decoded."""
        return self.row_bytes(row)[first - 1:last].decode("cp932", errors="replace")

    def text(self):
        return [self.text_row(r) for r in range(1, 26)]

    def tones(self):
        """The page's schedule: (start ms, Hz, length ms, heard ms or None), heard being the
        audio start in ms of the back end's clock by the browser's output timestamp then."""
        rows = self.js("var H = Module.potoranPage; return H.sound.tones.map(function (t) {"
                       "  return [t.start, t.freq, t.length, t.at === null ? null :"
                       "    t.stamp[1] + (t.at - t.stamp[0]) * 1000 - H.zeroMs]; });")
        return [tuple(r) for r in rows]

    def audio_state(self):
        """The audio context's state when the announcement's tone was queued."""
        return self.js("var t = Module.potoranPage.sound.tones.filter(function (t) { return t.freq === 200; });"
                       "return t.length ? t[0].audio : 'no tone';")

    def ended(self):
        return self.js("var P = Module.potoranPage; return P.ended ? [P.status,"
                       " getComputedStyle(document.getElementById('end')).display,"
                       " document.getElementById('end').textContent] : null;")

    def clock_at_zero(self):
        return self.js("return Module._potoranClockAtZero();")

    def largest_catch_up_ms(self):
        return self.js("return Module._potoranLargestCatchUpMs();")

    # Input, in screen pixels.

    def layout(self):
        """The canvas's place in the viewport: left, top, CSS pixels per screen pixel."""
        r = self.js("var r = document.getElementById('screen').getBoundingClientRect();"
                    "return [r.left, r.top, r.width / 640];")
        return r

    def viewport_of(self, x, y):
        """The whole CSS pixel nearest the centre of screen pixel (x, y): inside it wherever a
        screen pixel is at least one CSS pixel wide, whatever the scale."""
        left, top, scale = self.layout()
        return round(left + (x + 0.5) * scale), round(top + (y + 0.5) * scale)

    def outside(self):
        """A viewport point off the screen, where a mouse comes in from: the top left corner,
        or, where the screen reaches it, the corner across from it."""
        r = self.js("var r = document.getElementById('screen').getBoundingClientRect();"
                    "return [r.left, r.top, r.right, r.bottom, innerWidth, innerHeight];")
        for x, y in ((2, 2), (r[4] - 3, r[5] - 3), (r[4] - 3, 2), (2, r[5] - 3)):
            if not (r[0] <= x < r[2] and r[1] <= y < r[3]):
                return x, y
        return 2, 2

    def mouse_click(self, x, y, button="left"):
        """Moves a mouse in from outside the screen to (x, y) (where the page puts the cursor
        back under the pointer) and clicks."""
        vx, vy = self.viewport_of(x, y)
        ox, oy = self.outside()
        actions = ActionBuilder(self.d, mouse=PointerInput(interaction.POINTER_MOUSE, "mouse"))
        m = actions.pointer_action
        m.move_to_location(ox, oy)
        m.pause(0.05)
        m.move_to_location(vx, vy)
        m.pause(0.2)
        b = 0 if button == "left" else 2
        m.pointer_down(b)
        m.pause(0.1)
        m.pointer_up(b)
        actions.perform()

    def mouse_move(self, x, y):
        vx, vy = self.viewport_of(x, y)
        ox, oy = self.outside()
        actions = ActionBuilder(self.d, mouse=PointerInput(interaction.POINTER_MOUSE, "mouse"))
        actions.pointer_action.move_to_location(ox, oy)
        actions.pointer_action.pause(0.05)
        actions.pointer_action.move_to_location(vx, vy)
        actions.perform()

    def _finger(self):
        return ActionBuilder(self.d, mouse=PointerInput(interaction.POINTER_TOUCH, "finger"))

    def _synthetic(self, kind, x, y):
        self.js(SYNTHETIC_TOUCH, kind, x, y)

    def tap(self, x, y, hold=0.05):
        if self.touch == "synthetic":
            self._synthetic("pointerdown", x, y)
            time.sleep(hold)
            self._synthetic("pointerup", x, y)
            return
        actions = self._finger()
        f = actions.pointer_action
        f.move_to_location(*self.viewport_of(x, y))
        f.pointer_down()
        f.pause(hold)
        f.pointer_up()
        actions.perform()

    def drag(self, points, pause=0.3, hold_at_end=0.1):
        """A finger down at the first point, moved through the others (staying `pause` s at
        each), lifted at the last: one action sequence, as drivers keep no touch between them."""
        if self.touch == "synthetic":
            self._synthetic("pointerdown", *points[0])
            time.sleep(pause)
            for x, y in points[1:]:
                self._synthetic("pointermove", x, y)
                time.sleep(pause)
            time.sleep(hold_at_end)
            self._synthetic("pointerup", *points[-1])
            return
        actions = self._finger()
        f = actions.pointer_action
        f.move_to_location(*self.viewport_of(*points[0]))
        f.pointer_down()
        f.pause(pause)
        for x, y in points[1:]:
            f.move_to_location(*self.viewport_of(x, y))
            f.pause(pause)
        f.pause(hold_at_end)
        f.pointer_up()
        actions.perform()

    def long_press(self, x, y):
        self.tap(x, y, hold=1.0)

    def key_chord(self, modifier, name):
        mod = {"alt": Keys.ALT, "shift": Keys.SHIFT}[modifier]
        key = {"enter": Keys.ENTER}.get(name, name)
        ActionChains(self.d).key_down(mod).key_down(key).pause(0.05).key_up(key).key_up(mod).perform()

    def start_sound(self):
        """A key that types nothing: the gesture that lets the page's sound start, where the
        fingers are not the driver's."""
        ActionChains(self.d).key_down(Keys.SHIFT).pause(0.05).key_up(Keys.SHIFT).perform()

    def page_button(self, element_id):
        self.d.find_element("id", element_id).click()

    def settings_control(self, element_id):
        """A click on a control of the settings panel "設定" (前回の続きを消す, 記録から再開,
        使い方 ...), the panel opened for it and closed again as it was."""
        closed = self.js("return document.getElementById('settings-panel').hidden;")
        if closed:
            self.page_button("settings")
        self.page_button(element_id)
        if closed and not self.js("return document.getElementById('settings-panel').hidden;"):
            self.page_button("settings")

    def key(self, name):
        key = {"esc": Keys.ESCAPE, "f10": Keys.F10, "enter": Keys.ENTER}.get(name, name)
        ActionChains(self.d).key_down(key).pause(0.05).key_up(key).perform()


# A finger's pointer event at screen pixel (x, y), dispatched on the screen.
SYNTHETIC_TOUCH = """
var kind = arguments[0];
var r = document.getElementById('screen').getBoundingClientRect();
var x = r.left + (arguments[1] + 0.5) * r.width / 640, y = r.top + (arguments[2] + 0.5) * r.height / 400;
document.getElementById('stage').dispatchEvent(new PointerEvent(kind, {
  pointerId: 7, pointerType: 'touch', isPrimary: true, clientX: x, clientY: y,
  button: kind === 'pointermove' ? -1 : 0, buttons: kind === 'pointerup' ? 0 : 1,
  bubbles: true, cancelable: true }));
"""


# The replay runner.

def replay(build, data, script):
    """Runs `script` (text) in the data folder; returns the folder the files went to."""
    out = tempfile.mkdtemp(prefix="potoran-replay-")
    path = os.path.join(out, "script")
    with open(path, "w") as f:
        f.write(script.replace("@", out + "/"))
    subprocess.run([os.path.join(build, "potoran-replay"), path], cwd=data, check=True,
                   stdout=subprocess.DEVNULL)
    return out


# The run's count, which every test file of a run shares: `check` and `skip` count into it and
# `summary` closes the run with it.
results = {"passed": 0, "failed": 0, "skipped": 0}


def check(ok, name, detail=""):
    if ok:
        results["passed"] += 1
        print("PASS %s%s" % (name, (" (%s)" % detail) if detail else ""))
    else:
        results["failed"] += 1
        print("FAIL %s: %s" % (name, detail))
    sys.stdout.flush()
    return ok


def skip(name, why):
    results["skipped"] += 1
    print("SKIP %s: %s" % (name, why))


def page_arguments(doc):
    """The command line ENGINE BUILD PAGE DATA, the paths made absolute. Exits with the usage
    line of `doc` (status 2) when it is not that, or with status 1 when the page is not built."""
    if len(sys.argv) != 5:
        print(doc.strip().splitlines()[-1])
        sys.exit(2)
    engine = sys.argv[1]
    build, page_path, data = (os.path.abspath(p) for p in sys.argv[2:])
    if not os.path.exists(page_path):
        print("FAIL page: %s not found; ./scripts/web.sh build makes it" % page_path)
        sys.exit(1)
    return engine, build, page_path, data


def run_scenarios(scenarios, variable):
    """Runs the scenarios {name: function}, in order; VARIABLE=a,b in the environment runs only
    those. One scenario's breakdown is its failure, not the run's end."""
    chosen = os.environ.get(variable, "").split(",")
    for name, scenario in scenarios.items():
        if chosen != [""] and name not in chosen:
            continue
        try:
            scenario()
        except Exception as e:
            traceback.print_exc()
            check(False, "scenario %s" % name, "%s: %s" % (type(e).__name__, e))


def summary(results):
    """Prints a run's closing line ("N passed, N failed[, N skipped]"); its exit status."""
    line = "%d passed, %d failed" % (results["passed"], results["failed"])
    if results["skipped"]:
        line += ", %d skipped" % results["skipped"]
    print(line)
    return 0 if results["failed"] == 0 else 1


def png_rgb(path):
    """A PNG's pixels as raw RGB bytes (ImageMagick)."""
    return subprocess.run(["convert", path, "-alpha", "off", "rgb:-"], check=True,
                          stdout=subprocess.PIPE).stdout


def differing(a, b, box=(0, 0, 640, 400)):
    """Pixels that differ between two raw RGB screens inside box (x1, y1, x2, y2), ends excluded."""
    x1, y1, x2, y2 = box
    n = 0
    for y in range(y1, y2):
        row = y * 640 * 3
        sa = a[row + x1 * 3:row + x2 * 3]
        sb = b[row + x1 * 3:row + x2 * 3]
        if sa != sb:
            n += sum(1 for i in range(0, len(sa), 3) if sa[i:i + 3] != sb[i:i + 3])
    return n


def sound_log(path):
    """The replay's tone log: (start ms, Hz, length ms)."""
    rows = []
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 3:
                rows.append((float(parts[0]), int(parts[1]), float(parts[2])))
    return rows
