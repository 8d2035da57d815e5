// The readings module (web/furigana.js) alone, in node: every word of its dictionary placed
// over its kanji, words split as the texts read, and no kanji left without a reading in the
// page's own texts (web/page.html's body and the strings the page's scripts show), in the
// guide's worksheets or in the class view's pupil-facing texts. Each kanji left unread is
// listed with its text, for the dictionary.
// Usage: node furigana_test.js SOURCE_DIR
'use strict';

const fs = require('fs');
const path = require('path');
const vm = require('vm');

const root = process.argv[2];
if (!root) {
  console.error('usage: node furigana_test.js SOURCE_DIR');
  process.exit(2);
}
globalThis.window = globalThis;
vm.runInThisContext(fs.readFileSync(path.join(root, 'web/furigana.js'), 'utf8') +
  '\nglobalThis.PotoranFurigana = PotoranFurigana;', { filename: 'furigana.js' });
const F = globalThis.PotoranFurigana;

let failures = 0;
function check(ok, what, detail) {
  console.log((ok ? 'PASS ' : 'FAIL ') + what + (ok || !detail ? '' : ': ' + detail));
  if (!ok) failures++;
}
const KANJI = /[\u3400-\u4dbf\u4e00-\u9fff\uf900-\ufaff々]/;
const shown = (parts) => parts.map((p) => (p[1] === null ? p[0] : p[0] + '(' + p[1] + ')')).join('');

// The dictionary: every reading fits its word, and its own words segment to themselves.
check(F.refused.length === 0, 'every word of the dictionary has its reading placed over its kanji',
  F.refused.join(', '));
check(F.addWords({ '読み込み': 'よみこ' }).length === 1 && F.addWords({ '使い方': 'つかいかた' }).length === 0,
  'a reading that does not fit its word is refused');
const words = Object.keys(F.words);
const notWhole = words.filter((w) => {
  const parts = F.segment(w);
  return parts.map((p) => p[0]).join('') !== w || parts.some((p) => p[1] === null && KANJI.test(p[0]));
});
check(notWhole.length === 0, 'each word of the dictionary is read whole (' + words.length + ' words)',
  notWhole.join(', '));

// Segmentation: the readings over the kanji only, the longest word first.
const cases = [
  ['名前・番号', '名前(なまえ)・番号(ばんごう)'],
  ['提出用に保存', '提出用(ていしゅつよう)に保存(ほぞん)'],
  ['中止 (Esc)', '中止(ちゅうし) (Esc)'],
  ['全画面', '全画面(ぜんがめん)'],
  ['使い方', '使(つか)い方(かた)'],
  ['終了しました。ページを再読み込みすると、もう一度始まります。',
    '終了(しゅうりょう)しました。ページを再読(さいよ)み込(こ)みすると、もう一度(いちど)始(はじ)まります。'],
  ['初期微動継続時間（秒）', '初期微動継続時間(しょきびどうけいぞくじかん)（秒(びょう)）'],
  ['P 波の到着時刻', 'P 波(は)の到着時刻(とうちゃくじこく)'],
  ['2026年12月21日 9時05分に印刷', '2026年(ねん)12月(がつ)21日(にち) 9時(じ)05分(ふん)に印刷(いんさつ)'],
  ['10時30分', '10時(じ)30分(ぷん)'],
  ['ダウンロードで保存', 'ダウンロードで保存(ほぞん)'],
];
for (const [text, want] of cases) {
  const got = shown(F.segment(text));
  check(got === want, 'read as the text reads: ' + text, got);
}
check(F.segment('再読み込み').filter((p) => p[1]).map((p) => p[0]).join('') === '再読込',
  'okurigana stay outside the readings');

// The texts themselves.
function unreadIn(texts, where) {
  const out = [];
  for (const t of texts) {
    for (const p of F.segment(t)) {
      if (p[1] === null && KANJI.test(p[0])) {
        for (const k of p[0].match(/[\u3400-\u4dbf\u4e00-\u9fff\uf900-\ufaff々]+/g)) {
          out.push(k + ' in "' + t.trim().slice(0, 40) + '"');
        }
      }
    }
  }
  check(out.length === 0, 'every kanji of ' + where + ' has a reading (' + texts.length + ' texts)',
    out.length + ' unread:\n  ' + out.join('\n  '));
}
const html = (s) => s.replace(/<(script|style)\b[\s\S]*?<\/\1>/gi, ' ').replace(/<!--[\s\S]*?-->/g, ' ')
  .replace(/<[^>]*>/g, '\n').replace(/&[a-z]+;/g, ' ').split('\n').filter((t) => KANJI.test(t));
