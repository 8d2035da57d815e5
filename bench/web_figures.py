#!/usr/bin/python3
"""Figures of the page, build-web/potoran.html, in headless Chromium, each case from a fresh
browser (a new browser process and profile) unless it says warm, each in a window that says
which rule fits the screen (web_screen.js): the sharp rule in a 1366x768 window, whole device
pixels (two a screen pixel) in a 1920x1080 one:
 - the page's size;
 - the time from navigation to the first title frame (the first picture the page puts on its
   canvas) and to the whole title (polled, so to within some 20 ms): 5 fresh browsers, and 5
   reloads in one warm browser;
 - processor use of all the browser's processes over 20 s, and how often the program woke
   (handed control to the browser and got it back) a second: a blank page; the title menu
   before any tap; the title menu after a tap (the sound started); the simulation's screen
   waiting for the hypocentre after a tap (a clock shows);
 - the waves against the browser's floor, in both rules, ROUNDS rounds: a blank page, the
   waves, and a bare canvas with no program: the page's own screen (web_screen.js) at the same
   size and rule, a band of as many rows as the waves put on it at a time, as often; each as
   points of a core above the blank page, and where the processor time went (by process and
   thread);
 - a whole run of the waves (until the last arrival) at full speed and with the processor
   throttled 6x (the DevTools protocol's Emulation.setCPUThrottlingRate, about a school
   Celeron), in both rules: the wave steps' drift against the clock (when the program queued
   each step's half-second rest against when it was due, as a straight line fitted over the
   steps), the tones against the replay's tone log and on Web Audio, and how far the clock was
   held back.
Usage: web_figures.py BUILD_DIR PAGE DATA_DIR"""

import collections
import os
import shutil
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "browser"))
import page_driver as pd  # noqa: E402

SECONDS = 20
THROTTLE = 6
ROUNDS = 5
SHARP = ("the sharp rule", (1366, 768))  # a school laptop's screen
WHOLE = ("whole device pixels", (1920, 1080))  # a full-HD display
SOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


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


def kind_of(pid):
    """The Chromium process's type (renderer, gpu-process, utility ...), or its program's name."""
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            words = f.read().replace(b"\0", b" ").split()  # Chromium rewrites its own as one string
    except OSError:
        return "?"
    for w in words:
        if w.startswith(b"--utility-sub-type="):
            return w.split(b"=", 1)[1].decode().rsplit(".", 1)[-1]
    for w in words:
        if w.startswith(b"--type="):
            return w.split(b"=", 1)[1].decode()
    return os.path.basename(words[0].decode()) if words and words[0] else "?"


def thread_ticks(pids):
    """{(process kind, thread name): processor ticks} of the processes' live threads."""
    found = {}
    for pid in pids:
        kind = kind_of(pid)
        try:
            tids = os.listdir("/proc/%d/task" % pid)
        except OSError:
            continue
        for tid in tids:
            try:
                with open("/proc/%d/task/%s/stat" % (pid, tid)) as f:
                    text = f.read()
            except OSError:
                continue
            name = text[text.index("(") + 1:text.rindex(")")]
            fields = text.rsplit(")", 1)[1].split()
            found[(pid, tid)] = (kind, name, int(fields[11]) + int(fields[12]))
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


def cpu_share(driver_pid, seconds, where=None):
    """Percent of one core used by the browser's processes over `seconds`. With `where`, a
    Counter, adds each live thread's share to it by (process kind, thread name)."""
    hz = os.sysconf("SC_CLK_TCK")
    pids = tree(driver_pid)
    before, t0 = ticks(pids), time.time()
    threads = thread_ticks(pids) if where is not None else None
    time.sleep(seconds)
    pids |= tree(driver_pid)
    after, t1 = ticks(pids), time.time()
    if where is not None:
        for key, (kind, name, n) in thread_ticks(pids).items():
            was = threads.get(key, (kind, name, 0))[2]
            where[(kind, name)] += 100.0 * (n - was) / hz / (t1 - t0)
    return 100.0 * (after - before) / hz / (t1 - t0)


def fresh(work, window=SHARP[1]):
    """`work(driver, driver_pid)` in a browser of its own, its window `window` (w, h)."""
    pd.WINDOW = window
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


