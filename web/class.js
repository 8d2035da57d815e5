// The class view: the pupils' records dropped or picked (class_intake.js), every pupil's points
// and lines on one distance-time graph with the class's median lines (class_graph.js), the
// class's law D = kT (class_law.js) and early warning (class_eew.js) on graphs of their own, the
// class's values (class_values.js), each question's share of right answers (class_answers.js),
// a sortable table (class_table.js) with the pupils' scores (class_questions.js), their
// reflections (class_reflections.js), the table saved as CSV and printing (class_export.js). This file ties them together: what is drawn again when the class
// changes, a pupil is picked out, the table is sorted or the names are hidden, and the readings
// (furigana.js) switched on and off.
/* global ClassDom, ClassModel, ClassValues, ClassGraph, ClassLaw, ClassEew, ClassAnswers, ClassTable, ClassReflections, ClassIntake, ClassExport, PotoranFurigana */
'use strict';

(function () {
  const el = ClassDom.el;
  const view = ClassModel.view;
  // Each load, once shown: its file count, and milliseconds from the files' arrival to the view
  // built (ms), to the frame that shows it (shownMs) and to the one that shows the table (tableMs).
  window.potoranClass = { loads: [] };

  // Everything drawn again from the class.
  function drawAll() {
    const pupils = ClassModel.pupils;
    const stats = ClassValues.compute();
    ClassValues.judge(stats);
    el('result').hidden = pupils.length === 0;
    el('tools').hidden = pupils.length === 0;
    el('drop').classList.toggle('loaded', pupils.length > 0);
    document.body.classList.toggle('loaded', pupils.length > 0);
    ClassValues.draw(stats);
    ClassGraph.draw(stats);
    ClassLaw.draw();
    ClassEew.draw();
    ClassAnswers.draw();
    ClassReflections.draw(pupils);
    ClassTable.draw();
  }

  function showStatus(added, refused) {
    const count = ClassModel.pupils.length;
    let text = count ? count + ' 人分の記録があります。' : 'まだ記録がありません。';
    if (added !== undefined) {
      text += '（今回 ' + added + ' 件を読み込みました' +
        (refused ? '。読み込まなかったファイルが ' + refused + ' 件あります。理由はページのいちばん下にあります' : '') + '）';
    }
    el('status').textContent = text;
  }

  // A load is shown first without laying out the table where it is out of view (a grade's
  // thousand rows cost a third of a second), which the frame after it does.
  function take(files) {
    const start = performance.now();
    ClassIntake.add(files, (added, refused, count) => {
      drawAll();
      ClassTable.defer(true);
      showStatus(added, refused);
      const load = { files: count, ms: performance.now() - start, shownMs: null, tableMs: null };
      // Shown: the frame after the one that lays the new view out.
      afterFrame(() => {
        load.shownMs = performance.now() - start;
        ClassTable.defer(false);
        window.potoranClass.loads.push(load);
        afterFrame(() => {
          load.tableMs = performance.now() - start;
        });
      });
    });
  }

  function afterFrame(then) {
    requestAnimationFrame(() => requestAnimationFrame(then));
  }

  // A pupil picked out, or put back with a second click.
  function choose(order) {
    const previous = view.chosen;
    view.chosen = previous === order ? null : order;
    ClassTable.choose(previous, view.chosen);
    ClassGraph.choose(previous, view.chosen);
    ClassLaw.choose(previous, view.chosen);
    ClassEew.choose(previous, view.chosen);
    const row = ClassTable.row(order);
    if (row) row.focus({ preventScroll: true });
  }

  function hideNames(hidden) {
    view.hideNames = hidden;
    ClassReflections.draw(ClassModel.pupils);
    ClassTable.showNames();
    ClassIntake.showBad();
  }

  function clearAll() {
    ClassModel.clear();
    ClassIntake.clear();
    drawAll();
    showStatus();
  }

  // The reflections follow the table: its pupils, in its order.
  ClassTable.follow(ClassReflections.place);
  ClassIntake.listen(take);
  el('pupils').addEventListener('click', (e) => {
    const sort = e.target.closest('button.sort');
    if (sort) {
      // The headings stay as they are, so the button keeps the focus.
      ClassTable.sortBy(Number(sort.dataset.column));
      return;
    }
    const row = e.target.closest('tbody tr');
    if (row) choose(Number(row.dataset.pupil));
  });
  el('pupils').addEventListener('keydown', (e) => {
    const row = e.target.closest && e.target.closest('tbody tr');
    if (row && (e.key === 'Enter' || e.key === ' ')) {
      e.preventDefault();
      choose(Number(row.dataset.pupil));
    }
  });
  // The table's pages: a button marked unavailable at either end does nothing.
  ['prev', 'next'].forEach((which, i) => el('page-' + which).addEventListener('click', (e) => {
    if (e.currentTarget.getAttribute('aria-disabled') !== 'true') ClassTable.turn(i ? 1 : -1);
  }));
  el('page-pick').addEventListener('change', (e) => ClassTable.showPage(Number(e.target.value)));
  // Printed, the table holds every pupil, whichever way the page is printed.
  window.addEventListener('beforeprint', () => ClassTable.everyRow(true));
  window.addEventListener('afterprint', () => ClassTable.everyRow(false));
  const paper = window.matchMedia && window.matchMedia('print');
  if (paper && paper.addEventListener) paper.addEventListener('change', () => ClassTable.everyRow(paper.matches));
  const hide = el('hide-names');
  hide.checked = false;
  hide.addEventListener('change', () => hideNames(hide.checked));
  // Readings on the words the pupils read (the result's captions, headings, values and table),
  // never their names, their reflections or the drawings' texts (marked data-furigana="off");
  // texts drawn again while it is on get theirs too. Not remembered: the view stores nothing.
  const readings = PotoranFurigana.switchable(() => [el('result')]);
  const furigana = el('furigana');
  furigana.checked = false;
  furigana.addEventListener('change', () => {
    // The rows of the table's other pages take their readings, or lose them, too.
    ClassTable.everyRow(true);
    readings.set(furigana.checked);
    ClassTable.everyRow(false);
    document.documentElement.classList.toggle('furigana-on', furigana.checked);
  });
  el('save').addEventListener('click', () => ClassExport.save(ClassTable.ordered()));
  el('print').addEventListener('click', ClassExport.print);
  el('clear').addEventListener('click', clearAll);
  showStatus();
})();
