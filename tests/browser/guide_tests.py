#!/usr/bin/python3
"""The teacher's guide, build-web/guide.html, in a real browser:
 - served over http://: it says where it was opened from, links the app's address (its folder),
   shows that address as a code large enough to project, which zbarimg decodes from a screenshot
   to the address; its inline scripts and styles ran under its own policy; it asked the server for
   nothing but itself;
 - from file://: no address and no code, the link to potoran.html beside it;
 - printed to A4 through the DevTools protocol (Chromium): no element reaches past the printable
   width, every word of the PDF lies inside the page's margins, every line of the guide's text is
   in the PDF (pdftotext), each part starts a page of its own, and the code on the printed address
   page decodes to the address;
 - the page beside it (potoran.html) links to it with a small "使い方" in its settings panel, clear of the screen, which
   opens the guide in a tab of its own and leaves the lesson's page running;
 - on a phone's screen (Chromium), no wider than the screen;
 - offline from the site (when build-web/site/ has been built): once the site's service worker
   controls a page, the guide opens from the site with the server stopped.
Usage: guide_tests.py chromium|webkit GUIDE SITE_DIR"""

import base64
import http.server
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_driver as pd  # noqa: E402

# A4 in PDF points, and the page's 15 mm margins (web/guide.css).
A4 = (595.28, 841.89)
MARGIN = 15 / 25.4 * 72
PRINTABLE_CSS_PX = (210 - 2 * 15) / 25.4 * 96

from page_driver import check, results, skip  # noqa: E402,F401


class Recording(pd.Quiet):
    """Serves a folder and notes every path asked for."""
    asked = None

    def do_GET(self):
        self.asked.append(self.path)
        super().do_GET()


class RecordingServer:
    def __init__(self, folder):
        asked = []
        handler = type("Handler", (Recording,), {"asked": asked})
        self.asked = asked
        self.httpd = http.server.ThreadingHTTPServer(
            ("127.0.0.1", 0), lambda *a, **k: handler(*a, directory=folder, **k))
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def url(self, name):
        return "http://127.0.0.1:%d/%s" % (self.port, name)

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def decode_codes(png):
    """The texts of the codes zbarimg finds in a PNG file."""
    run = subprocess.run(["zbarimg", "-q", "--raw", png], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL)
    return [line for line in run.stdout.decode().splitlines() if line]


def wait_for(driver, script, seconds):
    end = time.time() + seconds
    while time.time() < end:
        value = driver.execute_script(script)
        if value:
            return value
        time.sleep(0.05)
    return None


# What the address part shows, after the guide's script has run (or has not).
ADDRESS_STATE = """
var qr = document.querySelector('#qr svg');
var r = qr ? qr.getBoundingClientRect() : null;
return {
  where: document.getElementById('where').textContent,
  classes: document.body.className,
  link: document.getElementById('site-link').href,
  linkText: document.getElementById('site-link').textContent,
  site: getComputedStyle(document.getElementById('site')).display,
  noSite: getComputedStyle(document.getElementById('no-site')).display,
  app: document.querySelector('#no-site a').getAttribute('href'),
  offline: document.getElementById('offline-note').textContent,
  qrSide: r ? Math.min(r.width, r.height) : 0,
  room: Math.min(innerWidth, innerHeight),
  styled: getComputedStyle(document.querySelector('h2')).borderBottomStyle,
};
"""


def served(driver, guide, engine):
    folder = tempfile.mkdtemp(prefix="potoran-guide-")
    shutil.copy(guide, os.path.join(folder, "guide.html"))
    server = RecordingServer(folder)
    try:
        site = server.url("")
        driver.get(server.url("guide.html"))
        state = wait_for(driver, "return document.body.classList.contains('site') &&"
                         " document.querySelector('#qr svg') !== null", 10)
        s = driver.execute_script(ADDRESS_STATE)
        check(state and s["styled"] == "solid", "%s: the guide's inline script and style ran under"
              " its policy" % engine, "classes %r, heading border %r" % (s["classes"], s["styled"]))
        check(site in s["where"] and "http" in s["where"], "%s: says where it was opened from"
              % engine, s["where"])
        check(s["link"] == site and s["linkText"] == site and s["site"] == "block"
              and s["noSite"] == "none", "%s: links the app's address, the guide's folder" % engine,
              "%s / %s" % (s["link"], s["linkText"]))
        check(s["offline"].startswith("一度開いた端末は、通信がないときも使えます"),
              "%s: served from this machine, it says the app works offline" % engine, s["offline"])
        check(s["qrSide"] >= 0.45 * s["room"], "%s: the code is large enough to project" % engine,
              "%.0f CSS px of a %.0f px room" % (s["qrSide"], s["room"]))
        driver.execute_script("document.getElementById('qr').scrollIntoView({block: 'center'});")
        time.sleep(0.3)
        shot = os.path.join(folder, "shot.png")
        driver.save_screenshot(shot)
        codes = decode_codes(shot)
        check(codes == [site], "%s: the code on the screen decodes to the address" % engine,
              "decoded %r, address %r" % (codes, site))
        asked = sorted(set(server.asked))
        check(asked == ["/guide.html"], "%s: the guide asks for nothing but itself" % engine,
              "asked for %r" % asked)
    finally:
        server.close()
        shutil.rmtree(folder, ignore_errors=True)


