// The questions' answers read and marked (web/questions_check.js), in node: what a pupil types
// on a tablet or a Japanese keyboard, the tolerances' edges, clock times, the early warning's
// choice, the record's text of an answer and N from the page's address.
// Usage: node questions_check_test.js SOURCE_DIR
'use strict';

const fs = require('fs');
const path = require('path');
const vm = require('vm');

const root = process.argv[2];
if (!root) {
  console.error('usage: node questions_check_test.js SOURCE_DIR');
  process.exit(2);
}
vm.runInThisContext(fs.readFileSync(path.join(root, 'web/questions_check.js'), 'utf8') +
  '\nglobalThis.PotoranAnswers = PotoranAnswers;', { filename: 'questions_check.js' });
const A = globalThis.PotoranAnswers;

let failures = 0;
function check(ok, what, detail) {
  console.log((ok ? 'PASS ' : 'FAIL ') + what + (ok || !detail ? '' : ': ' + detail));
  if (!ok) failures++;
}
function table(what, cases, got) {
  const wrong = cases.filter((c) => !Object.is(got(c), c[c.length - 1]))
    .map((c) => `${JSON.stringify(c.slice(0, -1))} gave ${JSON.stringify(got(c))}, not ${JSON.stringify(c[c.length - 1])}`);
  check(!wrong.length, what, wrong.join('; '));
}

// Typed numbers: full-width digits and point, every minus a keyboard gives, blanks, the unit
// after the number; anything else is none.
table('a typed number: full-width digits, －, ー and − as minus, the unit after it', [
  ['5.4', 'km/s', 5.4], ['５．４', 'km/s', 5.4], ['5.4km/s', 'km/s', 5.4], ['５．４ｋｍ／ｓ', 'km/s', 5.4],
  [' 5.4 ', 'km/s', 5.4], ['\u30005.4', 'km/s', 5.4], ['.5', 'km/s', 0.5], ['5.', 'km/s', 5],
  ['-3', '秒', -3], ['－３', '秒', -3], ['ー３', '秒', -3], ['−3', '秒', -3], ['ｰ3', '秒', -3],
  ['+3', '秒', 3], ['＋３', '秒', 3], ['3秒', '秒', 3], ['3s', '秒', 3], ['250km', 'km', 250],
  ['', 'km', null], ['5.4.3', 'km/s', null], ['5,4', 'km/s', null], ['abc', 'km', null],
  ['--3', '秒', null], ['3-', '秒', null], ['5.4km', 'km/s', null], ['1e2', 'km', null], ['0x10', 'km', null],
  ['٣', 'km', null],
], ([t, u]) => A.parseNumber(t, u));

table('a typed clock time: three fields or the whole of it in the first, ： as a colon', [
  ['9', '41', '8', 9 * 3600 + 41 * 60 + 8], ['０９', '４１', '０８', 9 * 3600 + 41 * 60 + 8],
  ['9:41:08', '', '', 9 * 3600 + 41 * 60 + 8], ['９：４１：０８', '', '', 9 * 3600 + 41 * 60 + 8],
  ['23', '59', '59', 86399], ['0', '0', '0', 0],
  ['24', '0', '0', null], ['9', '60', '0', null], ['9', '0', '60', null], ['9', '41', '', null],
  ['9:41', '', '', null], ['9:41:08', '1', '', null], ['9.5', '0', '0', null], ['-1', '0', '0', null],
  ['123', '0', '0', null],
], ([h, m, s]) => A.parseClock(h, m, s));

