// The page side of the browser back end (an emscripten JS library): the canvas and the drawn
// cursor, the pointer, the keyboard and the page's buttons queued as events for the program's
// next read, the waits that hand control to the browser, the tones on Web Audio, and the layout
// that fits the screen to the window. Module.potoranPage holds its state.

mergeInto(LibraryManager.library, {
  potoranInstall: function(zeroMs, arrowPtr, arrowWidth, arrowHeight) {
    var P = {
      zeroMs: zeroMs,
      queue: [],
      wakeUp: null,
      waitId: 0,
      timer: 0,
      ended: false,
      cursorShown: false,
      cursorX: 0,
      cursorY: 0,
      scale: 1,
      mouseInside: false,
      lastX: 0,
      lastY: 0,
      touch: null,
      pendingUp: null,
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
      visibility: [],
    };
    Module.potoranPage = P;
    var stage = document.getElementById('stage');
    var screen = document.getElementById('screen');
    var cursor = document.getElementById('cursor');
    var keys = document.getElementById('keys');
    var end = document.getElementById('end');
    // The screen is written whole with putImageData and read back for saving: a canvas kept in
    // memory does both without a round trip through the graphics card. (WebKitGTK's accelerated
    // canvas also corrupted its own heap when read while being written.)
    P.context = screen.getContext('2d', {willReadFrequently: true});
    P.image = P.context.createImageData(640, 400);

    cursor.width = arrowWidth;
    cursor.height = arrowHeight;
    var arrow = cursor.getContext('2d').createImageData(arrowWidth, arrowHeight);
    arrow.data.set(HEAPU8.subarray(arrowPtr, arrowPtr + arrowWidth * arrowHeight * 4));
    cursor.getContext('2d').putImageData(arrow, 0, 0);

    // Waits end on their timer, or as soon as input is queued.
    P.wake = function() {
      if (!P.wakeUp) return;
      var w = P.wakeUp;
      P.wakeUp = null;
      clearTimeout(P.timer);
      Promise.resolve().then(w);
    };
    P.channel = new MessageChannel();
    P.channel.port1.onmessage = function(e) {
      if (e.data === P.waitId) P.wake();
    };
    P.push = function(kind, a, b) {
      if (P.ended) return;
      P.queue.push([kind, a | 0, b | 0]);
      P.wake();
    };

    // Screen pixels under a pointer event, unclamped.
    P.at = function(e) {
      var r = screen.getBoundingClientRect();
      return [((e.clientX - r.left) * 640) / r.width, ((e.clientY - r.top) * 400) / r.height];
    };
    P.pointAt = function(e) {
      var p = P.at(e);
      P.push(2, p[0] * 256, p[1] * 256);
    };
    P.button = function(button, down) { P.push(4, button, down ? 1 : 0); };
    // A click as a finger makes it: the button down, and up a little later.
    P.click = function(button) {
      P.flushUp();
      P.button(button, true);
      P.pendingUp = {
        button: button,
        timer: setTimeout(function() { P.flushUp(); }, 100),
      };
    };
    P.flushUp = function() {
      var up = P.pendingUp;
      if (!up) return;
      P.pendingUp = null;
      clearTimeout(up.timer);
      P.button(up.button, false);
    };

    // Sound may start only from a gesture. The output rests (the context suspended) once
    // nothing has sounded for a second: a running output costs the machine several points of a
    // core even when silent. A gesture wakes it ahead of the tone it may bring, and so does a
    // tone queued while it rests.
    P.startSound = function() {
      if (P.ended) return;
      if (!P.audio) {
        var Context = window.AudioContext || window.webkitAudioContext;
        if (!Context) return;
        try {
          P.audio = new Context();
        } catch (err) {
          return;
        }
        P.gain = P.audio.createGain();
        P.gain.gain.value = 0.08;
        P.gain.connect(P.audio.destination);
      }
      if (P.resting || P.audio.state === 'suspended') P.wakeSound();
      P.restSoon();
    };
    // A pointer moving over the screen wakes it too (a click, and its tone, may follow) but
    // starts nothing: only a gesture may.
    P.stirSound = function() {
      if (!P.audio || P.ended) return;
      if (P.resting) P.wakeSound();
      if (!P.playing.length) P.restSoon();
    };
    P.restAfterMs = 1000;
    // A woken output takes some 50 ms before what it is given is heard on time (Chromium's
    // output runs ahead of what is heard by its latency, and further at first).
    P.wakeAheadMs = 250;
    // When the next sounding tone is due, in performance.now() time, once the program said.
    P.expected = null;
    P.resting = false;
    P.waking = false;
    // Tones queued while the output wakes; handed over once it runs.
    P.pending = [];
    P.rests = 0;
    P.restSoon = function() {
      clearTimeout(P.restTimer);
      P.restTimer = setTimeout(P.restSound, P.restAfterMs);
    };
    P.restSound = function() {
      var a = P.audio;
      if (!a || P.resting || P.waking || a.state !== 'running') return;
      if (P.playing.length || P.pending.length) return;  // the last tone's end asks again
      if (P.expected !== null && P.expected > performance.now() - 1000) {
        P.restSoon();  // a tone is on its way
        return;
      }
      P.resting = true;
      P.rests++;
      // The two clocks are matched again once it runs.
      P.offset = null;
      P.settle(a.suspend());
    };
    // Asked again on every gesture while it wakes: a resume asked outside one (a finger's
    // pointerdown, before the browser counts it as a gesture) may wait for good.
    P.wakeSound = function() {
      var a = P.audio;
      clearTimeout(P.restTimer);
      P.resting = false;
      P.waking = true;
      P.offset = null;
      var woken = function() {
        if (!P.waking || P.polling) return;
        // Its clock is matched on the first output timestamp taken since, if the engine gives
        // them: the one it kept from before the rest is stale.
        P.stampSince = performance.now() - 20;
        var until = performance.now() + 20;
        P.polling = true;
        var poll = function() {
          if (P.outputStamp() === null && performance.now() < until) {
            setTimeout(poll, 1);
            return;
          }
          P.polling = false;
          P.waking = false;
          var pending = P.pending;
          P.pending = [];
          pending.forEach(P.handOver);
          if (P.ahead && P.ahead.at === null) P.handOver(P.ahead);
          if (!P.playing.length) P.restSoon();
        };
        poll();
      };
      var result = P.settle(a.resume());
      if (result) {
        result.then(woken);
      } else {
        woken();
      }
    };
    // A refused suspend or resume (no gesture yet, no sound device) leaves the state as it is.
    P.settle = function(result) {
      if (!result || !result.then) return null;
      return result.then(function() {}, function() {});
    };

    // The output timestamp when it is on performance.now()'s base and was taken since the
    // output last woke; null when there is none yet, false when the engine's are of no use
    // (another base, or none at all).
    P.stampSince = 0;
    P.outputStamp = function() {
      var a = P.audio;
      if (!a.getOutputTimestamp) return false;
      var stamp = a.getOutputTimestamp();
      var now = performance.now();
      if (!stamp || stamp.performanceTime > now + 1) return false;
      var fresh = stamp.contextTime > 0 && stamp.performanceTime > Math.max(now - 500, P.stampSince);
      return fresh ? stamp : null;
    };

    // A tone to the running output: `audio`, `at`, `until` and `stamp` of its entry say when.
    P.handOver = function(entry) {
      var a = P.audio;
      entry.audio = a.state;
      if (entry.length <= 0 || a.state !== 'running') return;
      var ctxNow = a.currentTime;
      var perfNow = performance.now();
      var stamp = P.outputStamp();
      if (stamp) {
        ctxNow = stamp.contextTime;
        perfNow = stamp.performanceTime;
      }
      // The output timestamp is exact and follows the audio device's own rate; currentTime moves
      // in whole buffers, so without it the clocks are matched again only when 20 ms apart.
      var offset = ctxNow - perfNow / 1000;
      if (stamp || P.offset === null || Math.abs(offset - P.offset) > 0.02) P.offset = offset;
      entry.stamp = [ctxNow, perfNow];
      var begin = P.offset + (P.zeroMs + entry.start) / 1000 + P.lead;
      var finish = begin + entry.length / 1000;
      if (finish <= a.currentTime) return;  // its time passed while the page was hidden
      begin = Math.max(begin, a.currentTime);
      var osc = a.createOscillator();
      osc.type = 'square';
      osc.frequency.value = entry.freq;
      osc.connect(P.gain);
      osc.start(begin);
      osc.stop(finish);
      entry.at = begin;
      entry.until = finish;
      entry.osc = osc;
      P.playing.push(entry);
      clearTimeout(P.restTimer);
      osc.onended = function() {
        osc.disconnect();
        var i = P.playing.indexOf(entry);
        if (i >= 0) P.playing.splice(i, 1);
        if (!P.playing.length) P.restSoon();
      };
    };

    // Mouse and pen keep their button state; a finger moves the pointer, clicks where it is
    // lifted and clicks the right button when held still.
    var longPressMs = 600;
    var stillPx = 10;
    stage.addEventListener('pointerdown', function(e) {
      e.preventDefault();
      P.startSound();
      if (!e.isPrimary) return;
      try {
        stage.setPointerCapture(e.pointerId);
      } catch (err) {
      }
      if (e.pointerType === 'touch') {
        P.pointAt(e);
        P.touch = {id: e.pointerId, x: e.clientX, y: e.clientY, held: false, timer: 0};
        var touch = P.touch;
        touch.timer = setTimeout(function() {
          if (P.touch !== touch) return;
          touch.held = true;
          P.click(1);
        }, longPressMs);
        return;
      }
      if (!P.mouseInside || e.pointerType === 'pen') P.pointAt(e);
      P.mouseInside = true;
      P.lastX = e.clientX;
      P.lastY = e.clientY;
      if (e.button === 0) P.button(0, true);
      if (e.button === 2) P.button(1, true);
    });
    stage.addEventListener('pointermove', function(e) {
      if (!e.isPrimary) return;
      P.stirSound();
      if (e.pointerType === 'touch') {
        var touch = P.touch;
        if (!touch || touch.id !== e.pointerId) return;
        e.preventDefault();
        P.pointAt(e);
        if (Math.abs(e.clientX - touch.x) > stillPx || Math.abs(e.clientY - touch.y) > stillPx) {
          clearTimeout(touch.timer);
        }
        return;
      }
      if (!P.mouseInside || e.pointerType === 'pen') {
        // Come back over the screen: the cursor is where the pointer is again.
        P.mouseInside = true;
        P.pointAt(e);
      } else {
        var r = screen.getBoundingClientRect();
        var dx = ((e.clientX - P.lastX) * 640) / r.width;
        var dy = ((e.clientY - P.lastY) * 400) / r.height;
        P.push(3, dx * 256, dy * 256);
      }
      P.lastX = e.clientX;
      P.lastY = e.clientY;
    });
    stage.addEventListener('pointerup', function(e) {
      if (!e.isPrimary) return;
      P.startSound();
      if (e.pointerType === 'touch') {
        var touch = P.touch;
        if (!touch || touch.id !== e.pointerId) return;
        e.preventDefault();
        clearTimeout(touch.timer);
        P.touch = null;
        if (!touch.held) {
          P.pointAt(e);
          P.click(0);
        }
        return;
      }
      if (e.button === 0) P.button(0, false);
      if (e.button === 2) P.button(1, false);
    });
    stage.addEventListener('pointercancel', function(e) {
      if (P.touch && P.touch.id === e.pointerId) {
        clearTimeout(P.touch.timer);
        P.touch = null;
      }
    });
    stage.addEventListener('pointerleave', function(e) {
      if (e.pointerType !== 'touch') P.mouseInside = false;
    });
    stage.addEventListener('contextmenu', function(e) { e.preventDefault(); });
    // No scrolling, zooming or selecting while a finger is on the screen (for browsers that
    // do not honour touch-action).
    var still = function(e) {
      if (e.cancelable) e.preventDefault();
    };
    stage.addEventListener('touchstart', still, {passive: false});
    stage.addEventListener('touchmove', still, {passive: false});
    stage.addEventListener('touchend', still, {passive: false});
    document.addEventListener('gesturestart', still, {passive: false});

    // The keyboard: Esc, the function keys and the keys the program reads stay with the page.
    var named = {
      Escape: 27,
      Esc: 27,
      Enter: 13,
      Backspace: 8,
      Tab: 9,
      ArrowUp: 0x300,
      Up: 0x300,
      ArrowDown: 0x301,
      Down: 0x301,
      ArrowLeft: 0x302,
      Left: 0x302,
      ArrowRight: 0x303,
      Right: 0x303,
    };
    window.addEventListener(
        'keydown',
        function(e) {
          if (P.ended) return;
          P.startSound();
          var k = e.key;
          if (e.altKey && k === 'Enter') {
            e.preventDefault();
            if (!e.repeat) P.toggleFullscreen();
            return;
          }
          var code = 0;
          var f = /^F([0-9]+)$/.exec(k);
          if (f) {
            e.preventDefault();
            var n = Number(f[1]);
            if (n >= 1 && n <= 10) code = (e.shiftKey ? 0x200 : 0x100) + n;
          } else if (named[k] !== undefined) {
            code = named[k];
          } else if (k.length === 1 && !e.ctrlKey && !e.metaKey && !e.altKey) {
            var c = k.charCodeAt(0);
            if (c >= 0x20 && c < 0x7f) code = c;
          }
          if (code) {
            e.preventDefault();
            P.push(1, code);
          }
        },
        true,
    );

    // The page's buttons put keys into the buffer; they never take the focus.
    var keyButton = function(id, code) {
      var b = document.getElementById(id);
      b.addEventListener('pointerdown', function(e) {
        e.preventDefault();
        P.startSound();
      });
      b.addEventListener('click', function(e) {
        e.preventDefault();
        P.startSound();
        if (code) P.push(1, code);
      });
      return b;
    };
    keyButton('key-esc', 27);
    keyButton('key-f10', 0x10a);
    keyButton('key-enter', 13);
    keyButton('fullscreen', 0).addEventListener('click', function() { P.toggleFullscreen(); });
    keyButton('save', 0).addEventListener('click', function() { P.save(); });

    P.toggleFullscreen = function() {
      var d = document;
      var el = d.documentElement;
      if (d.fullscreenElement || d.webkitFullscreenElement) {
        (d.exitFullscreen || d.webkitExitFullscreen).call(d);
        return;
      }
      var request = el.requestFullscreen || el.webkitRequestFullscreen;
      if (!request) return;
      var result = request.call(el);
      if (result && result.catch) result.catch(function() {});
    };

    // What the screen shows, as a PNG named after the date and time.
    P.save = function() {
      var d = new Date();
      var two = function(v) { return (v < 10 ? '0' : '') + v; };
      var name = 'potoran-' + d.getFullYear() + two(d.getMonth() + 1) + two(d.getDate()) + '-' +
          two(d.getHours()) + two(d.getMinutes()) + two(d.getSeconds()) + '.png';
      screen.toBlob(function(blob) {
        if (!blob) return;
        var a = document.createElement('a');
        a.href = URL.createObjectURL(blob);
        a.download = name;
        document.body.appendChild(a);
        a.click();
        setTimeout(function() {
          URL.revokeObjectURL(a.href);
          a.remove();
        }, 1000);
      }, 'image/png');
    };

    // The largest whole number of device pixels per screen pixel that fits beside (or, upright,
    // above) the buttons, centred.
    P.fit = function() {
      var w = document.documentElement.clientWidth || window.innerWidth;
      var h = document.documentElement.clientHeight || window.innerHeight;
      var ratio = window.devicePixelRatio || 1;
      var upright = h > w;
      keys.className = upright ? 'below' : 'beside';
      var aw = w - (upright ? 0 : keys.offsetWidth);
      var ah = h - (upright ? keys.offsetHeight : 0) - (P.ended ? end.offsetHeight : 0);
      var scale = Math.floor(Math.min((aw * ratio) / 640, (ah * ratio) / 400));
      var cw, ch;
      if (scale >= 1) {
        cw = (640 * scale) / ratio;
        ch = (400 * scale) / ratio;
      } else {
        var f = Math.max(0.1, Math.min(aw / 640, ah / 400));
        cw = 640 * f;
        ch = 400 * f;
      }
      var left = Math.round(((aw - cw) / 2) * ratio) / ratio;
      var top = Math.round(((ah - ch) / 2) * ratio) / ratio;
      stage.style.left = left + 'px';
      stage.style.top = top + 'px';
      stage.style.width = cw + 'px';
      stage.style.height = ch + 'px';
      end.style.left = left + 'px';
      end.style.top = top + ch + 'px';
      end.style.width = cw + 'px';
      P.scale = cw / 640;
      P.placeCursor();
    };
    P.placeCursor = function() {
      cursor.style.display = P.cursorShown ? 'block' : 'none';
      cursor.style.left = P.cursorX * P.scale + 'px';
      cursor.style.top = P.cursorY * P.scale + 'px';
      cursor.style.width = arrowWidth * P.scale + 'px';
      cursor.style.height = arrowHeight * P.scale + 'px';
    };
    window.addEventListener('resize', P.fit);
    window.addEventListener('orientationchange', P.fit);
    document.addEventListener('fullscreenchange', P.fit);
    document.addEventListener('webkitfullscreenchange', P.fit);
    document.addEventListener('visibilitychange', function() {
      P.visibility.push([performance.now(), document.visibilityState]);
    });
    P.fit();
    screen.focus();
  },

  potoranLocalSeconds: function() {
    var d = new Date();
    return d.getHours() * 3600 + d.getMinutes() * 60 + d.getSeconds() + d.getMilliseconds() / 1000;
  },

  potoranNextEvent: function(out) {
    var e = Module.potoranPage.queue.shift();
    if (!e) return 0;
    HEAP32[out >> 2] = e[0];
    HEAP32[(out >> 2) + 1] = e[1];
    HEAP32[(out >> 2) + 2] = e[2];
    HEAP32[(out >> 2) + 3] = 0;
    return e[0];
  },

  potoranInputWaiting: function() { return Module.potoranPage.queue.length > 0 ? 1 : 0; },

  // Control back to the browser for `ms` (0: one turn of its event loop; -1: for good), or
  // until input.
  potoranWait: function(ms) {
    var P = Module.potoranPage;
    Asyncify.handleSleep(function(wakeUp) {
      var id = ++P.waitId;
      P.wakeUp = wakeUp;
      if (ms < 0) {
        P.timer = 0;
      } else if (ms === 0) {
        P.channel.port2.postMessage(id);
      } else {
        P.timer = setTimeout(function() {
          if (P.waitId === id) P.wake();
        }, ms);
      }
    });
  },

  // Only the rows from the first to the last that differ go to the canvas: a blink, a clock or
  // a wave step changes a band of the screen, and the browser then paints only that band.
  potoranBlit: function(rgba) {
    var P = Module.potoranPage;
    var frame = new Uint32Array(HEAPU8.buffer, rgba, 640 * 400);
    var shown = new Uint32Array(P.image.data.buffer);
    var rowDiffers = function(y) {
      for (var i = y * 640, end = i + 640; i < end; ++i) {
        if (frame[i] !== shown[i]) return true;
      }
      return false;
    };
    var first = 0;
    var last = 399;
    if (P.firstFrameMs !== undefined) {
      while (first < 400 && !rowDiffers(first)) ++first;
      if (first === 400) return;
      while (!rowDiffers(last)) --last;
    }
    shown.set(frame.subarray(first * 640, (last + 1) * 640), first * 640);
    P.context.putImageData(P.image, 0, 0, 0, first, 640, last - first + 1);
    // Since the navigation started, for the page's figures.
    if (P.firstFrameMs === undefined) P.firstFrameMs = performance.now();
  },

  potoranCursor: function(visible, x, y) {
    var P = Module.potoranPage;
    P.cursorShown = !!visible;
    P.cursorX = x;
    P.cursorY = y;
    P.placeCursor();
  },

  // Tones are played at the back end's clock time plus a constant lead, on an audio clock
  // anchored to it again only when the two drift apart.
  potoranTone: function(startMs, lengthMs, freq) {
    var P = Module.potoranPage;
    var ahead = P.ahead;
    P.ahead = null;
    var early = ahead && ahead.start === startMs && ahead.length === lengthMs && ahead.freq === freq;
    var entry = early ? ahead : {start: startMs, freq: freq, length: lengthMs, at: null, until: null};
    entry.queued = performance.now() - P.zeroMs;
    if (!early || entry.at === null) entry.audio = P.audio ? P.audio.state : 'none';
    entry.restsBefore = P.rests;
    if (P.tones.length < 20000) P.tones.push(entry);
    var a = P.audio;
    if (freq <= 0 || freq > 20000 || P.ended || !a) return;
    P.expected = null;
    if (early && entry.at !== null) return;  // handed over when it was announced
    if (P.resting || P.waking) {
      // Queued while it rests with no warning (the program said nothing ahead, and no input
      // came): handed over once it runs, later by what the output takes to wake.
      P.pending.push(entry);
      if (P.pending.length > 100) P.pending.shift();  // a resume that waits for a gesture
      if (P.resting) P.wakeSound();
      return;
    }
    if (a.state === 'running') P.handOver(entry);
  },

  // The program will queue this tone once its wait for the queue ends: a resting output wakes
  // ahead of it, and a running one takes it now, so that a late wake of the program (a slow
  // machine) cannot make it late. potoranTone then only logs it.
  potoranToneComing: function(startMs, lengthMs, freq) {
    var P = Module.potoranPage;
    if (!P.audio || P.ended || freq > 20000) return;
    P.expected = P.zeroMs + startMs;
    P.ahead = {start: startMs, freq: freq, length: lengthMs, at: null, until: null};
    if (!P.resting && !P.waking && P.audio.state === 'running') P.handOver(P.ahead);
    clearTimeout(P.aheadTimer);
    P.aheadTimer = setTimeout(function() {
      if (P.resting) P.wakeSound();
    }, Math.max(0, P.expected - P.wakeAheadMs - performance.now()));
  },

  potoranSilence: function(fromMs) {
    var P = Module.potoranPage;
    P.tones.forEach(function(t) {
      if (t.start + t.length > fromMs) t.length = Math.max(0, fromMs - t.start);
    });
    var a = P.audio;
    P.playing.forEach(function(t) {
      var cut = t.at + (fromMs - t.start) / 1000;
      if (cut >= t.until) return;
      t.until = Math.max(cut, a.currentTime);
      t.osc.stop(t.until);
    });
  },

  potoranEnded: function(status) {
    var P = Module.potoranPage;
    P.flushUp();
    P.ended = true;
    P.status = status;
    P.queue = [];
    P.cursorShown = false;
    document.body.classList.add('ended');
    P.fit();
  },
});
