#!/usr/bin/python3
"""Figures of the page, build-web/potoran.html, in headless Chromium, each case from a fresh
browser (a new browser process and profile) unless it says warm:
 - the page's size;
 - the time from navigation to the first title frame (the first picture the page puts on its
   canvas) and to the whole title (polled, so to within some 20 ms): 5 fresh browsers, and 5
   reloads in one warm browser;
 - processor use of all the browser's processes over 20 s, and how often the program woke
   (handed control to the browser and got it back) a second: a blank page; the title menu
   before any tap; the title menu after a tap (the sound started); the simulation's screen
   waiting for the hypocentre after a tap (a clock shows); the waves. Each against the blank
   page of the same run, and a bare canvas painted as often as a clock and a blink paint;
 - a whole run of the waves (until the last arrival) at full speed and with the processor
   throttled 6x (the DevTools protocol's Emulation.setCPUThrottlingRate, about a school
   Celeron): the wave steps' drift against the clock (when the program queued each step's
   half-second rest against when it was due, as a straight line fitted over the steps), the
   tones against the replay's tone log and on Web Audio, and how far the clock was held back.
Usage: web_figures.py BUILD_DIR PAGE DATA_DIR"""

import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "browser"))
import page_driver as pd  # noqa: E402

SECONDS = 20
THROTTLE = 6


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


def fresh(work):
    """`work(driver, driver_pid)` in a browser of its own."""
    driver, cleanup = pd.start_browser("chromium")
    try:
        return work(driver, driver.service.process.pid)
    finally:
        cleanup()


def wakes(page):
    return page.js("return Module.potoranPage.waits.waitId;")


def measured(page, driver_pid):
    """Processor use over SECONDS and the program's wake-ups a second."""
    before = wakes(page)
    share = cpu_share(driver_pid, SECONDS)
    return share, (wakes(page) - before) / SECONDS


def spread(values):
    values = sorted(values)
    return "median %.0f ms (%.0f-%.0f ms)" % (statistics.median(values), values[0], values[-1])


def title_times(title, url, loads):
    """(first frame, whole title) in ms since navigation, for each of `loads`."""
    def load(driver):
        page = pd.Page(driver, url)
        whole = None
        while whole is None:
            if pd.differing(page.canvas(), title) == 0:
                whole = page.js("return performance.now();")
        return page.js("return Module.potoranPage.screen.firstFrameMs;"), whole

    firsts, wholes = [], []
    if loads == "fresh":
        for _ in range(5):
            first, whole = fresh(lambda driver, _pid: load(driver))
            firsts.append(first)
            wholes.append(whole)
    else:
        def warm(driver, _pid):
            load(driver)
            for _ in range(5):
                driver.get("about:blank")
                time.sleep(0.5)
                first, whole = load(driver)
                firsts.append(first)
                wholes.append(whole)
        fresh(warm)
    return firsts, wholes


def on_title(driver, url):
    page = pd.Page(driver, url)
    time.sleep(4)  # the lettering is drawn
    return page


def case_blank(driver, pid):
    driver.get("about:blank")
    time.sleep(4)
    return cpu_share(pid, SECONDS), None


# The browser's own share of a screen that changes: a bare canvas of the page's size, a band of
# 16 rows put on it three times a second (as a clock and a blink do).
BARE_CANVAS = ("data:text/html,<canvas id=c width=640 height=400></canvas><script>"
               "var x=document.getElementById('c').getContext('2d',{willReadFrequently:true});"
               "var im=x.createImageData(640,400);x.putImageData(im,0,0);var n=0;"
               "setInterval(function(){n++;for(var i=0;i<640*16*4;i+=4){im.data[i]=n*40%256;im.data[i+3]=255;}"
               "x.putImageData(im,0,0,0,0,640,16);},333);</script>")


def case_bare_canvas(driver, pid):
    driver.get(BARE_CANVAS)
    time.sleep(4)
    return cpu_share(pid, SECONDS), None


def case_title(driver, pid, url):
    return measured(on_title(driver, url), pid)


def case_title_tapped(driver, pid, url):
    page = on_title(driver, url)
    page.tap(600, 10)  # where the title has no button
    time.sleep(3)
    return measured(page, pid)


def case_simulation(driver, pid, url):
    page = on_title(driver, url)
    page.tap(100, 350)
    time.sleep(3)
    return measured(page, pid)


def case_waves(driver, pid, url):
    page = on_title(driver, url)
    page.tap(100, 350)
    time.sleep(1.5)
    page.tap(320, 201)
    time.sleep(2)
    return measured(page, pid)