# The browser's floor for the page's screen: the page's own screen code (web_screen.js) with no
# program, its canvases at the size and rule the page had (its stage `w` x `h` CSS pixels at
# `left`, `top`), a band of `rows` rows put on it `rate` times a second, a little further down
# each time, in a colour of its own.
BARE_PAGE = """<!DOCTYPE html><meta charset="utf-8"><title>bare</title><style>
html, body { margin: 0; height: 100%%; overflow: hidden; background: #000; }
#room { position: absolute; left: %(left)gpx; top: %(top)gpx; width: %(w)gpx; height: %(h)gpx; }
#stage { position: absolute; overflow: hidden; }
#screen, #sharp { position: absolute; left: 0; top: 0; width: 100%%; height: 100%%;
  image-rendering: crisp-edges; image-rendering: pixelated; }
#sharp { display: none; } body.sharp #sharp { display: block; } body.sharp #screen { opacity: 0; }
#cursor { position: absolute; display: none; }
</style><div id="room"><div id="stage"><canvas id="screen" width="640" height="400"></canvas>
<canvas id="sharp" width="640" height="400"></canvas><canvas id="cursor"></canvas></div></div>
<script>%(screen)s</script><script>
var get = function (id) { return document.getElementById(id); };
var S = PotoranHost.screen({stage: get('stage'), screen: get('screen'), sharp: get('sharp'),
                            cursor: get('cursor')}, new Uint8Array(11 * 16 * 4), 11, 16,
                           {room: function () { return {w: %(w)g, h: %(h)g}; }, placed: function () {}});
S.fit();
var frame = new Uint32Array(640 * 400).fill(0xff000000), n = 0, rows = %(rows)d;
S.blit(frame);
setInterval(function () {
  ++n;
  var top = (n * 37) %% (401 - rows), colour = 0xff000000 | ((n * 2654435761) >>> 8);
  frame.fill(colour, top * 640, (top + rows) * 640);
  S.blit(frame, top, top + rows);
}, 1000 / %(rate)g);
</script>"""


def stage_of(page):
    """The program's stage on the page, and the rule it was fitted by."""
    return page.js("var r = document.getElementById('stage').getBoundingClientRect(), S = Module.potoranPage.screen;"
                   "var sharp = document.getElementById('sharp');"
                   "return {left: r.left, top: r.top, w: r.width, h: r.height, rule: S.rule, k: S.k,"
                   " bands: S.bands, ratio: devicePixelRatio, sharp: [sharp.width, sharp.height]};")


def case_bare(driver, pid, folder, stage, rate, rows, where):
    path = os.path.join(folder, "bare.html")
    with open(os.path.join(SOURCES, "platform", "backends", "web_screen.js")) as f:
        screen = f.read()
    with open(path, "w") as f:
        f.write(BARE_PAGE % {"left": stage["left"], "top": stage["top"], "w": stage["w"], "h": stage["h"],
                             "screen": screen, "rows": max(1, min(400, round(rows))), "rate": rate})
    driver.get("file://" + path)
    time.sleep(4)
    got = driver.execute_script("var r = document.getElementById('stage').getBoundingClientRect();"
                                "var sharp = document.getElementById('sharp');"
                                "return {w: r.width, h: r.height, rule: S.rule, k: S.k, bands: S.bands,"
                                " sharp: [sharp.width, sharp.height]};")
    before = driver.execute_script("return [S.put.times, S.put.rows];")
    share = cpu_share(pid, SECONDS, where)
    after = driver.execute_script("return [S.put.times, S.put.rows];")
    return share, got, (after[0] - before[0]) / SECONDS, (after[1] - before[1]) / max(1, after[0] - before[0])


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


def case_waves(driver, pid, url, where=None):
    page = on_title(driver, url)
    page.tap(100, 350)
    time.sleep(1.5)
    page.tap(320, 201)
    time.sleep(2)
    before = page.js("var p = Module.potoranPage.screen.put; return [p.times, p.rows, Module.potoranPage.waits.waitId];")
    share = cpu_share(pid, SECONDS, where)
    after = page.js("var p = Module.potoranPage.screen.put; return [p.times, p.rows, Module.potoranPage.waits.waitId];")
    puts = after[0] - before[0]
    return {"share": share, "woke": (after[2] - before[2]) / SECONDS, "rate": puts / SECONDS,
            "rows": (after[1] - before[1]) / max(1, puts), "stage": stage_of(page)}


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


