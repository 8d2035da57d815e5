// What the class's second and third graphs share (the law of D = kT, the warning's seconds): a
// frame with its grid, tick numbers and axis names, every pupil's points in a group of their own,
// and the pick in two layers as on the distance-time graph: the class below, drawn when it
// changes; above, while a pupil is picked out, a veil over the class and a copy of that pupil's
// points, so that a pick paints only the upper layer.
/* global ClassDom */
/* exported ClassPlot */
'use strict';

const ClassPlot = (function () {
  const svg = ClassDom.svg;
  const PLOT = { left: 130, right: 970, top: 24, bottom: 540 };

  // A step that gives the axis `span` about 5 to 10 ticks.
  function step(span) {
    const steps = [1, 2, 5, 10, 20, 25, 50, 100, 200, 500];
    return steps.find((s) => span / s <= 10) || 1000;
  }

  // The axis's end beyond `v`, a whole number of steps, at least one step from 0.
  function outward(v, s) {
    const n = v < 0 ? Math.floor(v / s) : Math.ceil(v / s);
    return n === 0 ? 0 : n * s;
  }

  // The frame for x in [0, xMax] and y in [yMin, yMax] (yMin ≤ 0 ≤ yMax) in the element `box`
  // (holding svg.base and svg.over): { x, y, base, marks, ... }.
  function frame(box, axes) {
    const base = box.querySelector('svg.base');
    const over = box.querySelector('svg.over');
    base.textContent = '';
    over.textContent = '';
    const xStep = step(Math.max(axes.xMax, 1));
    const xEnd = Math.max(xStep, outward(axes.xMax, xStep));
    const yStep = step(Math.max(axes.yMax - axes.yMin, 1));
    const yEnd = Math.max(yStep, outward(axes.yMax, yStep));
    const yStart = outward(Math.min(0, axes.yMin), yStep);
    const x = (v) => PLOT.left + (v / xEnd) * (PLOT.right - PLOT.left);
    const y = (v) => PLOT.bottom - ((v - yStart) / (yEnd - yStart)) * (PLOT.bottom - PLOT.top);
    const under = svg('g', { class: 'under' }, base);
    const grid = svg('g', { class: 'grid' }, base);
    for (let v = 0; v <= xEnd; v += xStep) {
      svg('line', { x1: x(v), y1: PLOT.top, x2: x(v), y2: PLOT.bottom }, grid);
      svg('text', { x: x(v), y: PLOT.bottom + 36, 'text-anchor': 'middle' }, grid).textContent = String(v);
    }
    for (let v = yStart; v <= yEnd; v += yStep) {
      svg('line', { class: v === 0 ? 'zero' : '', x1: PLOT.left, y1: y(v), x2: PLOT.right, y2: y(v) }, grid);
      svg('text', { x: PLOT.left - 12, y: y(v) + 9, 'text-anchor': 'end' }, grid).textContent = String(v);
    }
    svg('rect', { class: 'frame', x: PLOT.left, y: PLOT.top, width: PLOT.right - PLOT.left, height: PLOT.bottom - PLOT.top }, base);
    svg('text', { class: 'axis', x: (PLOT.left + PLOT.right) / 2, y: 624, 'text-anchor': 'middle' }, base)
      .textContent = axes.xLabel;
    svg('text', { class: 'axis', x: 30, y: (PLOT.top + PLOT.bottom) / 2, 'text-anchor': 'middle',
      transform: 'rotate(-90 30 ' + (PLOT.top + PLOT.bottom) / 2 + ')' }, base).textContent = axes.yLabel;
    const lines = svg('g', { class: 'lines' }, base);
    const marks = svg('g', { class: 'pupils' }, base);
    const top = svg('g', { class: 'pupils' }, over);
    const legend = svg('g', { class: 'legend' }, over);
    return {
      x: x, y: y, xEnd: xEnd, yStart: yStart, yEnd: yEnd, box: PLOT,
      base: base, under: under, lines: lines, marks: marks, top: top, legend: legend, over: over,
      groups: new Map(),
    };
  }

  // The group of the pupil of order `order`, made on first use.
  function group(plot, order) {
    let g = plot.groups.get(order);
    if (!g) {
      g = svg('g', { class: 'pupil', 'data-pupil': String(order) }, plot.marks);
      plot.groups.set(order, g);
    }
    return g;
  }

  // The pupil `chosen` (an order, or null) picked out on `plot`; `keep` (optional) are elements
  // copied above the veil with the pupil, such as the class's line.
  function choose(plot, chosen, keep) {
    if (!plot) return;
    const top = plot.top;
    top.textContent = '';
    const up = chosen === null ? null : plot.groups.get(chosen);
    top.classList.toggle('dimmed', !!up);
    if (!up) return;
    const b = plot.box;
    svg('rect', { class: 'veil', x: b.left, y: b.top, width: b.right - b.left, height: b.bottom - b.top }, top);
    (keep || []).forEach((e) => top.appendChild(e.cloneNode(true)));
    const copy = up.cloneNode(true);
    copy.classList.add('chosen');
    top.appendChild(copy);
  }

  return { frame: frame, group: group, choose: choose, svg: svg };
})();
