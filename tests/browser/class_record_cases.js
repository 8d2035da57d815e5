// The class view's record reader (web/class_record.js) in node, against a table of files made
// from records the replay runner writes: hostile header rows, texts that are no record, a
// spreadsheet's "Unicode テキスト", a reformatted 保存日時, version numbers, arrivals a day after
// the origin, direction marks in quoted values, and format 2 (its warning time, reflection,
// questions and resume block) built here from a format-1 record. Each case names what it shows.
// Usage: node class_record_cases.js RUNNER DATA_DIR CLASS_RECORD_JS
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const vm = require('vm');
const { execFileSync } = require('child_process');

const [runner, data, reader] = process.argv.slice(2).map((p) => p && path.resolve(p));
if (!reader) {
  console.error('usage: node class_record_cases.js RUNNER DATA_DIR CLASS_RECORD_JS');
  process.exit(2);
}
vm.runInThisContext(fs.readFileSync(reader, 'utf8') + '\nglobalThis.PotoranRecord = PotoranRecord;');
const reading = globalThis.PotoranRecord;

// The runner writes format 2; the table's files are made from its format-1 part, as a record of
// the earlier version held it.
function format1(text) {
  return text.replace('ポトラン記録,2\r\n', 'ポトラン記録,1\r\n')
    .replace(/P 波検知から速報まで \(s\),[^\r]*\r\n/, '').replace(/振り返り,[^\r]*\r\n/, '')
    .replace(/\r\n\r\n問題,解答,正誤\r\n[^]*$/, '\r\n');
}
const written = []; // the runner's own records, as written

// A simulation to its end at `clock` (no lines drawn), its record as text; the lines' values put
// in as the program writes them once both lines are drawn.
function runnerRecord(clock) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'potoran-record-cases-'));
  const script = path.join(folder, 'script');
  const made = path.join(folder, 'record.csv');
  fs.writeFileSync(script, 'clock ' + clock + '\nwait 1500\nclick 100 350\nwait 1200\nmouse 380 290\nwait 300\n' +
    'click 380 290\nwait 300000\nclick 400 290\nwait 2500\nrecord ' + made + '\n');
  execFileSync(runner, [script], { cwd: data, stdio: 'ignore' });
  const text = fs.readFileSync(made, 'utf8');
  fs.rmSync(folder, { recursive: true, force: true });
  written.push(text);
  return format1(text)
    .replace('状態,シミュレーション済み', '状態,グラフ完成')
    .replace('P 波の速さ (km/s),\r\n', 'P 波の速さ (km/s),5.40\r\n')
    .replace('S 波の速さ (km/s),\r\n', 'S 波の速さ (km/s),3.10\r\n')
    .replace('大森定数 k (km/s),\r\n', '大森定数 k (km/s),7.27\r\n');
}

const morning = runnerRecord('10:00:00'); // starts with the BOM, as written
const midnight = runnerRecord('23:58:30'); // its arrivals on the next day

const lines = (text) => text.replace(/^\ufeff/, '').replace(/\r\n$/, '').split('\r\n');
const joined = (rows) => '\ufeff' + rows.join('\r\n') + '\r\n';
const withLine = (text, key, line) => joined(lines(text).map((l) => (l.split(',')[0] === key ? line : l)));
const after = (text, key, added) => joined(lines(text).reduce((out, l) => out.concat(
  l.split(',')[0] === key ? [l].concat(added) : [l]), []));
const utf8 = (text) => new Uint8Array(Buffer.from(text, 'utf8'));

function utf16(text, bigEndian) {
  const body = Buffer.from(text.replace(/^\ufeff/, ''), 'utf16le');
  if (bigEndian) body.swap16();
  return new Uint8Array(Buffer.concat([Buffer.from(bigEndian ? [0xfe, 0xff] : [0xff, 0xfe]), body]));
}

// As a spreadsheet saves "Unicode テキスト": tabs between fields, every row padded to the
// widest row's fields, CRLF; the file's name is `.txt`.
function unicodeText(text, separator) {
  const rows = lines(text).map((l) => l.split(','));
  const width = Math.max.apply(null, rows.map((r) => r.length));
  return rows.map((r) => r.concat(Array(width - r.length).fill('')).join(separator)).join('\r\n') + '\r\n';
}

