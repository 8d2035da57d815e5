#!/usr/bin/python3
"""The device check (web/device_check.js) in a real browser, the site (build-web/site/) served on
127.0.0.1:
 - check.html on a device that never opened the app: one tap, six answers in a list of texts
   within 5 seconds, the lesson offline "できません" (nothing kept yet), and the server asked
   nothing during the check;
 - the app opened once: its own check (settings panel, "端末の確認") and check.html both find
   every file of the worker's list in its cache; one file taken out of the cache, they do not;
   the pupil's name kept as it was;
 - each made unavailable in check.html: sharing (no canShare, canShare refusing the files; and
   made available: sharing "できます"), storage (writes refused), the service worker, sound (no
   AudioContext);
 - the screen: check.html's answer at a window size is what the page lays out at that size
   (whole device pixels or the sharp rule), at a size of each;
 - the page's dialog keeps its keys from the program while open (Tab stays on its button), closes
   with Esc and gives the keys back to the program;
 - the one-file page (WEB_DIR/potoran.html): from a file it runs offline, served alone it says to
   open the site's address.
Usage: device_check_tests.py chromium|webkit WEB_DIR"""

import os
import shutil
import sys
import tempfile
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import page_driver as pd  # noqa: E402
import site_tests  # noqa: E402

check, results = pd.check, pd.results
IDS = ["offline", "sound", "share", "download", "storage", "screen"]

ANSWERS = """
return Array.prototype.map.call(document.querySelectorAll('#check-results li'), function (li) {
  return [li.getAttribute('data-check'), li.className, li.textContent];
});"""


def answers(driver, button, seconds=10):
    """Taps `button`, waits for the answers: ({id: (state, text)}, ms the check took)."""
    driver.find_element("id", button).click()
    end = time.time() + seconds
    got = []
    while time.time() < end:
        got = driver.execute_script(ANSWERS)
        if len(got) == 6:
            break
        time.sleep(0.05)
    ms = driver.execute_script("return Number(document.getElementById('check-results').getAttribute('data-ms'));")
    return {i: (c.replace("check-", ""), t) for i, c, t in got}, ms, [i for i, _, _ in got]


def fresh_check_page(driver, site):
    driver.get(site.url("check.html"))
    status = driver.execute_script("var s = document.getElementById('check-status');"
                                   "return [s.getAttribute('role'), s.textContent];")
    asked = len(site.asked)
    got, ms, order = answers(driver, "check-run")
    check(order == IDS and all(got[i][1].startswith(got[i][1].split("：")[0]) for i in IDS)
          and status[0] == "status" and ms < 5000,
          "check.html: six answers in a list of texts, read out by a status line, within 5 s",
          "order %s, %d ms, status %s" % (order, ms, status))
    check(got.get("offline", ("",))[0] == "no" and "まだポトランが保存されていません" in got["offline"][1],
          "check.html on a device that never opened the app: offline it cannot, and says to open it once",
          repr(got.get("offline")))
    check(got["download"][0] == "ok" and got["storage"][0] == "ok", "downloads and storage work here",
          "%s %s" % (got["download"], got["storage"]))
    check(got["sound"][0] in ("ok", "no") and all(("：できます" in t) == (s == "ok") for s, t in got.values()),
          "every answer says in words what its mark shows", repr(got))
    time.sleep(0.5)
    check(len(site.asked) == asked, "the check asks the server for nothing", repr(site.asked[asked:]))


def opened_app(driver, site):
    page = pd.Page(driver, site.url())
    site_tests.wait_worker(page, {"active": "activated"})
    page = pd.Page(driver, site.url())
    page.wait_for("return !!Module.potoranProgram;", 20)
    n = len(site.files()["files"])
    page.js("localStorage.setItem('potoran.handin.name', '3年2組 5番');")
    page.d.find_element("id", "settings").click()
    asked = len(site.asked)
    got, ms, _ = answers(driver, "settings-check")
    check(got.get("offline", ("",))[0] == "ok" and ("%d 個がすべて" % n) in got["offline"][1] and ms < 5000,
          "the app's own check: every one of the worker's %d files is kept" % n, "%r, %d ms" % (got.get("offline"), ms))
    kept = page.js("return localStorage.getItem('potoran.handin.name') + '|' + localStorage.length;")
    check(kept == "3年2組 5番|1", "the check leaves the pupil's name, and nothing else, in storage", kept)
    check(len(site.asked) == asked, "the app's check asks the server for nothing", repr(site.asked[asked:]))
    shown = page.js("return document.getElementById('check').hidden;")
    # The keys the program is given, noted on their way into its queue.
    page.js("window.potoranKeys = []; var W = Module.potoranPage.waits, push = W.push;"
            "W.push = function (kind, a) { if (kind === PotoranHost.KEY) window.potoranKeys.push(a);"
            " return push.apply(W, arguments); };")
    page.key("a")
    page.key(pd.Keys.TAB)
    inside = page.js("return [window.potoranKeys.slice(), document.getElementById('check').hidden,"
                     " document.activeElement.id];")
    page.key("esc")
    closed = page.js("return [document.getElementById('check').hidden, document.activeElement.id];")
    page.key("a")
    after = page.wait_for("return window.potoranKeys.length ? window.potoranKeys.slice() : null;", 3)
    check(shown is False and inside == [[], False, "check-close"] and closed == [True, "screen"] and after == [0x61],
          "the open dialog keeps its keys from the program, Tab stays on its button; Esc closes it and the keys"
          " go to the program again", "open %s, inside %s, closed %s, then %s" % (not shown, inside, closed, after))

    driver.get(site.url("check.html"))
    got, _, _ = answers(driver, "check-run")
    check(got["offline"][0] == "ok", "check.html after the app was opened: offline it can", repr(got["offline"]))
    driver.execute_script("return caches.keys().then(function (k) { return caches.open(k[0]); })"
                          ".then(function (c) { return c.delete('guide.html'); });")
    driver.get(site.url("check.html"))
    got, _, _ = answers(driver, "check-run")
    check(got["offline"][0] == "no" and ("%d 個のうち 1 個" % n) in got["offline"][1],
          "one file taken out of the cache: offline it cannot, and says to reload", repr(got["offline"]))


