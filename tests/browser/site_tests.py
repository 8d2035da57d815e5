#!/usr/bin/python3
"""The site, build-web/site/, in a real browser, served on 127.0.0.1:
 - its service worker is ready and controls the page on its second load; then the server stops,
   the page is loaded again and a whole lesson is done by touch (browser_tests.py's lesson);
   every request of that lesson is one of the site's own files, as the browser recorded them;
 - the same lesson from the one-file page opened from a file asks for nothing at all; served
   alone, that page asks for itself only, no service worker;
 - served and from a file, the page's policy refuses what it must and nothing the page does;
 - Chromium: no installability errors (DevTools' Page.getInstallabilityErrors), the manifest's
   fields as Chromium read them; every icon the manifest names at its stated size, the maskable
   one opaque with its picture inside the safe zone; the home-screen tags of iPadOS;
 - a second build with one file changed: the open page, sent to the back and brought to the
   front, fetches it but is not reloaded, the new build waits;
   the next start runs it, and the old cache is gone.
Usage: site_tests.py chromium|webkit BUILD_DIR SITE_DIR PAGE DATA_DIR"""

import functools
import http.server
import json
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import page_driver as pd  # noqa: E402
import browser_tests as bt  # noqa: E402

SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
check, skip = bt.check, bt.skip

WORKER_STATE = ("return navigator.serviceWorker.getRegistration().then(function (r) {"
                " return r ? { active: r.active && r.active.state, waiting: r.waiting && r.waiting.state,"
                " installing: r.installing && r.installing.state,"
                " controlled: !!navigator.serviceWorker.controller } : null; });")
CACHES = "return caches.keys();"


class Site:
    """A copy of the site served on 127.0.0.1, recording every path asked for; it can stop and
    start again on the same port (the same origin, so the same service worker)."""

    def __init__(self, folder):
        self.folder = tempfile.mkdtemp(prefix="potoran-site-")
        shutil.rmtree(self.folder)
        shutil.copytree(folder, self.folder)
        self.asked = []
        self.port = 0
        self.httpd = None
        self.start()

    def start(self):
        site = self

        class Recording(pd.Quiet):
            def do_GET(self):
                site.asked.append(self.path)
                super().do_GET()

        handler = functools.partial(Recording, directory=self.folder)
        self.httpd = Joining(("127.0.0.1", self.port), handler)
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()
        self.httpd = None

    def url(self, name=""):
        return "http://127.0.0.1:%d/%s" % (self.port, name)

    def files(self):
        """The site's files as its service worker names them."""
        with open(os.path.join(self.folder, "sw.js")) as f:
            line = next(l for l in f if l.startswith("var SITE = "))
        return json.loads(line[len("var SITE = "):].rstrip().rstrip(";"))

    def close(self):
        if self.httpd:
            self.stop()
        shutil.rmtree(self.folder, ignore_errors=True)


class Joining(http.server.ThreadingHTTPServer):
    """Its close waits for the requests in hand: once stopped, it is asked nothing more."""
    daemon_threads = False


class At:
    """Stands in for browser_tests' server: the lesson's page at a fixed address."""

    def __init__(self, address):
        self.address = address

    def url(self, name):
        return self.address


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def png_rgba(path):
    """A PNG's pixels as rows of (r, g, b, a) (ImageMagick)."""
    w, h = png_size(path)
    raw = subprocess.run(["convert", path, "rgba:-"], check=True, stdout=subprocess.PIPE).stdout
    return [[tuple(raw[(y * w + x) * 4:(y * w + x) * 4 + 4]) for x in range(w)] for y in range(h)]


def wait_worker(page, wanted, seconds=30):
    """Waits until the registration's state has `wanted`'s values; returns the last state."""
    end = time.time() + seconds
    state = None
    while time.time() < end:
        state = page.js(WORKER_STATE)
        if state and all(state.get(k) == v for k, v in wanted.items()):
            return state
        time.sleep(0.2)
    return state


# What the browser itself recorded the page asking for.

def network_log_start(driver, engine):
    if engine == "chromium":
        driver.get_log("performance")  # drained: what follows is the lesson's


def requests_seen(driver, engine):
    if engine == "chromium":
        urls = []
        for entry in driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message.get("method") == "Network.requestWillBeSent":
                urls.append(message["params"]["request"]["url"])
        return urls
    # WebKit: the document's own and every resource it fetched, in the page's resource timing.
    return driver.execute_script("return [location.href].concat(performance.getEntriesByType('resource')"
                   ".map(function (e) { return e.name; }));")


