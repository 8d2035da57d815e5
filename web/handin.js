// The page's hand-in and picture saving: "提出用に保存" hands the pupil's work in as the screen's
// PNG and the lesson's record as a CSV, named after the name typed into "名前・番号" (kept in this
// browser on this device only, "消す" clears it) and the date and time; "画像を保存" saves the
// PNG alone. Where the browser shares files, the system's share sheet takes both (into the
// class's learning platform); elsewhere both are downloaded. The record carries the pupil's
// answers to the questions with their marks and N (PotoranQuestions.handIn) and the text typed
// into "振り返り". It reaches the program only through Module.potoranProgram
// (docs/page_interface.md): the record, the screen's canvas, a gesture.
/* global Module, PotoranQuestions */
/* exported PotoranHandIn */
'use strict';

var PotoranHandIn = (function () {
  var NAME_KEY = 'potoran.handin.name';

  // A file name's date and time part, YYYYMMDD-HHMMSS in local time.
  function stamp(d) {
    var two = function (v) { return (v < 10 ? '0' : '') + v; };
    return d.getFullYear() + two(d.getMonth() + 1) + two(d.getDate()) + '-' + two(d.getHours()) +
        two(d.getMinutes()) + two(d.getSeconds());
  }

  // The typed name as part of a file name that every file system takes: no control or
  // invisible formatting characters, none that Windows, macOS or Linux refuse, blanks as "_",
  // at most 40 characters.
  function fileNamePart(name) {
    var shown = Array.from(name.replace(/[\\/:*?"<>|\s]+/g, '_')).filter(function (c) {
      var u = c.codePointAt(0);
      return !(u < 0x20 || (u >= 0x7f && u <= 0x9f) || u === 0xad || (u >= 0x200b && u <= 0x200f) ||
               (u >= 0x202a && u <= 0x202e) || (u >= 0x2060 && u <= 0x206f) || u === 0xfeff);
    });
    var edges = /^[._-]+|[._-]+$/g;
    var part = shown.join('').replace(/_+/g, '_').replace(edges, '');
    return Array.from(part).slice(0, 40).join('').replace(edges, '');
  }

  // The files' common name, potoran-<name>-YYYYMMDD-HHMMSS (no name part for a blank name).
  function fileStem(name, d) {
    var part = fileNamePart(name);
    return 'potoran-' + (part ? part + '-' : '') + stamp(d);
  }

  var exported = {stamp: stamp, fileNamePart: fileNamePart, fileStem: fileStem};
  if (typeof document === 'undefined') return exported;  // in node, for the tests

  var program = function () { return window.Module && Module.potoranProgram; };
  var nameField = document.getElementById('handin-name');
  var reflectionField = document.getElementById('handin-reflection');

  // What the record adds to the name: N, the answers and their marks, the 振り返り (its lines
  // as one: the record keeps no line break).
  function thinking() {
    var got = window.PotoranQuestions ? PotoranQuestions.handIn() : {n: null, answers: []};
    got.reflection = reflectionField.value.normalize('NFC').replace(/\s*[\r\n]+\s*/g, ' ').trim();
    return got;
  }

  function download(blob, name) {
    var a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = name;
    document.body.appendChild(a);
    a.click();
    setTimeout(function () {
      URL.revokeObjectURL(a.href);
      a.remove();
    }, 1000);
  }

  // What the screen shows, as a PNG named after the date and time.
  function save() {
    var name = 'potoran-' + stamp(new Date()) + '.png';
    program().screen().toBlob(function (blob) {
      if (blob) download(blob, name);
    }, 'image/png');
  }

  // All of it runs at once, within the press (the share sheet needs it), between two of the
  // program's waits, which it leaves as they are. A share that throws at once, or is refused,
  // downloads the files.
  function handIn() {
    var d = new Date();
    var name = nameField.value.normalize('NFC').trim();
    var stem = fileStem(name, d);
    var png = atob(program().screen().toDataURL('image/png').split(',')[1]);
    var pngBytes = new Uint8Array(png.length);
    for (var i = 0; i < png.length; ++i) pngBytes[i] = png.charCodeAt(i);
    var csv = program().record(name, d, thinking());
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
    var both = function () {
      files.forEach(function (f) { download(f, f.name); });
    };
    if (!shareable) {
      both();
      return;
    }
    var sharing;
    try {
      sharing = navigator.share({files: files});
    } catch (err) {
      both();  // refused at once
      return;
    }
    if (!sharing || typeof sharing.then !== 'function') return;
    // While the share sheet stays open (the pupil may still be choosing where to send them), the
    // files can be downloaded instead. Dismissed by the pupil: nothing more. Refused by the
    // browser: downloaded instead, unless they already were.
    var downloaded = false;
    var offer = offerDownload(function () {
      downloaded = true;
      both();
    });
    sharing.then(function () {
      offer.withdraw();
    }, function (err) {
      offer.withdraw();
      if (!downloaded && (!err || err.name !== 'AbortError')) both();
    });
  }

  // "ダウンロードで保存" beside "提出用に保存" once a share has stayed open for OFFER_MS, until it
  // ends; a later hand-in's offer takes its place.
  var OFFER_MS = 1000;
  var offered = null;
  function offerDownload(download) {
    var offer = {timer: 0, button: null};
    offer.withdraw = function () {
      clearTimeout(offer.timer);
      if (!offer.button) return;
      offer.button.remove();
      offer.button = null;
      if (offered === offer) offered = null;
      if (program()) program().fit();
    };
    offer.timer = setTimeout(function () {
      if (offered) offered.withdraw();
      offered = offer;
      var b = document.createElement('button');
      b.id = 'handin-download';
      b.type = 'button';
      b.textContent = 'ダウンロードで保存';
      b.addEventListener('pointerdown', function (e) { e.preventDefault(); });
      b.addEventListener('click', function (e) {
        e.preventDefault();
        download();
        offer.withdraw();
      });
      var handin = document.getElementById('handin');
      handin.parentNode.insertBefore(b, handin.nextSibling);
      offer.button = b;
      if (program()) program().fit();
    }, OFFER_MS);
    return offer;
  }

  // The name, kept in this browser on this device only.
  function storage() {
    try {
      return window.localStorage || null;
    } catch (err) {
      return null;  // storage refused (a file in some browsers, private browsing)
    }
  }
  function keepName() {
    var store = storage();
    try {
      if (!store) return;
      if (nameField.value) {
        store.setItem(NAME_KEY, nameField.value);
      } else {
        store.removeItem(NAME_KEY);
      }
    } catch (err) {
      // full or refused: the name is then kept for this visit only
    }
  }
  function forgetName() {
    nameField.value = '';
    keepName();
  }
  try {
    var kept = storage() && storage().getItem(NAME_KEY);
    if (kept) nameField.value = kept;
  } catch (err) {
    // refused: the field starts empty
  }
  // One line, however it was pasted.
  nameField.addEventListener('input', function () {
    if (/[\r\n]/.test(nameField.value)) nameField.value = nameField.value.replace(/[\r\n]+/g, ' ');
    keepName();
  });
  // Done typing: Enter (in the name) or Esc, or a touch anywhere else, gives the keys back to the
  // program.
  function leave(field) {
    if (document.activeElement !== field) return;
    field.blur();
    if (program()) program().focusScreen();
  }
  [nameField, reflectionField].forEach(function (field) {
    field.addEventListener('keydown', function (e) {
      if (e.isComposing) return;
      if ((e.key === 'Enter' && field === nameField) || e.key === 'Escape' || e.key === 'Esc') {
        e.preventDefault();
        leave(field);
      }
    });
  });
  document.addEventListener('pointerdown', function (e) {
    if (e.target !== nameField) leave(nameField);
    if (e.target !== reflectionField) leave(reflectionField);
  }, true);

  // A tap or a click leaves the focus where it was (the keys stay with the program); from the
  // keyboard they take it as buttons do. They count as the gesture that lets sound start; they do
  // nothing before the program runs.
  function button(id, action) {
    var b = document.getElementById(id);
    b.addEventListener('pointerdown', function (e) {
      if (!program()) return;
      e.preventDefault();
      program().gesture();
    });
    b.addEventListener('click', function (e) {
      if (!program()) return;
      e.preventDefault();
      program().gesture();
      action();
    });
  }
  button('save', save);
  button('handin', handIn);
  button('handin-forget', forgetName);

  exported.save = save;
  exported.handIn = handIn;
  exported.thinking = thinking;
  return exported;
})();
