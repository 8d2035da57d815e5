// The questions' answers read and marked, apart from the page so that node tests them: what a
// pupil types on a tablet's keypad or a Japanese keyboard (full-width digits, －, ー and ：),
// a number within the question's tolerance, a clock time as 時・分・秒, the early warning's
// 間に合う／間に合わない with its seconds, and the warning's delay N from the page's address.
/* exported PotoranAnswers */
'use strict';

var PotoranAnswers = (function () {
  var DEFAULT_EEW = 5;
  var MAX_EEW = 30;

  // Full-width forms as their ASCII ones (NFKC), and every dash a pupil's keyboard may give for a
  // minus (ー is what a Japanese IME types for the key beside 0) as "-"; blanks dropped.
  function normalise(text) {
    return String(text == null ? '' : text).normalize('NFKC')
      .replace(/[ー−‐‑‒–—―ｰ﹣]/g, '-')
      .replace(/\s+/g, '');
  }

  // A typed number, or null where it is none; `unit` (km/s, km, 秒) may follow it.
  function parseNumber(text, unit) {
    var t = normalise(text);
    var u = normalise(unit);
    if (u && t.length > u.length && t.slice(-u.length) === u) t = t.slice(0, -u.length);
    if (u === '秒' && /s$/.test(t) && !/km\/s$/.test(t)) t = t.slice(0, -1);
    if (!/^[+-]?(\d+(\.\d*)?|\.\d+)$/.test(t)) return null;
    return Number(t);
  }

  // Seconds since midnight of a clock typed as its three fields (or the whole of it, with its
  // colons, in the first); null where it is no clock time.
  function parseClock(hours, minutes, seconds) {
    var parts = [normalise(hours), normalise(minutes), normalise(seconds)];
    if (parts[0].indexOf(':') >= 0) {
      if (parts[1] || parts[2]) return null;
      parts = parts[0].split(':');
      if (parts.length !== 3) return null;
    }
    if (!parts.every(function (p) { return /^\d{1,2}$/.test(p); })) return null;
    var h = Number(parts[0]), m = Number(parts[1]), s = Number(parts[2]);
    if (h > 23 || m > 59 || s > 59) return null;
    return h * 3600 + m * 60 + s;
  }

  function clockOf(text) {
    var f = /^(\d\d):(\d\d):(\d\d)$/.exec(text);
    return f ? Number(f[1]) * 3600 + Number(f[2]) * 60 + Number(f[3]) : null;
  }

  // Within the tolerance, its edge included (a float's last bit aside: 5.3 is 0.1 from 5.4).
  function near(value, answer, tolerance) {
    return Math.abs(value - answer) <= Number(tolerance) + 1e-9;
  }

  function kind(q) {
    if (typeof q.answer === 'string') return 'clock';
    return typeof q.inTime === 'boolean' ? 'eew' : 'number';
  }

  function blank(t) {
    return normalise(t) === '';
  }

  // What the pupil gave for question `q`: {value} (a number's text), {hours, minutes, seconds}
  // (a clock time's fields) or {choice: 'in' | 'late' | '', value} (the warning).
  // '○' right, '×' wrong, '' nothing given.
  function mark(q, given) {
    given = given || {};
    var k = kind(q);
    if (k === 'clock') {
      if (blank(given.hours) && blank(given.minutes) && blank(given.seconds)) return '';
      var at = parseClock(given.hours, given.minutes, given.seconds);
      var want = clockOf(q.answer);
      if (at === null || want === null) return '×';
      var d = Math.abs(at - want) % 86400;
      return Math.min(d, 86400 - d) <= Number(q.tolerance) ? '○' : '×';
    }
    if (k === 'eew' && !given.choice && blank(given.value)) return '';
    if (k === 'number' && blank(given.value)) return '';
    var v = parseNumber(given.value, q.unit);
    if (v === null || !near(v, q.answer, q.tolerance)) return '×';
    if (k === 'eew' && given.choice !== (q.inTime ? 'in' : 'late')) return '×';
    return '○';
  }

  // The answer as the record keeps it: what was typed, the clock's fields joined by colons, the
  // warning's choice before its seconds.
  function typed(q, given) {
    given = given || {};
    var trim = function (t) { return String(t == null ? '' : t).trim(); };
    var k = kind(q);
    if (k === 'clock') {
      var parts = [trim(given.hours), trim(given.minutes), trim(given.seconds)];
      if (!parts[1] && !parts[2]) return parts[0];
      return parts.join(':');
    }
    if (k === 'eew') {
      var choice = given.choice === 'in' ? '間に合う' : given.choice === 'late' ? '間に合わない' : '';
      return [choice, trim(given.value)].filter(function (p) { return p; }).join(' ');
    }
    return trim(given.value);
  }

  // The answer as the pupil reads it after checking.
  function answerText(q) {
    var k = kind(q);
    if (k === 'clock') {
      var p = q.answer.split(':');
      return Number(p[0]) + '時' + Number(p[1]) + '分' + Number(p[2]) + '秒';
    }
    var n = String(q.answer).replace('-', '−') + ' ' + q.unit;
    return k === 'eew' ? (q.inTime ? '間に合う' : '間に合わない') + '（' + n + '）' : n;
  }

  // N, the seconds from the first P detection to the warning: the address's ?eew=N (0-30 whole
  // seconds) where it is one, else the last one kept on the device, else the default.
  // {n, fromAddress}.
  function eewSetting(search, kept) {
    var valid = function (t) {
      return typeof t === 'string' && /^\d{1,2}$/.test(t) && Number(t) <= MAX_EEW;
    };
    var given = null;
    String(search || '').replace(/^\?/, '').split('&').forEach(function (pair) {
      var eq = pair.indexOf('=');
      if (eq < 0 || pair.slice(0, eq) !== 'eew') return;
      var value = pair.slice(eq + 1);
      try {
        value = decodeURIComponent(value);
      } catch (err) {
        value = '';
      }
      given = value;
    });
    if (valid(given)) return {n: Number(given), fromAddress: true};
    if (valid(kept)) return {n: Number(kept), fromAddress: false};
    return {n: DEFAULT_EEW, fromAddress: false};
  }

  return {
    DEFAULT_EEW: DEFAULT_EEW,
    MAX_EEW: MAX_EEW,
    normalise: normalise,
    parseNumber: parseNumber,
    parseClock: parseClock,
    kind: kind,
    mark: mark,
    typed: typed,
    answerText: answerText,
    eewSetting: eewSetting,
  };
})();