def foreign(urls, allowed):
    """The addresses not allowed; data: and blob: addresses are the page's own memory (the
    WebAssembly the page carries, a picture being saved), no request at all."""
    return sorted({u for u in urls if u.split(":", 1)[0] not in ("data", "blob") and u.split("#")[0] not in allowed})


# The scenarios.

def installs_and_runs_offline(driver, engine, site, ref):
    page = pd.Page(driver, site.url())
    state = wait_worker(page, {"active": "activated"})
    check(bool(state) and state["active"] == "activated", "the service worker is ready on the first load", repr(state))
    page = pd.Page(driver, site.url())
    state = page.js(WORKER_STATE)
    check(bool(state) and state["controlled"], "the service worker controls the page on its second load", repr(state))
    kept = page.js(CACHES)
    check(kept == [site.files()["cache"]], "the site's files are kept under the build's cache", repr(kept))
    names = site.files()["files"]
    allowed = {site.url(n) for n in names + ["sw.js", ""]}
    asked = sorted({p.split("?")[0] for p in site.asked})
    check(set(asked) <= {"/" + n for n in names + ["sw.js", ""]} and "/favicon.ico" not in asked,
          "the server was asked for the site's files only", repr(asked))

    if engine == "chromium":
        installability(driver, page, site)
    home_screen_tags(page, site)
    policy_holds(driver, engine, site.url(), "served")

    site.stop()
    asked = len(site.asked)
    network_log_start(driver, engine)
    bt.lesson_by_touch(driver, At(site.url()), "index.html", ref, engine)
    seen = requests_seen(driver, engine)
    check(len(seen) > 0 and not foreign(seen, allowed),
          "offline: every request of the lesson is one of the site's own files",
          "%d recorded; others: %s" % (len(seen), foreign(seen, allowed)))
    check(len(site.asked) == asked, "offline: the stopped server was asked nothing", repr(site.asked[asked:]))


def from_a_file(driver, engine, page_path, ref):
    address = "file://" + os.path.abspath(page_path)
    policy_holds(driver, engine, address, "from a file")
    network_log_start(driver, engine)
    bt.lesson_by_touch(driver, At(address), os.path.basename(page_path), ref, engine)
    seen = requests_seen(driver, engine)
    others = foreign(seen, {address})
    # Chromium refuses to look up registrations for a file's origin at all.
    registered = driver.execute_script("return navigator.serviceWorker ? navigator.serviceWorker.getRegistrations()"
                                       ".then(function (r) { return r.length; }, function () { return 0; }) : 0;")
    links = driver.execute_script("return document.querySelectorAll('link[rel=manifest], link[rel=apple-touch-icon]').length;")
    check(not others and not registered and not links,
          "from a file: the lesson asks for nothing beyond the page, registers nothing",
          "%d recorded; others %s; %s registrations, %s site links" % (len(seen), others, registered, links))


def served_alone(driver, page_path):
    """The one-file page served on its own (a folder holding it alone): it asks its server for
    itself only, no service worker, and registers none."""
    folder = tempfile.mkdtemp(prefix="potoran-alone-")
    shutil.copy(page_path, folder)
    site = Site(folder)
    shutil.rmtree(folder, ignore_errors=True)
    try:
        name = os.path.basename(page_path)
        page = pd.Page(driver, site.url(name))
        page.wait_for("return Module.potoranPage.screen.firstFrameMs;", 20)
        time.sleep(2)
        registered = page.js("return navigator.serviceWorker ? navigator.serviceWorker.getRegistrations()"
                             ".then(function (r) { return r.length; }) : 0;")
        asked = sorted({p.split("?")[0] for p in site.asked})
        check(asked == ["/" + name] and not registered,
              "served alone, the one-file page asks for itself only, looks for no service worker",
              "asked %s; %s registrations" % (asked, registered))
    finally:
        site.close()


# What the page's policy must refuse, tried in the page: code from a string (a timer's string: the
# driver's own scripts are exempt from the policy in Chromium), an inline script without its
# hash, a style attribute, a request to another origin (a second server of this machine's).
PROBES = """
var other = arguments[0], out = {};
setTimeout('window.potoranProbe = "string ran"', 0);
var s = document.createElement('script');
s.textContent = 'window.potoranInline = 1;';
document.body.appendChild(s);
out.inline = !!window.potoranInline;
var d = document.createElement('div');
d.setAttribute('style', 'position: absolute; width: 123px');
document.body.appendChild(d);
out.styled = d.getBoundingClientRect().width === 123;
d.remove();
return fetch(other, { mode: 'no-cors' }).then(function () { out.fetched = true; }, function () {
  out.fetched = false;
}).then(function () {
  return new Promise(function (done) { setTimeout(done, 200); });
}).then(function () {
  out.string = !!window.potoranProbe;
  return out;
});
"""


