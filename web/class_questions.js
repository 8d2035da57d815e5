// The unit's questions in a format-2 record: each pupil's right answers out of the questions
// marked, for the table and the saved CSV. A record without marked questions (format 1, or no
// questions made) has no score, and the table shows no score column until a record has one.
/* global ClassModel */
/* exported ClassQuestions */
'use strict';

const ClassQuestions = (function () {
  // { right, marked } of the pupil's questions, or null when none is marked.
  function score(p) {
    const marked = p.record.questions.filter((q) => q.mark !== '');
    if (!marked.length) return null;
    return { right: marked.filter((q) => q.mark === '○').length, marked: marked.length };
  }

  function scoreText(p) {
    const s = score(p);
    return s ? s.right + '/' + s.marked : '';
  }

  // The share of right answers, for sorting.
  function share(p) {
    const s = score(p);
    return s ? s.right / s.marked : null;
  }

  function anyScore() {
    return ClassModel.pupils.some((p) => score(p) !== null);
  }

  return { score: score, scoreText: scoreText, share: share, anyScore: anyScore };
})();