// The station row `name` with its arrivals moved to `p` and `s` seconds after the origin, its
// distance to `km`, and its differences made to agree, as a record of a stopped run kept them.
function arrivals(text, name, km, p, s) {
  const origin = lines(text).find((l) => l.startsWith('発生時刻,')).split(',')[1];
  const at = origin.split(':').map(Number);
  const clock = (d) => reading.clockText(((at[0] * 3600 + at[1] * 60 + at[2] + d) % 86400 + 86400) % 86400);
  return withLine(text, name, [name, km, clock(p), clock(s), p, s, s - p].join(','));
}

// Format 2 from a format-1 record: the warning time and the reflection after k, and the
// questions and the resume block after the station table.
function version2(text, parts) {
  const o = Object.assign({
    warning: '12',
    reflection: 'P 波のほうが速いので、先に届くことがわかった。',
    questions: ['vp,5.4,○', 'eew-大阪,8,×', 'ts,,'],
    resume: ['震源 x,380', '震源 y,290', '大阪 P,10:01:02', 'P 線 x2,510'],
  }, parts || {});
  let t = text.replace('ポトラン記録,1\r\n', 'ポトラン記録,2\r\n');
  t = after(t, '大森定数 k (km/s)', ['P 波検知から速報まで (s),' + o.warning, '振り返り,' + o.reflection]);
  return t + '\r\n問題,解答,正誤\r\n' + o.questions.map((q) => q + '\r\n').join('') +
    '\r\n再開,値\r\n' + o.resume.map((r) => r + '\r\n').join('');
}

let failures = 0;
let passed = 0;
function check(ok, what, detail) {
  if (ok) {
    ++passed;
  } else {
    ++failures;
    console.log('FAIL ' + what + (detail === undefined ? '' : ': ' + detail));
  }
}

const read = (bytes) => reading.read(bytes);
const identity = (bytes) => {
  const r = read(bytes);
  return r.record ? r.record.identity : 'refused: ' + r.reason;
};

// Files refused: [what, bytes, words the reason must hold, words it must not].
const refused = [
  ['a header row "constructor"', utf8(after(morning, '状態', ['constructor,x'])), 'にはない行「constructor」'],
  ['a header row "__proto__"', utf8(after(morning, '状態', ['__proto__,x'])), 'にはない行「__proto__」'],
  ['a header row "toString"', utf8(after(morning, '状態', ['toString,x'])), 'にはない行「toString」'],
  ['a header row "hasOwnProperty"', utf8(after(morning, '名前', ['hasOwnProperty,1'])), 'にはない行「hasOwnProperty」'],
  ['a header row "備考"', utf8(after(morning, '名前', ['備考,x'])), 'にはない行「備考」'],
  ['a score list without a last line end', utf8('\ufeff名前,点数\r\n山田,80'), 'ポトランの記録ではありません', '途中で切れて'],
  ['a score list ending in a half line', utf8('名前,点数\r\n山田,8'), 'ポトランの記録ではありません', '途中で切れて'],
  ['a record cut inside its last line', utf8(morning.slice(0, -5)), '途中で切れて'],
  ['a version of thirty digits', utf8(morning.replace('ポトラン記録,1', 'ポトラン記録,' + '9'.repeat(30))),
    '形式 99999999999999999999…', 'e+'],
  ['version 3', utf8(morning.replace('ポトラン記録,1', 'ポトラン記録,3')), '新しい形式（形式 3）'],
  ['version 0', utf8(morning.replace('ポトラン記録,1', 'ポトラン記録,000')), '形式の番号 0 は正しくありません'],
  ['an override in a quoted key', utf8(after(morning, '名前', ['\u202eabc,1'])), 'にはない行「 abc」', '\u202e'],
  ['format 1 with a format-2 key', utf8(after(morning, '大森定数 k (km/s)', ['振り返り,x'])),
    '形式 1 の記録にはない行「振り返り」'],
  ['format 2 without its warning time', utf8(version2(morning).replace(/P 波検知から速報まで \(s\),12\r\n/, '')),
    '「P 波検知から速報まで (s)」の行がありません'],
  ['format 2 with a warning time of 31 s', utf8(version2(morning, { warning: '31' })), '0〜30 の範囲にありません'],
  ['format 2 with a reflection of 401 characters', utf8(version2(morning, { reflection: 'あ'.repeat(401) })), '400 字を超えて'],
  ['format 2 cut after its station table', utf8(version2(morning).split('\r\n問題')[0] + '\r\n'), '「問題」の表がありません'],
  ['format 2 cut before its resume block', utf8(version2(morning).split('\r\n再開')[0]), '「再開」の表がありません'],
  ['format 2 with a question marked △', utf8(version2(morning, { questions: ['vp,5.4,△'] })), '「正誤」の値「△」'],
  ['format 2 with a question twice', utf8(version2(morning, { questions: ['vp,5.4,○', 'vp,5.3,×'] })), '「vp」の行が 2 回'],
  ['format 2 with a resume value of text', utf8(version2(morning, { resume: ['震源 x,abc'] })), '整数でも時刻'],
  ['format 2 with a resume value 5.5', utf8(version2(morning, { resume: ['震源 x,5.5'] })), '整数でも時刻'],
  ['format 2 with a resume clock 25:00:00', utf8(version2(morning, { resume: ['大阪 P,25:00:00'] })), '整数でも時刻'],
  ['format 2 with a resume key twice', utf8(version2(morning, { resume: ['a,1', 'a,2'] })), '「a」の行が 2 回'],
  ['format 2 with a resume row of three fields', utf8(version2(morning, { resume: ['a,1,2'] })), '値のあとにも欄'],
  ['format 2 with a row after its resume heading of another table', utf8(version2(morning) + '観測点,x\r\n'), '整数でも時刻'],
];
refused.forEach((c) => {
  const r = read(c[1]);
  check(!r.record && r.reason.indexOf(c[2]) >= 0 && (!c[3] || r.reason.indexOf(c[3]) < 0),
    c[0] + ' is refused with its reason', r.record ? 'read as a record' : r.reason);
});

