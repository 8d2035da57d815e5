// The browser back end's page side put together: the screen, the pointer, the keys, the waits
// and the sound, each in a file of its own (web_screen.js, web_pointer.js, web_keys.js,
// web_waits.js, web_sound.js), hosted for the program by install(). The emscripten library
// (web_backend.js), the only part that touches the program's memory and suspends it, calls them
// through the host object install() returns, Module.potoranPage. The page's own features (in
// web/) reach the program only through Module.potoranProgram and the events on window named in
// docs/page_interface.md; the page's layout gives the screen its room.
/* exported PotoranHost */
'use strict';

var PotoranHost = PotoranHost || {};

// The room when the page gives no layout: the whole window.
PotoranHost.windowLayout = {
  room: function () {
    return {w: document.documentElement.clientWidth || window.innerWidth,
            h: document.documentElement.clientHeight || window.innerHeight};
  },
  placed: function () {},
};

// `o`: zeroMs, the back end's clock zero in performance.now() time; arrow, arrowWidth,
// arrowHeight, the cursor's RGBA bytes; layout, the page's ({room, placed}, or none); program,
// the calls into the program that only the library can make (record, textRow, questions,
// setColours, setPointerKeys, saveLesson, restoreLesson).
PotoranHost.install = function (o) {
  var H = {
    zeroMs: o.zeroMs,
    ended: false,
    failed: false,
    status: undefined,
    visibility: [],
  };
  var el = function (id) { return document.getElementById(id); };
  var layout = o.layout || PotoranHost.windowLayout;
  H.waits = PotoranHost.waits(H, function () { H.fail(); });
  H.sound = PotoranHost.sound(H);
  H.screen = PotoranHost.screen({stage: el('stage'), screen: el('screen'), cursor: el('cursor'),
                                 sharp: el('sharp')}, o.arrow, o.arrowWidth, o.arrowHeight, layout);
  H.pointer = PotoranHost.pointer(el('stage'), H.screen, H.waits, H.sound);
  H.keys = PotoranHost.keys(H, H.waits, H.sound, H.screen.toggleFullscreen, el('screen'));
  document.addEventListener('visibilitychange', function () {
    H.visibility.push([performance.now(), document.visibilityState]);
  });

  var tell = function (name, detail) {
    window.dispatchEvent(new CustomEvent(name, {detail: detail}));
  };
  // The program stopped where it should not (an abort, an error that escaped it): the page
  // says so, and how to start again.
  H.fail = function () {
    if (H.failed) return;
    H.failed = true;
    H.ended = true;
    H.waits.clear();
    H.screen.cursorShown = false;
    H.screen.placeCursor();
    tell('potoran-stopped', {});
  };
  // The program ended with `status`: its last screen stays, the page's closing line below it.
  H.end = function (status) {
    H.pointer.flushUp();
    H.ended = true;
    H.status = status;
    H.waits.clear();
    H.screen.cursorShown = false;
    tell('potoran-ended', {status: status});
    H.screen.fit();
  };
  // The rows of the text plane that changed (a bit a row, bit 0 row 1), for a live region.
  H.textChanged = function (mask) {
    var rows = [];
    for (var r = 0; r < 25; ++r) {
      if (mask & (1 << r)) rows.push(r + 1);
    }
    tell('potoran-text', {rows: rows});
  };
  // A prompt the program drew as graphics (Windows-31J bytes), for a live region.
  var windows31j = null;
  H.prompt = function (bytes) {
    if (!windows31j) windows31j = new TextDecoder('shift_jis');
    tell('potoran-prompt', {text: windows31j.decode(bytes)});
  };
  // Before each wait.
  H.beforeWait = function () {
    if (!H.failed) H.screen.checkRatio();
  };
  // At each wait, whether the program waits on the title menu: the page is told when that
  // changes, once the program is suspended, and whether a section has just ended (every time
  // but the first, at the start).
  var onTitle = false, leftTitle = false;
  H.titleScreen = function (on) {
    if (on === onTitle || H.ended) return;
    onTitle = on;
    var detail = {on: on, sectionEnded: on && leftTitle};
    if (!on) leftTitle = true;
    Promise.resolve().then(function () {
      if (!H.ended) tell('potoran-title-screen', detail);
    });
  };

  // What the page's features may call (docs/page_interface.md).
  var program = {
    record: o.program.record,
    textRow: o.program.textRow,
    setColours: o.program.setColours,
    setPointerKeys: o.program.setPointerKeys,
    questions: o.program.questions,
    saveLesson: o.program.saveLesson,
    restoreLesson: o.program.restoreLesson,
    screen: H.screen.canvas,
    gesture: function () { H.sound.start(); },
    focusScreen: function () { el('screen').focus(); },
    fit: function () { H.screen.fit(); },
    get ended() { return H.ended; },
    get onTitleScreen() { return onTitle && !H.ended; },
  };
  H.program = program;

  H.start = function () {
    H.screen.fit();
    el('screen').focus();
    tell('potoran-started', program);
  };
  return H;
};