def policy_holds(driver, engine, address, where):
    other = Site(os.path.join(SOURCE, "web"))
    try:
        if engine == "chromium":
            driver.get_log("browser")
        page = pd.Page(driver, address)
        time.sleep(1)
        refused = []
        if engine == "chromium":
            refused = [e["message"] for e in driver.get_log("browser") if "Content Security Policy" in e["message"]]
        ran = page.js(PROBES, other.url("page.js"))
        check(not refused and ran == {"inline": False, "styled": False, "fetched": False, "string": False}
              and not other.asked,
              "%s: the page's policy refuses code from strings, unhashed scripts, style attributes and other "
              "origins, and nothing of the page's own" % where,
              "refused while loading: %s; probes %s; other server asked %s" % (refused, ran, other.asked))
    finally:
        other.close()


def installability(driver, page, site):
    page.wait_for("return !!document.querySelector('link[rel=manifest]');", 10)
    errors = None
    for _ in range(50):  # the manifest is read once the link is there
        errors = driver.execute_cdp_cmd("Page.getInstallabilityErrors", {}).get("installabilityErrors")
        if errors == []:
            break
        time.sleep(0.2)
    check(errors == [], "Chromium reports no installability errors", repr(errors))
    got = driver.execute_cdp_cmd("Page.getAppManifest", {})
    manifest = json.loads(got.get("data") or "{}")
    wanted = {"name": "ポトラン", "short_name": "ポトラン", "lang": "ja", "start_url": "./", "scope": "./",
              "display": "standalone", "background_color": "#000000", "theme_color": "#000000"}
    wrong = {k: manifest.get(k) for k, v in wanted.items() if manifest.get(k) != v}
    check(got.get("url") == site.url("manifest.webmanifest") and not got.get("errors") and not wrong,
          "Chromium reads the manifest's fields", "url %s, errors %s, wrong %s" % (got.get("url"), got.get("errors"), wrong))
    icons = manifest.get("icons", [])
    problems = []
    purposes = {}
    for icon in icons:
        path = os.path.join(site.folder, icon["src"])
        size = png_size(path) if os.path.exists(path) else None
        stated = tuple(int(n) for n in icon["sizes"].split("x"))
        if size != stated:
            problems.append("%s: %s, stated %s" % (icon["src"], size, stated))
        purposes.setdefault(icon.get("purpose", "any"), []).append(stated[0])
        if icon.get("purpose") == "maskable" and size == stated:
            problems += maskable_problems(path)
    check(not problems and 192 in purposes.get("any", []) and 512 in purposes.get("any", [])
          and 512 in purposes.get("maskable", []),
          "every icon at its stated size: 192 and 512 px, a maskable 512 px inside its safe zone",
          "%s; %s" % (purposes, "; ".join(problems)))


def maskable_problems(path):
    """A maskable icon is opaque to its edges, and a launcher's mask keeps at least the circle of
    40 % of its side: everything not the background lies inside that circle."""
    pixels = png_rgba(path)
    side = len(pixels)
    background = pixels[0][0]
    problems = []
    if any(p[3] != 255 for row in pixels for p in row):
        problems.append("transparent pixels")
    outside = 0
    for y, row in enumerate(pixels):
        for x, p in enumerate(row):
            if p != background and math.hypot(x + 0.5 - side / 2, y + 0.5 - side / 2) > 0.4 * side:
                outside += 1
    if outside:
        problems.append("%d pixels of the picture outside the safe zone" % outside)
    if all(p == background for row in pixels for p in row):
        problems.append("an empty icon")
    return problems


def home_screen_tags(page, site):
    tags = page.js("var m = function (n) { var e = document.querySelector('meta[name=\"' + n + '\"]');"
                   " return e && e.content; };"
                   "var l = document.querySelector('link[rel=apple-touch-icon]');"
                   "return [m('apple-mobile-web-app-capable'), m('apple-mobile-web-app-status-bar-style'),"
                   " m('apple-mobile-web-app-title'), l && l.href];")
    icon = os.path.join(site.folder, "apple-touch-icon.png")
    size = png_size(icon) if os.path.exists(icon) else None
    opaque = size and all(p[3] == 255 for row in png_rgba(icon) for p in row)
    check(tags[:3] == ["yes", "black", "ポトラン"] and tags[3] == site.url("apple-touch-icon.png")
          and size == (180, 180) and opaque,
          "the home-screen tags of iPadOS and an opaque 180 px apple-touch-icon", "%s, %s" % (tags, size))


