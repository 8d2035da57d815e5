#!/usr/bin/python3
"""Figures of the page, build-web/potoran.html, in headless Chromium:
 - the page's size;
 - the time from navigation to the first title frame (the first picture the page puts on its
   canvas), and to the whole title (polled, so to within some 20 ms);
 - processor use of all the browser's processes over 10 s: a blank page, the page idle on the
   menu, the page during the waves; the page's figures are above the blank page's;
 - the wave steps' drift against the clock over a whole run: when the program queued each step's
   half-second rest against when it was due, as a straight line fitted over the steps.
Usage: web_figures.py BUILD_DIR PAGE DATA_DIR"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "browser"))
import page_driver as pd  # noqa: E402

SECONDS = 10


def tree(root):
    """Process ids of `root` and all its descendants."""
    parents = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            parents[int(name)] = int(fields[1])
        except OSError:
            continue
    found = {root}
    grew = True
    while grew:
        grew = False
        for pid, parent in parents.items():
            if parent in found and pid not in found:
                found.add(pid)
                grew = True
    return found


def ticks(pids):
    total = 0
    for pid in pids:
        try:
            with open("/proc/%d/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except OSError:
            continue
    return total


def cpu_share(driver_pid, seconds):
    """Percent of one core used by the browser's processes over `seconds`."""
    hz = os.sysconf("SC_CLK_TCK")
    pids = tree(driver_pid)
    before, t0 = ticks(pids), time.time()
    time.sleep(seconds)
    pids |= tree(driver_pid)
    after, t1 = ticks(pids), time.time()
    return 100.0 * (after - before) / hz / (t1 - t0)


def main():
    if len(sys.argv) != 4:
        print(__doc__.strip().splitlines()[-1])
        return 2
    build, page_path, data = (os.path.abspath(p) for p in sys.argv[1:])
    out = pd.replay(build, data, "wait 3000\nsnap @title.png\n")
    title = pd.png_rgb(os.path.join(out, "title.png"))
    print("page size: %d bytes (%.2f MB)" % (os.path.getsize(page_path), os.path.getsize(page_path) / 1e6))

    driver, cleanup = pd.start_browser("chromium")
    try:
        print("browser: %s" % pd.version(driver))
        driver_pid = driver.service.process.pid
        url = "file://" + page_path
        firsts, wholes = [], []
        for _ in range(5):
            driver.get("about:blank")
            time.sleep(0.5)
            page = pd.Page(driver, url)
            whole = None
            while whole is None:
                if pd.differing(page.canvas(), title) == 0:
                    whole = page.js("return performance.now();")
            firsts.append(page.js("return Module.potoranPage.firstFrameMs;"))
            wholes.append(whole)
        firsts.sort()
        wholes.sort()
        print("navigation to the first title frame: median %.0f ms (%.0f-%.0f ms over 5 loads)" %
              (firsts[2], firsts[0], firsts[-1]))
        print("navigation to the whole title: median %.0f ms (%.0f-%.0f ms)" % (wholes[2], wholes[0], wholes[-1]))

        driver.get("about:blank")
        time.sleep(2)
        blank = cpu_share(driver_pid, SECONDS)
        page = pd.Page(driver, url)
        time.sleep(4)
        menu = cpu_share(driver_pid, SECONDS)
        page.mouse_click(100, 350)
        time.sleep(1.5)
        page.mouse_click(320, 201)
        time.sleep(2)
        waves = cpu_share(driver_pid, SECONDS)
        print("processor use over %d s, all the browser's processes: blank page %.1f %%, "
              "menu %.1f %% (%.1f %% above blank), waves %.1f %% (%.1f %% above blank) of one core" %
              (SECONDS, blank, menu, menu - blank, waves, waves - blank))

        # The rest of the run: until the last arrival.
        page.wait_for("return Module.potoranPage.tones.filter(function (t) { return t.freq === 800; }).length >= 10;",
                      300)
        rests = page.js("var z = null; return Module.potoranPage.tones.filter(function (t) {"
                        "  if (t.freq === 200 && z === null) z = t.start;"
                        "  return z !== null && t.freq === 0 && t.length === 500; })"
                        ".map(function (t) { return [t.start, t.queued]; });")
        n = len(rests)
        steps = list(range(n))
        late = [q - s for s, q in rests]
        mean_k = sum(steps) / n
        mean_l = sum(late) / n
        slope = sum((k - mean_k) * (l - mean_l) for k, l in zip(steps, late)) / sum((k - mean_k) ** 2 for k in steps)
        print("wave steps: %d; each step's rest queued %.2f ms after it was due on average (at most %.2f ms); "
              "drift %.3f ms per 100 steps" % (n, mean_l, max(late), slope * 100))
    finally:
        cleanup()
    return 0


if __name__ == "__main__":
    sys.exit(main())
