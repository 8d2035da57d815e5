// The page side's modules alone, in node: the browser back end's waits, keys, pointer, sound
// and screen arithmetic (platform/backends/web_*.js) and the hand-in's file names
// (web/handin.js), what the lesson keeper reads from storage and files (web/lesson_keep.js), how
// the live region cuts a row into its texts (web/live.js), each with stand-ins for the page and
// the browser it would have.
// Usage: node page_modules_test.js SOURCE_DIR
'use strict';

const fs = require('fs');
const path = require('path');
const vm = require('vm');

const root = process.argv[2];
if (!root) {
  console.error('usage: node page_modules_test.js SOURCE_DIR');
  process.exit(2);
}
globalThis.window = globalThis;
for (const name of ['web_waits', 'web_sound', 'web_screen', 'web_pointer', 'web_keys']) {
  vm.runInThisContext(fs.readFileSync(path.join(root, 'platform/backends', name + '.js'), 'utf8'),
    { filename: name + '.js' });
}
vm.runInThisContext(fs.readFileSync(path.join(root, 'web/handin.js'), 'utf8') +
  '\nglobalThis.PotoranHandIn = PotoranHandIn;', { filename: 'handin.js' });
vm.runInThisContext(fs.readFileSync(path.join(root, 'web/lesson_keep.js'), 'utf8') +
  '\nglobalThis.PotoranLessonKeep = PotoranLessonKeep;', { filename: 'lesson_keep.js' });
globalThis.document = { getElementById: () => ({ appendChild() {}, childNodes: [] }) };
globalThis.addEventListener = () => {};
vm.runInThisContext(fs.readFileSync(path.join(root, 'web/live.js'), 'utf8') +
  '\nglobalThis.PotoranLive = PotoranLive;', { filename: 'live.js' });
delete globalThis.document;
delete globalThis.addEventListener;
const H = globalThis.PotoranHost;

let failures = 0;
function check(ok, what, detail) {
  console.log((ok ? 'PASS ' : 'FAIL ') + what + (ok || !detail ? '' : ': ' + detail));
  if (!ok) failures++;
}
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);

// The numbers queued for keys: the ones WebBackend's keyCode reads, nothing for the rest.
function keys() {
  const cases = [
    [{ key: 'Escape' }, 27, false], [{ key: 'Esc' }, 27, false], [{ key: 'Enter' }, 13, false],
    [{ key: 'Backspace' }, 8, false], [{ key: 'Tab' }, 9, false],
    [{ key: 'ArrowUp' }, 0x300, false], [{ key: 'Down' }, 0x301, false],
    [{ key: 'ArrowLeft' }, 0x302, false], [{ key: 'Right' }, 0x303, false],
    [{ key: 'F1' }, 0x101, true], [{ key: 'F10' }, 0x10a, true],
    [{ key: 'F10', shiftKey: true }, 0x20a, true], [{ key: 'F11' }, 0, true], [{ key: 'F12' }, 0, true],
    [{ key: 'a' }, 97, false], [{ key: 'A', shiftKey: true }, 65, false], [{ key: ' ' }, 32, false],
    [{ key: '~' }, 126, false], [{ key: 'a', ctrlKey: true }, 0, false],
    [{ key: 'a', metaKey: true }, 0, false], [{ key: 'a', altKey: true }, 0, false],
    [{ key: 'é' }, 0, false], [{ key: 'あ' }, 0, false], [{ key: 'Shift' }, 0, false],
    [{ key: 'constructor' }, 0, false], [{ key: 'toString' }, 0, false], [{ key: 'Unidentified' }, 0, false],
  ];
  const wrong = cases.filter(([e, code, fn]) => {
    const got = H.keyCode(e);
    return got.code !== code || got.function !== fn;
  }).map(([e, code]) => `${JSON.stringify(e)}: ${JSON.stringify(H.keyCode(e))}, not ${code}`);
  check(!wrong.length, 'keys: every key name gives the number the program reads, others none', wrong.join('; '));
  const flags = [[{}, 0], [{ shiftKey: true }, 1], [{ repeat: true }, 2], [{ shiftKey: true, repeat: true }, 3]]
    .filter(([e, f]) => H.keyFlags(e) !== f).map(([e, f]) => `${JSON.stringify(e)}: ${H.keyFlags(e)}, not ${f}`);
  check(!flags.length, 'keys: a press carries bit 0 for Shift and bit 1 for a repeat', flags.join('; '));
  // Who a key belongs to, by what has the focus.
  const owners = [
    [null, 'program'], [{ tagName: 'BODY' }, 'program'], [{ tagName: 'HTML' }, 'program'],
    [{ tagName: 'CANVAS' }, 'program'], [{ tagName: 'TEXTAREA' }, 'field'],
    [{ tagName: 'INPUT', type: 'text' }, 'field'], [{ tagName: 'INPUT', type: 'search' }, 'field'],
    [{ tagName: 'INPUT', type: 'checkbox' }, 'control'], [{ tagName: 'INPUT', type: 'radio' }, 'control'],
    [{ tagName: 'SELECT' }, 'field'], [{ tagName: 'DIV', isContentEditable: true }, 'field'],
    [{ tagName: 'BUTTON' }, 'control'], [{ tagName: 'A' }, 'control'], [{ tagName: 'DIV' }, 'control'],
  ].filter(([t, o]) => H.keyOwner(t) !== o).map(([t, o]) => `${JSON.stringify(t)}: ${H.keyOwner(t)}, not ${o}`);
  check(!owners.length, 'keys: the screen (or nothing) gives them to the program, a field and a control keep them',
    owners.join('; '));
}

