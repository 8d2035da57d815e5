// The class's values: median, mean, range and count of Vp, Vs and k over the pupils whose records
// count, each pupil's notes (what is missing, values far from the class's, a record that cannot
// be its earthquake's), and the box that shows the values.
/* global ClassDom, ClassModel */
/* exported ClassValues */
'use strict';

const ClassValues = (function () {
  const make = ClassDom.make;
  const fixed = ClassDom.fixed;
  // At least this many values before one is called far from the others.
  const OUTLIER_MIN_COUNT = 5;
  // Far: more than 3 robust standard deviations (1.4826 median absolute deviations) from the
  // median, and never closer than 5 % of the median (the pupils' ordinary reading error).
  const OUTLIER_SIGMAS = 3;
  const MAD_TO_SD = 1.4826;
  const OUTLIER_FLOOR = 0.05;

  const QUANTITIES = [
    { key: 'vp', label: 'P 波の速さ Vp', short: 'Vp' },
    { key: 'vs', label: 'S 波の速さ Vs', short: 'Vs' },
    { key: 'k', label: '大森定数 k', short: 'k' },
  ];

  function median(sorted) {
    const n = sorted.length;
    return n % 2 ? sorted[(n - 1) / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  }

  function statistics(values) {
    if (!values.length) return null;
    const sorted = values.slice().sort((a, b) => a - b);
    const mid = median(sorted);
    const deviations = sorted.map((v) => Math.abs(v - mid)).sort((a, b) => a - b);
    return {
      count: sorted.length,
      median: mid,
      mean: sorted.reduce((s, v) => s + v, 0) / sorted.length,
      min: sorted[0],
      max: sorted[sorted.length - 1],
      limit: OUTLIER_SIGMAS * Math.max(MAD_TO_SD * median(deviations), OUTLIER_FLOOR * Math.abs(mid)),
    };
  }

  // { vp, vs, k }: each a statistics object, or null without values.
  function compute() {
    const stats = {};
    const counted = ClassModel.pupils.filter(ClassModel.counted);
    QUANTITIES.forEach((q) => {
      stats[q.key] = statistics(counted.map((p) => p.record[q.key]).filter((v) => v !== null));
    });
    return stats;
  }

  // Each pupil's notes and the values marked far.
  function judge(stats) {
    const pupils = ClassModel.pupils;
    // A pupil who saved again hands in two records under one name: both are kept, and said so.
    const named = new Map();
    pupils.forEach((p) => {
      if (p.record.name) named.set(p.record.name, (named.get(p.record.name) || 0) + 1);
    });
    pupils.forEach((p) => {
      const r = p.record;
      p.notes = [];
      p.far = {};
      const same = r.name ? named.get(r.name) : 0;
      if (same > 1) p.notes.push('同じ名前の記録がほかにもあります（全部で ' + same + ' 件。保存し直したものかもしれません）。');
      if (r.flaw) {
        p.notes.push(r.flaw);
        return;
      }
      if (r.state === 'シミュレーション前') p.notes.push('まだシミュレーションをしていない記録です。');
      else if (r.vp === null) p.notes.push('線が引かれていません（グラフが完成していません）。');
      QUANTITIES.forEach((q) => {
        const s = stats[q.key];
        const v = r[q.key];
        if (v === null || !s || s.count < OUTLIER_MIN_COUNT) return;
        if (Math.abs(v - s.median) > s.limit) {
          p.far[q.key] = true;
          p.notes.push(q.short + ' ' + fixed(v) + ' がクラスの中央値 ' + fixed(s.median) + ' から大きく離れています。');
        }
      });
      if (r.vp !== null && r.vs >= r.vp) {
        p.far.vs = true;
        p.notes.push('S 波の線が P 波の線と同じか、より急です（Vs が Vp 以上）。');
      }
    });
  }

  // The box of the class's values.
  function draw(stats) {
    const body = ClassDom.el('stats').tBodies[0];
    body.textContent = '';
    QUANTITIES.forEach((q) => {
      const s = stats[q.key];
      const tr = body.insertRow();
      tr.dataset.quantity = q.key;
      const th = make('th', null, q.label);
      th.scope = 'row';
      tr.appendChild(th);
      const cells = s ? [fixed(s.median), fixed(s.mean), fixed(s.min) + '〜' + fixed(s.max), s.count + ' 人']
        : ['', '', '', '0 人'];
      ['median', 'mean', 'range', 'count'].forEach((name, i) => {
        tr.appendChild(make('td', name, cells[i]));
      });
    });
  }

  return { compute: compute, judge: judge, draw: draw };
})();
