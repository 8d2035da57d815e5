// The page side of the browser back end (an emscripten JS library): the canvas and the drawn
// cursor, the pointer, the keyboard and the page's buttons queued as events for the program's
// next read, the waits that hand control to the browser, the tones on Web Audio, the layout
// that fits the screen to the window, and the message when the program stops. Module.potoranPage
// holds its state.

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
      second: null,
      pendingUp: null,
      rule: 'whole',
      k: 1,
      ratio: 1,
      refused: {},
      failed: false,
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
    var sharp = document.getElementById('sharp');
    var turn = document.getElementById('turn');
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
      Promise.resolve().then(function() {
        // The program runs on from here: whatever escapes it has stopped it.
        try {
          w();
        } catch (err) {
          P.fail();
          throw err;
        }
      });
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

    // Mouse and pen keep their button state. A finger moves the pointer; once it has moved from
    // where it went down it is aiming, and its lift is the left click. A finger held still from
    // the start is the right click after longPressMs; so is a tap of two fingers together.
    var longPressMs = 600;
    var stillPx = 3;   // CSS px: a finger held still trembles a pixel or two
    var pairPx = 12;   // two fingers that tap wobble more; beyond this they are doing something else
    var away = function(f, e, limit) {
      var dx = e.clientX - f.x, dy = e.clientY - f.y;
      return dx * dx + dy * dy > limit * limit;
    };
    var capture = function(e) {
      try {
        stage.setPointerCapture(e.pointerId);
      } catch (err) {
      }
    };
    var touchDown = function(e) {
      var touch = P.touch;
      if (touch) {
        // A second finger while the first has neither moved nor clicked: a two-finger tap.
        if (P.second || touch.moved || touch.held || touch.pair) return;
        clearTimeout(touch.timer);
        touch.pair = true;
        P.second = {id: e.pointerId, x: e.clientX, y: e.clientY, up: false};
        capture(e);
        return;
      }
      capture(e);
      P.pointAt(e);
      touch = {id: e.pointerId, x: e.clientX, y: e.clientY, moved: false, held: false, pair: false,
               spoiled: false, up: false, timer: 0};
      P.touch = touch;
      touch.timer = setTimeout(function() {
        if (P.touch !== touch || touch.moved || touch.pair) return;
        touch.held = true;
        P.click(1);
      }, longPressMs);
    };
    var touchMove = function(e) {
      var touch = P.touch;
      if (!touch) return;
      if (P.second && P.second.id === e.pointerId) {
        if (away(P.second, e, pairPx)) touch.spoiled = true;
        return;
      }
      if (touch.id !== e.pointerId || touch.up) return;
      P.pointAt(e);
      if (touch.pair) {
        if (away(touch, e, pairPx)) touch.spoiled = true;
      } else if (!touch.moved && away(touch, e, stillPx)) {
        touch.moved = true;
        clearTimeout(touch.timer);
      }
    };
    var touchUp = function(e) {
      var touch = P.touch;
      if (!touch) return;
      if (touch.pair) {
        if (P.second && P.second.id === e.pointerId) P.second.up = true;
        if (touch.id === e.pointerId) touch.up = true;
        if (!touch.up || (P.second && !P.second.up)) return;
        P.touch = P.second = null;
        if (!touch.spoiled) P.click(1);
        return;
      }
      if (touch.id !== e.pointerId) return;
      clearTimeout(touch.timer);
      P.touch = null;
      if (!touch.held) {
        P.pointAt(e);
        P.click(0);
      }
    };
    stage.addEventListener('pointerdown', function(e) {
      e.preventDefault();
      P.startSound();
      if (e.pointerType === 'touch') {
        touchDown(e);
        return;
      }
      if (!e.isPrimary) return;
      capture(e);
      if (!P.mouseInside || e.pointerType === 'pen') P.pointAt(e);
      P.mouseInside = true;
      P.lastX = e.clientX;
      P.lastY = e.clientY;
      if (e.button === 0) P.button(0, true);
      if (e.button === 2) P.button(1, true);
    });
    stage.addEventListener('pointermove', function(e) {
      P.stirSound();
      if (e.pointerType === 'touch') {
        e.preventDefault();
        touchMove(e);
        return;
      }
      if (!e.isPrimary) return;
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
      P.startSound();
      if (e.pointerType === 'touch') {
        e.preventDefault();
        touchUp(e);
        return;
      }
      if (!e.isPrimary) return;
      if (e.button === 0) P.button(0, false);
      if (e.button === 2) P.button(1, false);
    });
    stage.addEventListener('pointercancel', function(e) {
      // The browser took the finger (a system gesture): no click from it.
      var touch = P.touch;
      if (!touch) return;
      if (touch.id === e.pointerId || (P.second && P.second.id === e.pointerId)) {
        clearTimeout(touch.timer);
        P.touch = P.second = null;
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
          // What is typed into a field of the page (the pupil's name) is the field's.
          var t = e.target;
          if (t && (t.tagName === 'INPUT' || t.tagName === 'TEXTAREA' || t.isContentEditable)) return;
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
    keyButton('handin', 0).addEventListener('click', function() { P.handIn(); });
    keyButton('handin-forget', 0).addEventListener('click', function() { P.forgetName(); });

    // The pupil's name and number for the hand-in, kept in this browser on this device only.
    var nameField = document.getElementById('handin-name');
    var nameKey = 'potoran.handin.name';
    P.storage = function() {
      try {
        return window.localStorage || null;
      } catch (err) {
        return null;  // storage refused (a file in some browsers, private browsing)
      }
    };
    P.keepName = function() {
      var store = P.storage();
      try {
        if (!store) return;
        if (nameField.value) {
          store.setItem(nameKey, nameField.value);
        } else {
          store.removeItem(nameKey);
        }
      } catch (err) {
        // full or refused: the name is then kept for this visit only
      }
    };
    P.forgetName = function() {
      nameField.value = '';
      P.keepName();
    };
    try {
      var kept = P.storage() && P.storage().getItem(nameKey);
      if (kept) nameField.value = kept;
    } catch (err) {
      // refused: the field starts empty
    }
    nameField.addEventListener('input', P.keepName);
    // Done typing: Enter or Esc, or a touch anywhere else, gives the keys back to the program.
    P.leaveName = function() {
      if (document.activeElement !== nameField) return;
      nameField.blur();
      screen.focus();
    };
    nameField.addEventListener('keydown', function(e) {
      if (e.isComposing) return;
      if (e.key === 'Enter' || e.key === 'Escape' || e.key === 'Esc') {
        e.preventDefault();
        P.leaveName();
      }
    });
    document.addEventListener('pointerdown', function(e) {
      if (e.target !== nameField) P.leaveName();
    }, true);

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

    // A file name's date and time part, YYYYMMDD-HHMMSS in local time.
    P.stamp = function(d) {
      var two = function(v) { return (v < 10 ? '0' : '') + v; };
      return d.getFullYear() + two(d.getMonth() + 1) + two(d.getDate()) + '-' + two(d.getHours()) +
          two(d.getMinutes()) + two(d.getSeconds());
    };
    P.download = function(blob, name) {
      var a = document.createElement('a');
      a.href = URL.createObjectURL(blob);
      a.download = name;
      document.body.appendChild(a);
      a.click();
      setTimeout(function() {
        URL.revokeObjectURL(a.href);
        a.remove();
      }, 1000);
    };

    // What the screen shows, as a PNG named after the date and time.
    P.save = function() {
      var name = 'potoran-' + P.stamp(new Date()) + '.png';
      screen.toBlob(function(blob) {
        if (blob) P.download(blob, name);
      }, 'image/png');
    };

    // The typed name as part of a file name that every file system takes: no control or
    // invisible formatting characters, none that Windows, macOS or Linux refuse, blanks as "_",
    // at most 40 characters.
    P.fileNamePart = function(name) {
      var shown = Array.from(name.replace(/[\\/:*?"<>|\s]+/g, '_')).filter(function(c) {
        var u = c.codePointAt(0);
        return !(u < 0x20 || (u >= 0x7f && u <= 0x9f) || u === 0xad || (u >= 0x200b && u <= 0x200f) ||
                 (u >= 0x202a && u <= 0x202e) || (u >= 0x2060 && u <= 0x206f) || u === 0xfeff);
      });
      var edges = /^[._-]+|[._-]+$/g;
      var part = shown.join('').replace(/_+/g, '_').replace(edges, '');
      return Array.from(part).slice(0, 40).join('').replace(edges, '');
    };

    // The pupil's work handed in: the screen as a PNG (what 画像を保存 saves) and the lesson's
    // record as a CSV (written by the program), named potoran-<name>-YYYYMMDD-HHMMSS. Where the
    // browser shares files, the system's share sheet takes both (into the class's learning
    // platform); elsewhere both are downloaded. All of it runs at once, within the press (the
    // share sheet needs it), between two of the program's waits, which it leaves as they are.
    P.handIn = function() {
      var d = new Date();
      var name = nameField.value.normalize('NFC').trim();
      var part = P.fileNamePart(name);
      var stem = 'potoran-' + (part ? part + '-' : '') + P.stamp(d);
      var png = atob(screen.toDataURL('image/png').split(',')[1]);
      var pngBytes = new Uint8Array(png.length);
      for (var i = 0; i < png.length; ++i) pngBytes[i] = png.charCodeAt(i);
      var typed = new TextEncoder().encode(name);
      HEAPU8.set(typed, Module._potoranRecordName(typed.length));
      var at = Module._potoranRecord(d.getFullYear(), d.getMonth() + 1, d.getDate(), d.getHours(),
                                     d.getMinutes(), d.getSeconds());
      var csv = HEAPU8.slice(at, HEAPU8.indexOf(0, at));
      var files = [
        new File([pngBytes], stem + '.png', {type: 'image/png'}),
        new File([csv], stem + '.csv', {type: 'text/csv'}),
      ];
      var shareable = false;
      try {
        shareable = !!(navigator.canShare && navigator.share && navigator.canShare({files: files}));
      } catch (err) {
        // a browser that cannot tell: the files are downloaded
      }
      var both = function() {
        files.forEach(function(f) { P.download(f, f.name); });
      };
      if (!shareable) {
        both();
        return;
      }
      // Dismissed by the pupil: nothing more. Refused by the browser: downloaded instead.
      navigator.share({files: files}).catch(function(err) {
        if (!err || err.name !== 'AbortError') both();
      });
    };

    // The layout. The room is what the buttons leave: beside them in landscape, above them
    // upright. The whole-pixel rule (the largest whole number k of device pixels a screen pixel,
    // centred) holds where it fills at least three quarters of the room's width for the screen;
    // elsewhere the sharp rule fills the room: the screen drawn at the next whole multiple with
    // nearest neighbours and scaled down smoothly, so no line changes thickness.
    // Whole pixels are sized and placed in device pixels and confirmed from what was laid out
    // (devicePixelContentBoxSize); an engine that cannot say takes them only where the sizes
    // are whole CSS pixels. A layout that comes out otherwise takes the sharp rule.
    var confirmable = !!(window.ResizeObserver && window.ResizeObserverEntry &&
                         'devicePixelContentBoxSize' in window.ResizeObserverEntry.prototype);
    // The sharp rule draws the screen at a whole multiple into `middle` with nearest neighbours,
    // then down to the display's own pixels with two-tap bilinear filtering, so that an edge
    // blends into one device pixel at most; #sharp is shown one device pixel a pixel.
    var middle = document.createElement('canvas');
    var middleContext = middle.getContext('2d');
    var sharpContext = sharp.getContext('2d');
    P.drawSharp = function() {
      if (P.rule !== 'sharp') return;
      middleContext.imageSmoothingEnabled = false;
      middleContext.drawImage(screen, 0, 0, middle.width, middle.height);
      sharpContext.imageSmoothingEnabled = true;
      sharpContext.imageSmoothingQuality = 'low';
      sharpContext.drawImage(middle, 0, 0, sharp.width, sharp.height);
    };
    P.room = function(w, h, upright) {
      keys.className = upright ? 'below' : 'beside';
      if (!upright && keys.scrollHeight > h) keys.className = 'beside two';
      return {w: w - (upright ? 0 : keys.offsetWidth), h: h - (upright ? keys.offsetHeight : 0)};
    };
    P.fit = function() {
      var w = document.documentElement.clientWidth || window.innerWidth;
      var h = document.documentElement.clientHeight || window.innerHeight;
      var ratio = window.devicePixelRatio || 1;
      var upright = h > w;
      // A phone held upright: turned, its screen would be much larger.
      var hint = false;
      if (upright && window.screen && window.screen.height > window.screen.width) {
        var turned = P.room(h, w, false);
        var here = P.room(w, h, true);
        hint = Math.min(turned.w / 640, turned.h / 400) > 1.3 * Math.min(here.w / 640, here.h / 400);
      }
      var room = P.room(w, h, upright);
      document.body.classList.toggle('turn', hint);
      var aw = room.w;
      var ah = room.h - (P.ended ? end.offsetHeight : 0) - (hint ? turn.offsetHeight : 0);
      if (hint) turn.style.top = room.h - turn.offsetHeight + 'px';

      var most = Math.min((aw * ratio) / 640, (ah * ratio) / 400);
      var k = Math.floor(most);
      var whole = k >= 1 && k >= 0.75 * most && !P.refused[k + '@' + ratio];
      var exactCss = function(v) { return Math.abs(v - Math.round(v)) < 1e-6; };
      if (whole && !confirmable) whole = exactCss((640 * k) / ratio) && exactCss((400 * k) / ratio);
      var left, top, cw, ch;
      if (whole) {
        cw = (640 * k) / ratio;
        ch = (400 * k) / ratio;
        left = Math.floor((aw * ratio - 640 * k) / 2) / ratio;
        top = Math.floor((ah * ratio - 400 * k) / 2) / ratio;
        if (!confirmable) {
          left = Math.floor(left);
          top = Math.floor(top);
        }
      } else {
        // The room's width or height in whole device pixels, the other at the screen's aspect.
        var f = Math.max(0.1, Math.min(aw / 640, ah / 400));
        var wide = Math.max(64, Math.floor(640 * f * ratio + 1e-6));
        var high = Math.round((wide * 400) / 640);
        cw = wide / ratio;
        ch = high / ratio;
        left = Math.floor(((aw - cw) / 2) * ratio) / ratio;
        top = Math.floor(((ah - ch) / 2) * ratio) / ratio;
        var m = Math.ceil(wide / 640);
        if (middle.width !== 640 * m) {
          middle.width = 640 * m;
          middle.height = 400 * m;
        }
        if (sharp.width !== wide || sharp.height !== high) {
          sharp.width = wide;
          sharp.height = high;
        }
      }
      P.rule = whole ? 'whole' : 'sharp';
      P.k = whole ? k : 0;
      P.ratio = ratio;
      document.body.classList.toggle('sharp', !whole);
      if (whole && middle.width > 1) {
        // Out of use, the large canvases give their memory back.
        middle.width = middle.height = 1;
        sharp.width = sharp.height = 1;
      }
      stage.style.left = left + 'px';
      stage.style.top = top + 'px';
      stage.style.width = cw + 'px';
      stage.style.height = ch + 'px';
      end.style.left = left + 'px';
      end.style.top = top + ch + 'px';
      end.style.width = cw + 'px';
      P.scale = cw / 640;
      P.drawSharp();
      P.placeCursor();
      P.watchRatio();
    };
    // What was laid out: each screen pixel k x k device pixels, or the sharp rule. An engine that
    // lays out in CSS pixels and scales the page as a whole (a device emulation) reports CSS
    // pixels here; there whole CSS pixels are exact too.
    P.confirm = function(entries) {
      var entry = entries[entries.length - 1];
      var box = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
      if (!box || P.rule !== 'whole') return;
      var wide = 640 * P.k, high = 400 * P.k;
      if (box.inlineSize === wide && box.blockSize === high) return;
      if (box.inlineSize * P.ratio === wide && box.blockSize * P.ratio === high) return;
      P.refused[P.k + '@' + P.ratio] = true;
      P.fit();
    };
    if (confirmable) {
      new ResizeObserver(P.confirm).observe(screen, {box: 'device-pixel-content-box'});
    }
    // A zoom that changes the device pixel ratio without resizing the window, or a move to
    // another display.
    P.watchRatio = function() {
      var ratio = window.devicePixelRatio || 1;
      if (P.watched === ratio || !window.matchMedia) return;
      P.watched = ratio;
      var query = window.matchMedia('(resolution: ' + ratio + 'dppx)');
      var changed = function() {
        if (query.removeEventListener) {
          query.removeEventListener('change', changed);
        } else {
          query.removeListener(changed);
        }
        P.fit();
      };
      if (query.addEventListener) {
        query.addEventListener('change', changed);
      } else {
        query.addListener(changed);
      }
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

    // Printed, the screen has the date and time below it.
    var printed = document.getElementById('printed');
    P.stampPrint = function() {
      var d = new Date();
      var two = function(v) { return (v < 10 ? '0' : '') + v; };
      printed.textContent = d.getFullYear() + '年' + (d.getMonth() + 1) + '月' + d.getDate() + '日 ' +
          d.getHours() + '時' + two(d.getMinutes()) + '分に印刷';
    };
    window.addEventListener('beforeprint', P.stampPrint);
    if (window.matchMedia) {
      var print = window.matchMedia('print');
      var onPrint = function() {
        if (print.matches) P.stampPrint();
      };
      if (print.addEventListener) {
        print.addEventListener('change', onPrint);
      } else if (print.addListener) {
        print.addListener(onPrint);
      }
    }
    P.stampPrint();

    // The program stopped where it should not (an abort, an error that escaped it): the page
    // says so, and how to start again.
    P.fail = function() {
      if (P.failed) return;
      P.failed = true;
      P.ended = true;
      P.queue = [];
      P.cursorShown = false;
      P.placeCursor();
      document.body.classList.add('stopped');
    };
    var aborted = Module.onAbort;
    Module.onAbort = function(what) {
      P.fail();
      if (aborted) aborted(what);
    };
    window.addEventListener('error', function(e) {
      if (window.WebAssembly && e.error instanceof WebAssembly.RuntimeError) P.fail();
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
    // A ratio that changed without a resize or a media query's word (a device emulation).
    if ((window.devicePixelRatio || 1) !== P.ratio && !P.failed) P.fit();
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
    P.drawSharp();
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

  potoranFailed: function() { Module.potoranPage.fail(); },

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
