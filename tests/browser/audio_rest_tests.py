#!/usr/bin/python3
"""The page at rest, in a real browser:
 - the sound output rests when silent: the audio context is suspended about a second after the
   last sound, and a gesture wakes it;
 - tones after a rest: the waves' beeps, each queued while the output rested, reach Web Audio at
   the replay's tone log's times (the schedule and the audio clock, as browser_tests.py checks);
 - the title's resting wait has no timer and wakes for nothing, and input ends it at once; a
   screen that shows the clock wakes once a second for it (and twice for its blinking prompt).
Usage: audio_rest_tests.py chromium|webkit BUILD_DIR PAGE DATA_DIR"""

import os
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser_tests as bt  # noqa: E402
import page_driver as pd  # noqa: E402

check = bt.check
skip = bt.skip

STATE = ("var P = Module.potoranPage.sound, a = P.audio;"
         "return [a ? a.state : 'none', P.resting, P.rests];")

# How long the program took to run again after a pointer move dispatched in the page while it
# waited: the wait's own number moves on when the program comes back and waits again.
INPUT_ENDS_WAIT = """
var done = arguments[arguments.length - 1];
var P = Module.potoranPage.waits;
var id = P.waitId, timed = !!P.timer;
var r = document.getElementById('screen').getBoundingClientRect();
var t0 = performance.now();
document.getElementById('stage').dispatchEvent(new PointerEvent('pointermove', {
  pointerId: 3, pointerType: 'mouse', isPrimary: true, clientX: r.left + 600 * r.width / 640,
  clientY: r.top + 20 * r.height / 400, bubbles: true, cancelable: true }));
var poll = function () {
  if (P.waitId !== id) { done([performance.now() - t0, timed]); return; }
  if (performance.now() - t0 > 2000) { done([null, timed]); return; }
  setTimeout(poll, 0);
};
poll();
"""


def wakes_over(page, seconds):
    """How many times the program handed control back to the browser in `seconds`."""
    before = page.js("return Module.potoranPage.waits.waitId;")
    time.sleep(seconds)
    return page.js("return Module.potoranPage.waits.waitId;") - before


def resting_output(driver, server, page_path, ref):
    page = pd.Page(driver, server.url(os.path.basename(page_path)))
    if not bt.await_title(page, ref, "rest: title"):
        return
    # A mouse click where the title has no button: the gesture that starts the sound.
    page.mouse_click(600, 10)
    running = page.wait_for("var a = Module.potoranPage.sound.audio; return a && a.state === 'running';", 3)
    if not running:
        skip("the sound output rests when silent", "the audio context is %s (no sound device)" % page.js(STATE)[0])
        return False
    state = page.wait_for("var a = Module.potoranPage.sound.audio; return a.state === 'suspended' &&"
                          " Module.potoranPage.sound.resting;", 4)
    check(bool(state), "the sound output rests (the audio context suspended) a second after the last sound",
          repr(page.js(STATE)))
    page.start_sound()
    woken = page.wait_for("return Module.potoranPage.sound.audio.state === 'running';", 2)
    check(bool(woken), "a gesture wakes the resting output", repr(page.js(STATE)))
    again = page.wait_for("return Module.potoranPage.sound.audio.state === 'suspended';", 4)
    check(bool(again), "and it rests again after another second of silence", repr(page.js(STATE)))
    return True


def tones_after_rests(driver, server, page_path, ref):
    page = pd.Page(driver, server.url(os.path.basename(page_path)))
    if not bt.await_title(page, ref, "tones: title"):
        return
    page.mouse_click(100, 350)
    time.sleep(1.5)
    page.mouse_click(320, 201)
    # The replay's log holds 30 s of the waves; the third beep comes some 27 s after the second.
    page.wait_for("return Module.potoranPage.sound.tones.filter(function (t) { return t.freq === 800; }).length >= 3;",
                  40)
    time.sleep(1.0)
    tones = page.tones()
    bt.compare_schedule("after rests", tones, ref.quake, page.audio_state())
    # Each beep, with how often the output had rested before it was queued and whether it reached
    # Web Audio: at least one comes after a rest, and is on time (compare_schedule's check).
    beeps = page.js("return Module.potoranPage.sound.tones.filter(function (t) { return t.freq === 800; })"
                    ".map(function (t) { return [t.start, t.restsBefore, t.at !== null]; });")
    rested = [b for i, b in enumerate(beeps) if i > 0 and b[1] > beeps[i - 1][1]]
    check(len(rested) >= 1 and all(b[2] for b in rested),
          "a beep queued while the output rested reaches Web Audio",
          "beeps (start ms, rests before, handed over): %s" % beeps)


def resting_waits(driver, server, page_path, ref):
    page = pd.Page(driver, server.url(os.path.basename(page_path)))
    if not bt.await_title(page, ref, "waits: title"):
        return
    time.sleep(1.0)
    wakes = wakes_over(page, 3)
    check(wakes == 0, "the title's resting wait wakes for nothing", "%d wake-ups in 3 s" % wakes)
    took, timed = page.d.execute_async_script(INPUT_ENDS_WAIT)
    check(not timed and took is not None and took < 50,
          "input ends the resting wait at once, a wait without a timer",
          "the program ran again after %s ms; the wait had a timer: %s" % (took, timed))
    # The simulation's screen, the pointer left alone over the cross-section: the panel's clock.
    page.mouse_click(100, 350)
    time.sleep(1.5)
    page.mouse_move(320, 300)
    time.sleep(1.0)
    first = page.columns(2, 2, 9)
    wakes = wakes_over(page, 4)
    last = page.columns(2, 2, 9)
    ticked = bt.seconds_of(last) - bt.seconds_of(first) if ":" in first and ":" in last else None
    # Its blinking prompt flips twice a second besides: 12 wake-ups in 4 s (a timer that fires a
    # little before its second is followed by a short one for the rest), where the reads of a
    # busy page woke some 150 times a second.
    check(10 <= wakes <= 20 and ticked in (3, 4, 5),
          "with the clock and a blinking prompt on the screen, a wake-up for each second and each blink",
          "%d wake-ups in 4 s; the clock went from %r to %r" % (wakes, first, last))


def main():
    engine, build, page_path, data = pd.page_arguments(__doc__)
    ref = bt.Reference(build, data)
    server = pd.Server(os.path.dirname(page_path))
    # Each scenario in a browser of its own: the sound output's state is then the page's first,
    # and WebKitGTK's media back end, which has been seen to crash its web process now and then
    # as a page with a suspended audio context is left, cannot take the next scenario with it.
    try:
        for n, scenario in enumerate([resting_output, tones_after_rests, resting_waits]):
            driver, cleanup = pd.start_browser(engine)
            if n == 0:
                print("browser: %s" % pd.version(driver))
            try:
                scenario(driver, server, page_path, ref)
            except Exception as e:  # one scenario's breakdown is its failure, not the run's end
                traceback.print_exc()
                check(False, scenario.__name__, "%s: %s" % (type(e).__name__, e))
            finally:
                try:
                    cleanup()
                except Exception as e:  # the session is gone already: said, and no result of it
                    print("note: closing the browser after %s: %s" % (scenario.__name__, e))
    finally:
        server.close()
    results = bt.results
    return pd.summary(results)


if __name__ == "__main__":
    sys.exit(main())