def from_file(driver, guide, engine):
    driver.get("file://" + os.path.abspath(guide))
    wait_for(driver, "return document.body.classList.contains('no-site')", 10)
    s = driver.execute_script(ADDRESS_STATE)
    check(s["classes"] == "no-site" and s["site"] == "none" and s["noSite"] == "block"
          and s["qrSide"] == 0 and "ファイル" in s["where"],
          "%s: from a file, no address and no code" % engine, repr(s))
    check(s["app"] == "potoran.html", "%s: from a file, the app is the file beside the guide"
          % engine, s["app"])


# Every element's box against the printable width, in print media at that width.
OVERFLOWS = """
var limit = arguments[0] + 0.5;
var out = [];
var all = document.body.querySelectorAll('*');
for (var i = 0; i < all.length; i++) {
  var e = all[i];
  var r = e.getBoundingClientRect();
  if (r.width === 0 && r.height === 0) continue;
  // Content wider than its box (SVG elements have no scroll box of their own).
  var wide = e instanceof HTMLElement && e.clientWidth > 0 && e.scrollWidth > e.clientWidth + 1;
  if (r.left < -0.5 || r.right > limit || wide) {
    out.push(e.tagName + (e.id ? '#' + e.id : '') + '.' + (e.getAttribute('class') || '') + ' ' +
             Math.round(r.left) + '-' + Math.round(r.right) + ' ' +
             (e.textContent || '').trim().slice(0, 20));
  }
}
// Drawings: every shape inside its picture's viewBox (the picture clips what is not).
var drawings = document.querySelectorAll('svg[viewBox]');
for (var j = 0; j < drawings.length; j++) {
  var v = drawings[j].viewBox.baseVal;
  var shapes = drawings[j].querySelectorAll('path, rect, text, circle, line');
  for (var k = 0; k < shapes.length; k++) {
    var b = shapes[k].getBBox();
    if (b.x < v.x - 0.01 || b.y < v.y - 0.01 || b.x + b.width > v.x + v.width + 0.01 ||
        b.y + b.height > v.y + v.height + 0.01) {
      out.push('svg ' + shapes[k].tagName + ' ' + (shapes[k].textContent || '').slice(0, 12) + ' at ' +
               [b.x, b.y, b.x + b.width, b.y + b.height].map(Math.round).join(','));
    }
  }
}
out.unshift('document ' + document.documentElement.scrollWidth);
if (document.documentElement.scrollWidth <= limit) out.shift();
return out;
"""


def page_texts(pdf, pages):
    texts = []
    for page in range(1, pages + 1):
        run = subprocess.run(["pdftotext", "-raw", "-f", str(page), "-l", str(page), pdf, "-"],
                             check=True, stdout=subprocess.PIPE)
        texts.append(re.sub(r"\s+", "", run.stdout.decode()))
    return texts


def words_outside(pdf):
    """Words of the PDF that leave the printable width or the paper (pdftotext -bbox). A word's
    box is its font's whole height, which for a heading reaches above the top margin."""
    run = subprocess.run(["pdftotext", "-bbox", pdf, "-"], check=True, stdout=subprocess.PIPE)
    out = []
    page = 0
    for line in run.stdout.decode().splitlines():
        if "<page " in line:
            page += 1
        m = re.search(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">(.*)</word>',
                      line)
        if not m:
            continue
        x1, y1, x2, y2 = (float(v) for v in m.groups()[:4])
        tol = 1.0
        if x1 < MARGIN - tol or x2 > A4[0] - MARGIN + tol or y1 < 0 or y2 > A4[1]:
            out.append("page %d %r at %.0f,%.0f-%.0f,%.0f" % (page, m.group(5), x1, y1, x2, y2))
    return out


