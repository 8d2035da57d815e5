// The pointer of the browser back end: mouse, pen and finger on the screen, queued for the
// program as a place, a distance moved or a button. Mouse and pen keep their button state. A
// finger moves the pointer; once it has moved from where it went down it is aiming, and its lift
// is the left click. A finger held still from the start is the right click after longPressMs; so
// is a tap of two fingers together.
/* exported PotoranHost */
'use strict';

var PotoranHost = PotoranHost || {};

// `stage` holds the screen; `screen.pixelAt(e)` gives the screen pixels under an event and
// `screen.rect()` the screen's place; `waits.push` queues for the program; `sound.start` and
// `sound.stir` wake the tones. Options: `longPressMs`, `clickMs`.
PotoranHost.pointer = function (stage, screen, waits, sound, options) {
  options = options || {};
  var longPressMs = options.longPressMs || 600;
  var clickMs = options.clickMs || 100;  // a finger's click: the button down, and up this later
  var stillPx = 3;   // CSS px: a finger held still trembles a pixel or two
  var pairPx = 12;   // two fingers that tap wobble more; beyond this they are doing something else
  var T = {
    mouseInside: false,
    lastX: 0,
    lastY: 0,
    touch: null,
    second: null,
    pendingUp: null,
  };

  T.pointAt = function (e) {
    var p = screen.pixelAt(e);
    waits.push(PotoranHost.POINTER_AT, p[0] * 256, p[1] * 256);
  };
  T.button = function (button, down) { waits.push(PotoranHost.BUTTON, button, down ? 1 : 0); };
  // A click as a finger makes it: the button down, and up a little later.
  T.click = function (button) {
    T.flushUp();
    T.button(button, true);
    T.pendingUp = {
      button: button,
      timer: setTimeout(function () { T.flushUp(); }, clickMs),
    };
  };
  T.flushUp = function () {
    var up = T.pendingUp;
    if (!up) return;
    T.pendingUp = null;
    clearTimeout(up.timer);
    T.button(up.button, false);
  };

  var away = function (f, e, limit) {
    var dx = e.clientX - f.x, dy = e.clientY - f.y;
    return dx * dx + dy * dy > limit * limit;
  };
  var capture = function (e) {
    try {
      stage.setPointerCapture(e.pointerId);
    } catch (err) {
    }
  };
  var touchDown = function (e) {
    var touch = T.touch;
    if (touch) {
      // A second finger while the first has neither moved nor clicked: a two-finger tap.
      if (T.second || touch.moved || touch.held || touch.pair) return;
      clearTimeout(touch.timer);
      touch.pair = true;
      T.second = {id: e.pointerId, x: e.clientX, y: e.clientY, up: false};
      capture(e);
      return;
    }
    capture(e);
    T.pointAt(e);
    touch = {id: e.pointerId, x: e.clientX, y: e.clientY, moved: false, held: false, pair: false,
             spoiled: false, up: false, timer: 0};
    T.touch = touch;
    touch.timer = setTimeout(function () {
      if (T.touch !== touch || touch.moved || touch.pair) return;
      touch.held = true;
      T.click(1);
    }, longPressMs);
  };
  var touchMove = function (e) {
    var touch = T.touch;
    if (!touch) return;
    if (T.second && T.second.id === e.pointerId) {
      if (away(T.second, e, pairPx)) touch.spoiled = true;
      return;
    }
    if (touch.id !== e.pointerId || touch.up) return;
    T.pointAt(e);
    if (touch.pair) {
      if (away(touch, e, pairPx)) touch.spoiled = true;
    } else if (!touch.moved && away(touch, e, stillPx)) {
      touch.moved = true;
      clearTimeout(touch.timer);
    }
  };
  var touchUp = function (e) {
    var touch = T.touch;
    if (!touch) return;
    if (touch.pair) {
      if (T.second && T.second.id === e.pointerId) T.second.up = true;
      if (touch.id === e.pointerId) touch.up = true;
      if (!touch.up || (T.second && !T.second.up)) return;
      T.touch = T.second = null;
      if (!touch.spoiled) T.click(1);
      return;
    }
    if (touch.id !== e.pointerId) return;
    clearTimeout(touch.timer);
    T.touch = null;
    if (!touch.held) {
      T.pointAt(e);
      T.click(0);
    }
  };
  stage.addEventListener('pointerdown', function (e) {
    e.preventDefault();
    sound.start();
    if (e.pointerType === 'touch') {
      touchDown(e);
      return;
    }
    if (!e.isPrimary) return;
    capture(e);
    if (!T.mouseInside || e.pointerType === 'pen') T.pointAt(e);
    T.mouseInside = true;
    T.lastX = e.clientX;
    T.lastY = e.clientY;
    if (e.button === 0) T.button(0, true);
    if (e.button === 2) T.button(1, true);
  });
  stage.addEventListener('pointermove', function (e) {
    sound.stir();
    if (e.pointerType === 'touch') {
      e.preventDefault();
      touchMove(e);
      return;
    }
    if (!e.isPrimary) return;
    if (!T.mouseInside || e.pointerType === 'pen') {
      // Come back over the screen: the cursor is where the pointer is again.
      T.mouseInside = true;
      T.pointAt(e);
    } else {
      var r = screen.rect();
      var dx = ((e.clientX - T.lastX) * 640) / r.width;
      var dy = ((e.clientY - T.lastY) * 400) / r.height;
      waits.push(PotoranHost.POINTER_BY, dx * 256, dy * 256);
    }
    T.lastX = e.clientX;
    T.lastY = e.clientY;
  });
  stage.addEventListener('pointerup', function (e) {
    sound.start();
    if (e.pointerType === 'touch') {
      e.preventDefault();
      touchUp(e);
      return;
    }
    if (!e.isPrimary) return;
    if (e.button === 0) T.button(0, false);
    if (e.button === 2) T.button(1, false);
  });
  stage.addEventListener('pointercancel', function (e) {
    // The browser took the finger (a system gesture): no click from it.
    var touch = T.touch;
    if (!touch) return;
    if (touch.id === e.pointerId || (T.second && T.second.id === e.pointerId)) {
      clearTimeout(touch.timer);
      T.touch = T.second = null;
    }
  });
  stage.addEventListener('pointerleave', function (e) {
    if (e.pointerType !== 'touch') T.mouseInside = false;
  });
  stage.addEventListener('contextmenu', function (e) { e.preventDefault(); });
  // No scrolling, zooming or selecting while a finger is on the screen (for browsers that
  // do not honour touch-action).
  var still = function (e) {
    if (e.cancelable) e.preventDefault();
  };
  stage.addEventListener('touchstart', still, {passive: false});
  stage.addEventListener('touchmove', still, {passive: false});
  stage.addEventListener('touchend', still, {passive: false});
  if (typeof document !== 'undefined') document.addEventListener('gesturestart', still, {passive: false});
  return T;
};
