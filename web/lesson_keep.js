// The lesson kept on the device: as each section ends (back on the title screen, never in a run
// half done) the page keeps the program's lesson in this browser's storage, with the name typed
// into "名前・番号" and the time. When the page starts again, "前回の続き" (with that name and
// time, as a shared tablet may hold another pupil's lesson) puts it back on the title screen,
// and "前回の続きを消す" in the settings panel clears it; "記録から再開" there puts back the lesson of a handed-in record
// (format 2) from a file. A storage that is full, private or refused keeps nothing, silently:
// there is then nothing to restore. It reaches the program only through Module.potoranProgram
// and the event potoran-title-screen (docs/page_interface.md); its buttons are the layout's.
/* global Module, PotoranLayout */
/* exported PotoranLessonKeep */
'use strict';

var PotoranLessonKeep = (function () {
  var KEY = 'potoran.lesson';
  // A record is a few kilobytes; a larger file is none, and is never handed to the program.
  var MOST_BYTES = 256 * 1024;

  // A kept lesson's time as the button shows it (12/21 10:41) and as it is read out
  // (12月21日 10:41).
  function shortTime(d) {
    var two = function (v) { return (v < 10 ? '0' : '') + v; };
    return (d.getMonth() + 1) + '/' + d.getDate() + ' ' + d.getHours() + ':' + two(d.getMinutes());
  }
  function longTime(d) {
    var two = function (v) { return (v < 10 ? '0' : '') + v; };
    return (d.getMonth() + 1) + '月' + d.getDate() + '日 ' + d.getHours() + ':' + two(d.getMinutes());
  }

  // A record file as the program is handed it: its bytes as they are where they are UTF-8, as
  // written, or none of the codes below (for the program to refuse, as the runner does); as text
  // where a spreadsheet saved it again in Shift_JIS, or in UTF-16 with its mark.
  function recordText(bytes) {
    if (bytes[0] === 0xff && bytes[1] === 0xfe) return new TextDecoder('utf-16le').decode(bytes);
    if (bytes[0] === 0xfe && bytes[1] === 0xff) return new TextDecoder('utf-16be').decode(bytes);
    try {
      new TextDecoder('utf-8', {fatal: true}).decode(bytes);
      return bytes;
    } catch (err) {
      // not UTF-8
    }
    try {
      return new TextDecoder('shift_jis', {fatal: true}).decode(bytes);
    } catch (err) {
      return bytes;
    }
  }

  // What the storage holds as a kept lesson ({lesson, name, saved}), or null for anything else.
  function parseKept(text) {
    var k;
    try {
      k = JSON.parse(text);
    } catch (err) {
      return null;
    }
    if (!k || typeof k.lesson !== 'string' || !k.lesson || typeof k.name !== 'string' ||
        typeof k.saved !== 'string') {
      return null;
    }
    var saved = new Date(k.saved);
    return isNaN(saved.getTime()) ? null : {lesson: k.lesson, name: k.name, saved: saved};
  }

  var exported = {shortTime: shortTime, longTime: longTime, recordText: recordText,
                  parseKept: parseKept};
  if (typeof document === 'undefined') return exported;  // in node, for the tests

  var program = function () { return window.Module && Module.potoranProgram; };
  var nameField = document.getElementById('handin-name');

  // The storage: any of its calls may throw (refused, private, full), which only means that
  // nothing is kept.
  function storage() {
    try {
      return window.localStorage || null;
    } catch (err) {
      return null;
    }
  }
  function readKept() {
    try {
      var store = storage();
      var text = store && store.getItem(KEY);
      return text ? parseKept(text) : null;
    } catch (err) {
      return null;
    }
  }
  function dropKept() {
    try {
      var store = storage();
      if (store) store.removeItem(KEY);
    } catch (err) {
      // refused: there is nothing to drop
    }
  }
  // True when kept. A lesson that cannot be kept leaves none, rather than an older one that a
  // pupil would take for this one.
  function writeKept(k) {
    try {
      var store = storage();
      if (!store) return false;
      store.setItem(KEY, JSON.stringify({lesson: k.lesson, name: k.name, saved: k.saved.toISOString()}));
      return true;
    } catch (err) {
      dropKept();
      return false;
    }
  }

  var kept = readKept();
  var onTitle = false;
  var current = null;  // the program's lesson when it last came to the title screen
  var untouched = null;  // ... the first time, before anything was done: nothing to keep

  var resume = PotoranLayout.addFeatureButton('lesson-resume', '前回の続き', resumeKept);
  // Seldom pressed, the other two wait in the settings panel.
  var forget = PotoranLayout.addFeatureButton('lesson-forget', '前回の続きを消す', forgetKept, null, true);
  var open = PotoranLayout.addFeatureButton('lesson-open', '記録から再開', pickRecord, null, true);
  resume.textContent = '';
  var resumeText = document.createElement('span');
  resumeText.textContent = '前回の続き';
  var whoLine = document.createElement('span');
  var whenLine = document.createElement('span');
  whoLine.className = whenLine.className = 'kept';
  [resumeText, whoLine, whenLine].forEach(function (s) { resume.appendChild(s); });
  forget.title = '前回の続きを、この端末から消します';

  var picker = document.createElement('input');
  picker.type = 'file';
  picker.id = 'lesson-file';
  picker.accept = '.csv,text/csv';
  picker.hidden = true;
  picker.tabIndex = -1;
  document.body.appendChild(picker);

  function keptName(k) { return k.name || '名前なし'; }

  // The buttons as the kept lesson and the program's place have them: 前回の続き only on the
  // title screen and only while the program does not hold that lesson already.
  // A line's text is set only when it changes, so that its text (and the readings over it) stay.
  function setText(line, text) {
    if (line.textContent !== text) line.textContent = text;
  }
  function show() {
    setText(whoLine, kept ? keptName(kept) : 'なし');
    setText(whenLine, kept ? shortTime(kept.saved) : '');
    resume.setAttribute('aria-label', kept ? '前回の続き（' + keptName(kept) + '、' + longTime(kept.saved) +
                                                 ' の授業）' : '前回の続き（ありません）');
    resume.disabled = !(kept && onTitle && kept.lesson !== current);
    forget.disabled = !kept;
    open.disabled = !onTitle;
  }

  // A section has ended: the lesson is kept, unless nothing was done yet (then whatever is kept
  // stays, another pupil's lesson as much as this one's).
  function keep() {
    if (current === untouched) return;
    var k = {lesson: current, name: nameField.value.normalize('NFC').trim(), saved: new Date()};
    kept = writeKept(k) ? k : null;
  }

  function resumeKept() {
    if (!kept || !program()) return;
    var k = kept;
    var refused = program().restoreLesson(k.lesson);
    if (refused) {
      PotoranLayout.say('前回の続きから始められませんでした。' + refused, true);
      return;
    }
    current = k.lesson;
    show();
    PotoranLayout.say('前回（' + longTime(k.saved) + '、' + keptName(k) + '）の続きから始めます。' +
                      '「グラフにしよう」か「考察しよう」を選んでください。', false);
  }

  function forgetKept() {
    dropKept();
    kept = null;
    show();
    PotoranLayout.say('前回の続きを、この端末から消しました。', false);
  }

  function pickRecord() {
    if (program()) picker.click();
  }
  picker.addEventListener('change', function () {
    var file = picker.files && picker.files[0];
    picker.value = '';  // the same file may be chosen again
    if (!file) return;
    var refuse = function (why) {
      PotoranLayout.say('この記録からは再開できません。' + why, true);
    };
    if (file.size > MOST_BYTES) {
      refuse('ポトランの記録にしては大きすぎるファイルです。');
      return;
    }
    var reader = new FileReader();
    reader.onload = function () {
      var refused = program().restoreLesson(recordText(new Uint8Array(reader.result)));
      if (refused) {
        refuse(refused);
        return;
      }
      // The lesson put back is the one to go on with after a reload, too.
      current = program().saveLesson();
      keep();
      show();
      PotoranLayout.say('記録「' + file.name + '」の続きから始めます。' +
                        '「グラフにしよう」か「考察しよう」を選んでください。', false);
    };
    reader.onerror = function () { refuse('ファイルを読めませんでした。'); };
    reader.readAsArrayBuffer(file);
  });

  window.addEventListener('potoran-title-screen', function (e) {
    onTitle = e.detail.on;
    if (onTitle) {
      current = program().saveLesson();
      if (untouched === null) untouched = current;
      if (e.detail.sectionEnded) keep();
    } else {
      PotoranLayout.say('');
    }
    show();
  });
  var over = function () {
    onTitle = false;
    show();
  };
  window.addEventListener('potoran-ended', over);
  window.addEventListener('potoran-stopped', over);
  // Another tab of the page kept a lesson, or cleared it.
  window.addEventListener('storage', function (e) {
    if (e.key !== KEY && e.key !== null) return;
    kept = readKept();
    show();
  });
  show();
  return exported;
})();