def whole_run(driver, url, reference, throttle):
    """A whole run of the waves: drift, tones, catch-up."""
    if throttle > 1:
        driver.execute_cdp_cmd("Emulation.setCPUThrottlingRate", {"rate": throttle})
    page = pd.Page(driver, url)
    title_at = page.wait_for("return Module.potoranPage.screen.firstFrameMs;", 30)
    time.sleep(4)
    page.tap(100, 350)
    time.sleep(1.5)
    page.tap(320, 201)
    page.wait_for("return Module.potoranPage.sound.tones.filter(function (t) { return t.freq === 800; }).length >= 10;",
                  300)
    time.sleep(1)
    rests = page.js("var z = null; return Module.potoranPage.sound.tones.filter(function (t) {"
                    "  if (t.freq === 200 && z === null) z = t.start;"
                    "  return z !== null && t.freq === 0 && t.length === 500; })"
                    ".map(function (t) { return [t.start, t.queued]; });")
    n = len(rests)
    steps = list(range(n))
    late = [q - s for s, q in rests]
    mean_k = sum(steps) / n
    mean_l = sum(late) / n
    slope = sum((k - mean_k) * (l - mean_l) for k, l in zip(steps, late)) / sum((k - mean_k) ** 2 for k in steps)
    # The schedule against the replay's, and what reached Web Audio against the schedule, both
    # from the announcement on.
    tones = page.tones()
    start = next(t for t in tones if t[1] == 200)
    ref_start = next(t for t in reference if t[1] == 200)
    mine = [(t[0] - start[0], t[1], t[2]) for t in tones if t[0] >= start[0]]
    theirs = [(t[0] - ref_start[0], t[1], t[2]) for t in reference if t[0] >= ref_start[0]]
    count = min(len(mine), len(theirs))
    same = all(a[1] == b[1] and abs(a[2] - b[2]) <= 0.5 for a, b in zip(mine[:count], theirs[:count]))
    onset = max(abs(a[0] - b[0]) for a, b in zip(mine[:count], theirs[:count]))
    heard = [t for t in tones if t[1] > 0 and t[0] >= start[0] and t[3] is not None]
    audio = (max(abs((t[3] - start[3]) - (t[0] - start[0])) for t in heard)
             if heard and start[3] is not None else None)
    state = page.js("var a = Module.potoranPage.sound.audio; return [a ? a.state : 'none', Module.potoranPage.sound.rests];")
    return {
        "title": title_at, "steps": n, "late_mean": mean_l, "late_max": max(late), "drift": slope * 100,
        "tones": count, "same": same, "onset": onset, "heard": len(heard), "audio": audio,
        "caught": page.largest_catch_up_ms(), "state": state,
    }


def main():
    if len(sys.argv) != 4:
        print(__doc__.strip().splitlines()[-1])
        return 2
    build, page_path, data = (os.path.abspath(p) for p in sys.argv[1:])
    out = pd.replay(build, data, "wait 3000\nsnap @title.png\n")
    title = pd.png_rgb(os.path.join(out, "title.png"))
    # The hypocentre under Matsumoto, as the browser tests have it; the page's taps land there too.
    out = pd.replay(build, data, "wait 1500\nclick 100 350\nwait 1200\nmouse 320 201\nwait 320\n"
                    "click 320 201\nwait 200000\nsound @quake.sound\n")
    reference = pd.sound_log(os.path.join(out, "quake.sound"))
    print("page size: %d bytes (%.2f MB)" % (os.path.getsize(page_path), os.path.getsize(page_path) / 1e6))
    url = "file://" + page_path
    print("browser: %s" % fresh(lambda driver, _pid: pd.version(driver)))

    for kind in ["fresh", "warm"]:
        firsts, wholes = title_times(title, url, kind)
        print("%s browser: navigation to the first title frame %s; to the whole title %s" %
              (kind, spread(firsts), spread(wholes)))

    cases = [("blank page", case_blank),
             ("title menu, before any tap", lambda d, p: case_title(d, p, url)),
             ("title menu, after a tap", lambda d, p: case_title_tapped(d, p, url)),
             ("simulation screen waiting for the hypocentre, after taps (a clock shows)",
              lambda d, p: case_simulation(d, p, url)),
             ("the waves", lambda d, p: case_waves(d, p, url)),
             ("a bare canvas, a band of rows painted 3 times a second (no program)", case_bare_canvas)]
    blank = None
    for name, work in cases:
        share, per_second = fresh(work)
        if blank is None:
            blank = share
            print("processor use over %d s, all the browser's processes, fresh browsers: %s %.2f %% of a core" %
                  (SECONDS, name, share))
            continue
        woke = "; the program woke %.1f times a second" % per_second if per_second is not None else ""
        print("  %s: %.2f %% of a core, %.2f points above the blank page (%.1fx)%s" %
              (name, share, share - blank, share / blank if blank else float("inf"), woke))

    for throttle in [1, THROTTLE]:
        r = fresh(lambda driver, _pid: whole_run(driver, url, reference, throttle))
        print("whole run, processor %dx slower: first title frame %.0f ms; %d wave steps, each step's rest queued "
              "%.2f ms after it was due on average (at most %.2f ms), drift %.3f ms per 100 steps; %d tones and "
              "rests %s the replay's, worst onset %.2f ms; %d tones on Web Audio, worst %s ms against the "
              "schedule; clock held back at most %.0f ms; audio %s, rested %d times" %
              (throttle, r["title"], r["steps"], r["late_mean"], r["late_max"], r["drift"], r["tones"],
               "as" if r["same"] else "NOT as", r["onset"], r["heard"],
               "%.2f" % r["audio"] if r["audio"] is not None else "-", r["caught"], r["state"][0], r["state"][1]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
