// The class taken out of the page: the table saved as one CSV (UTF-8 with a byte-order mark,
// CRLF, one row per pupil in the order shown, always with the pupils' names, whether or not they
// are hidden on screen; the score and the reflection of format 2 last), and printing.
/* global ClassQuestions, PotoranRecord */
/* exported ClassExport */
'use strict';

const ClassExport = (function () {
  const STATIONS = PotoranRecord.STATIONS;

  function csvField(text) {
    return /[",\r\n]/.test(text) ? '"' + text.replace(/"/g, '""') + '"' : text;
  }

  // A pupil's text that a spreadsheet would take for a formula is kept as text; a Japanese
  // spreadsheet takes the full-width signs for the ASCII ones.
  function safeText(text) {
    return /^[=+\-@\t\r＝＋－＠]/.test(text) ? "'" + text : text;
  }

  function number(v) {
    return v === null ? '' : String(v);
  }

  // The CSV of `pupils`, in their order.
  function classCsv(pupils) {
    const head = ['名前', 'ファイル名', '状態', '震源の深さ (km)', '発生時刻', 'P 波の速さ (km/s)',
      'S 波の速さ (km/s)', '大森定数 k (km/s)']
      .concat(STATIONS.map((s) => '初期微動継続時間 ' + s + ' (s)')).concat(['注意', '正答', '振り返り']);
    const lines = [head.map(csvField).join(',')];
    pupils.forEach((p) => {
      const r = p.record;
      const cells = [safeText(r.name), safeText(p.file), r.state, number(r.depth), r.originText,
        number(r.vp), number(r.vs), number(r.k)]
        .concat(r.stations.map((s) => number(s.ps)))
        .concat([p.notes.join(' '), ClassQuestions.scoreText(p), safeText(r.reflection)]);
      lines.push(cells.map(csvField).join(','));
    });
    return '\ufeff' + lines.join('\r\n') + '\r\n';
  }

  function stamp() {
    const d = new Date();
    const two = (v) => (v < 10 ? '0' : '') + v;
    return d.getFullYear() + two(d.getMonth() + 1) + two(d.getDate()) + '-' + two(d.getHours()) +
      two(d.getMinutes()) + two(d.getSeconds());
  }

  function save(pupils) {
    const blob = new Blob([classCsv(pupils)], { type: 'text/csv;charset=utf-8' });
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = 'potoran-class-' + stamp() + '.csv';
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 60000);
  }

  function print() {
    window.print();
  }

  return { save: save, print: print, classCsv: classCsv };
})();