def printed(driver, guide):
    folder = tempfile.mkdtemp(prefix="potoran-guide-print-")
    shutil.copy(guide, os.path.join(folder, "guide.html"))
    server = pd.Server(folder)
    try:
        site = server.url("")
        driver.get(server.url("guide.html"))
        wait_for(driver, "return document.querySelector('#qr svg') !== null", 10)
        pdf = os.path.join(folder, "guide.pdf")
        data = driver.execute_cdp_cmd("Page.printToPDF", {"preferCSSPageSize": True})["data"]
        with open(pdf, "wb") as f:
            f.write(base64.b64decode(data))
        width = int(PRINTABLE_CSS_PX)
        driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "print"})
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                               {"width": width, "height": 1000, "deviceScaleFactor": 1, "mobile": False})
        time.sleep(0.3)
        over = driver.execute_script(OVERFLOWS, PRINTABLE_CSS_PX)
        check(not over, "print: no element reaches past the printable width of A4",
              "; ".join(over[:8]))
        # The text as printed: every line of every block, without its blanks.
        lines = driver.execute_script("return document.body.innerText;")
        parts = driver.execute_script(
            "return Array.prototype.map.call(document.querySelectorAll('.part'), function (p) {"
            "  return p.querySelector('h1, h2').textContent; });")
        driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": ""})
        # On a phone held upright the page keeps to the screen's width (wide tables scroll).
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                               {"width": 390, "height": 844, "deviceScaleFactor": 3, "mobile": True})
        time.sleep(0.3)
        phone = driver.execute_script("return document.documentElement.scrollWidth;")
        check(phone <= 390, "a phone's screen: the guide is no wider than it", "%s CSS px" % phone)
        driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

        info = subprocess.run(["pdfinfo", pdf], check=True, stdout=subprocess.PIPE).stdout.decode()
        pages = int(re.search(r"Pages:\s+(\d+)", info).group(1))
        size = re.search(r"Page size:\s+([\d.]+) x ([\d.]+)", info)
        w, h = float(size.group(1)), float(size.group(2))
        check(abs(w - A4[0]) < 2 and abs(h - A4[1]) < 2, "print: the pages are A4",
              "%.1f x %.1f pt, %d pages" % (w, h, pages))
        outside = words_outside(pdf)
        check(not outside, "print: every word lies inside the printable width", "; ".join(outside[:8]))
        texts = page_texts(pdf, pages)
        whole = "".join(texts)
        missing = []
        for line in re.split(r"[\n\t]", lines):
            piece = re.sub(r"\s+", "", line)
            if piece and piece not in whole:
                missing.append(piece[:40])
        check(not missing, "print: every line of the guide is in the PDF",
              "%d missing: %s" % (len(missing), " | ".join(missing[:6])))
        starts = []
        for heading in parts:
            h = re.sub(r"\s+", "", heading)
            starts.append(next((i + 1 for i, t in enumerate(texts) if t.startswith(h)), None))
        check(len(parts) >= 9 and None not in starts and starts == sorted(set(starts)),
              "print: each part starts a page of its own",
              ", ".join("%s: page %s" % (p[:12], s) for p, s in zip(parts, starts)))
        address_page = starts[1] if len(starts) > 1 and starts[1] else 2
        png = os.path.join(folder, "address")
        subprocess.run(["pdftoppm", "-r", "100", "-png", "-singlefile", "-f", str(address_page),
                        "-l", str(address_page), pdf, png], check=True)
        codes = decode_codes(png + ".png")
        check(codes == [site], "print: the printed code decodes to the address",
              "page %d: %r" % (address_page, codes))
    finally:
        server.close()
        shutil.rmtree(folder, ignore_errors=True)


def a_in_settings(page):
    return page.js("return document.getElementById('guide').parentNode.id === 'settings-panel';")


