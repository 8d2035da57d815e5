// The waits and the input queue of the browser back end. The program hands control to the
// browser for a time, or until input comes: potoranWait (web_backend.js) suspends it and gives
// sleep() the function that resumes it. What the page hands the program (keys, the pointer,
// buttons) is queued here for its next read and ends a wait at once. A wait of no time is one
// turn of the browser's event loop, through a message rather than a timer (which browsers hold
// to 4 ms and more).
/* exported PotoranHost */
'use strict';

var PotoranHost = PotoranHost || {};

// The event kinds, as WebBackend::pump reads them.
PotoranHost.KEY = 1;
PotoranHost.POINTER_AT = 2;
PotoranHost.POINTER_BY = 3;
PotoranHost.BUTTON = 4;
PotoranHost.KEY_RELEASED = 5;

// `run` holds the run's state (`ended`); `failed` is called when what the program does on
// waking throws, which stops it.
PotoranHost.waits = function (run, failed) {
  var W = {
    queue: [],
    wakeUp: null,
    waitId: 0,
    timer: 0,
  };

  // Waits end on their timer, or as soon as input is queued.
  W.wake = function () {
    if (!W.wakeUp) return;
    var w = W.wakeUp;
    W.wakeUp = null;
    clearTimeout(W.timer);
    Promise.resolve().then(function () {
      // The program runs on from here: whatever escapes it has stopped it.
      try {
        w();
      } catch (err) {
        failed();
        throw err;
      }
    });
  };
  W.channel = new MessageChannel();
  W.channel.port1.onmessage = function (e) {
    if (e.data === W.waitId) W.wake();
  };

  W.push = function (kind, a, b) {
    if (run.ended) return;
    W.queue.push([kind, a | 0, b | 0]);
    W.wake();
  };
  // The next queued event, [kind, a, b], or undefined.
  W.next = function () { return W.queue.shift(); };
  W.waiting = function () { return W.queue.length > 0; };
  W.clear = function () { W.queue = []; };

  // Control to the browser for `ms` (0: one turn of its event loop; -1: for good), or until
  // input; then `wakeUp` resumes the program.
  W.sleep = function (ms, wakeUp) {
    var id = ++W.waitId;
    W.wakeUp = wakeUp;
    if (ms < 0) {
      W.timer = 0;
    } else if (ms === 0) {
      W.channel.port2.postMessage(id);
    } else {
      W.timer = setTimeout(function () {
        if (W.waitId === id) W.wake();
      }, ms);
    }
  };
  return W;
};