def second_build(driver, engine, site):
    page = pd.Page(driver, site.url())
    wait_worker(page, {"active": "activated"})
    page = pd.Page(driver, site.url())
    state = wait_worker(page, {"active": "activated", "controlled": True})
    old = site.files()["cache"]
    # A pupil in the simulation, the page marked to tell a reload.
    page.mouse_click(100, 350)
    time.sleep(1.5)
    page.js("window.potoranMark = 'kept';")

    # The second build: the same files, index.html changed.
    files = site.files()["files"]
    changed = os.path.join(tempfile.mkdtemp(prefix="potoran-index-"), "index.html")
    with open(os.path.join(site.folder, "index.html"), "rb") as f:
        content = f.read()
    with open(changed, "wb") as f:
        f.write(content + b"<!-- the second build -->\n")
    sources = {n: os.path.join(site.folder, n) for n in files}
    sources["index.html"] = changed
    staged = site.folder + ".new"
    subprocess.run([sys.executable, os.path.join(SOURCE, "tools", "webpage", "build_site.py"), staged,
                    os.path.join(SOURCE, "web", "sw.js")] + ["%s=%s" % kv for kv in sorted(sources.items())],
                   check=True)
    for name in os.listdir(staged):
        shutil.copyfile(os.path.join(staged, name), os.path.join(site.folder, name))
    shutil.rmtree(staged)
    shutil.rmtree(os.path.dirname(changed))
    new = site.files()["cache"]

    # The app sent to the back and brought to the front again (a home-screen app that was never
    # closed): the page looks for a new build, installed in the background, waiting.
    page.js("window.potoranShown = []; document.addEventListener('visibilitychange', function () {"
            " window.potoranShown.push(document.visibilityState); });")
    main = driver.current_window_handle
    if engine == "chromium":
        driver.switch_to.new_window("tab")
        time.sleep(1)
        driver.close()
        driver.switch_to.window(main)
        # Headless Chromium shows a tab again only when it is brought to the front.
        driver.execute_cdp_cmd("Page.bringToFront", {})
    else:
        driver.minimize_window()
        time.sleep(1)
        driver.set_window_rect(0, 0, *pd.WINDOW)
    state = wait_worker(page, {"waiting": "installed"})
    shown = page.js("return window.potoranShown;")
    time.sleep(3)
    kept = page.js(CACHES)
    mark = page.js("return window.potoranMark || null;")
    still = page.js(WORKER_STATE)
    check(bool(state) and state["waiting"] == "installed" and mark == "kept" and still["controlled"]
          and sorted(kept) == sorted([old, new]),
          "a second build: fetched in the background, the open page not reloaded",
          "worker %s, mark %s, caches %s, visibility %s" % (still, mark, kept, shown))

    # The next start: the app's window closed (none of its pages kept for going back), the app
    # opened again in a new one.
    old_window = driver.current_window_handle
    driver.switch_to.new_window("window")
    fresh = driver.current_window_handle
    driver.switch_to.window(old_window)
    driver.close()
    driver.switch_to.window(fresh)
    driver.set_window_rect(0, 0, *pd.WINDOW)
    time.sleep(1)
    page = pd.Page(driver, site.url())
    runs = page.js("var c = document.lastChild; return c && c.nodeType === 8 ? c.data : null;")
    gone = None
    for _ in range(50):
        gone = page.js(CACHES)
        if gone == [new]:
            break
        time.sleep(0.2)
    check(runs == " the second build " and gone == [new],
          "the next start runs the second build; the old cache is gone",
          "last comment %r, caches %s (old %s)" % (runs, gone, old))


def main():
    if len(sys.argv) != 6:
        print(__doc__.strip().splitlines()[-1])
        return 2
    engine = sys.argv[1]
    build, site_dir, page_path, data = (os.path.abspath(p) for p in sys.argv[2:])
    for path in (site_dir, page_path):
        if not os.path.exists(path):
            print("FAIL site: %s not found; ./scripts/web.sh build makes it" % path)
            return 1
    ref = bt.Reference(build, data)
    sites = []
    driver, cleanup = pd.start_browser(engine, network_log=True)
    print("browser: %s" % pd.version(driver))
    try:
        def served():
            sites.append(Site(site_dir))
            installs_and_runs_offline(driver, engine, sites[-1], ref)

        def update():
            sites.append(Site(site_dir))
            second_build(driver, engine, sites[-1])

        def file():
            from_a_file(driver, engine, page_path, ref)
            served_alone(driver, page_path)

        scenarios = {"offline": served, "file": file,
                     "update": update}
        pd.run_scenarios(scenarios, "BROWSER_SCENARIOS")
    finally:
        cleanup()
        for site in sites:
            site.close()
    results = bt.results
    return pd.summary(results)


if __name__ == "__main__":
    sys.exit(main())
