// The class's distance-time graph: the time since each pupil's own origin across, so that every
// line starts at 0, the distance up; every counted pupil's points and lines, the class's median
// lines over them, and the pupil picked out in the table over everything, the others dimmed.
// Two layers: the lower holds the whole class and is drawn only when the class changes; the
// upper, painted on its own, holds the legend and, while a pupil is picked out, a veil over the
// class, the median lines again and a copy of that pupil's lines and points. A pick changes only
// the upper layer: for a grade of a thousand, dimming every other pupil's lines one by one took
// WebKit most of a second.
/* global ClassDom, ClassModel */
/* exported ClassGraph */
'use strict';

const ClassGraph = (function () {
  const svg = ClassDom.svg;
  const PLOT = { left: 120, right: 970, top: 24, bottom: 540 };
  // The upper layer's parts of the graph last drawn, and each pupil's groups (lines, points), by
  // the pupil's order.
  let layers = null;
  const groups = new Map();

  function roundUp(v, step) {
    return Math.max(step, Math.ceil(v / step) * step);
  }

  function draw(stats) {
    const g = ClassDom.el('graph').querySelector('svg.base');
    const over = ClassDom.el('graph').querySelector('svg.over');
    g.textContent = '';
    over.textContent = '';
    groups.clear();
    const pupils = ClassModel.pupils.filter(ClassModel.counted);
    let maxT = 0;
    let maxKm = 0;
    pupils.forEach((p) => p.record.stations.forEach((s) => {
      maxKm = Math.max(maxKm, s.km || 0);
      maxT = Math.max(maxT, s.sAfter || 0, s.pAfter || 0);
    }));
    const tStep = maxT > 240 ? 60 : 30;
    const tEnd = roundUp(maxT, tStep);
    const kmStep = maxKm > 600 ? 200 : 100;
    const kmEnd = roundUp(maxKm, kmStep);
    const x = (t) => PLOT.left + (t / tEnd) * (PLOT.right - PLOT.left);
    const y = (km) => PLOT.bottom - (km / kmEnd) * (PLOT.bottom - PLOT.top);

    const grid = svg('g', { class: 'grid' }, g);
    for (let t = 0; t <= tEnd; t += tStep) {
      svg('line', { x1: x(t), y1: PLOT.top, x2: x(t), y2: PLOT.bottom }, grid);
      svg('text', { x: x(t), y: PLOT.bottom + 36, 'text-anchor': 'middle' }, grid).textContent = String(t);
    }
    for (let km = 0; km <= kmEnd; km += kmStep) {
      svg('line', { x1: PLOT.left, y1: y(km), x2: PLOT.right, y2: y(km) }, grid);
      svg('text', { x: PLOT.left - 12, y: y(km) + 9, 'text-anchor': 'end' }, grid).textContent = String(km);
    }
    svg('rect', { class: 'frame', x: PLOT.left, y: PLOT.top, width: PLOT.right - PLOT.left, height: PLOT.bottom - PLOT.top }, g);
    svg('text', { class: 'axis', x: (PLOT.left + PLOT.right) / 2, y: 624, 'text-anchor': 'middle' }, g)
      .textContent = '地震が発生してからの時間 (s)';
    svg('text', { class: 'axis', x: 30, y: (PLOT.top + PLOT.bottom) / 2, 'text-anchor': 'middle',
      transform: 'rotate(-90 30 ' + (PLOT.top + PLOT.bottom) / 2 + ')' }, g).textContent = '震源からの距離 (km)';

    // A line from the origin at v km/s, to the plot's edge.
    const ray = (v, attrs, parent) => {
      const t = Math.min(tEnd, kmEnd / v);
      attrs.x1 = x(0);
      attrs.y1 = y(0);
      attrs.x2 = x(t);
      attrs.y2 = y(v * t);
      return svg('line', attrs, parent);
    };
    // Every pupil's lines, the class's median lines over them, then every pupil's points, so
    // that no point is hidden; the chosen pupil's lines and points over all of it.
    const lines = svg('g', { class: 'pupils' }, g);
    const medians = svg('g', { class: 'medians' }, g);
    const marks = svg('g', { class: 'pupils' }, g);
    // The upper layer: the veil and the pupil picked out (in `top`), the legend over them.
    const top = svg('g', { class: 'pupils' }, over);
    layers = { top: top, medians: medians, plot: { x: x(0), y: y(kmEnd), width: x(tEnd) - x(0), height: y(0) - y(kmEnd) } };
    pupils.forEach((p) => {
      const r = p.record;
      const attrs = { class: 'pupil', 'data-pupil': String(p.order) };
      const own = svg('g', attrs, lines);
      if (r.vp !== null) {
        ray(r.vp, { class: 'p line' }, own);
        ray(r.vs, { class: 's line' }, own);
      }
      const points = svg('g', attrs, marks);
      r.stations.forEach((s) => {
        if (s.km === null) return;
        if (s.pAfter !== null) svg('circle', { class: 'p mark', cx: x(s.pAfter), cy: y(s.km), r: 6 }, points);
        if (s.sAfter !== null) {
          svg('rect', { class: 's mark', x: x(s.sAfter) - 6, y: y(s.km) - 6, width: 12, height: 12 }, points);
        }
      });
      groups.set(p.order, { lines: own, points: points });
    });
    if (stats.vp && stats.vs) {
      ['p', 's'].forEach((w) => {
        const v = stats['v' + w].median;
        ray(v, { class: 'halo' }, medians);
        ray(v, { class: w + ' median' }, medians);
      });
    }
    drawLegend(over);
    choose(null, ClassModel.view.chosen);
  }

  function drawLegend(g) {
    const box = svg('g', { class: 'legend' }, g);
    svg('rect', { class: 'legend-box', x: PLOT.left + 14, y: PLOT.top + 14, width: 370, height: 150 }, box);
    const rows = [
      ['p', 'P 波（●・実線）'],
      ['s', 'S 波（■・破線）'],
    ];
    rows.forEach((row, i) => {
      const cy = PLOT.top + 48 + i * 40;
      const left = PLOT.left + 30;
      svg('line', { class: row[0] + ' line', x1: left, y1: cy, x2: left + 70, y2: cy }, box);
      if (row[0] === 'p') svg('circle', { class: 'p mark', cx: left + 35, cy: cy, r: 6 }, box);
      else svg('rect', { class: 's mark', x: left + 29, y: cy - 6, width: 12, height: 12 }, box);
      svg('text', { x: left + 86, y: cy + 9 }, box).textContent = row[1];
    });
    const cy = PLOT.top + 128;
    svg('line', { class: 'p median', x1: PLOT.left + 30, y1: cy, x2: PLOT.left + 62, y2: cy }, box);
    svg('line', { class: 's median', x1: PLOT.left + 68, y1: cy, x2: PLOT.left + 100, y2: cy }, box);
    svg('text', { x: PLOT.left + 116, y: cy + 9 }, box).textContent = '太線：クラスの中央値';
  }

  // The pupil `chosen` (an order, or null for none) picked out: the upper layer made again, the
  // lower one left as it is. A pupil left out of the graph dims nobody.
  function choose(previous, chosen) {
    if (!layers) return;
    const top = layers.top;
    top.textContent = '';
    const up = chosen === null ? null : groups.get(chosen);
    top.classList.toggle('dimmed', !!up);
    if (!up) return;
    const plot = layers.plot;
    svg('rect', { class: 'veil', x: plot.x, y: plot.y, width: plot.width, height: plot.height }, top);
    const medians = layers.medians.cloneNode(true);
    medians.setAttribute('class', 'median-copy');
    top.appendChild(medians);
    [up.lines, up.points].forEach((group) => {
      const copy = group.cloneNode(true);
      copy.classList.add('chosen');
      top.appendChild(copy);
    });
  }

  return { draw: draw, choose: choose };
})();
