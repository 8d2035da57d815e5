#!/usr/bin/python3
"""Figures of the class view, build-web/potoran-class.html, opened from a file in headless
Chromium and in WebKitGTK: a grade's records (200 finished lessons by the replay runner, each
from another hypocentre) picked at once through the file input; the page's own count from the
input's change to the view built and to the frame that shows it, the median of RUNS loads,
each in a fresh browser.
Usage: class_figures.py BUILD_DIR PAGE DATA_DIR [PUPILS]"""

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

RUNS = 5


def measure(engine, url, paths):
    """A fresh browser for each load: WebKitGTK's page process crashed at times, on a busy
    machine, as it left a page showing a grade's graph, so the page is never reloaded here."""
    built, shown = [], []
    for _ in range(RUNS):
        driver, cleanup = pd.start_browser(engine)
        try:
            name = pd.version(driver)
            ct.load(driver, url)
            ct.pick(driver, paths, one_at_a_time=False)
            end = time.time() + 30
            load = None
            while time.time() < end:
                load = driver.execute_script("return potoranClass.loads[0];")
                if load and load["shownMs"] is not None:
                    break
                time.sleep(0.02)
            rows = len(ct.table(driver))
            if rows != len(paths):
                raise RuntimeError("%d rows for %d records" % (rows, len(paths)))
            built.append(load["ms"])
            shown.append(load["shownMs"])
        finally:
            cleanup()
    return name, statistics.median(built), statistics.median(shown), min(shown), max(shown)


def main():
    if len(sys.argv) not in (4, 5):
        print(__doc__.strip().splitlines()[-1])
        return 2
    build, page, data = (os.path.abspath(p) for p in sys.argv[1:4])
    pupils = int(sys.argv[4]) if len(sys.argv) == 5 else 200
    folder = tempfile.mkdtemp(prefix="potoran-grade-")
    try:
        started = time.time()
        paths = [p for p, _ in ct.make_records(build, data, folder, pupils)]
        print("%d records made by the runner in %.1f s (%d bytes in all)" % (
            len(paths), time.time() - started, sum(os.path.getsize(p) for p in paths)))
        for engine in ("chromium", "webkit"):
            name, built, shown, low, high = measure(engine, "file://" + page, paths)
            print("%s: %d records picked at once: view built %.0f ms, shown %.0f ms (median of %d; "
                  "shown %.0f-%.0f ms)" % (name, pupils, built, shown, RUNS, low, high))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