// The fit over a grid of rooms and ratios: whole pixels exact and centred where they fill three
// quarters, the sharp rule filling the room in whole device pixels elsewhere (its height, rounded
// to the aspect, may pass a short room's by half a device pixel, and the screen then starts a
// device pixel above it).
function fit() {
  const problems = [];
  for (const ratio of [1, 1.25, 1.5, 1.75, 2, 2.25, 3]) {
    for (let aw = 200; aw <= 2000; aw += 37) {
      for (let ah = 150; ah <= 1200; ah += 29) {
        const f = H.fitRule(aw, ah, ratio, true, {});
        const most = Math.min(aw * ratio / 640, ah * ratio / 400);
        const where = `${aw}x${ah}@${ratio}`;
        if (f.whole !== (Math.floor(most) >= 1 && Math.floor(most) >= 0.75 * most)) {
          problems.push(`${where}: whole ${f.whole}`);
        } else if (f.whole) {
          const dl = f.left * ratio, dt = f.top * ratio;
          if (Math.abs(f.cw * ratio - 640 * f.k) > 1e-6 || Math.abs(dl - Math.round(dl)) > 1e-6 ||
              Math.abs(dt - Math.round(dt)) > 1e-6 || Math.abs(2 * f.left + f.cw - aw) > 2 / ratio ||
              Math.abs(2 * f.top + f.ch - ah) > 2 / ratio) {
            problems.push(`${where}: k ${f.k} at ${f.left},${f.top}`);
          }
        } else {
          const fills = Math.abs(f.cw - aw) * ratio < 1 || Math.abs(f.ch - ah) * ratio < 1.5;
          if (!Number.isInteger(f.wide) || f.high !== Math.round(f.wide * 400 / 640) ||
              f.cw > aw + 1e-6 || f.ch > ah + 1 / ratio || !fills || f.m !== Math.ceil(f.wide / 640) ||
              f.left < -1e-9 || f.top < -1 / ratio - 1e-9) {
            problems.push(`${where}: sharp ${JSON.stringify(f)}`);
          }
        }
      }
    }
  }
  check(!problems.length, 'fit: whole pixels exact and centred, else the sharp rule filling the room',
    problems.slice(0, 5).join('; '));
  const refused = H.fitRule(1280, 800, 1, true, { '2@1': true });
  const inexact = H.fitRule(1280 / 1.5, 800 / 1.5, 1.5, false, {});
  const exact = H.fitRule(640, 400, 2, false, {});
  check(!refused.whole && !inexact.whole && exact.whole && exact.k === 2,
    'fit: a refused k, or inexact CSS sizes where the engine cannot confirm, take the sharp rule',
    JSON.stringify([refused, inexact, exact]));
}

