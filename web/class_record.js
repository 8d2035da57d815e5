// The pupil's record (formats 1 and 2) read from a file's bytes, as the program writes it or as a
// Japanese spreadsheet saves it again: UTF-8 with a byte-order mark or Windows-31J without one, or
// the spreadsheet's "Unicode テキスト" (UTF-16 with a byte-order mark, tabs between fields); CRLF
// or LF, fields quoted or not, trailing empty fields dropped or added, 9:05:03 for 09:05:03, 5.40
// for 5.4, empty lines missing or doubled, 保存日時 reformatted. Everything in a file is
// untrusted: it is checked here and only ever shown as text. Each reason a file is refused is a
// sentence for the teacher.
/* exported PotoranRecord */
'use strict';

const PotoranRecord = (function () {
  const MARKER = 'ポトラン記録';
  const VERSION = 2;
  // A record is a few kilobytes at most; anything this large is some other file, and is not read.
  const MAX_BYTES = 64 * 1024;
  const STATIONS = ['大阪', '岐阜', '松本', '会津', '石巻'];
  const STATES = ['シミュレーション前', 'シミュレーション済み', 'グラフ完成'];
  const KEYS = {
    name: '名前',
    saved: '保存日時',
    state: '状態',
    origin: '発生時刻',
    depth: '震源の深さ (km)',
    vp: 'P 波の速さ (km/s)',
    vs: 'S 波の速さ (km/s)',
    k: '大森定数 k (km/s)',
  };
  // Format 2 adds these after format 1's keys.
  const KEYS_2 = {
    warning: 'P 波検知から速報まで (s)',
    reflection: '振り返り',
  };
  // Keys whose value is the pupil's own text: a comma in it splits it when a spreadsheet saves it
  // unquoted, so the rest of the row is its value.
  const TEXTS = ['name', 'reflection'];
  const COLUMNS = ['観測点', '震源からの距離 (km)', 'P 波の到着時刻', 'S 波の到着時刻',
    'P 波が届くまで (s)', 'S 波が届くまで (s)', '初期微動継続時間 (s)'];
  const QUESTIONS = ['問題', '解答', '正誤'];
  const MARKS = ['○', '×', ''];
  const RESUME = ['再開', '値'];
  // The farthest a station can be from a hypocentre the program lets the pupil choose is 856 km.
  const MAX_KM = 1000;
  const MAX_DEPTH = 300;
  const MAX_WARNING = 30;
  const MAX_REFLECTION = 400;
  const DAY = 86400;
  // At the program's 3.1 km/s the S wave crosses the farthest 1000 km in under six minutes: an
  // arrival later than this after the origin belongs to another earthquake (a record edited, or
  // written while a stopped run kept the times of the one before).
  const MAX_AFTER = 600;

  // `notRecord`: the text is no record at all, so how it ends says nothing.
  class Refused extends Error {
    constructor(reason, notRecord) {
      super(reason);
      this.notRecord = !!notRecord;
    }
  }

  function refuse(reason, notRecord) {
    throw new Refused(reason, notRecord);
  }

  // Characters that would change how the text around a quoted value is shown: controls (C0, DEL,
  // C1) and the bidirectional marks, embeddings, overrides and isolates.
  const BIDI = /[\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/;

  function unshown(c) {
    return c < ' ' || (c >= '\u007f' && c <= '\u009f') || BIDI.test(c);
  }

  // A value quoted in a reason: short, on one line, unable to reorder the reason around it.
  function shown(value) {
    const chars = Array.from(String(value), (c) => (unshown(c) ? ' ' : c));
    return chars.length > 20 ? chars.slice(0, 20).join('') + '…' : chars.join('');
  }

  function sizeText(bytes) {
    if (bytes >= 1024 * 1024) return (bytes / 1024 / 1024).toFixed(1) + ' MB';
    return Math.ceil(bytes / 1024) + ' KB';
  }

  function startsWith(bytes, prefix) {
    if (bytes.length < prefix.length) return false;
    for (let i = 0; i < prefix.length; ++i) {
      if (bytes[i] !== prefix[i]) return false;
    }
    return true;
  }

  const PICTURES = [
    [0x89, 0x50, 0x4e, 0x47], // PNG
    [0xff, 0xd8, 0xff], // JPEG
    [0x47, 0x49, 0x46, 0x38], // GIF
    [0x42, 0x4d], // BMP
  ];

  function pictureKind(bytes) {
    if (PICTURES.some((p) => startsWith(bytes, p))) return true;
    // WebP (RIFF....WEBP) and HEIC (....ftyp) from an iPad's camera roll.
    const ascii = String.fromCharCode.apply(null, bytes.subarray(0, 12));
    return /^RIFF....WEBP/.test(ascii) || /^....ftyp(heic|heix|mif1|avif)/.test(ascii);
  }

  // A ZIP archive: a spreadsheet's own book (its first entry names the book's parts), or the
  // whole class's files as a learning platform downloads them.
  function zipReason(bytes) {
    const length = bytes.length >= 30 ? bytes[26] | (bytes[27] << 8) : 0;
    const first = String.fromCharCode.apply(null, bytes.subarray(30, 30 + Math.min(length, 64)));
    if (/^(\[Content_Types\]\.xml|xl\/|docProps\/|_rels\/)/.test(first)) {
      return '表計算ソフトのブックのファイルです。表計算ソフトで「CSV」の形式で保存し直してから選んでください。';
    }
    return 'ZIP ファイルです。展開（解凍）してから、中の CSV ファイルを選んでください。';
  }

  const UTF16 = [[[0xff, 0xfe], 'utf-16le'], [[0xfe, 0xff], 'utf-16be']];

  // UTF-16 after its byte-order mark (a spreadsheet's "Unicode テキスト"), or null.
  function decodeUtf16(bytes) {
    const found = UTF16.find((u) => startsWith(bytes, u[0]));
    if (!found) return null;
    try {
      return new TextDecoder(found[1], { fatal: true }).decode(bytes.subarray(2));
    } catch (e) {
      return refuse('UTF-16 の印があるのに、文字として読めないところがあります（ファイルが途中で切れているか、壊れています）。');
    }
  }

  // The file's text: UTF-8 after a byte-order mark; without one, UTF-8 when it is valid UTF-8
  // (Japanese in Windows-31J almost never is), else Windows-31J.
  function decode(bytes) {
    if (startsWith(bytes, [0xef, 0xbb, 0xbf])) {
      try {
        return new TextDecoder('utf-8', { fatal: true }).decode(bytes.subarray(3));
      } catch (e) {
        refuse('UTF-8 の印があるのに、文字として読めないところがあります（ファイルが途中で切れているか、壊れています）。');
      }
    }
    try {
      return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
    } catch (e) {
      // Not UTF-8: try the spreadsheet's Windows-31J.
    }
    try {
      return new TextDecoder('shift_jis', { fatal: true }).decode(bytes);
    } catch (e) {
      return refuse('文字のファイルとして読めません（UTF-8 でもシフト JIS でもありません）。', true);
    }
  }

  // Tabs between fields when the first line that holds anything has a tab and no comma (a
  // spreadsheet's text format), else commas.
  function separatorOf(text) {
    const first = /[^\r\n]*[^\s\u3000][^\r\n]*/.exec(text);
    return first && first[0].indexOf('\t') >= 0 && first[0].indexOf(',') < 0 ? '\t' : ',';
  }

  // CSV into rows of fields: a field that starts with a quote runs to its closing quote (doubled
  // quotes inside, separators, CR and LF kept); a quote elsewhere is an ordinary character, as
  // spreadsheets read it. CRLF, LF or CR ends a row.
  function csvRows(text, separator) {
    const rows = [];
    let row = [];
    let field = '';
    let quoted = false;
    let fresh = true; // at the start of a field
    const n = text.length;
    for (let i = 0; i < n; ++i) {
      const c = text[i];
      if (quoted) {
        if (c !== '"') {
          field += c;
        } else if (text[i + 1] === '"') {
          field += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else if (c === '"' && fresh) {
        quoted = true;
        fresh = false;
      } else if (c === separator) {
        row.push(field);
        field = '';
        fresh = true;
      } else if (c === '\r' || c === '\n') {
        row.push(field);
        rows.push(row);
        row = [];
        field = '';
        fresh = true;
        if (c === '\r' && text[i + 1] === '\n') ++i;
      } else {
        field += c;
        fresh = false;
      }
    }
    if (quoted) refuse('引用符 (") が閉じられていません。ファイルが途中で切れています。');
    if (!fresh || field !== '' || row.length) {
      row.push(field);
      rows.push(row);
    }
    return rows;
  }

  // Blanks around a key or value, ASCII or ideographic, do not count.
  function trim(s) {
    return s.replace(/^[\s\u3000]+|[\s\u3000]+$/g, '');
  }

  function blankRow(row) {
    return row.every((f) => trim(f) === '');
  }

  // A row's fields trimmed, the empty ones at its end dropped.
  function cells(row) {
    const out = row.map(trim);
    while (out.length && out[out.length - 1] === '') out.pop();
    return out;
  }

  const own = (object, key) => Object.prototype.hasOwnProperty.call(object, key);

  // The writer keeps a pupil's text that a spreadsheet would run as a formula as text, by an
  // apostrophe; the view shows the text itself (its saved table puts the apostrophe back).
  function unguarded(text) {
    return /^'[=+\-@＝＋－＠]/.test(text) ? text.slice(1) : text;
  }

  function clockSeconds(value) {
    const m = /^(\d{1,2}):(\d{2}):(\d{2})$/.exec(value);
    if (!m || +m[1] > 23 || +m[2] > 59 || +m[3] > 59) return null;
    return +m[1] * 3600 + +m[2] * 60 + +m[3];
  }

  // hh:mm:ss (or h:mm:ss) to seconds since midnight; '' to null. A label comes quoted, as
  // 「発生時刻」 or 大阪の「P 波の到着時刻」.
  function clock(value, label) {
    if (value === '') return null;
    const seconds = clockSeconds(value);
    if (seconds === null) refuse(label + 'の時刻「' + shown(value) + '」が読み取れません。');
    return seconds;
  }

  function clockText(seconds) {
    if (seconds === null) return '';
    const two = (v) => (v < 10 ? '0' : '') + v;
    return two(Math.floor(seconds / 3600)) + ':' + two(Math.floor(seconds / 60) % 60) + ':' +
      two(seconds % 60);
  }

  function integer(value, label, lo, hi) {
    if (value === '') return null;
    if (!/^\d+$/.test(value)) {
      refuse(label + 'の値「' + shown(value) + '」が整数として読めません。');
    }
    const v = Number(value);
    if (v < lo || v > hi) {
      refuse(label + 'の値 ' + shown(value) + ' は ' + lo + '〜' + hi + ' の範囲にありません。');
    }
    return v;
  }

  // A plain decimal with '.'; `positive` refuses zero and below.
  function decimal(value, label, positive) {
    if (value === '') return null;
    if (!/^-?(\d+(\.\d*)?|\.\d+)$/.test(value)) {
      refuse(label + 'の値「' + shown(value) + '」が数として読めません。');
    }
    const v = Number(value);
    if (!isFinite(v) || Math.abs(v) > 1e6 || (positive && v <= 0)) {
      refuse(label + 'の値 ' + shown(value) + ' はありえない値です。');
    }
    return v;
  }

  // 保存日時 as the writer puts it (2026-05-12T10:31:07) or as a spreadsheet shows and saves it
  // again (2026/5/12 10:31, seconds dropped): the same minute reads the same. Anything else is
  // kept as it is.
  function savedMinute(value) {
    const m = /^(\d{4})[-/](\d{1,2})[-/](\d{1,2})[T ]+(\d{1,2}):(\d{2})(:\d{2}(\.\d+)?)?$/.exec(value);
    if (!m) return value;
    const two = (v) => (v.length < 2 ? '0' : '') + v;
    return m[1] + '-' + two(m[2]) + '-' + two(m[3]) + 'T' + two(m[4]) + ':' + m[5];
  }

  // A pupil's text from the field `from` on: the fields a spreadsheet split it into joined again,
  // the empty ones it added at the row's end left out.
  function rest(row, from, separator) {
    const parts = row.slice(from);
    while (parts.length && parts[parts.length - 1] === '') parts.pop();
    return trim(parts.join(separator));
  }

  function readHeader(rows, at, version, separator) {
    const keys = Object.assign({}, KEYS, version >= 2 ? KEYS_2 : {});
    const values = Object.create(null);
    const labels = Object.create(null);
    Object.keys(keys).forEach((k) => {
      labels[keys[k]] = k;
    });
    for (; at < rows.length; ++at) {
      const row = rows[at];
      if (blankRow(row)) continue;
      const key = trim(row[0]);
      if (key === COLUMNS[0]) break;
      // Only the record's own keys: a row named 'constructor' or '__proto__' is just unknown.
      if (!own(labels, key)) {
        refuse('形式 ' + version + ' の記録にはない行「' + shown(key) + '」があります。');
      }
      const name = labels[key];
      if (own(values, name)) refuse('「' + key + '」の行が 2 回あります。');
      values[name] = TEXTS.indexOf(name) >= 0 ? rest(row, 1, separator) : trim(row[1] || '');
    }
    Object.keys(keys).forEach((k) => {
      if (!own(values, k)) {
        refuse('「' + keys[k] + '」の行がありません。ファイルが途中で切れているか、書きかえられています。');
      }
    });
    return { values: values, at: at };
  }

  // The first row from `at` on that holds anything, or rows.length.
  function skipBlank(rows, at) {
    while (at < rows.length && blankRow(rows[at])) ++at;
    return at;
  }

  function readStations(rows, at, origin) {
    if (at >= rows.length) refuse('観測点の表がありません。ファイルが途中で切れています。');
    const head = rows[at];
    COLUMNS.forEach((c, i) => {
      if (trim(head[i] || '') !== c) {
        refuse('観測点の表の見出しに「' + c + '」がありません。');
      }
    });
    const stations = [];
    for (++at; at < rows.length && stations.length < STATIONS.length; ++at) {
      const row = rows[at].map(trim);
      if (blankRow(row)) continue;
      const name = STATIONS[stations.length];
      if (row[0] !== name) {
        refuse('観測点の表の ' + (stations.length + 1) + ' 行目が「' + name + '」ではありません（「' +
          shown(row[0]) + '」）。');
      }
      const cell = (i) => row[i] || '';
      const label = (i) => name + 'の「' + COLUMNS[i] + '」';
      const s = {
        name: name,
        km: integer(cell(1), label(1), 0, MAX_KM),
        p: clock(cell(2), label(2)),
        s: clock(cell(3), label(3)),
        pAfter: integer(cell(4), label(4), 0, DAY),
        sAfter: integer(cell(5), label(5), 0, DAY),
        ps: integer(cell(6), label(6), 0, DAY),
      };
      // The differences must be those of the clock times (counted on the next day past
      // midnight), so a number typed over in a spreadsheet is caught.
      const after = (t) => (t === null || origin === null ? null : (t - origin + DAY) % DAY);
      const expect = [[4, s.pAfter, after(s.p)], [5, s.sAfter, after(s.s)],
        [6, s.ps, s.pAfter !== null && s.sAfter !== null ? s.sAfter - s.pAfter : null]];
      expect.forEach((e) => {
        if (e[1] !== e[2]) {
          refuse(label(e[0]) + 'の値' + (e[1] === null ? 'が空で' : ' ' + e[1] + ' が') + '、時刻から求めた' +
            (e[2] === null ? '空欄' : ' ' + e[2] + ' ') + 'と合いません。');
        }
      });
      stations.push(s);
    }
    if (stations.length < STATIONS.length) {
      refuse('観測点の表が途中で切れています（' + stations.length + ' 行しかありません）。');
    }
    return { stations: stations, at: at };
  }

  function heading(row, names) {
    const c = cells(row);
    return c.length === names.length && names.every((n, i) => c[i] === n);
  }

  // Format 2's table of the unit's questions: the question's id, the pupil's answer as typed,
  // ○, × or empty. An answer's commas split it when a spreadsheet saves it unquoted.
  function readQuestions(rows, at, separator) {
    at = skipBlank(rows, at);
    if (at >= rows.length) refuse('「' + QUESTIONS[0] + '」の表がありません。ファイルが途中で切れています。');
    if (!heading(rows[at], QUESTIONS)) {
      refuse('観測点の表のあとに「' + QUESTIONS.join(',') + '」の見出しがありません（「' + shown(trim(rows[at][0])) + '」）。');
    }
    const questions = [];
    const ids = Object.create(null);
    for (++at; at < rows.length; ++at) {
      if (blankRow(rows[at])) continue;
      const c = cells(rows[at]);
      if (c[0] === RESUME[0]) break;
      if (c[0] === '') refuse('「' + QUESTIONS[0] + '」の表に、問題の名前が空の行があります。');
      if (own(ids, c[0])) refuse('「' + QUESTIONS[0] + '」の表に「' + shown(c[0]) + '」の行が 2 回あります。');
      ids[c[0]] = true;
      let mark = c.length > 2 ? c[c.length - 1] : '';
      let answer = c.slice(1, c.length > 2 ? -1 : undefined).join(separator);
      if (c.length > 3 && MARKS.indexOf(mark) < 0) {
        // An unquoted answer with commas and no mark.
        answer = c.slice(1).join(separator);
        mark = '';
      }
      if (MARKS.indexOf(mark) < 0) {
        refuse('問題「' + shown(c[0]) + '」の「正誤」の値「' + shown(mark) + '」が ○ でも × でもありません。');
      }
      questions.push({ id: c[0], answer: unguarded(answer), mark: mark });
    }
    return { questions: questions, at: at };
  }

  // Format 2's block of the lesson's state: key and value rows, every value a whole number, a
  // clock time or empty where there is none (a station the waves never reached, nothing simulated
  // yet); a key this page does not know is kept, its value still one of those.
  function readResume(rows, at) {
    at = skipBlank(rows, at);
    if (at >= rows.length) refuse('「' + RESUME[0] + '」の表がありません。ファイルが途中で切れています。');
    if (!heading(rows[at], RESUME)) refuse('「' + RESUME.join(',') + '」の見出しがありません。');
    const resume = [];
    const keys = Object.create(null);
    for (++at; at < rows.length; ++at) {
      if (blankRow(rows[at])) continue;
      const c = cells(rows[at]);
      const key = c[0];
      const value = c[1] || '';
      const label = '「' + RESUME[0] + '」の「' + shown(key) + '」';
      if (key === '') refuse('「' + RESUME[0] + '」の表に、名前が空の行があります。');
      if (own(keys, key)) refuse(label + 'の行が 2 回あります。');
      if (c.length > 2) refuse(label + 'の行に、値のあとにも欄があります。');
      keys[key] = true;
      let read = null;
      if (value === '') read = '';
      else if (/^-?\d{1,15}$/.test(value)) read = Number(value);
      else if (clockSeconds(value) !== null) read = clockText(clockSeconds(value));
      if (read === null) refuse(label + 'の値「' + shown(value) + '」が整数でも時刻 (hh:mm:ss) でもありません。');
      resume.push([key, read]);
    }
    return resume;
  }

  function parse(text) {
    const separator = separatorOf(text);
    const rows = csvRows(text, separator);
    let at = skipBlank(rows, 0);
    if (at >= rows.length) refuse('中身が空白だけのファイルです。', true);
    const first = rows[at].map(trim);
    if (first[0] !== MARKER) {
      refuse('ポトランの記録ではありません（1 行目が「' + MARKER + '」で始まっていません）。', true);
    }
    const number = first[1] || '';
    if (!/^\d+$/.test(number)) {
      refuse('記録の形式の番号「' + shown(number) + '」が読み取れません。');
    }
    // Named as written, so a number of thirty digits never reads as 1e+29.
    const plain = number.replace(/^0+(?=\d)/, '');
    if (plain.length > String(VERSION).length || Number(plain) > VERSION) {
      refuse('この記録は新しい形式（形式 ' + shown(plain) + '）で、このページで読めるのは形式 ' + VERSION +
        ' までです。新しい版のポトランに付いている「クラスのまとめ」のページで開いてください。');
    }
    const version = Number(plain);
    if (version < 1) refuse('記録の形式の番号 ' + version + ' は正しくありません。');
    const header = readHeader(rows, at + 1, version, separator);
    const v = header.values;
    if (STATES.indexOf(v.state) < 0) refuse('「状態」の値「' + shown(v.state) + '」が読み取れません。');
    const origin = clock(v.origin, '「' + KEYS.origin + '」');
    const table = readStations(rows, header.at, origin);
    const record = {
      version: version,
      name: unguarded(v.name),
      saved: v.saved,
      state: v.state,
      origin: origin,
      originText: clockText(origin),
      depth: integer(v.depth, '「' + KEYS.depth + '」', 0, MAX_DEPTH),
      vp: decimal(v.vp, '「' + KEYS.vp + '」', true),
      vs: decimal(v.vs, '「' + KEYS.vs + '」', true),
      k: decimal(v.k, '「' + KEYS.k + '」', false),
      stations: table.stations,
      warning: null,
      reflection: '',
      questions: [],
      resume: [],
      flaw: null,
    };
    at = table.at;
    if (version >= 2) {
      record.warning = integer(v.warning, '「' + KEYS_2.warning + '」', 0, MAX_WARNING);
      if (Array.from(v.reflection).length > MAX_REFLECTION) {
        refuse('「' + KEYS_2.reflection + '」が ' + MAX_REFLECTION + ' 字を超えています。');
      }
      record.reflection = unguarded(v.reflection);
      const questions = readQuestions(rows, at, separator);
      record.questions = questions.questions;
      record.resume = readResume(rows, questions.at);
    } else {
      for (; at < rows.length; ++at) {
        if (!blankRow(rows[at])) refuse('観測点の表のあとに、記録にはない行があります。');
      }
    }
    if ((record.vp === null) !== (record.vs === null)) {
      refuse('P 波と S 波の速さの片方しかありません。');
    }
    record.flaw = flaw(record);
    return record;
  }

  // A record that reads, but whose arrivals cannot be its earthquake's: shown with this reason,
  // and kept out of the class's graph and values.
  function flaw(r) {
    const late = [];
    r.stations.forEach((s) => {
      [['P', s.pAfter], ['S', s.sAfter]].forEach((w) => {
        if (w[1] !== null && w[1] > MAX_AFTER) late.push([s.name + 'の ' + w[0] + ' 波', w[1]]);
      });
    });
    if (!late.length) return null;
    const worst = late.reduce((a, b) => (b[1] > a[1] ? b : a));
    return worst[0] + 'が発生時刻の ' + worst[1] + ' 秒後に届いたことになっていて、この地震の記録としてありえません' +
      (late.length > 1 ? '（ほかにも ' + (late.length - 1) + ' か所）' : '') +
      '。グラフとクラスの値には入れていません。';
  }

  // What makes two files the same record: everything the record holds, read into its values
  // (so a spreadsheet's copy of a record is the record), its file's name aside.
  function identity(r) {
    return JSON.stringify([r.version, r.name, savedMinute(r.saved), r.state, r.origin, r.depth, r.vp, r.vs, r.k,
      r.stations.map((s) => [s.km, s.p, s.s]), r.warning, r.reflection,
      r.questions.map((q) => [q.id, q.answer, q.mark]), r.resume]);
  }

  // A file's bytes (Uint8Array) to { record } or { reason }.
  function read(bytes) {
    try {
      if (bytes.length === 0) refuse('空のファイルです。');
      if (bytes.length > MAX_BYTES) tooLarge(bytes.length);
      if (pictureKind(bytes)) refuse('画像のファイルです。記録の CSV ファイルを選んでください。');
      if (startsWith(bytes, [0x25, 0x50, 0x44, 0x46])) refuse('PDF のファイルです。記録の CSV ファイルを選んでください。');
      if (startsWith(bytes, [0x50, 0x4b, 0x03, 0x04])) refuse(zipReason(bytes));
      let text = decodeUtf16(bytes);
      if (text === null) {
        if (bytes.indexOf(0) >= 0) refuse('文字のファイルではありません（CSV ファイルではありません）。');
        text = decode(bytes);
      }
      let record;
      try {
        record = parse(text);
      } catch (e) {
        // Every line of a record ends with a line end: a record that stops inside its last line
        // was cut short, whatever that line now looks like.
        if (e instanceof Refused && !e.notRecord && !/[\r\n]$/.test(text)) {
          refuse('ファイルが途中で切れています（最後の行が終わっていません）。');
        }
        throw e;
      }
      record.identity = identity(record);
      return { record: record };
    } catch (e) {
      if (e instanceof Refused) return { reason: e.message };
      throw e;
    }
  }

  function tooLarge(size) {
    refuse('ファイルが大きすぎます（' + sizeText(size) + '）。ポトランの記録は数 KB までで、' +
      sizeText(MAX_BYTES) + ' を超えるファイルは読みません。');
  }

  // The reason for a file refused by its size alone, before it is read.
  function sizeReason(size) {
    try {
      if (size > MAX_BYTES) tooLarge(size);
    } catch (e) {
      return e.message;
    }
    return null;
  }

  return {
    read: read,
    sizeReason: sizeReason,
    clockText: clockText,
    STATIONS: STATIONS,
    MAX_BYTES: MAX_BYTES,
    MAX_AFTER: MAX_AFTER,
  };
})();