// The tolerances as the questions give them, at their edges and just outside.
const vp = { id: 'vp', answer: 5.4, unit: 'km/s', tolerance: 0.1 };
const k = { id: 'omori-k', answer: 7.8, unit: 'km/s', tolerance: 0.2 };
const dist = { id: 'distance-from-ps', answer: 250, unit: 'km', tolerance: 25 };
const origin = { id: 'origin', answer: '09:41:08', unit: '', tolerance: 1 };
const midnight = { id: 'origin', answer: '00:00:00', unit: '', tolerance: 1 };
const late = { id: 'eew-岐阜', answer: -3, unit: '秒', tolerance: 1, inTime: false };
const soon = { id: 'eew-大阪', answer: 12, unit: '秒', tolerance: 1, inTime: true };
const zero = { id: 'eew-松本', answer: 0, unit: '秒', tolerance: 1, inTime: false };
table('marks within the tolerance, its edges included, × just outside, none for a blank', [
  [vp, { value: '5.4' }, '○'], [vp, { value: '5.3' }, '○'], [vp, { value: '5.5' }, '○'],
  [vp, { value: '5.29' }, '×'], [vp, { value: '5.51' }, '×'], [vp, { value: '５．５' }, '○'],
  [vp, { value: '' }, ''], [vp, { value: '　' }, ''], [vp, {}, ''], [vp, { value: 'わからない' }, '×'],
  [k, { value: '7.6' }, '○'], [k, { value: '8.0' }, '○'], [k, { value: '7.59' }, '×'], [k, { value: '8.01' }, '×'],
  [dist, { value: '225' }, '○'], [dist, { value: '275' }, '○'], [dist, { value: '224' }, '×'],
  [dist, { value: '276' }, '×'], [dist, { value: '２５０ｋｍ' }, '○'],
  [origin, { hours: '9', minutes: '41', seconds: '9' }, '○'], [origin, { hours: '９', minutes: '４１', seconds: '０７' }, '○'],
  [origin, { hours: '9', minutes: '41', seconds: '10' }, '×'], [origin, { hours: '9', minutes: '41', seconds: '6' }, '×'],
  [origin, { hours: '09：41：08' }, '○'], [origin, { hours: '9', minutes: '41' }, '×'],
  [origin, { hours: '', minutes: '', seconds: '' }, ''],
  [midnight, { hours: '23', minutes: '59', seconds: '59' }, '○'], [midnight, { hours: '23', minutes: '59', seconds: '58' }, '×'],
  [late, { choice: 'late', value: '-3' }, '○'], [late, { choice: 'late', value: 'ー２' }, '○'],
  [late, { choice: 'late', value: '－４' }, '○'], [late, { choice: 'late', value: '-5' }, '×'],
  [late, { choice: 'late', value: '3' }, '×'], [late, { choice: 'in', value: '-3' }, '×'],
  [late, { choice: '', value: '-3' }, '×'], [late, { choice: 'late', value: '' }, '×'], [late, { choice: '', value: '' }, ''],
  [soon, { choice: 'in', value: '12' }, '○'], [soon, { choice: 'in', value: '１３' }, '○'],
  [soon, { choice: 'in', value: '14' }, '×'], [soon, { choice: 'late', value: '12' }, '×'],
  [zero, { choice: 'late', value: '0' }, '○'], [zero, { choice: 'late', value: '1' }, '○'],
  [zero, { choice: 'in', value: '1' }, '×'], [zero, { choice: 'late', value: '-1' }, '○'],
], ([q, given]) => A.mark(q, given));

table('the answer as the record keeps it: as typed, a clock by colons, the choice first', [
  [vp, { value: ' ５．４ ' }, '５．４'], [vp, {}, ''], [origin, { hours: '9', minutes: '41', seconds: '08' }, '9:41:08'],
  [origin, { hours: '９：４１：０８', minutes: '', seconds: '' }, '９：４１：０８'], [origin, { hours: '', minutes: '', seconds: '' }, ''],
  [late, { choice: 'late', value: 'ー3' }, '間に合わない ー3'], [soon, { choice: 'in', value: '' }, '間に合う'],
  [soon, { choice: '', value: '12' }, '12'],
], ([q, given]) => A.typed(q, given));

table('the answer shown after checking', [
  [vp, '5.4 km/s'], [origin, '9時41分8秒'], [late, '間に合わない（−3 秒）'], [soon, '間に合う（12 秒）'],
], ([q]) => A.answerText(q));

// N from the address, 0-30 whole seconds; anything else leaves the one kept, else 5.
table('N: the address\'s ?eew=N (0-30 whole seconds), else the one kept on the device, else 5', [
  ['?eew=10', null, '10 address'], ['?eew=0', '12', '0 address'], ['?eew=30', null, '30 address'], ['?a=1&eew=7', null, '7 address'],
  ['?eew=31', null, '5 kept or default'], ['?eew=-1', null, '5 kept or default'], ['?eew=5.5', null, '5 kept or default'], ['?eew=', null, '5 kept or default'],
  ['?eew=abc', '12', '12 kept or default'], ['?eew=%31%30', null, '10 address'], ['?eew=%E0%A4', null, '5 kept or default'],
  ['?eew=１０', null, '5 kept or default'], ['?eew=100', null, '5 kept or default'], ['', '12', '12 kept or default'], ['', '31', '5 kept or default'],
  ['', 'x', '5 kept or default'], ['', null, '5 kept or default'], ['?EEW=10', null, '5 kept or default'], ['?eew=+5', null, '5 kept or default'],
], ([search, kept]) => {
  const got = A.eewSetting(search, kept);
  return got.n + ' ' + (got.fromAddress ? 'address' : 'kept or default');
});

console.log(failures ? `${failures} failed` : 'all passed');
process.exit(failures ? 1 : 0);
