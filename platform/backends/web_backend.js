// The page side of the browser back end (an emscripten JS library), as a bridge: the only part
// of the page that touches the program's memory and suspends it (Asyncify). The concerns it
// hosts are page scripts of their own, put together by web_host.js (PotoranHost) and reached
// through the host object Module.potoranPage; the calls the page's features may make into the
// program are made here and handed to them as Module.potoranProgram (docs/page_interface.md).

mergeInto(LibraryManager.library, {
  potoranInstall: function(zeroMs, arrowPtr, arrowWidth, arrowHeight) {
    // The page's features write into and read from the program's memory only through these.
    // A UTF-8 text into the bytes `into(length)` gives; one out of the NUL-ended bytes at `at`.
    var write = function(text, into) {
      var bytes = new TextEncoder().encode(text);
      var at = into(bytes.length);
      HEAPU8.set(bytes, at);
    };
    var read = function(at) {
      return new TextDecoder('utf-8').decode(HEAPU8.slice(at, HEAPU8.indexOf(0, at)));
    };
    // `thinking`, what the page adds ({n, answers, reflection}), is handed over as JSON; none
    // leaves those parts of the record empty.
    var record = function(name, d, thinking) {
      write(name, Module._potoranRecordName);
      write(thinking ? JSON.stringify(thinking) : '', Module._potoranRecordThinking);
      var at = Module._potoranRecord(d.getFullYear(), d.getMonth() + 1, d.getDate(), d.getHours(),
                                     d.getMinutes(), d.getSeconds());
      return HEAPU8.slice(at, HEAPU8.indexOf(0, at));
    };
    var questions = function(n) { return JSON.parse(read(Module._potoranQuestions(n))); };
    var windows31j = null;
    var textRow = function(row) {
      var at = Module._potoranTextRow(row);
      if (!windows31j) windows31j = new TextDecoder('shift_jis');
      return windows31j.decode(HEAPU8.slice(at, HEAPU8.indexOf(0, at)));
    };
    var setColours = function(scheme) { Module._potoranSetColours(scheme === 'cud' ? 1 : 0); };
    var setPointerKeys = function(on) { Module._potoranSetPointerKeys(on ? 1 : 0); };
    var utf8 = function(at) {
      return new TextDecoder('utf-8').decode(HEAPU8.slice(at, HEAPU8.indexOf(0, at)));
    };
    // The lesson kept on the device, and put back (on the title screen only) from a text or a
    // file's bytes as they are: null when restored, else the reason in Japanese.
    var saveLesson = function() { return utf8(Module._potoranSaveLesson()); };
    var restoreLesson = function(text) {
      var typed = text instanceof Uint8Array ? text : new TextEncoder().encode(String(text));
      var at = Module._potoranLessonBuffer(typed.length);
      HEAPU8.set(typed, at);
      HEAPU8[at + typed.length] = 0;
      return Module._potoranRestoreLesson(at) === 0 ? null : utf8(Module._potoranRestoreReason());
    };
    var host = PotoranHost.install({
      zeroMs: zeroMs,
      arrow: HEAPU8.slice(arrowPtr, arrowPtr + arrowWidth * arrowHeight * 4),
      arrowWidth: arrowWidth,
      arrowHeight: arrowHeight,
      layout: Module.potoranLayout,
      program: {record: record, textRow: textRow, questions: questions, setColours: setColours,
                setPointerKeys: setPointerKeys, saveLesson: saveLesson, restoreLesson: restoreLesson},
    });
    Module.potoranPage = host;
    Module.potoranProgram = host.program;
    var aborted = Module.onAbort;
    Module.onAbort = function(what) {
      host.fail();
      if (aborted) aborted(what);
    };
    window.addEventListener('error', function(e) {
      if (window.WebAssembly && e.error instanceof WebAssembly.RuntimeError) host.fail();
    });
    host.start();
  },

  potoranLocalSeconds: function() {
    var d = new Date();
    return d.getHours() * 3600 + d.getMinutes() * 60 + d.getSeconds() + d.getMilliseconds() / 1000;
  },

  potoranNextEvent: function(out) {
    var e = Module.potoranPage.waits.next();
    if (!e) return 0;
    HEAP32[out >> 2] = e[0];
    HEAP32[(out >> 2) + 1] = e[1];
    HEAP32[(out >> 2) + 2] = e[2];
    HEAP32[(out >> 2) + 3] = 0;
    return e[0];
  },

  potoranInputWaiting: function() { return Module.potoranPage.waits.waiting() ? 1 : 0; },

  // Control back to the browser for `ms` (0: one turn of its event loop; -1: for good), or
  // until input. Whether the program waits on the title menu is read here, before the program
  // is suspended (not while it is resumed, when no call into it may be made).
  potoranWait: function(ms) {
    var host = Module.potoranPage;
    host.beforeWait();
    Asyncify.handleSleep(function(wakeUp) {
      host.titleScreen(Module._potoranOnTitleScreen() === 1);
      host.waits.sleep(ms, wakeUp);
    });
  },

  potoranBlit: function(rgba, firstRow, endRow) {
    Module.potoranPage.screen.blit(new Uint32Array(HEAPU8.buffer, rgba, 640 * 400), firstRow, endRow);
  },

  potoranCursor: function(visible, x, y) { Module.potoranPage.screen.cursor(visible, x, y); },

  potoranTone: function(startMs, lengthMs, freq) {
    Module.potoranPage.sound.tone(startMs, lengthMs, freq);
  },

  potoranToneComing: function(startMs, lengthMs, freq) {
    Module.potoranPage.sound.coming(startMs, lengthMs, freq);
  },

  potoranSilence: function(fromMs) { Module.potoranPage.sound.silence(fromMs); },

  potoranFailed: function() { Module.potoranPage.fail(); },

  // A bit a row of the text plane (bit 0 row 1) whose characters the present changed.
  potoranTextChanged: function(rows) { Module.potoranPage.textChanged(rows); },

  // A prompt drawn as graphics, its Windows-31J bytes.
  potoranPrompt: function(text, bytes) { Module.potoranPage.prompt(HEAPU8.slice(text, text + bytes)); },

  potoranEnded: function(status) { Module.potoranPage.end(status); },
});
