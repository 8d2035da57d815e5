#!/usr/bin/python3
"""Figures of the class view, build-web/potoran-class.html, opened from a file in headless
Chromium and in WebKitGTK (as the tests run it, its compositor on Mesa's software GL, and with
its compositing off, painting on the CPU): a grade's records (finished lessons by the replay
runner, each from another hypocentre, in format 2 with a reflection each; 200 and 1,000 of them)
picked at once through the file input; the page's own
count from the input's change to the view built, to the frame that shows it and to the frame after
it that shows the table (laid out a frame later where it is out of view), the median of RUNS
loads, each in a fresh browser; and in each of those browsers, a row's pick (and its release) on
the table's page shown, a sort by a heading and a turn to the table's next page, each scrolled
into view first as the teacher sees it, from the click to the frame that shows it.
Usage: class_figures.py BUILD_DIR PAGE DATA_DIR [PUPILS ...]"""

import os
import shutil
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "browser"))
import page_driver as pd  # noqa: E402
import class_tests as ct  # noqa: E402
from selenium.common.exceptions import WebDriverException  # noqa: E402

RUNS = 5
CLICKS = 6  # picks and sorts in each browser

# A click on the element `arguments[0]` (a selector), scrolled into view and shown first, from
# the click to the frame after the one that lays its change out (as the page counts a load); the
# handler runs within the click, from a task of its own as a click's would.
ANSWER = """
var done = arguments[arguments.length - 1], target = document.querySelector(arguments[0]);
target.scrollIntoView({ block: 'center' });
var after = function (then) { requestAnimationFrame(function () { requestAnimationFrame(then); }); };
after(function () { setTimeout(function () {
  var start = performance.now();
  target.click();
  after(function () { done(performance.now() - start); });
}, 50); });
"""


def answers(driver):
    """Milliseconds for a row's pick or release, for a sort and for a turn to the table's next
    page (where it has more than one), CLICKS of each."""
    driver.set_script_timeout(30)
    picks, sorts, turns = [], [], []
    for i in range(CLICKS):
        # Rows far apart on the page shown, each picked and then released by a second click.
        shown = driver.execute_script("return Array.prototype.filter.call(document.querySelectorAll('#pupils tbody tr'),"
                                      " function (tr) { return tr.offsetParent !== null; }).map(function (tr) {"
                                      " return tr.dataset.pupil; });")
        cell = "#pupils tbody tr[data-pupil='%s'] td.number" % shown[(i * 37) % len(shown)]
        picks.append(driver.execute_async_script(ANSWER, cell))
        picks.append(driver.execute_async_script(ANSWER, cell))
        # Vp, then 石巻's P-S time, then the names: each column twice, up and down.
        column = (3, 10, 0)[i % 3]
        sorts.append(driver.execute_async_script(ANSWER, "#pupils thead button.sort[data-column='%d']" % column))
        if driver.execute_script("return !document.getElementById('pager').hidden;"):
            turns.append(driver.execute_async_script(ANSWER, "#page-next"))
    return picks, sorts, turns


def measure(engine, url, paths):
    """A fresh browser for each load: WebKitGTK's page process crashed at times, on a busy
    machine, as it left a page showing a grade's graph, so the page is never reloaded here; a
    browser whose page crashed is counted and replaced (at most RUNS times)."""
    built, shown, tabled, picks, sorts, turns = [], [], [], [], [], []
    crashes = 0
    while len(built) < RUNS:
        driver, cleanup = pd.start_browser(engine)
        try:
            name = pd.version(driver)
            ct.load(driver, url)
            ct.pick(driver, paths, one_at_a_time=False)
            end = time.time() + 60
            load = None
            while time.time() < end:
                load = driver.execute_script("return potoranClass.loads[0];")
                if load and load["tableMs"] is not None:
                    break
                time.sleep(0.02)
            pupils = driver.execute_script("return ClassModel.pupils.length;")
            if pupils != len(paths):
                raise RuntimeError("%d pupils for %d records" % (pupils, len(paths)))
            p, s, t = answers(driver)
            built.append(load["ms"])
            shown.append(load["shownMs"])
            tabled.append(load["tableMs"])
            picks += p
            sorts += s
            turns += t
        except WebDriverException as e:
            crashes += 1
            print("%s: a browser lost its page (%s); another in its place" % (engine, str(e).strip()[:60]))
            if crashes > RUNS:
                raise
        finally:
            cleanup()
    return name, built, shown, tabled, picks, sorts, turns


def main():
    if len(sys.argv) < 4:
        print(__doc__.strip().splitlines()[-1])
        return 2
    build, page, data = (os.path.abspath(p) for p in sys.argv[1:4])
    sizes = sorted(int(n) for n in sys.argv[4:]) or [200, 1000]
    folder = tempfile.mkdtemp(prefix="potoran-grade-")
    try:
        started = time.time()
        made = [p for p, _ in ct.make_records(build, data, folder, sizes[-1])]
        # Each in format 2 with a reflection of its own, listed under the table in its order.
        for i, path in enumerate(made):
            raw = ct.version2(open(path, "rb").read()).replace(
                "振り返り,P 波が先に届いた。".encode(),
                ("振り返り,%d 番目の記録の振り返り：P 波が先に届き、遠い観測点ほど初期微動継続時間が長かった。" % (i + 1)).encode())
            with open(path, "wb") as f:
                f.write(raw)
        print("%d records made by the runner in %.1f s (%d bytes in all)" % (
            len(made), time.time() - started, sum(os.path.getsize(p) for p in made)))
        for engine in ("chromium", "webkit", "webkit-cpu"):
            for size in sizes:
                name, built, shown, tabled, picks, sorts, turns = measure(engine, "file://" + page, made[:size])
                turned = ("; a turn to the next page %.0f ms (%.0f-%.0f)" % (
                    statistics.median(turns), min(turns), max(turns))) if turns else ""
                if engine == "webkit-cpu":
                    name += " (compositing off)"
                print("%s: %d records picked at once: view built %.0f ms, shown %.0f ms (median of %d; "
                      "shown %.0f-%.0f ms), the table shown %.0f ms (%.0f-%.0f); a row's pick shown %.0f ms "
                      "(%.0f-%.0f), a sort %.0f ms (%.0f-%.0f)%s, medians of %d (load average %.1f)" % (
                          name, size, statistics.median(built), statistics.median(shown), RUNS, min(shown),
                          max(shown), statistics.median(tabled), min(tabled), max(tabled), statistics.median(picks),
                          min(picks), max(picks), statistics.median(sorts), min(sorts), max(sorts), turned, len(picks),
                          os.getloadavg()[0]))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