# What is made unavailable (or available) before the tap, and the answer it must give.
CASES = [
    ("sharing made available", "navigator.share = function () { return Promise.resolve(); };"
     "navigator.canShare = function (d) { return !!(d && d.files && d.files.length === 2); };", "share", "ok", "直接送れます"),
    ("canShare refusing the files", "navigator.share = function () { return Promise.resolve(); };"
     "navigator.canShare = function () { return false; };", "share", "no", "ファイルが端末に保存される"),
    ("no sharing at all", "delete Navigator.prototype.share; delete Navigator.prototype.canShare;"
     "delete navigator.share; delete navigator.canShare;", "share", "no", "ファイルが端末に保存される"),
    ("storage refusing writes", "Storage.prototype.setItem = function () { throw new Error('QuotaExceededError'); };",
     "storage", "no", "毎回入力させる"),
    ("no service worker", "delete Navigator.prototype.serviceWorker;", "offline", "no", "アプリを端末に保存できません"),
    ("no AudioContext", "delete window.AudioContext; delete window.webkitAudioContext;", "sound", "no",
     "到着時刻は画面に表示される"),
]


def unavailable(driver, site):
    for name, script, which, state, words in CASES:
        driver.get(site.url("check.html"))
        driver.execute_script(script)
        got, _, _ = answers(driver, "check-run")
        answer = got.get(which, ("", ""))
        check(answer[0] == state and words in answer[1], "%s: %s %s" % (name, which, state), repr(answer))


def screen(driver, site):
    """check.html's screen answer at a window size against the page's own layout at that size."""
    seen = set()
    for size in [(1400, 900), (1500, 900), (1000, 700), (1432, 900)]:
        driver.set_window_rect(0, 0, *size)
        time.sleep(0.5)
        page = pd.Page(driver, site.url())
        page.wait_for("return !!Module.potoranProgram;", 20)
        time.sleep(0.5)
        whole = page.js("return !document.body.classList.contains('sharp');")
        driver.get(site.url("check.html"))
        got, _, _ = answers(driver, "check-run")
        check(got["screen"][0] == ("ok" if whole else "no"),
              "window %dx%d: check.html's answer on the screen is the page's layout (%s)"
              % (size + ("whole pixels" if whole else "the sharp rule",)), repr(got["screen"]))
        seen.add(whole)
    check(seen == {True, False}, "the sizes give both rules", repr(seen))
    driver.set_window_rect(0, 0, *pd.WINDOW)


def one_file(driver, site):
    """The one-file page: from a file it runs offline; served alone it never keeps itself, and
    says to open the site's address."""
    folder = tempfile.mkdtemp(prefix="potoran-alone-")
    page_path = os.path.join(os.path.dirname(site.source), "potoran.html")
    shutil.copy(page_path, folder)
    alone = pd.Server(folder)
    try:
        for where, url, state, words in [
                ("from a file", "file://" + page_path, "ok", "ファイルとして開かれている"),
                ("served alone", alone.url("potoran.html"), "no", "サイトのフォルダー")]:
            page = pd.Page(driver, url)
            page.wait_for("return !!Module.potoranProgram;", 20)
            page.d.find_element("id", "settings").click()
            got, _, _ = answers(driver, "settings-check")
            check(got.get("offline", ("", ""))[0] == state and words in got["offline"][1],
                  "the one-file page %s: offline %s" % (where, state), repr(got.get("offline")))
        # The check beside the one file (the guide's link there) cannot know, and says the one
        # file runs offline opened as a file.
        driver.get("file://" + os.path.join(os.path.dirname(site.source), "check.html"))
        got, _, _ = answers(driver, "check-run")
        check(got.get("offline", ("", ""))[0] == "unknown" and "potoran.html もファイルとして開けば" in got["offline"][1],
              "check.html from a file: offline unknown, the one file named", repr(got.get("offline")))
    finally:
        alone.close()
        shutil.rmtree(folder, ignore_errors=True)


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[-1])
        return 2
    engine = sys.argv[1]
    site_dir = os.path.join(os.path.abspath(sys.argv[2]), "site")
    if not os.path.exists(os.path.join(site_dir, "check.html")):
        print("FAIL device check: %s/check.html not found; ./scripts/web.sh build makes it" % site_dir)
        return 1
    for name, scenario in [("never opened", fresh_check_page), ("opened", opened_app),
                           ("unavailable", unavailable), ("screen", screen), ("one file", one_file)]:
        # Each on a fresh profile and a site of its own: a worker of one never answers another.
        site = site_tests.Site(site_dir)
        site.source = site_dir
        driver, cleanup = pd.start_browser(engine)
        if name == "never opened":
            print("browser: %s" % pd.version(driver))
        try:
            scenario(driver, site)
        except Exception as e:  # one scenario's breakdown is its failure, not the run's end
            traceback.print_exc()
            check(False, "scenario %s" % name, "%s: %s" % (type(e).__name__, e))
        finally:
            cleanup()
            site.close()
    return pd.summary(results)


if __name__ == "__main__":
    sys.exit(main())