// The sharp rule's band: every row of the small canvas whose bilinear taps read a changed row of
// the enlarged screen is inside it.
function sharpBand() {
  const problems = [];
  for (const wide of [390, 600, 640, 641, 700, 1000, 1279, 1280, 1366, 1920, 2532]) {
    const m = Math.ceil(wide / 640), high = Math.round(wide * 400 / 640), rows = 400 * m;
    for (const [first, last] of [[0, 0], [0, 399], [399, 399], [1, 1], [17, 40], [200, 200],
      [123, 124], [398, 399], [0, 57], [300, 399]]) {
      const band = H.sharpBand(first, last, m, high);
      if (band.from < 0 || band.to > high || band.from >= band.to) problems.push(`${wide} ${first}-${last}: ${JSON.stringify(band)}`);
      for (let y = 0; y < high; ++y) {
        const v = (y + 0.5) * rows / high - 0.5;
        const taps = [Math.floor(v), Math.floor(v) + 1].map((r) => Math.min(rows - 1, Math.max(0, r)));
        const reads = taps.some((r) => r >= first * m && r < (last + 1) * m);
        if (reads && (y < band.from || y >= band.to)) {
          problems.push(`${wide} rows ${first}-${last}: row ${y} outside ${band.from}-${band.to}`);
          break;
        }
      }
    }
  }
  check(!problems.length, 'sharp band: it holds every row the filter draws from the changed rows',
    problems.slice(0, 5).join('; '));
}

// The waits: a wait ends on its timer or at once on input; input after the end is dropped; an
// error in what the program does on waking stops it.
async function waits() {
  const run = { ended: false };
  let failed = 0;
  const W = H.waits(run, () => { failed++; });
  let woken = 0;
  let t0 = Date.now();
  await new Promise((resolve) => W.sleep(0, () => { woken++; resolve(); }));
  const zeroTook = Date.now() - t0;
  t0 = Date.now();
  const timed = new Promise((resolve) => W.sleep(40, () => { woken++; resolve(Date.now() - t0); }));
  const timerTook = await timed;
  t0 = Date.now();
  const early = new Promise((resolve) => W.sleep(5000, () => { woken++; resolve(Date.now() - t0); }));
  setTimeout(() => W.push(H.KEY, 97), 10);
  const inputTook = await early;
  const queued = [W.waiting(), W.next(), W.next()];
  const forGood = new Promise((resolve) => W.sleep(-1, () => { woken++; resolve(true); }));
  const still = await Promise.race([forGood, sleep(60).then(() => false)]);
  W.push(H.POINTER_AT, 300.7 * 256, -2 * 256);
  await forGood;
  check(zeroTook < 1000 && timerTook >= 39 && inputTook < 1000 && same(queued, [true, [1, 97, 0], undefined]) &&
        !still && woken === 4 && same(W.next(), [2, 76979, -512]),
  'waits: one turn, a timer, input ending a wait early, a wait for good until input',
  JSON.stringify({ zeroTook, timerTook, inputTook, queued, still, woken }));
  run.ended = true;
  W.push(H.KEY, 13);
  const afterEnd = W.waiting();
  run.ended = false;
  const caught = [];
  process.once('unhandledRejection', (e) => caught.push(e.message));
  W.sleep(0, () => { throw new Error('escaped'); });
  await sleep(30);
  check(!afterEnd && failed === 1 && same(caught, ['escaped']),
    'waits: input after the end is dropped; an error on waking stops the program', JSON.stringify({ afterEnd, failed, caught }));
}