// Files read as the record they were: [what, bytes, the record they must equal].
const base = utf8(morning);
const v2 = version2(morning);
const same = [
  ['UTF-16 LE with a BOM, tab-separated (.txt)', utf16(unicodeText(morning, '\t')), base],
  ['UTF-16 LE with a BOM, comma-separated', utf16(unicodeText(morning, ',')), base],
  ['UTF-16 BE with a BOM, tab-separated', utf16(unicodeText(morning, '\t'), true), base],
  ['UTF-8, tab-separated', utf8(unicodeText(morning, '\t')), base],
  ['保存日時 as 2026/5/12 10:31', utf8(morning.replace(/保存日時,(\d+)-0?(\d+)-0?(\d+)T(\d+:\d+):\d+/,
    (m, y, mo, d, hm) => '保存日時,' + y + '/' + mo + '/' + d + ' ' + hm)), base],
  ['保存日時 with a blank for the T', utf8(morning.replace(/(保存日時,\d+-\d+-\d+)T/, '$1 ')), base],
  ['format 2 in UTF-16, tab-separated', utf16(unicodeText(v2, '\t')), utf8(v2)],
  ['format 2 past midnight with its clocks as 0:00:10', utf8(version2(midnight, { resume: ['t,9:05:03'] })
    .replace(/,0(\d):/g, ',$1:')), utf8(version2(midnight, { resume: ['t,09:05:03'] }))],
  ['format 2 re-saved: every row padded, the empty lines doubled', utf8(unicodeText(v2, ',').replace(/\r\n,+\r\n/g,
    '\r\n,,,,,,\r\n,,,,,,\r\n')), utf8(v2)],
];
same.forEach((c) => {
  const a = identity(c[1]);
  const b = identity(c[2]);
  check(a === b && !/^refused/.test(a), c[0] + ' reads as the record it was', a.slice(0, 160));
});

// Files read as other records than the base.
const other = [
  ['保存日時 a minute later', utf8(morning.replace(/(保存日時,[^\r]*T\d\d:)(\d\d)/, (m, h, mm) =>
    h + String((+mm + 1) % 60).padStart(2, '0'))), base],
  ['format 2 with one resume value changed', utf8(version2(morning, { resume: ['震源 x,381', '震源 y,290',
    '大阪 P,10:01:02', 'P 線 x2,510'] })), utf8(v2)],
  ['format 2 with one answer changed', utf8(version2(morning, { questions: ['vp,5.3,○', 'eew-大阪,8,×', 'ts,,'] })),
    utf8(v2)],
  ['format 2 with another reflection', utf8(version2(morning, { reflection: 'S 波は遅い。' })), utf8(v2)],
];
other.forEach((c) => {
  const a = identity(c[1]);
  const b = identity(c[2]);
  check(a !== b && !/^refused/.test(a) && !/^refused/.test(b), c[0] + ' is another record', a.slice(0, 160));
});

