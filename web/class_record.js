// The pupil's record (format 1) read from a file's bytes, as the program writes it or as a
// Japanese spreadsheet saves it again: UTF-8 with a byte-order mark or Windows-31J without one,
// CRLF or LF, fields quoted or not, trailing empty fields dropped or added, 9:05:03 for 09:05:03,
// 5.40 for 5.4, empty lines missing or doubled. Everything in a file is untrusted: it is checked
// here and only ever shown as text. Each reason a file is refused is a sentence for the teacher.
/* exported PotoranRecord */
'use strict';

const PotoranRecord = (function () {
  const MARKER = 'ポトラン記録';
  const VERSION = 1;
  // A record is under a kilobyte; anything this large is some other file, and is not read at all.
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
  const COLUMNS = ['観測点', '震源からの距離 (km)', 'P 波の到着時刻', 'S 波の到着時刻',
    'P 波が届くまで (s)', 'S 波が届くまで (s)', '初期微動継続時間 (s)'];
  // The farthest a station can be from a hypocentre the program lets the pupil choose is 856 km.
  const MAX_KM = 1000;
  const MAX_DEPTH = 300;
  const DAY = 86400;

  class Refused extends Error {}

  function refuse(reason) {
    throw new Refused(reason);
  }

  // A value quoted in a reason: short, on one line.
  function shown(value) {
    const one = Array.from(String(value), (c) => (c < ' ' || c === '\u007f' ? ' ' : c)).join('');
    return one.length > 20 ? one.slice(0, 20) + '…' : one;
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
      return refuse('文字のファイルとして読めません（UTF-8 でもシフト JIS でもありません）。');
    }
  }

  // CSV into rows of fields: a field that starts with a quote runs to its closing quote (doubled
  // quotes inside, commas, CR and LF kept); a quote elsewhere is an ordinary character, as
  // spreadsheets read it. CRLF, LF or CR ends a row.
  function csvRows(text) {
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
      } else if (c === ',') {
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

  // hh:mm:ss (or h:mm:ss) to seconds since midnight; '' to null. A label comes quoted, as
  // 「発生時刻」 or 大阪の「P 波の到着時刻」.
  function clock(value, label) {
    if (value === '') return null;
    const m = /^(\d{1,2}):(\d{2}):(\d{2})$/.exec(value);
    if (!m || +m[1] > 23 || +m[2] > 59 || +m[3] > 59) {
      refuse(label + 'の時刻「' + shown(value) + '」が読み取れません。');
    }
    return +m[1] * 3600 + +m[2] * 60 + +m[3];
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

  function readHeader(rows, at, version) {
    const values = {};
    const labels = {};
    Object.keys(KEYS).forEach((k) => {
      labels[KEYS[k]] = k;
    });
    for (; at < rows.length; ++at) {
      const row = rows[at];
      if (blankRow(row)) continue;
      const key = trim(row[0]);
      if (key === COLUMNS[0]) break;
      const name = labels[key];
      if (name === undefined) {
        refuse('形式 ' + version + ' の記録にはない行「' + shown(key) + '」があります。');
      }
      if (values[name] !== undefined) refuse('「' + key + '」の行が 2 回あります。');
      // A comma in the pupil's name splits it when a spreadsheet saves it unquoted: keep it whole.
      values[name] = trim(name === 'name' ? row.slice(1).join(',').replace(/,+$/, '') : row[1] || '');
    }
    Object.keys(KEYS).forEach((k) => {
      if (values[k] === undefined) {
        refuse('「' + KEYS[k] + '」の行がありません。ファイルが途中で切れているか、書きかえられています。');
      }
    });
    return { values: values, at: at };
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
    for (; at < rows.length; ++at) {
      if (!blankRow(rows[at])) refuse('観測点の表のあとに、記録にはない行があります。');
    }
    return stations;
  }

  function parse(text) {
    const rows = csvRows(text);
    let at = 0;
    while (at < rows.length && blankRow(rows[at])) ++at;
    if (at >= rows.length) refuse('中身が空白だけのファイルです。');
    const first = rows[at].map(trim);
    if (first[0] !== MARKER) {
      refuse('ポトランの記録ではありません（1 行目が「' + MARKER + '」で始まっていません）。');
    }
    if (!/^\d+$/.test(first[1] || '')) {
      refuse('記録の形式の番号「' + shown(first[1] || '') + '」が読み取れません。');
    }
    const version = Number(first[1]);
    if (version > VERSION) {
      refuse('この記録は新しい形式（形式 ' + version + '）で、このページで読めるのは形式 ' + VERSION +
        ' までです。新しい版のポトランに付いている「クラスのまとめ」のページで開いてください。');
    }
    if (version < 1) refuse('記録の形式の番号 ' + version + ' は正しくありません。');
    const header = readHeader(rows, at + 1, version);
    const v = header.values;
    if (STATES.indexOf(v.state) < 0) refuse('「状態」の値「' + shown(v.state) + '」が読み取れません。');
    const origin = clock(v.origin, '「' + KEYS.origin + '」');
    const record = {
      // The writer keeps a name that a spreadsheet would run as a formula as text, by an
      // apostrophe; the view shows the name itself (its saved table puts the apostrophe back).
      name: /^'[=+\-@]/.test(v.name) ? v.name.slice(1) : v.name,
      saved: v.saved,
      state: v.state,
      origin: origin,
      originText: clockText(origin),
      depth: integer(v.depth, '「' + KEYS.depth + '」', 0, MAX_DEPTH),
      vp: decimal(v.vp, '「' + KEYS.vp + '」', true),
      vs: decimal(v.vs, '「' + KEYS.vs + '」', true),
      k: decimal(v.k, '「' + KEYS.k + '」', false),
      stations: readStations(rows, header.at, origin),
    };
    if ((record.vp === null) !== (record.vs === null)) {
      refuse('P 波と S 波の速さの片方しかありません。');
    }
    return record;
  }

  // What makes two files the same record: everything the record holds, read into its values
  // (so a spreadsheet's copy of a record is the record), its file's name aside.
  function identity(r) {
    return JSON.stringify([r.name, r.saved, r.state, r.origin, r.depth, r.vp, r.vs, r.k,
      r.stations.map((s) => [s.km, s.p, s.s])]);
  }

  // A file's bytes (Uint8Array) to { record } or { reason }.
  function read(bytes) {
    try {
      if (bytes.length === 0) refuse('空のファイルです。');
      if (bytes.length > MAX_BYTES) tooLarge(bytes.length);
      if (pictureKind(bytes)) refuse('画像のファイルです。記録の CSV ファイルを選んでください。');
      if (startsWith(bytes, [0x25, 0x50, 0x44, 0x46])) refuse('PDF のファイルです。記録の CSV ファイルを選んでください。');
      if (startsWith(bytes, [0x50, 0x4b, 0x03, 0x04])) refuse(zipReason(bytes));
      if (bytes.indexOf(0) >= 0) refuse('文字のファイルではありません（CSV ファイルではありません）。');
      const text = decode(bytes);
      let record;
      try {
        record = parse(text);
      } catch (e) {
        // Every line of a record ends with a line end: a file that stops inside its last line was
        // cut short, whatever that line now looks like.
        if (e instanceof Refused && !/[\r\n]$/.test(text)) {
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
    refuse('ファイルが大きすぎます（' + sizeText(size) + '）。ポトランの記録は 1 KB ほどで、' +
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
  };
})();