// The pointer: a finger's gestures as the buttons the program gets.
async function pointer() {
  const listeners = {};
  const stage = {
    addEventListener: (kind, f) => { (listeners[kind] = listeners[kind] || []).push(f); },
    setPointerCapture: () => {},
  };
  const screen = {
    pixelAt: (e) => [e.clientX / 2, e.clientY / 2],
    rect: () => ({ left: 0, top: 0, width: 1280, height: 800 }),
  };
  let pushed = [];
  const waits = { push: (kind, a, b) => pushed.push([kind, a | 0, b | 0]) };
  const sound = { start: () => {}, stir: () => {} };
  const T = H.pointer(stage, screen, waits, sound, { longPressMs: 300, clickMs: 10 });
  const send = (kind, id, x, y, type = 'touch', button = 0) => listeners[kind].forEach((f) => f({
    pointerId: id, pointerType: type, isPrimary: id === 1, clientX: x, clientY: y, button,
    preventDefault: () => {}, cancelable: true,
  }));
  const buttons = () => pushed.filter((e) => e[0] === H.BUTTON).map((e) => e.slice(1));
  const cases = [
    ['a slow aim clicks where it lifts', async () => {
      send('pointerdown', 1, 100, 100);
      send('pointermove', 1, 104, 100);  // away from where it went down: aiming
      for (let x = 105; x <= 110; ++x) { send('pointermove', 1, x, 100); await sleep(70); }
      send('pointerup', 1, 110, 100);
    }, [[0, 1], [0, 0]], [H.POINTER_AT, 55 * 256, 50 * 256]],
    ['a finger held still with a tremor is the right click', async () => {
      send('pointerdown', 1, 100, 100);
      send('pointermove', 1, 102, 101);
      await sleep(400);
      send('pointerup', 1, 101, 100);
    }, [[1, 1], [1, 0]], null],
    ['a tap of two fingers is the right click', async () => {
      send('pointerdown', 1, 100, 100);
      send('pointerdown', 2, 200, 100);
      send('pointermove', 2, 205, 104);
      await sleep(20);
      send('pointerup', 2, 205, 104);
      send('pointerup', 1, 100, 100);
    }, [[1, 1], [1, 0]], null],
    ['two fingers that move apart click nothing', async () => {
      send('pointerdown', 1, 100, 100);
      send('pointerdown', 2, 200, 100);
      send('pointermove', 2, 240, 100);
      send('pointerup', 2, 240, 100);
      send('pointerup', 1, 100, 100);
    }, [], null],
    ['a finger the browser takes clicks nothing', async () => {
      send('pointerdown', 1, 100, 100);
      send('pointercancel', 1, 100, 100);
      await sleep(400);
    }, [], null],
    ['a mouse keeps its buttons and moves by distances', async () => {
      send('pointerdown', 1, 100, 100, 'mouse', 2);
      send('pointermove', 1, 110, 96, 'mouse');
      send('pointerup', 1, 110, 96, 'mouse', 2);
      send('pointerleave', 1, 110, 96, 'mouse');
    }, [[1, 1], [1, 0]], [H.POINTER_BY, 5 * 256, -2 * 256]],
  ];
  for (const [what, act, wanted, event] of cases) {
    pushed = [];
    await act();
    await sleep(30);
    const hasEvent = !event || pushed.some((e) => same(e, event));
    check(same(buttons(), wanted) && hasEvent && !T.touch, 'pointer: ' + what, JSON.stringify(pushed));
  }
}

// The sound on a stand-in for Web Audio: a tone at the back end's time plus the lead on the
// matched clock; a tone whose time passed while the page was hidden is dropped; silence cuts
// what is playing; the output rests after a second of silence and a tone wakes it.
async function sound() {
  const made = [];
  class Context {
    constructor() { this.state = 'running'; this.currentTime = 10; this.destination = {}; }
    createGain() { return { gain: {}, connect: () => {} }; }
    createOscillator() {
      const osc = { frequency: {}, connect: () => {}, disconnect: () => {}, start: (t) => { osc.begin = t; },
        stop: (t) => { osc.end = t; } };
      made.push(osc);
      return osc;
    }
    getOutputTimestamp() { return { contextTime: 10, performanceTime: performance.now() }; }
    suspend() { this.state = 'suspended'; return Promise.resolve(); }
    resume() { this.state = 'running'; return Promise.resolve(); }
  }
  globalThis.AudioContext = Context;
  const run = { ended: false, zeroMs: performance.now() };
  const S = H.sound(run);
  S.restAfterMs = 50;
  S.start();
  const offset = 10 - performance.now() / 1000;
  S.tone(500, 100, 800);
  S.tone(-20000, 100, 800);  // long past
  S.tone(600, 50, 0);  // a rest: logged only
  const osc = made[0];
  const want = offset + (run.zeroMs + 500) / 1000 + S.lead;
  check(made.length === 1 && Math.abs(osc.begin - want) < 0.005 && Math.abs(osc.end - osc.begin - 0.1) < 1e-9 &&
        S.tones.length === 3 && osc.frequency.value === 800,
  'sound: a tone at its time plus the lead; one long past dropped, a rest only logged',
  JSON.stringify({ made: made.length, begin: osc && osc.begin, want, logged: S.tones.length }));
  S.silence(550);
  check(Math.abs(osc.end - (osc.begin + 0.05)) < 1e-9 && S.tones[0].length === 50,
    'sound: silence cuts the playing tone and the log', JSON.stringify({ end: osc.end, length: S.tones[0].length }));
  osc.onended();
  await sleep(120);
  const rested = [S.audio.state, S.resting, S.rests];
  S.tone(5000, 100, 400);
  await sleep(60);
  check(same(rested, ['suspended', true, 1]) && S.audio.state === 'running' && made.length === 2 && made[1].begin > 0,
    'sound: it rests after silence, and a tone queued while it rests wakes it and is played',
    JSON.stringify({ rested, state: S.audio.state, made: made.length }));
}