def floor(url):
    """The waves against a blank page and a bare canvas of the same size, rule and rate, in both
    rules, ROUNDS rounds; each round's cases one after the other, each in a fresh browser."""
    folder = tempfile.mkdtemp(prefix="potoran-bare-")
    rows = {rule: [] for rule, _ in (SHARP, WHOLE)}
    where = {(rule, case): collections.Counter() for rule, _ in (SHARP, WHOLE) for case in ("waves", "bare")}
    for n in range(ROUNDS):
        for rule, window in (SHARP, WHOLE):
            blank = fresh(lambda d, p: case_blank(d, p)[0], window)
            waves = fresh(lambda d, p: case_waves(d, p, url, where[(rule, "waves")]), window)
            bare, got, rate, band = fresh(lambda d, p: case_bare(d, p, folder, waves["stage"], waves["rate"],
                                                                   waves["rows"], where[(rule, "bare")]), window)
            st = waves["stage"]
            same = (got["rule"] == st["rule"] and got["k"] == st["k"] and got["sharp"] == st["sharp"] and
                    abs(got["w"] - st["w"]) < 0.01 and abs(got["h"] - st["h"]) < 0.01)
            ratio = (waves["share"] - blank) / (bare - blank) if bare > blank else float("inf")
            rows[rule].append((blank, waves["share"], bare, ratio))
            print("  round %d, %s: stage %gx%g CSS px (%s, k %d, sharp canvas %dx%d, bands %s)%s; blank %.2f %%; "
                  "waves %.2f %% (+%.2f), %.1f puts a second of %.0f rows, woke %.1f a second; bare canvas %.2f %% "
                  "(+%.2f), %.1f puts a second of %.0f rows; waves/bare %.2fx" %
                  (n + 1, rule, st["w"], st["h"], st["rule"], st["k"], st["sharp"][0], st["sharp"][1], st["bands"],
                   "" if same else " (the bare canvas NOT the same: %s)" % got, blank, waves["share"],
                   waves["share"] - blank, waves["rate"], waves["rows"], waves["woke"], bare, bare - blank, rate,
                   band, ratio))
    shutil.rmtree(folder, ignore_errors=True)
    for rule, window in (SHARP, WHOLE):
        got = rows[rule]
        above_w = [w - b for b, w, _, _ in got]
        above_b = [c - b for b, _, c, _ in got]
        ratios = [r for _, _, _, r in got]
        print("%s (%dx%d), %d rounds: waves %.2f points above the blank page (%.2f-%.2f), bare canvas %.2f "
              "(%.2f-%.2f), blank %.2f %%; waves/bare median %.2fx (%.2f-%.2f); goal <= 1.5x" %
              (rule, window[0], window[1], len(got), statistics.median(above_w), min(above_w), max(above_w),
               statistics.median(above_b), min(above_b), max(above_b), statistics.median([g[0] for g in got]),
               statistics.median(ratios), min(ratios), max(ratios)))
        for case in ("waves", "bare"):
            top = where[(rule, case)].most_common(8)
            print("  where it went, %s, %% of a core (mean of the rounds): %s" %
                  (case, "; ".join("%s %s %.2f" % (k, t, v / len(got)) for (k, t), v in top)))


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
              lambda d, p: case_simulation(d, p, url))]
    blank = None
    print("processor use over %d s, all the browser's processes, fresh browsers, %s in a %dx%d window:" %
          (SECONDS, SHARP[0], SHARP[1][0], SHARP[1][1]))
    for name, work in cases:
        share, per_second = fresh(work)
        if blank is None:
            blank = share
            print("  %s: %.2f %% of a core" % (name, share))
            continue
        print("  %s: %.2f %% of a core, %.2f points above the blank page (%.1fx); the program woke %.1f times "
              "a second" % (name, share, share - blank, share / blank if blank else float("inf"), per_second))

    floor(url)

    for (rule, window), throttle in [(SHARP, 1), (SHARP, THROTTLE), (WHOLE, 1), (WHOLE, THROTTLE)]:
        r = fresh(lambda driver, _pid: whole_run(driver, url, reference, throttle), window)
        print("whole run, %s (%dx%d), processor %dx slower: first title frame %.0f ms; %d wave steps, each step's rest queued "
              "%.2f ms after it was due on average (at most %.2f ms), drift %.3f ms per 100 steps; %d tones and "
              "rests %s the replay's, worst onset %.2f ms; %d tones on Web Audio, worst %s ms against the "
              "schedule; clock held back at most %.0f ms; audio %s, rested %d times" %
              (rule, window[0], window[1], throttle, r["title"], r["steps"], r["late_mean"], r["late_max"], r["drift"], r["tones"],
               "as" if r["same"] else "NOT as", r["onset"], r["heard"],
               "%.2f" % r["audio"] if r["audio"] is not None else "-", r["caught"], r["state"][0], r["state"][1]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
