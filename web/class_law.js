// The class's law: every counted pupil's stations with the initial tremor's length T across and
// the hypocentral distance D up, and the class's line D = kT through the origin. k is the least
// squares through the origin, ΣDT ÷ ΣT², over the stations with T > 0, as the pupil's own omori-k
// question works it: a plain mean of D ÷ T leans on the nearest stations, whose whole-second T is
// the least exact. A pupil picked out in the table has their points drawn over a veil.
/* global ClassDom, ClassModel, ClassPlot */
/* exported ClassLaw */
'use strict';

const ClassLaw = (function () {
  const svg = ClassPlot.svg;
  let plot = null;
  let line = null;

  // { k, stations, pupils } over the counted pupils: k null without a station with T > 0.
  function fit() {
    let dt = 0;
    let tt = 0;
    let stations = 0;
    let pupils = 0;
    ClassModel.pupils.filter(ClassModel.counted).forEach((p) => {
      let any = false;
      p.record.stations.forEach((s) => {
        if (s.km === null || s.ps === null || s.ps <= 0) return;
        dt += s.km * s.ps;
        tt += s.ps * s.ps;
        ++stations;
        any = true;
      });
      if (any) ++pupils;
    });
    return { k: tt > 0 ? dt / tt : null, stations: stations, pupils: pupils };
  }

  function kText(k) {
    return ClassDom.fixed(k, 2);
  }

  function draw() {
    const counted = ClassModel.pupils.filter(ClassModel.counted);
    let maxT = 0;
    let maxKm = 0;
    counted.forEach((p) => p.record.stations.forEach((s) => {
      if (s.km === null || s.ps === null) return;
      maxT = Math.max(maxT, s.ps);
      maxKm = Math.max(maxKm, s.km);
    }));
    const law = fit();
    plot = ClassPlot.frame(ClassDom.el('law-graph'), {
      xMax: maxT, yMin: 0, yMax: maxKm,
      xLabel: '初期微動継続時間 T (s)', yLabel: '震源からの距離 D (km)',
    });
    const x = plot.x;
    const y = plot.y;
    line = null;
    if (law.k !== null) {
      // To the plot's edge, whichever it meets first.
      const t = Math.min(plot.xEnd, plot.yEnd / law.k);
      const ends = { x1: x(0), y1: y(0), x2: x(t), y2: y(law.k * t) };
      line = svg('g', { class: 'law-line' }, plot.lines);
      svg('line', Object.assign({ class: 'halo' }, ends), line);
      svg('line', Object.assign({ class: 'fit' }, ends), line);
    }
    counted.forEach((p) => p.record.stations.forEach((s) => {
      if (s.km === null || s.ps === null) return;
      svg('circle', { class: 'law mark', cx: x(s.ps), cy: y(s.km), r: 6 }, ClassPlot.group(plot, p.order));
    }));
    drawLegend(law);
    describe(law);
    choose(null, ClassModel.view.chosen);
  }

  // The class's k, large enough to read from the back of the room.
  function drawLegend(law) {
    const b = plot.box;
    const box = plot.legend;
    svg('rect', { class: 'legend-box', x: b.left + 14, y: b.top + 14, width: 420, height: 110 }, box);
    svg('line', { class: 'fit', x1: b.left + 30, y1: b.top + 50, x2: b.left + 100, y2: b.top + 50 }, box);
    svg('text', { x: b.left + 116, y: b.top + 59 }, box).textContent = 'クラスの D = kT';
    svg('text', { class: 'k', x: b.left + 30, y: b.top + 108 }, box).textContent =
      law.k === null ? 'k：求められません' : 'k ＝ ' + kText(law.k) + ' km/s';
  }

  // The graph's text alternative: k and what it is worked from.
  function describe(law) {
    const text = law.k === null
      ? '初期微動継続時間が 0 秒より長い観測点がないので、k は求められません。'
      : law.pupils + ' 人の ' + law.stations + ' 観測点（初期微動継続時間が 0 秒より長いもの）から、最小二乗法で原点を通る直線 D = kT を求めると、k ＝ ' +
        kText(law.k) + ' km/s です（k ＝ ΣDT ÷ ΣT²）。';
    ClassDom.el('law-summary').textContent = text;
  }

  function choose(previous, chosen) {
    ClassPlot.choose(plot, chosen, line ? [line] : []);
  }

  return { draw: draw, choose: choose, fit: fit };
})();
