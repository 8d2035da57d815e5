// The screen read aloud: what the program writes on its text plane (its prompts, the arrival
// times, its notices) is mirrored into a visually hidden polite live region, #live, so that a
// screen reader reads each new text once. A row is cut into its texts where two blanks or more
// part them, or one after a label's colon (the panel's first station stands one blank from
// "Ｐ波到着時刻:"), each known by where it starts; a text is read once it has stood a moment, and a
// place whose text changes again within a second and a half (the clock, the readouts that
// follow the pointer) is ticking: nothing there is read until it has stood still for a while
// and changes again. The program tells which rows changed (the event potoran-text); what it
// draws as graphics for the pupil to read (the analysis's hints, a notice) it tells as a whole
// (potoran-prompt), and that is read at once.
/* exported PotoranLive */
'use strict';

var PotoranLive = (function () {
  var region = document.getElementById('live');
  var SETTLE_MS = 700;    // a new text is read once it has stood this long
  var TICKING_MS = 1500;  // a text that changes again within this is ticking
  var QUIET_MS = 3000;    // and is so until it has stood this long
  var KEEP = 40;          // the lines the region keeps (a screen reader reads only new ones)
  var places = {};        // 'row:column' → {text, changed, ticking}
  var rows = [];          // each row's texts as last read: [{column, text}]
  var pending = [];       // {row, column, text, at}, to be read once settled
  var timer = 0;
  var program = null;

  // Columns a character takes: the half-width ones one, the rest two.
  function width(ch) {
    var c = ch.charCodeAt(0);
    return c < 0x80 || (c >= 0xff61 && c <= 0xff9f) ? 1 : 2;
  }
  // A row's texts, parted by two blanks or more, or by one after a colon, with their first
  // columns (1-80).
  function texts(line) {
    var out = [], column = 1, start = 0, word = '', blanks = 0;
    var close = function () {
      if (start) out.push({column: start, end: column - blanks, text: word.replace(/ +$/, '')});
      start = 0;
      word = '';
    };
    for (var i = 0; i < line.length; ++i) {
      var ch = line[i];
      if (ch === ' ') {
        ++blanks;
        if (blanks === 2 || (blanks === 1 && /[:：]$/.test(word))) close();
        if (start) word += ch;
      } else {
        blanks = 0;
        if (!start) start = column;
        word += ch;
      }
      column += width(ch);
    }
    blanks = 0;
    close();
    return out;
  }

  // What a new figure in a table means: the label before it on its row, the nearest words
  // ("Ｐ波到着時刻:", "初期微動継続時間"), and its heading, the nearest words above it (the
  // station's name over its times, skipping the figures between).
  function context(row, t) {
    var label = '', heading = '';
    (rows[row] || []).forEach(function (o) {
      if (o.column < t.column && !/[0-9]/.test(o.text)) label = o.text;
    });
    for (var above = row - 1; above >= 1 && !heading; --above) {
      (rows[above] || []).forEach(function (o) {
        if (!heading && o.column < t.end && o.end > t.column && !/[0-9]/.test(o.text)) heading = o.text;
      });
    }
    return (label ? label + ' ' : '') + (heading ? heading + ' ' : '');
  }

  function say(line) {
    var p = document.createElement('p');
    p.textContent = line;
    region.appendChild(p);
    while (region.childNodes.length > KEEP) region.removeChild(region.firstChild);
  }

  function flush() {
    timer = 0;
    var now = performance.now();
    var later = [], lines = {};
    pending.forEach(function (n) {
      var place = places[n.row + ':' + n.column];
      if (place.ticking || place.text !== n.text) return;
      if (now - n.at < SETTLE_MS) {
        later.push(n);
        return;
      }
      (lines[n.row] = lines[n.row] || []).push(n);
    });
    pending = later;
    Object.keys(lines).map(Number).sort(function (a, b) { return a - b; }).forEach(function (row) {
      say(lines[row].map(function (n) { return n.context + n.text; }).join(' '));
    });
    if (pending.length) timer = setTimeout(flush, SETTLE_MS);
  }

  function changed(rowNumbers) {
    var now = performance.now();
    rowNumbers.forEach(function (row) {
      var now_ = texts(program.textRow(row));
      var had = rows[row] || [];
      var news = [];
      var seen = {};
      now_.forEach(function (t) {
        var key = row + ':' + t.column;
        seen[key] = true;
        var place = places[key];
        if (!place) place = places[key] = {text: '', changed: -Infinity, ticking: false};
        if (place.text === t.text) return;
        if (place.ticking && now - place.changed >= QUIET_MS) place.ticking = false;
        if (now - place.changed < TICKING_MS) place.ticking = true;
        place.text = t.text;
        place.changed = now;
        if (!place.ticking) news.push(t);
      });
      // A text gone from its place (the screen cleared, a figure grown a digit): the place is
      // empty, and a text there later is new; a screen cleared and drawn again in two presents
      // is no ticking.
      had.forEach(function (t) {
        var key = row + ':' + t.column;
        if (!seen[key] && places[key]) places[key].text = '';
      });
      rows[row] = now_;
      // A figure or a time new on a row already drawn is read with what it is; a row drawn
      // whole reads as it stands.
      news.forEach(function (t) {
        var told = had.length > 0 && /[0-9]/.test(t.text);
        pending.push({row: row, column: t.column, text: t.text, at: now,
                      context: told ? context(row, t) : ''});
      });
    });
    if (pending.length && !timer) timer = setTimeout(flush, SETTLE_MS);
  }

  window.addEventListener('potoran-started', function (e) { program = e.detail; });
  window.addEventListener('potoran-text', function (e) {
    if (program) changed(e.detail.rows);
  });
  // A prompt the program drew as graphics (the analysis's hints, a notice): read as it comes.
  window.addEventListener('potoran-prompt', function (e) {
    var text = e.detail.text.replace(/[ \u3000]+/g, ' ').trim();
    if (text) say(text);
  });
  return {texts: texts};
})();
