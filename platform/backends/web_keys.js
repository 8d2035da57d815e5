// The keyboard of the browser back end, and the page's buttons that stand for keys. The key
// names the page knows and the numbers it queues for them are here alone; WebBackend's keyCode
// (web_backend.cpp) turns the numbers into the machine's key codes: printable ASCII as itself,
// F1-F10 from 0x101 (0x201 with Shift), the arrows from 0x300, Esc, Enter, Backspace and Tab as
// their control codes. Esc, the function keys and the keys the program reads stay with the page;
// what is typed into a field of the page (the pupil's name) is the field's, and a key on a button
// of the page that has the focus is that button's.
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
// The page's own controls: what is typed into a field stays there, and a button reached with Tab
// takes Enter and Space (the key buttons never take the focus; a link that a tap focused leaves
// the keys with the program).
PotoranHost.PAGE_CONTROL = /^(INPUT|TEXTAREA|SELECT|BUTTON)$/;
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

// `run` holds the run's state (`ended`); `waits.push` queues for the program; `sound.start`
// wakes the tones; `fullscreen()` switches the full screen.
PotoranHost.keys = function (run, waits, sound, fullscreen) {
  var K = {};
  window.addEventListener(
    'keydown',
    function (e) {
      if (run.ended) return;
      var t = e.target;
      if (t && (PotoranHost.PAGE_CONTROL.test(t.tagName) || t.isContentEditable)) return;
      sound.start();
      if (e.altKey && e.key === 'Enter') {
        e.preventDefault();
        if (!e.repeat) fullscreen();
        return;
      }
      var got = PotoranHost.keyCode(e);
      if (got.function) e.preventDefault();
      if (got.code) {
        e.preventDefault();
        waits.push(PotoranHost.KEY, got.code);
      }
    },
    true,
  );

  // The page's buttons put keys into the buffer; they never take the focus.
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
