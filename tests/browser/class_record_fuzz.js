// The class view's record reader (web/class_record.js) against damaged records, in node: a
// record the replay runner writes, with and without the pupil's lines, and as format 2 (its
// questions and resume block added here), changed a few bytes at a time (bytes replaced, dropped, cut off, separators and digits put in) from a fixed seed. Every
// file must come back as a record or as a reason: an exception would cost the teacher the files
// read with it.
// Usage: node class_record_fuzz.js RUNNER DATA_DIR CLASS_RECORD_JS
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const vm = require('vm');
const { execFileSync } = require('child_process');

const RUNS = 150000;
const [runner, data, reader] = process.argv.slice(2).map((p) => p && path.resolve(p));
if (!reader) {
  console.error('usage: node class_record_fuzz.js RUNNER DATA_DIR CLASS_RECORD_JS');
  process.exit(2);
}
vm.runInThisContext(fs.readFileSync(reader, 'utf8') + '\nglobalThis.PotoranRecord = PotoranRecord;');
const reading = globalThis.PotoranRecord;

// A simulation to its end (no lines drawn), its record written.
const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'potoran-record-fuzz-'));
const script = path.join(folder, 'script');
const made = path.join(folder, 'record.csv');
fs.writeFileSync(script, 'clock 23:58:30\nwait 1500\nclick 100 350\nwait 1200\nmouse 380 290\nwait 300\n' +
  'click 380 290\nwait 300000\nclick 400 290\nwait 2500\nrecord ' + made + '\n');
execFileSync(runner, [script], { cwd: data, stdio: 'ignore' });
// The runner writes format 2; the seeds of format 1 are its format-1 part, and it is a seed too.
const written = fs.readFileSync(made);
fs.rmSync(folder, { recursive: true, force: true });
const withoutLines = Buffer.from(written.toString('utf8')
  .replace('ポトラン記録,2\r\n', 'ポトラン記録,1\r\n')
  .replace(/P 波検知から速報まで \(s\),[^\r]*\r\n/, '').replace(/振り返り,[^\r]*\r\n/, '')
  .replace(/\r\n\r\n問題,解答,正誤\r\n[^]*$/, '\r\n'), 'utf8');
const withLines = Buffer.from(withoutLines.toString('utf8')
  .replace('状態,シミュレーション済み', '状態,グラフ完成')
  .replace('P 波の速さ (km/s),\r\n', 'P 波の速さ (km/s),5.40\r\n')
  .replace('S 波の速さ (km/s),\r\n', 'S 波の速さ (km/s),3.10\r\n')
  .replace('大森定数 k (km/s),\r\n', '大森定数 k (km/s),7.27\r\n'), 'utf8');

// Format 2: the warning time and reflection after k, the questions and the resume block after the
// station table.
const version2 = Buffer.from(withLines.toString('utf8')
  .replace('ポトラン記録,1\r\n', 'ポトラン記録,2\r\n')
  .replace('大森定数 k (km/s),7.27\r\n', '大森定数 k (km/s),7.27\r\nP 波検知から速報まで (s),12\r\n' +
    '振り返り,"P 波が先に、S 波があとに届いた。"\r\n') +
  '\r\n問題,解答,正誤\r\nvp,5.4,○\r\neew-大阪,8,×\r\nts,,\r\n\r\n再開,値\r\n震源 x,380\r\n大阪 P,23:59:20\r\n', 'utf8');

let failures = 0;
function fail(what, bytes) {
  if (++failures <= 5) console.log('FAIL ' + what + ': ' + JSON.stringify(bytes.toString('latin1')));
}

const seeds = [withoutLines, withLines, version2, written];
seeds.forEach((seed, i) => {
  const r = reading.read(new Uint8Array(seed));
  if (!r.record || (i === 1 || i === 2) !== (r.record.vp === 5.4) || r.record.version !== (i >= 2 ? 2 : 1) ||
      (i === 2 && r.record.questions.length !== 3)) {
    fail('the record as written is read: ' + r.reason, seed);
  }
});

let state = 1;
const random = (n) => {
  state = (state * 1103515245 + 12345) & 0x7fffffff;
  return state % n;
};
const PUT = ',\r\n"0:-.9';
let accepted = 0;
for (let run = 0; run < RUNS; ++run) {
  let bytes = Buffer.from(seeds[run % seeds.length]);
  for (let changes = 1 + random(4); changes > 0; --changes) {
    const at = random(bytes.length);
    switch (random(4)) {
      case 0:
        bytes[at] = random(256);
        break;
      case 1:
        bytes = Buffer.concat([bytes.subarray(0, at), bytes.subarray(at + 1)]);
        break;
      case 2:
        bytes = Buffer.concat([bytes.subarray(0, at), Buffer.from(PUT[random(PUT.length)]), bytes.subarray(at)]);
        break;
      default:
        bytes = bytes.subarray(0, at);
    }
  }
  let r;
  try {
    r = reading.read(new Uint8Array(bytes));
  } catch (e) {
    fail('threw ' + e, bytes);
    continue;
  }
  if (r.record) ++accepted;
  else if (typeof r.reason !== 'string' || !/[\u3040-\u30ff]/.test(r.reason)) fail('no reason in Japanese', bytes);
}
console.log(RUNS + ' damaged records: ' + accepted + ' still read, the others refused with a reason; ' +
  failures + ' failures');
process.exit(failures ? 1 : 0);
