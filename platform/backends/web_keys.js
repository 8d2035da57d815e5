// The keyboard of the browser back end, and the page's buttons that stand for keys. The key
// names the page knows and the numbers it queues for them are here alone; WebBackend's keyCode
// (web_backend.cpp) turns the numbers into the machine's key codes: printable ASCII as itself,
// F1-F10 from 0x101 (0x201 with Shift), the arrows from 0x300, Esc, Enter, Backspace and Tab as
// their control codes. Esc, the function keys and the keys the program reads stay with the page;
// what is typed into a field of the page (the pupil's name) is the field's, a key on a focused
// button or switch of the page is that control's, and Tab moves between them. Each press goes
// with Shift and repeat flags, and each release too (the pointer keys hold a button from Space's
// press to its release).
/* exported PotoranHost */
'use strict';

var PotoranHost = PotoranHost || {};

PotoranHost.KEY_NAMES = {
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
// The page's buttons and the keys they give.
PotoranHost.KEY_BUTTONS = {'key-esc': 27, 'key-f10': 0x10a, 'key-enter': 13};

// The number queued for a key event ({key, shiftKey, ctrlKey, metaKey, altKey}); 0 for a key the
// program does not read. `function` is true for F1-F12 (which stay with the page whatever their
// number).
PotoranHost.keyCode = function (e) {
  var k = e.key;
  var f = /^F([0-9]+)$/.exec(k);
  if (f) {
    var n = Number(f[1]);
    return {code: n >= 1 && n <= 10 ? (e.shiftKey ? 0x200 : 0x100) + n : 0, function: true};
  }
  if (Object.prototype.hasOwnProperty.call(PotoranHost.KEY_NAMES, k)) {
    return {code: PotoranHost.KEY_NAMES[k], function: false};
  }
  if (typeof k === 'string' && k.length === 1 && !e.ctrlKey && !e.metaKey && !e.altKey) {
    var c = k.charCodeAt(0);
    if (c >= 0x20 && c < 0x7f) return {code: c, function: false};
  }
  return {code: 0, function: false};
};

// The second field of a key's press: bit 0 Shift held, bit 1 a repeat of a held key (the
// pointer keys move 8 pixels with Shift, and a held Space's repeats answer no notice).
PotoranHost.keyFlags = function (e) {
  return (e.shiftKey ? 1 : 0) | (e.repeat ? 2 : 0);
};

// Who a key belongs to, by the element that has the focus: 'program' (the screen, or nothing
// focused), 'field' (what is typed into a field of the page is the field's) or 'control' (a
// button, a link, a switch of the page acts on the key itself, and the program never gets it).
PotoranHost.keyOwner = function (t) {
  var tag = t && t.tagName;
  if (!tag || tag === 'BODY' || tag === 'HTML' || tag === 'CANVAS') return 'program';
  if (tag === 'INPUT' && /^(checkbox|radio|button|submit|reset|range|color|file)$/i.test(t.type)) {
    return 'control';
  }
  if (tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || t.isContentEditable) return 'field';
  return 'control';
};

// `run` holds the run's state (`ended`); `waits.push` queues for the program; `sound.start`
// wakes the tones; `fullscreen()` switches the full screen; `screen` is the screen's canvas,
// which Esc on a control of the page gives the keys back to.
PotoranHost.keys = function (run, waits, sound, fullscreen, screen) {
  var K = {held: {}};
  // The keys whose press went to the program, by physical key (the key's name may change while
  // it is down, with Shift): their releases go there too, wherever the focus is by then.
  var release = function (physical) {
    var code = K.held[physical];
    delete K.held[physical];
    waits.push(PotoranHost.KEY_RELEASED, code);
  };
  window.addEventListener(
    'keydown',
    function (e) {
      if (run.ended) return;
      var owner = PotoranHost.keyOwner(e.target);
      if (owner === 'field') return;
      sound.start();
      if (owner === 'control') {
        if ((e.key === 'Escape' || e.key === 'Esc') && screen) {
          e.preventDefault();
          screen.focus();
        }
        return;
      }
      // Tab leaves the screen for the page's controls.
      if (e.key === 'Tab') return;
      if (e.altKey && e.key === 'Enter') {
        e.preventDefault();
        if (!e.repeat) fullscreen();
        return;
      }
      var got = PotoranHost.keyCode(e);
      if (got.function) e.preventDefault();
      if (got.code) {
        e.preventDefault();
        var physical = e.code || e.key;
        if (K.held[physical] !== undefined && K.held[physical] !== got.code) release(physical);
        K.held[physical] = got.code;
        waits.push(PotoranHost.KEY, got.code, PotoranHost.keyFlags(e));
      }
    },
    true,
  );
  window.addEventListener(
    'keyup',
    function (e) {
      var physical = e.code || e.key;
      if (K.held[physical] !== undefined) release(physical);
    },
    true,
  );
  // A key held down when the page loses the focus is released elsewhere: Space's click ends here.
  window.addEventListener('blur', function () {
    Object.keys(K.held).forEach(release);
  });

  // The page's buttons put keys into the buffer. A tap or a click leaves the focus where it
  // was (on the screen); from the keyboard (Tab, then Enter or Space) they act as buttons do.
  K.button = function (id, code) {
    var b = document.getElementById(id);
    b.addEventListener('pointerdown', function (e) {
      e.preventDefault();
      sound.start();
    });
    b.addEventListener('click', function (e) {
      e.preventDefault();
      sound.start();
      if (code) waits.push(PotoranHost.KEY, code);
    });
    return b;
  };
  Object.keys(PotoranHost.KEY_BUTTONS).forEach(function (id) {
    K.button(id, PotoranHost.KEY_BUTTONS[id]);
  });
  K.button('fullscreen', 0).addEventListener('click', fullscreen);
  return K;
};
