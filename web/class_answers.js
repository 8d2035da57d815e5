// The class's answers (format 2): for each question, how many of the pupils who checked their
// answer to it (marked ○ or ×) got it right. Records kept out of the class's values are kept out
// here too. The questions in the unit's order, the stations' warnings in the table's order, any
// other id after them as first read.
/* global ClassDom, ClassModel, PotoranRecord */
/* exported ClassAnswers */
'use strict';

const ClassAnswers = (function () {
  const make = ClassDom.make;
  const NAMES = {
    vp: 'P 波の速さ',
    vs: 'S 波の速さ',
    origin: '地震の発生時刻',
    'distance-from-ps': '初期微動継続時間から震源からの距離',
    'omori-k': '大森公式の k',
    'eew-radius': '速報が間に合わない範囲',
  };
  const ORDER = ['vp', 'vs', 'origin', 'distance-from-ps', 'omori-k']
    .concat(PotoranRecord.STATIONS.map((s) => 'eew-' + s)).concat(['eew-radius']);

  function title(id) {
    if (Object.prototype.hasOwnProperty.call(NAMES, id)) return NAMES[id];
    const station = /^eew-(.+)$/.exec(id);
    if (station && PotoranRecord.STATIONS.indexOf(station[1]) >= 0) return '緊急地震速報（' + station[1] + '）';
    return null;
  }

  // [{ id, right, marked }] of the questions some counted pupil checked.
  function shares() {
    const byId = new Map();
    ClassModel.pupils.filter(ClassModel.counted).forEach((p) => p.record.questions.forEach((q) => {
      if (q.mark === '') return;
      let s = byId.get(q.id);
      if (!s) {
        s = { id: q.id, right: 0, marked: 0 };
        byId.set(q.id, s);
      }
      ++s.marked;
      if (q.mark === '○') ++s.right;
    }));
    const rank = (id) => (ORDER.indexOf(id) < 0 ? ORDER.length : ORDER.indexOf(id));
    const list = Array.from(byId.values());
    return list.map((s, i) => ({ s: s, i: i }))
      .sort((a, b) => rank(a.s.id) - rank(b.s.id) || a.i - b.i).map((e) => e.s);
  }

  function draw() {
    const list = shares();
    const body = ClassDom.el('answer-shares').tBodies[0];
    body.textContent = '';
    list.forEach((s) => {
      const tr = body.insertRow();
      tr.dataset.question = s.id;
      const th = make('th');
      th.scope = 'row';
      const name = title(s.id);
      // An id this page does not know is the file's text, shown as it is.
      th.appendChild(name ? document.createTextNode(name) : ClassDom.isolated(s.id, 'id'));
      tr.appendChild(th);
      tr.appendChild(make('td', 'share', Math.round((100 * s.right) / s.marked) + ' %'));
      tr.appendChild(make('td', 'count', s.right + ' / ' + s.marked + ' 人'));
    });
    ClassDom.el('answers').hidden = list.length === 0;
  }

  return { draw: draw, shares: shares };
})();