const page = fs.readFileSync(path.join(root, 'web/page.html'), 'utf8');
const body = page.slice(page.indexOf('<body'));
// The strings the page's scripts show (every quoted string with a kanji outside comments).
const shownByScripts = [];
for (const name of ['layout.js', 'handin.js', 'page.js']) {
  for (const line of fs.readFileSync(path.join(root, 'web', name), 'utf8').split('\n')) {
    if (/^\s*(\/\/|\/?\*)/.test(line)) continue;
    for (const m of line.replace(/\/\/.*$/, '').matchAll(/'([^'\\]*)'/g)) {
      if (KANJI.test(m[1])) shownByScripts.push(m[1]);
    }
  }
}
unreadIn(html(body).concat(shownByScripts, ['ふりがな']), "the page's own texts");
const guide = fs.readFileSync(path.join(root, 'web/guide.html'), 'utf8');
const sheets = guide.match(/<section class="part sheet"[\s\S]*?<\/section>/g) || [];
check(sheets.length >= 3, "the guide's worksheets are found", sheets.length + ' sheets');
unreadIn(html(sheets.join('\n')), "the guide's worksheets");

// The class view's pupil-facing part (#result: its captions, headings, values, answers and table)
// and the strings its scripts put there; the pupils' names and reflections are theirs, the tools
// and the reasons for unread files are the teacher's.
const classPage = fs.readFileSync(path.join(root, 'web/class.html'), 'utf8');
const result = classPage.slice(classPage.indexOf('<section id="result"'), classPage.indexOf('<section id="bad"'));
check(result.length > 1000, "the class view's result is found", result.length + ' characters');
const shownInResult = [];
for (const name of ['class_values.js', 'class_table.js', 'class_law.js', 'class_eew.js', 'class_answers.js']) {
  for (const line of fs.readFileSync(path.join(root, 'web', name), 'utf8').split('\n')) {
    if (/^\s*(\/\/|\/?\*)/.test(line)) continue;
    for (const m of line.replace(/\/\/.*$/, '').matchAll(/'([^'\\]*)'/g)) {
      if (KANJI.test(m[1])) shownInResult.push(m[1]);
    }
  }
}
unreadIn(html(result).concat(shownInResult), "the class view's pupil-facing texts");

// The guide's list of the screen's hard words: each word as the program's screens have it (in
// the sources of its parts, blanks aside), each reading in kana alone.
const table = (guide.match(/<table class="words">[\s\S]*?<\/table>/) || [''])[0];
const listed = [...table.matchAll(/<td lang="ja">([^<]*)<\/td><td>([^<]*)<\/td>/g)];
const sources = [];
for (const dir of ['simulation', 'graph', 'analysis', 'ui', 'app']) {
  for (const name of fs.readdirSync(path.join(root, dir))) {
    if (/\.(cpp|h)$/.test(name)) sources.push(fs.readFileSync(path.join(root, dir, name), 'utf8'));
  }
}
const screenTexts = sources.join('\n').replace(/[ \u3000]/g, '');
const notOnScreen = listed.filter((m) => m[1].split('・').some((w) => !screenTexts.includes(w)))
  .map((m) => m[1]);
const notKana = listed.filter((m) => KANJI.test(m[2])).map((m) => m[1] + ' ' + m[2]);
check(listed.length >= 30 && notOnScreen.length === 0 && notKana.length === 0,
  "the guide's list of the screen's hard words (" + listed.length + ' words) holds words of the screens, read in kana',
  'not in the sources: ' + notOnScreen.join(', ') + '; readings with kanji: ' + notKana.join(', '));

console.log(failures ? failures + ' failed' : 'all passed');
process.exit(failures ? 1 : 0);