// Format 2's own parts, as read.
{
  const r = read(utf8(version2(morning, {
    reflection: '"\'=1+1, と書いた"',
    questions: ['vp,5.4,○', 'eew-大阪,"8,5",×', 'ts,,', "memo,'＝A1,", 'cut,1,2,3'],
    resume: ['震源 x,380', '大阪 P,9:05:03', '未知のキー,-12', '行き先,0', '石巻 S 波の到着時刻,'],
  }))).record;
  check(r && r.version === 2 && r.warning === 12 && r.reflection === '=1+1, と書いた',
    'format 2: the warning time and the reflection (quoted, with its comma; the formula guard taken off)',
    r && JSON.stringify([r.warning, r.reflection]));
  check(r && JSON.stringify(r.questions) === JSON.stringify([
    { id: 'vp', answer: '5.4', mark: '○' }, { id: 'eew-大阪', answer: '8,5', mark: '×' },
    { id: 'ts', answer: '', mark: '' }, { id: 'memo', answer: '＝A1', mark: '' },
    { id: 'cut', answer: '1,2,3', mark: '' }]),
  'format 2: the questions, with answers quoted, guarded, empty and split by an unquoted comma',
  r && JSON.stringify(r.questions));
  check(r && JSON.stringify(r.resume) === JSON.stringify([['震源 x', 380], ['大阪 P', '09:05:03'], ['未知のキー', -12],
    ['行き先', 0], ['石巻 S 波の到着時刻', '']]),
  'format 2: the resume block, an unknown key kept, clocks as hh:mm:ss, an arrival never reached empty',
  r && JSON.stringify(r.resume));
  const empty = read(utf8(version2(morning, { warning: '', reflection: '', questions: [], resume: [] }))).record;
  check(empty && empty.warning === null && empty.reflection === '' && empty.questions.length === 0 &&
    empty.resume.length === 0, 'format 2 without questions made and with an empty resume block', JSON.stringify(empty));
  const one = read(base).record;
  check(one && one.version === 1 && one.warning === null && one.questions.length === 0, 'format 1 still reads',
    JSON.stringify(one && one.version));
}

// Arrivals that cannot be the record's earthquake's: read, with the reason as the record's flaw.
const flawed = [
  ['an S arrival 86,398 s after the origin at 247 km', arrivals(morning, '松本', 247, 86370, 86398), '86398 秒後'],
  ['both arrivals of one station from the run before', arrivals(morning, '大阪', 120, 86300, 86330), '86330 秒後'],
  ['a P arrival 601 s after the origin', arrivals(morning, '石巻', 600, 601, 700), '700 秒後'],
];
flawed.forEach((c) => {
  const r = read(utf8(c[1]));
  check(r.record && r.record.flaw && r.record.flaw.indexOf(c[2]) >= 0 &&
    r.record.flaw.indexOf('グラフとクラスの値には入れていません') >= 0, c[0] + ' is read and marked',
  r.record ? r.record.flaw : r.reason);
});
[['a lesson past midnight', midnight], ['a lesson in the morning', morning],
  ['arrivals 600 s after the origin', arrivals(morning, '石巻', 600, 500, 600)]].forEach((c) => {
  const r = read(utf8(c[1]));
  check(r.record && r.record.flaw === null, c[0] + ' has no flaw', r.record ? r.record.flaw : r.reason);
});

// The runner's own records, format 2 as the program writes it: read, with every row of its
// resume block, the same lesson as the format-1 part it was made from.
written.forEach((text, i) => {
  const r = read(utf8(text));
  const resumeRows = text.split('\r\n再開,値\r\n')[1].replace(/\r\n$/, '').split('\r\n').length;
  const one = read(utf8(format1(text)));
  check(r.record && r.record.version === 2 && r.record.resume.length === resumeRows && resumeRows > 20 &&
    one.record && r.record.origin === one.record.origin && r.record.depth === one.record.depth,
  'the runner\'s record ' + (i + 1) + ' (format 2, its resume block whole) is read',
  r.record ? JSON.stringify(r.record.resume) : r.reason);
});

console.log(passed + ' passed, ' + failures + ' failed');
process.exit(failures ? 1 : 0);