// The hand-in's file names.
function fileNames() {
  const d = new Date(2026, 0, 5, 7, 8, 9);
  const got = [PotoranHandIn.fileStem('3年 2組', d), PotoranHandIn.fileStem('  ', d), PotoranHandIn.stamp(d)];
  check(same(got, ['potoran-3年_2組-20260105-070809', 'potoran-20260105-070809', '20260105-070809']),
    'hand-in: file names potoran-<name>-YYYYMMDD-HHMMSS, the name left out when blank', JSON.stringify(got));
}

// What the storage holds, read as a kept lesson or as nothing; a record file's bytes as the
// program is handed them.
function lessonKeep() {
  const K = PotoranLessonKeep;
  const good = JSON.stringify({ lesson: '{"graphDone": 1}', name: '佐藤', saved: '2026-12-21T01:41:00.000Z' });
  const stored = [
    [good, true],
    ['not json', false],
    ['null', false],
    [JSON.stringify({ lesson: '', name: 'a', saved: '2026-12-21T01:41:00.000Z' }), false],
    [JSON.stringify({ lesson: '{}', name: 7, saved: '2026-12-21T01:41:00.000Z' }), false],
    [JSON.stringify({ lesson: '{}', name: 'a', saved: 'yesterday' }), false],
    [JSON.stringify({ lesson: '{}', name: 'a' }), false],
  ];
  const wrong = stored.filter(([text, kept]) => !!K.parseKept(text) !== kept).map(([text]) => text);
  const k = K.parseKept(good);
  check(!wrong.length && k.name === '佐藤' && k.saved.getTime() === Date.UTC(2026, 11, 21, 1, 41),
    'lesson keep: only a whole kept lesson is offered', wrong.join('; '));
  const d = new Date(2026, 11, 1, 9, 5);
  check(K.shortTime(d) === '12/1 9:05' && K.longTime(d) === '12月1日 9:05', 'lesson keep: the times shown',
    K.shortTime(d) + ', ' + K.longTime(d));
  const text = 'ポトラン記録,2\r\n○×\r\n';
  const utf8 = new Uint8Array(Buffer.from('\ufeff' + text, 'utf8'));
  const bad = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0xff, 0xfe, 0x00, 0x80]);
  const cases = [
    ['UTF-8 with its mark, as written', utf8, utf8],
    ['UTF-16 LE with its mark', new Uint8Array(Buffer.from('\ufeff' + text, 'utf16le')), text],
    ['Shift_JIS', new Uint8Array(Buffer.from('837c8367838983938b4c985e2c320d0a819b817e0d0a', 'hex')), text],
    ['none of them', bad, bad],
  ];
  const off = cases.filter(([, bytes, want]) => {
    const got = K.recordText(bytes);
    return typeof want === 'string' ? got !== want : !(got instanceof Uint8Array && same([...got], [...want]));
  }).map(([name]) => name);
  check(!off.length, 'lesson keep: a record file handed over as its bytes, or transcoded from a spreadsheet\'s copy',
    off.join('; '));
}

// The live region's texts of a row: parted by two blanks, or by one after a label's colon (the
// first station's arrival one blank from its label), a clock's colons kept; full-width
// characters two columns.
function liveTexts() {
  const cases = [
    [' 10:01:49          0(Km)     震源距離(Km):  330    191',
      [[2, '10:01:49'], [20, '0(Km)'], [30, '震源距離(Km):'], [45, '330'], [52, '191']]],
    ['地震発生時刻                 Ｐ波到着時刻: 01:05  00:38',
      [[1, '地震発生時刻'], [30, 'Ｐ波到着時刻:'], [44, '01:05'], [51, '00:38']]],
    [' 中   止 （ESC）', [[2, '中'], [7, '止 （ESC）']]],
    ['                                            地震発生からの経過時間 1分 31秒',
      [[45, '地震発生からの経過時間 1分 31秒']]],
    ['  時刻： 12 ', [[3, '時刻：'], [10, '12']]],
  ];
  const wrong = cases.filter(([line, want]) =>
    !same(PotoranLive.texts(line).map((t) => [t.column, t.text]), want))
    .map(([line]) => `${JSON.stringify(line)}: ${JSON.stringify(PotoranLive.texts(line).map((t) => [t.column, t.text]))}`);
  check(!wrong.length, 'live region: a row cut into its texts, a label\'s colon and one blank parting them',
    wrong.join('; '));
}

(async () => {
  liveTexts();
  lessonKeep();
  keys();
  fit();
  sharpBand();
  await waits();
  await pointer();
  await sound();
  fileNames();
  console.log(failures ? `${failures} failed` : 'all passed');
  process.exit(failures ? 1 : 0);
})();
