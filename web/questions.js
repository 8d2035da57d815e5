// The unit's questions on the pupil's own earthquake: the page's button "問題" opens them in a
// panel beside the screen (below it upright), which the layout places (layout.js), each with an
// answer field a tablet's keypad fills; "答え合わせ" marks each ○ or × within its tolerance
// (questions_check.js) and shows the answer and the working, "もう一度" clears them. The panel
// prints as the pupil's question sheet (questions_sheet.js). The questions come from the program
// (Module.potoranProgram.questions, docs/page_interface.md) for N, the seconds from the first P
// detection to the warning: the address's ?eew=N, else the last N kept on this device. No key or
// touch in the panel reaches the program: its keys are the page's (data-page-keys), and touches
// land outside the screen's stage.
/* global Module, PotoranAnswers, PotoranLayout, PotoranQuestionSheet */
/* exported PotoranQuestions */
'use strict';

var PotoranQuestions = (function () {
  var EEW_KEY = 'potoran.questions.eew';
  var A = PotoranAnswers;
  var program = function () { return window.Module && Module.potoranProgram; };

  function storage() {
    try {
      return window.localStorage || null;
    } catch (err) {
      return null;
    }
  }
  var kept = null;
  try {
    kept = storage() && storage().getItem(EEW_KEY);
  } catch (err) {
    // refused: the default
  }
  var setting = A.eewSetting(location.search, kept);
  if (setting.fromAddress) {
    try {
      if (storage()) storage().setItem(EEW_KEY, String(setting.n));
    } catch (err) {
      // full or refused: the address's N holds for this visit
    }
  }

  var el = function (tag, props, children) {
    var e = document.createElement(tag);
    Object.keys(props || {}).forEach(function (k) {
      if (k === 'text') e.textContent = props[k];
      else if (k in e && k !== 'for') e[k] = props[k];
      else e.setAttribute(k, props[k]);
    });
    (children || []).forEach(function (c) { if (c) e.appendChild(c); });
    return e;
  };

  // The button among the page's buttons, and the panel.
  var opener = el('button', {id: 'questions', type: 'button', text: '問題',
                             'aria-expanded': 'false', 'aria-controls': 'questions-panel'});
  var title = el('h2', {id: 'questions-title', tabIndex: -1, text: 'あなたの地震の問題'});
  var close = el('button', {id: 'questions-close', type: 'button', text: '閉じる'});
  var eewLine = el('p', {id: 'questions-eew'});
  var none = el('p', {id: 'questions-none', text: 'シミュレーションで地震を起こすと、その地震の問題が出ます。'});
  var list = el('ol', {id: 'questions-list'});
  var score = el('p', {id: 'questions-score', role: 'status', 'aria-live': 'polite'});
  var checkButton = el('button', {id: 'questions-check', type: 'button', text: '答え合わせ'});
  var again = el('button', {id: 'questions-again', type: 'button', text: 'もう一度'});
  var print = el('button', {id: 'questions-print', type: 'button', text: '問題用紙を印刷'});
  var panel = el('section', {id: 'questions-panel', 'aria-labelledby': 'questions-title',
                             'data-page-keys': '', hidden: true}, [
    el('div', {className: 'questions-head'}, [title, close]),
    eewLine, none, list, score,
    el('div', {className: 'questions-actions'}, [checkButton, again, print]),
  ]);
  panel.className = 'side-panel';
  document.body.appendChild(panel);
  PotoranLayout.addButton(opener);

  // The questions shown, each with its fields: {q, item, fields, get(), markLine, working}.
  var shown = [];
  var source = '';  // the questions' JSON as last shown, to keep what was typed when unchanged
  var made = false; // questions were shown: the hand-in carries N and the answers

  // A field of question `qn`, described by its question's text for a screen reader.
  function input(id, label, mode) {
    var qn = id.split('-')[0];
    return el('input', {id: id, type: 'text', inputMode: mode, autocomplete: 'off', spellcheck: false,
                        'aria-label': label, 'aria-describedby': qn + '-text', enterKeyHint: 'next'});
  }

  // The answer fields of question `q`, number `i`.
  function fields(q, i) {
    var id = 'q' + (i + 1);
    var kind = A.kind(q);
    var answer = el('div', {className: 'question-answer'});
    var f = {};
    if (kind === 'clock') {
      f.hours = input(id + '-hours', '時', 'numeric');
      f.minutes = input(id + '-minutes', '分', 'numeric');
      f.seconds = input(id + '-seconds', '秒', 'numeric');
      answer.appendChild(el('fieldset', {}, [
        el('legend', {text: '答え（時刻）'}),
        f.hours, el('span', {text: '時', 'aria-hidden': 'true'}),
        f.minutes, el('span', {text: '分', 'aria-hidden': 'true'}),
        f.seconds, el('span', {text: '秒', 'aria-hidden': 'true'}),
      ]));
      f.get = function () {
        return {hours: f.hours.value, minutes: f.minutes.value, seconds: f.seconds.value};
      };
      f.set = function (v) {
        f.hours.value = v.hours || '';
        f.minutes.value = v.minutes || '';
        f.seconds.value = v.seconds || '';
      };
      return {box: answer, f: f};
    }
    if (kind === 'eew') {
      var name = id + '-choice';
      f.inTime = el('input', {type: 'radio', name: name, value: 'in', id: id + '-in'});
      f.late = el('input', {type: 'radio', name: name, value: 'late', id: id + '-late'});
      answer.appendChild(el('fieldset', {className: 'question-choice'}, [
        el('legend', {text: '速報は'}),
        el('label', {}, [f.inTime, document.createTextNode('間に合う')]),
        el('label', {}, [f.late, document.createTextNode('間に合わない')]),
      ]));
    }
    // A tablet's number pad has no minus: the button beside the field gives it.
    f.value = input(id + '-value', kind === 'eew' ? '秒数' : '答え', 'decimal');
    var row = el('div', {className: 'question-value'}, [
      el('label', {htmlFor: f.value.id, text: kind === 'eew' ? '秒数' : '答え'}), f.value,
      el('span', {className: 'question-unit', text: q.unit}),
    ]);
    if (kind === 'eew') {
      var sign = el('button', {type: 'button', className: 'question-sign', text: '−',
                               'aria-label': 'マイナスをつける・とる'});
      sign.addEventListener('click', function () {
        var v = f.value.value.trim();
        f.value.value = /^[-－ー−]/.test(v) ? v.replace(/^[-－ー−]+/, '') : '-' + v;
        f.value.dispatchEvent(new Event('input', {bubbles: true}));
      });
      row.insertBefore(sign, row.lastChild);
    }
    answer.appendChild(row);
    f.get = function () {
      var got = {value: f.value.value};
      if (kind === 'eew') got.choice = f.inTime.checked ? 'in' : f.late.checked ? 'late' : '';
      return got;
    };
    f.set = function (v) {
      f.value.value = v.value || '';
      if (kind === 'eew') {
        f.inTime.checked = v.choice === 'in';
        f.late.checked = v.choice === 'late';
      }
    };
    return {box: answer, f: f};
  }

  function build(questions, keep) {
    list.textContent = '';
    shown = questions.map(function (q, i) {
      var text = el('p', {className: 'question-text', id: 'q' + (i + 1) + '-text'}, [
        el('span', {className: 'question-number', text: '問' + (i + 1) + '　'}),
        document.createTextNode(q.text),
      ]);
      var parts = fields(q, i);
      var markLine = el('p', {className: 'question-mark', id: 'q' + (i + 1) + '-mark'});
      var working = el('div', {className: 'question-working', hidden: true});
      var item = el('li', {className: 'question', id: 'q' + (i + 1)}, [text, parts.box, markLine, working]);
      item.setAttribute('data-id', q.id);
      item.setAttribute('aria-labelledby', text.id);
      list.appendChild(item);
      var entry = {q: q, item: item, f: parts.f, markLine: markLine, working: working, mark: ''};
      var before = keep && keep[q.id];
      if (before && before.text === q.text) parts.f.set(before.given);
      // A changed answer is no longer marked.
      item.addEventListener('input', function () { unmark(entry); });
      item.addEventListener('change', function () { unmark(entry); });
      return entry;
    });
    none.hidden = questions.length > 0;
    checkButton.hidden = again.hidden = print.hidden = questions.length === 0;
    score.textContent = '';
  }

  function unmark(entry) {
    if (!entry.mark && entry.working.hidden) return;
    entry.mark = '';
    entry.markLine.textContent = '';
    entry.markLine.className = 'question-mark';
    entry.working.hidden = true;
    entry.item.classList.remove('right', 'wrong');
    score.textContent = '';
  }

  // The questions for the lesson as it stands, what was typed kept for those unchanged.
  function refresh() {
    var p = program();
    var got = p && p.questions ? p.questions(setting.n) : {eew: setting.n, questions: []};
    var text = JSON.stringify(got.questions);
    eewLine.textContent = '緊急地震速報は、最初にP波を観測してから ' + setting.n +
        ' 秒後に出るものとします' + (setting.fromAddress ? '（先生の設定）。' : '。');
    if (text === source) return;
    var keep = {};
    shown.forEach(function (s) { keep[s.q.id] = {text: s.q.text, given: s.f.get()}; });
    source = text;
    build(got.questions, keep);
    if (got.questions.length) made = true;
    PotoranQuestionSheet.build(got.questions, setting.n);
  }

  function checkAll() {
    var right = 0, answered = 0;
    shown.forEach(function (s) {
      var m = A.mark(s.q, s.f.get());
      s.mark = m;
      s.item.classList.toggle('right', m === '○');
      s.item.classList.toggle('wrong', m === '×');
      s.markLine.className = 'question-mark' + (m === '○' ? ' right' : m === '×' ? ' wrong' : '');
      s.markLine.textContent = m === '○' ? '○ 正解' : m === '×' ? '× まちがい' : '未回答';
      s.working.textContent = '';
      s.working.appendChild(el('p', {className: 'question-solution', text: '答え：' + A.answerText(s.q)}));
      s.working.appendChild(el('p', {text: s.q.explanation}));
      s.working.hidden = false;
      if (m) answered++;
      if (m === '○') right++;
    });
    score.textContent = shown.length + '問中 ' + right + '問 正解' +
        (answered < shown.length ? '（未回答 ' + (shown.length - answered) + '問）' : '');
  }

  function tryAgain() {
    shown.forEach(function (s) {
      s.f.set({});
      unmark(s);
    });
    score.textContent = '';
    source = '';
    refresh();
    var first = list.querySelector('input');
    if (first) first.focus({preventScroll: false});
  }

  function open(show) {
    if (show) refresh();
    panel.hidden = !show;
    opener.setAttribute('aria-expanded', show ? 'true' : 'false');
    document.body.classList.toggle('questions-open', show);
    PotoranLayout.showPanel(show ? panel : null);
    if (show) {
      panel.scrollTop = 0;
      title.focus({preventScroll: true});
    } else {
      if (panel.contains(document.activeElement)) document.activeElement.blur();
      if (program()) program().focusScreen();
    }
  }

  // A tap on the button leaves the focus where it was (the keys stay with the program); the
  // button does nothing before the program runs.
  opener.addEventListener('pointerdown', function (e) {
    if (!program()) return;
    e.preventDefault();
    program().gesture();
  });
  opener.addEventListener('click', function (e) {
    if (!program()) return;
    e.preventDefault();
    program().gesture();
    open(panel.hidden);
  });
  close.addEventListener('click', function () { open(false); });
  checkButton.addEventListener('click', checkAll);
  again.addEventListener('click', tryAgain);
  print.addEventListener('click', function () { window.print(); });
  panel.addEventListener('keydown', function (e) {
    if (e.isComposing) return;
    if (e.key === 'Escape' || e.key === 'Esc') {
      e.preventDefault();
      open(false);
    } else if (e.key === 'Enter' && e.target.tagName === 'INPUT' && e.target.type === 'text') {
      // Enter goes on to the next field, as the keypad's 次へ does.
      e.preventDefault();
      var all = Array.prototype.slice.call(list.querySelectorAll('input[type=text]'));
      var next = all[all.indexOf(e.target) + 1];
      if (next) next.focus();
      else e.target.blur();
    }
  });
  // A touch outside the panel while one of its fields has the keys gives them back to the program.
  document.addEventListener('pointerdown', function (e) {
    if (panel.contains(document.activeElement) && !panel.contains(e.target) && e.target !== opener) {
      document.activeElement.blur();
      if (program()) program().focusScreen();
    }
  }, true);

  // What the hand-in carries: N and each question's answer as typed with its mark, once the
  // questions were shown; N null and no answers before. The questions are those of the lesson
  // as it stands (a later earthquake's, where the pupil ran another): answers to questions that
  // no longer stand are left out.
  function handIn() {
    if (made) refresh();
    return {
      n: made ? setting.n : null,
      answers: made ? shown.map(function (s) {
        return {id: s.q.id, answer: A.typed(s.q, s.f.get()), mark: s.mark};
      }) : [],
    };
  }

  return {
    eew: function () { return setting.n; },
    open: function () { open(true); },
    close: function () { open(false); },
    handIn: handIn,
  };
})();
