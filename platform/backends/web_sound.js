// The tones on Web Audio: square waves at the back end's clock times plus a constant lead, on an
// audio clock matched to performance.now() again only when the two drift apart. Sound may start
// only from a gesture (start()). The output rests (the context suspended) once nothing has
// sounded for a second: a running output costs the machine several points of a core even when
// silent. A gesture wakes it ahead of the tone it may bring, and so does a tone queued while it
// rests, or one the program says is coming.
/* exported PotoranHost */
'use strict';

var PotoranHost = PotoranHost || {};

// `run` holds the run's state: `zeroMs`, the back end's clock zero in performance.now() time,
// and `ended`.
PotoranHost.sound = function (run) {
  var S = {
    audio: null,
    offset: null,
    lead: 0.04,
    playing: [],
    // Every tone and rest the program queued: start and length in ms of the back end's clock,
    // frequency in Hz (0 = rest); when it was handed to Web Audio, `at` and `until` in seconds
    // of the audio context and `stamp`, the audio and performance times it was matched at;
    // `queued`, when the program queued it; `audio`, the audio context's state when it was
    // handed over (when it was queued, if it never was); `restsBefore`, how often the output
    // had rested by then.
    tones: [],
    restAfterMs: 1000,
    // A woken output takes some 50 ms before what it is given is heard on time (Chromium's
    // output runs ahead of what is heard by its latency, and further at first).
    wakeAheadMs: 250,
    // When the next sounding tone is due, in performance.now() time, once the program said.
    expected: null,
    resting: false,
    waking: false,
    // Tones queued while the output wakes; handed over once it runs.
    pending: [],
    rests: 0,
    stampSince: 0,
  };

  // A gesture: the output is made, or woken.
  S.start = function () {
    if (run.ended) return;
    if (!S.audio) {
      var Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return;
      try {
        S.audio = new Context();
      } catch (err) {
        return;
      }
      S.gain = S.audio.createGain();
      S.gain.gain.value = 0.08;
      S.gain.connect(S.audio.destination);
    }
    if (S.resting || S.audio.state === 'suspended') S.wakeSound();
    S.restSoon();
  };
  // A pointer moving over the screen wakes it too (a click, and its tone, may follow) but
  // starts nothing: only a gesture may.
  S.stir = function () {
    if (!S.audio || run.ended) return;
    if (S.resting) S.wakeSound();
    if (!S.playing.length) S.restSoon();
  };
  S.restSoon = function () {
    clearTimeout(S.restTimer);
    S.restTimer = setTimeout(S.restSound, S.restAfterMs);
  };
  S.restSound = function () {
    var a = S.audio;
    if (!a || S.resting || S.waking || a.state !== 'running') return;
    if (S.playing.length || S.pending.length) return;  // the last tone's end asks again
    if (S.expected !== null && S.expected > performance.now() - 1000) {
      S.restSoon();  // a tone is on its way
      return;
    }
    S.resting = true;
    S.rests++;
    // The two clocks are matched again once it runs.
    S.offset = null;
    S.settle(a.suspend());
  };
  // Asked again on every gesture while it wakes: a resume asked outside one (a finger's
  // pointerdown, before the browser counts it as a gesture) may wait for good.
  S.wakeSound = function () {
    var a = S.audio;
    clearTimeout(S.restTimer);
    S.resting = false;
    S.waking = true;
    S.offset = null;
    var woken = function () {
      if (!S.waking || S.polling) return;
      // Its clock is matched on the first output timestamp taken since, if the engine gives
      // them: the one it kept from before the rest is stale.
      S.stampSince = performance.now() - 20;
      var until = performance.now() + 20;
      S.polling = true;
      var poll = function () {
        if (S.outputStamp() === null && performance.now() < until) {
          setTimeout(poll, 1);
          return;
        }
        S.polling = false;
        S.waking = false;
        var pending = S.pending;
        S.pending = [];
        pending.forEach(S.handOver);
        if (S.ahead && S.ahead.at === null) S.handOver(S.ahead);
        if (!S.playing.length) S.restSoon();
      };
      poll();
    };
    var result = S.settle(a.resume());
    if (result) {
      result.then(woken);
    } else {
      woken();
    }
  };
  // A refused suspend or resume (no gesture yet, no sound device) leaves the state as it is.
  S.settle = function (result) {
    if (!result || !result.then) return null;
    return result.then(function () {}, function () {});
  };

  // The output timestamp when it is on performance.now()'s base and was taken since the
  // output last woke; null when there is none yet, false when the engine's are of no use
  // (another base, or none at all).
  S.outputStamp = function () {
    var a = S.audio;
    if (!a.getOutputTimestamp) return false;
    var stamp = a.getOutputTimestamp();
    var now = performance.now();
    if (!stamp || stamp.performanceTime > now + 1) return false;
    var fresh = stamp.contextTime > 0 && stamp.performanceTime > Math.max(now - 500, S.stampSince);
    return fresh ? stamp : null;
  };

  // A tone to the running output: `audio`, `at`, `until` and `stamp` of its entry say when.
  S.handOver = function (entry) {
    var a = S.audio;
    entry.audio = a.state;
    if (entry.length <= 0 || a.state !== 'running') return;
    var ctxNow = a.currentTime;
    var perfNow = performance.now();
    var stamp = S.outputStamp();
    if (stamp) {
      ctxNow = stamp.contextTime;
      perfNow = stamp.performanceTime;
    }
    // The output timestamp is exact and follows the audio device's own rate; currentTime moves
    // in whole buffers, so without it the clocks are matched again only when 20 ms apart.
    var offset = ctxNow - perfNow / 1000;
    if (stamp || S.offset === null || Math.abs(offset - S.offset) > 0.02) S.offset = offset;
    entry.stamp = [ctxNow, perfNow];
    var begin = S.offset + (run.zeroMs + entry.start) / 1000 + S.lead;
    var finish = begin + entry.length / 1000;
    if (finish <= a.currentTime) return;  // its time passed while the page was hidden
    begin = Math.max(begin, a.currentTime);
    var osc = a.createOscillator();
    osc.type = 'square';
    osc.frequency.value = entry.freq;
    osc.connect(S.gain);
    osc.start(begin);
    osc.stop(finish);
    entry.at = begin;
    entry.until = finish;
    entry.osc = osc;
    S.playing.push(entry);
    clearTimeout(S.restTimer);
    osc.onended = function () {
      osc.disconnect();
      var i = S.playing.indexOf(entry);
      if (i >= 0) S.playing.splice(i, 1);
      if (!S.playing.length) S.restSoon();
    };
  };

  // The program queued a tone (freq 0: a rest, only logged).
  S.tone = function (startMs, lengthMs, freq) {
    var ahead = S.ahead;
    S.ahead = null;
    var early = ahead && ahead.start === startMs && ahead.length === lengthMs && ahead.freq === freq;
    var entry = early ? ahead : {start: startMs, freq: freq, length: lengthMs, at: null, until: null};
    entry.queued = performance.now() - run.zeroMs;
    if (!early || entry.at === null) entry.audio = S.audio ? S.audio.state : 'none';
    entry.restsBefore = S.rests;
    if (S.tones.length < 20000) S.tones.push(entry);
    var a = S.audio;
    if (freq <= 0 || freq > 20000 || run.ended || !a) return;
    S.expected = null;
    if (early && entry.at !== null) return;  // handed over when it was announced
    if (S.resting || S.waking) {
      // Queued while it rests with no warning (the program said nothing ahead, and no input
      // came): handed over once it runs, later by what the output takes to wake.
      S.pending.push(entry);
      if (S.pending.length > 100) S.pending.shift();  // a resume that waits for a gesture
      if (S.resting) S.wakeSound();
      return;
    }
    if (a.state === 'running') S.handOver(entry);
  };

  // The program will queue this tone once its wait for the queue ends: a resting output wakes
  // ahead of it, and a running one takes it now, so that a late wake of the program (a slow
  // machine) cannot make it late. tone() then only logs it.
  S.coming = function (startMs, lengthMs, freq) {
    if (!S.audio || run.ended || freq > 20000) return;
    S.expected = run.zeroMs + startMs;
    S.ahead = {start: startMs, freq: freq, length: lengthMs, at: null, until: null};
    if (!S.resting && !S.waking && S.audio.state === 'running') S.handOver(S.ahead);
    clearTimeout(S.aheadTimer);
    S.aheadTimer = setTimeout(function () {
      if (S.resting) S.wakeSound();
    }, Math.max(0, S.expected - S.wakeAheadMs - performance.now()));
  };

  // Everything queued from `fromMs` on is cut off there.
  S.silence = function (fromMs) {
    S.tones.forEach(function (t) {
      if (t.start + t.length > fromMs) t.length = Math.max(0, fromMs - t.start);
    });
    var a = S.audio;
    S.playing.forEach(function (t) {
      var cut = t.at + (fromMs - t.start) / 1000;
      if (cut >= t.until) return;
      t.until = Math.max(cut, a.currentTime);
      t.osc.stop(t.until);
    });
  };
  return S;
};