def page_link(driver, guide, engine):
    folder = os.path.dirname(os.path.abspath(guide))
    if not os.path.exists(os.path.join(folder, "potoran.html")):
        check(False, "%s: the page is beside the guide" % engine, "no potoran.html in %s" % folder)
        return
    server = pd.Server(folder)
    try:
        page = pd.Page(driver, server.url("potoran.html"))
        # The link waits in the settings panel "設定".
        page.page_button("settings")
        s = page.js("var a = document.getElementById('guide');"
                    "if (!a) return null;"
                    "var r = a.getBoundingClientRect(), c = document.getElementById('screen').getBoundingClientRect();"
                    "return {href: a.href, target: a.target, text: a.textContent, w: r.width, h: r.height,"
                    " apart: r.right <= c.left || r.left >= c.right || r.bottom <= c.top || r.top >= c.bottom};")
        check(s is not None and s["href"] == server.url("guide.html") and s["target"] == "_blank"
              and s["text"] == "使い方" and a_in_settings(page),
              "%s: the page links the guide beside it, in its settings panel" % engine, repr(s))
        check(s is not None and s["w"] > 0 and s["h"] > 0 and s["apart"],
              "%s: the link is shown clear of the screen" % engine, repr(s))
        first = driver.current_window_handle
        before = set(driver.window_handles)
        driver.find_element("id", "guide").click()
        end = time.time() + 10
        while time.time() < end and len(set(driver.window_handles) - before) == 0:
            time.sleep(0.1)
        new = list(set(driver.window_handles) - before)
        title = None
        if new:
            driver.switch_to.window(new[0])
            title = wait_for(driver, "return document.readyState === 'complete' && document.title", 10)
            driver.close()
            driver.switch_to.window(first)
        alive = page.js("return !!(Module.potoranPage && !Module.potoranPage.ended);")
        check(bool(new) and title == "ポトラン 先生用ガイド" and alive,
              "%s: the link opens the guide in a tab of its own, the lesson's page stays" % engine,
              "new tabs %d, title %r, page running %r" % (len(new), title, alive))
    finally:
        server.close()


def offline(driver, site_dir, engine):
    if not os.path.exists(os.path.join(site_dir, "sw.js")):
        skip("%s: the guide offline from the site" % engine, "%s/sw.js is not built" % site_dir)
        return
    if not os.path.exists(os.path.join(site_dir, "guide.html")):
        check(False, "%s: the guide is in the site" % engine, "no guide.html in %s" % site_dir)
        return
    server = pd.Server(site_dir)
    site = server.url("")
    stopped = False
    try:
        driver.get(server.url("index.html"))
        driver.execute_script("window.__ready = false; if (navigator.serviceWorker)"
                              " navigator.serviceWorker.ready.then(function () { window.__ready = true; });")
        ready = wait_for(driver, "return window.__ready;", 30)
        if not ready:
            check(False, "%s: the site's service worker is ready" % engine)
            return
        driver.get(server.url("index.html"))
        if not wait_for(driver, "return !!navigator.serviceWorker.controller;", 15):
            check(False, "%s: the site's service worker controls its second load" % engine)
            return
        server.close()
        stopped = True
        driver.get(site + "guide.html")
        ok = wait_for(driver, "return document.title.indexOf('先生用ガイド') >= 0 &&"
                      " document.querySelector('#qr svg') !== null", 15)
        link = driver.execute_script("var a = document.getElementById('site-link'); return a && a.href;")
        check(bool(ok) and link == site, "%s: the guide opens from the site with the server stopped"
              % engine, "title %r, address %r" % (driver.title, link))
    finally:
        if not stopped:
            server.close()


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("chromium", "webkit"):
        print(__doc__.strip().splitlines()[-1])
        return 2
    engine, guide, site_dir = sys.argv[1:]
    if not os.path.exists(guide):
        print("FAIL %s not found: build it with ./scripts/web.sh build" % guide)
        return 1
    driver, cleanup = pd.start_browser(engine)
    try:
        print("browser: %s" % pd.version(driver))
        for case in ([lambda: served(driver, guide, engine), lambda: from_file(driver, guide, engine),
                      lambda: page_link(driver, guide, engine)]
                     + ([lambda: printed(driver, guide)] if engine == "chromium" else [])
                     + [lambda: offline(driver, site_dir, engine)]):
            try:
                case()
            except Exception:
                check(False, "%s: a case stopped" % engine, traceback.format_exc())
    finally:
        cleanup()
    return pd.summary(results)


if __name__ == "__main__":
    sys.exit(main())
