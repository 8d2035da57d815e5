// The pupil's own question sheet, printed on A4 while the questions are open: a heading with the
// name and the warning's delay, the screen's graph (the canvas itself, which the print shows),
// then the questions with the pupil's numbers, each with room to write its working and a line for
// its answer. No answer and no working is on it. Its print rules are in questions.css.
/* exported PotoranQuestionSheet */
'use strict';

var PotoranQuestionSheet = (function () {
  var head = document.createElement('div');
  head.id = 'questions-sheet-head';
  var body = document.createElement('ol');
  body.id = 'questions-sheet';
  document.body.appendChild(head);
  document.body.appendChild(body);

  function line(tag, className, text) {
    var e = document.createElement(tag);
    if (className) e.className = className;
    e.textContent = text;
    return e;
  }

  // The blank a pupil writes the answer on, with its unit.
  function answerLine(q) {
    if (typeof q.answer === 'string') return '答え：　　　時　　　分　　　秒';
    var blank = '答え：＿＿＿＿＿＿ ' + q.unit;
    return typeof q.inTime === 'boolean' ? '速報は（ 間に合う ・ 間に合わない ）　' + blank : blank;
  }

  function build(questions, n) {
    head.textContent = '';
    head.appendChild(line('h1', '', 'ポトラン　あなたの地震の問題'));
    head.appendChild(line('p', 'sheet-name', '名前・番号：'));
    head.appendChild(line('p', '', '緊急地震速報は、最初にP波を観測してから ' + n + ' 秒後に出るものとします。'));
    body.textContent = '';
    questions.forEach(function (q, i) {
      var item = document.createElement('li');
      item.appendChild(line('p', 'sheet-text', '問' + (i + 1) + '　' + q.text));
      item.appendChild(line('div', 'sheet-room', '考え方'));
      item.appendChild(line('p', 'sheet-answer', answerLine(q)));
      body.appendChild(item);
    });
    stampName();
  }

  // The name as typed when the sheet is printed.
  function stampName() {
    var name = document.getElementById('handin-name');
    var shown = head.querySelector('.sheet-name');
    if (shown) shown.textContent = '名前・番号：' + (name ? name.value.trim() : '');
  }
  window.addEventListener('beforeprint', stampName);

  return {build: build, stampName: stampName};
})();
