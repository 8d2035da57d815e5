// The class's early warning: for every counted pupil's stations, the seconds from the warning to
// the S wave's arrival against the hypocentral distance, as the pupil's eew questions work them.
// The station with the earliest P arrival (the nearer one on a tie) detects the quake and the
// warning goes out N seconds after that arrival, N the record's own or 5 where it has none. Below
// 0 the S wave comes first: that zone, where the warning is too late, is shaded.
/* global ClassDom, ClassModel, ClassPlot */
/* exported ClassEew */
'use strict';

const ClassEew = (function () {
  const svg = ClassPlot.svg;
  const DEFAULT_N = 5;
  let plot = null;

  // The record's stations as [{ km, seconds }] (those with an S arrival), and its N; none before
  // any P arrival.
  function warnings(r) {
    const n = r.warning === null ? DEFAULT_N : r.warning;
    let first = null;
    r.stations.forEach((s) => {
      if (s.pAfter === null || s.km === null) return;
      if (!first || s.pAfter < first.pAfter || (s.pAfter === first.pAfter && s.km < first.km)) first = s;
    });
    if (!first) return { n: n, points: [] };
    const sent = first.pAfter + n;
    const points = r.stations.filter((s) => s.sAfter !== null && s.km !== null)
      .map((s) => ({ km: s.km, seconds: s.sAfter - sent }));
    return { n: n, points: points };
  }

  function draw() {
    const counted = ClassModel.pupils.filter(ClassModel.counted);
    const each = counted.map((p) => ({ p: p, w: warnings(p.record) }));
    let maxKm = 0;
    let low = 0;
    let high = 0;
    each.forEach((e) => e.w.points.forEach((pt) => {
      maxKm = Math.max(maxKm, pt.km);
      low = Math.min(low, pt.seconds);
      high = Math.max(high, pt.seconds);
    }));
    plot = ClassPlot.frame(ClassDom.el('eew-graph'), {
      xMax: maxKm, yMin: low, yMax: high,
      xLabel: '震源からの距離 (km)', yLabel: '速報から S 波までの時間 (s)',
    });
    const x = plot.x;
    const y = plot.y;
    const b = plot.box;
    // The zone where the warning comes too late, under the grid.
    if (plot.yStart < 0) {
      svg('rect', { class: 'late-zone', x: b.left, y: y(0), width: b.right - b.left, height: y(plot.yStart) - y(0) }, plot.under);
      svg('text', { class: 'zone', x: b.right - 16, y: y(plot.yStart) - 18, 'text-anchor': 'end' }, plot.under)
        .textContent = '速報が間に合わない';
    }
    let inTime = 0;
    let late = 0;
    let farLate = null;
    const ns = new Map();
    each.forEach((e) => {
      if (!e.w.points.length) return;
      ns.set(e.w.n, (ns.get(e.w.n) || 0) + 1);
      const g = ClassPlot.group(plot, e.p.order);
      e.w.points.forEach((pt) => {
        svg('rect', { class: 's mark', x: x(pt.km) - 6, y: y(pt.seconds) - 6, width: 12, height: 12 }, g);
        if (pt.seconds > 0) {
          ++inTime;
        } else {
          ++late;
          farLate = farLate === null ? pt.km : Math.max(farLate, pt.km);
        }
      });
    });
    drawLegend();
    describe(inTime, late, farLate, ns);
    choose(null, ClassModel.view.chosen);
  }

  function drawLegend() {
    const b = plot.box;
    const box = plot.legend;
    svg('rect', { class: 'legend-box', x: b.left + 14, y: b.top + 14, width: 440, height: 60 }, box);
    svg('rect', { class: 's mark', x: b.left + 30, y: b.top + 38, width: 12, height: 12 }, box);
    svg('text', { x: b.left + 56, y: b.top + 53 }, box).textContent = '各観測点（速報から S 波まで）';
  }

  function describe(inTime, late, farLate, ns) {
    const total = inTime + late;
    const used = Array.from(ns.keys()).sort((a, b) => a - b)
      .map((n) => n + ' 秒' + (ns.size > 1 ? '（' + ns.get(n) + ' 人）' : '')).join('、');
    let text;
    if (!total) {
      text = 'S 波の届いた観測点がないので、速報の図はありません。';
    } else {
      text = total + ' 観測点のうち、速報が S 波より先に届くのは ' + inTime + ' 点、間に合わないのは ' + late + ' 点です' +
        (farLate === null ? '。' : '（間に合わない観測点は、いちばん遠くて震源から ' + farLate + ' km）。') +
        '速報は、最初に P 波を観測した観測点の P 波の到着から ' + used + '後に出したものとしています。';
    }
    ClassDom.el('eew-summary').textContent = text;
  }

  function choose(previous, chosen) {
    ClassPlot.choose(plot, chosen);
  }

  return { draw: draw, choose: choose, warnings: warnings };
})();
