// The table of pupils: one row per record (its name, depth, origin, Vp, Vs, k, the stations' P-S
// times, the score where a record has marked questions, and the notes), sorted by a click on a heading, a row picked out by a click or a key.
// A sort only moves the rows and a pick only changes two of them; the rows are made again only
// when the class changes. Every heading has a second, plain copy of its text for print: Chromium
// prints a button in a table heading repeated on later pages without its text.
// A grade's table is shown PAGE_ROWS rows at a time, chosen by the pager above it. Only the page's
// rows are in the table: a thousand rows laid out again took a sort a third of a second in
// Chromium, and rows merely hidden still cost WebKit their style on every sort. Printed, the table
// holds every row, in the order shown.
/* global ClassDom, ClassModel, ClassQuestions, PotoranRecord */
/* exported ClassTable */
'use strict';

const ClassTable = (function () {
  const make = ClassDom.make;
  const fixed = ClassDom.fixed;
  const STATIONS = PotoranRecord.STATIONS;
  const view = ClassModel.view;
  const rows = new Map(); // a pupil's order to their row
  const PAGE_ROWS = 100;
  let shown = []; // the pupils in the order shown

  // The columns: key, heading, the value sorted by, the text shown; `shown` for a column that
  // only some classes have.
  const COLUMNS = [
    { key: 'name', head: '名前', sort: ClassModel.label, text: ClassModel.label, kind: 'name' },
    { key: 'depth', head: '震源の深さ (km)', sort: (p) => p.record.depth, text: (p) => fixed(p.record.depth, 0) },
    { key: 'origin', head: '発生時刻', sort: (p) => p.record.origin, text: (p) => p.record.originText },
    { key: 'vp', head: 'Vp (km/s)', sort: (p) => p.record.vp, text: (p) => fixed(p.record.vp), far: 'vp' },
    { key: 'vs', head: 'Vs (km/s)', sort: (p) => p.record.vs, text: (p) => fixed(p.record.vs), far: 'vs' },
    { key: 'k', head: 'k (km/s)', sort: (p) => p.record.k, text: (p) => fixed(p.record.k), far: 'k' },
  ].concat(STATIONS.map((name, i) => ({
    key: 'ps' + i,
    head: name,
    station: true,
    sort: (p) => p.record.stations[i].ps,
    text: (p) => fixed(p.record.stations[i].ps, 0),
  }))).concat([
    { key: 'score', head: '正答', sort: ClassQuestions.share, text: ClassQuestions.scoreText, shown: ClassQuestions.anyScore },
    { key: 'notes', head: '注意', sort: (p) => p.notes.join(''), text: (p) => p.notes.join(' '), kind: 'notes' },
  ]);
  // The columns of the table as last drawn.
  let columns = COLUMNS;

  // One collator for every comparison: a new one for each would cost a grade's sort its speed.
  const collator = new Intl.Collator('ja', { numeric: true });

  // Entries { p, v } of a pupil and the value sorted by.
  function compare(a, b) {
    const xEmpty = a.v === null || a.v === '';
    const yEmpty = b.v === null || b.v === '';
    // Empty values stay at the end whichever way the table is sorted.
    if (xEmpty || yEmpty) return xEmpty === yEmpty ? a.p.order - b.p.order : xEmpty ? 1 : -1;
    let c = typeof a.v === 'string' ? collator.compare(a.v, b.v) : a.v - b.v;
    if (view.descending) c = -c;
    return c || a.p.order - b.p.order;
  }

  // The pupils in the order the table shows them.
  function ordered() {
    const column = view.sort === null ? null : COLUMNS.find((c) => c.key === view.sort);
    if (!column) return ClassModel.pupils.slice();
    return ClassModel.pupils.map((p) => ({ p: p, v: column.sort(p) })).sort(compare).map((e) => e.p);
  }

  function table() {
    return ClassDom.el('pupils');
  }

  function drawHead() {
    const head = table().tHead;
    head.textContent = '';
    const top = head.insertRow();
    const bottom = head.insertRow();
    columns.forEach((c, i) => {
      const th = make('th');
      th.scope = 'col';
      th.dataset.column = String(i);
      const b = make('button', 'sort', c.head);
      b.type = 'button';
      b.dataset.column = String(i);
      th.appendChild(b);
      th.appendChild(make('span', 'print-head', c.head));
      if (c.station) {
        if (c.head === STATIONS[0]) {
          const group = make('th', 'group', '初期微動継続時間 (s)');
          group.scope = 'colgroup';
          group.colSpan = STATIONS.length;
          top.appendChild(group);
        }
        bottom.appendChild(th);
      } else {
        th.rowSpan = 2;
        top.appendChild(th);
      }
    });
    markSort();
  }

  function markSort() {
    table().tHead.querySelectorAll('th[data-column]').forEach((th) => {
      if (columns[Number(th.dataset.column)].key === view.sort) th.setAttribute('aria-sort', view.descending ? 'descending' : 'ascending');
      else th.removeAttribute('aria-sort');
    });
  }

  // A name that breaks only between its words, never inside one (a table squeezes a cell whose
  // text may break anywhere, Japanese included, while the notes beside it have room to give); a
  // word too long for any column may still break.
  const LONGEST_WORD = 32;

  function nameCell(td, p) {
    td.textContent = '';
    const name = ClassDom.isolated('');
    ClassModel.label(p).split(/([\s\u3000]+)/).forEach((part) => {
      if (!part) return;
      const whole = !/[\s\u3000]/.test(part) && Array.from(part).length <= LONGEST_WORD;
      name.appendChild(whole ? make('span', 'word', part) : document.createTextNode(part));
    });
    td.appendChild(name);
    const byFile = !p.record.name && !view.hideNames;
    td.classList.toggle('file', byFile);
    if (byFile) td.title = '名前のない記録なので、ファイル名で示しています';
    else td.removeAttribute('title');
  }

  function makeRow(p) {
    const tr = make('tr');
    tr.tabIndex = 0;
    tr.dataset.pupil = String(p.order);
    if (p.notes.length && Object.keys(p.far).length) tr.classList.add('far');
    if (p.record.flaw) tr.classList.add('flawed');
    const chosen = view.chosen === p.order;
    tr.classList.toggle('chosen', chosen);
    tr.setAttribute('aria-selected', chosen ? 'true' : 'false');
    columns.forEach((c) => {
      let td;
      if (c.kind === 'name') {
        td = make('th', 'name');
        td.scope = 'row';
        td.dataset.furigana = 'off';  // a pupil's own name (or file name) takes no readings
        nameCell(td, p);
      } else {
        td = make('td', c.kind || 'number', c.text(p));
      }
      if (c.far && p.far[c.far]) {
        td.classList.add('far');
        td.insertBefore(make('span', 'mark', '！'), td.firstChild);
      }
      tr.appendChild(td);
    });
    return tr;
  }

  // Every row made again, for a class that changed; its first page shown.
  function draw() {
    view.page = 0;
    columns = COLUMNS.filter((c) => !c.shown || c.shown());
    drawHead();
    rows.clear();
    ClassModel.pupils.forEach((p) => rows.set(p.order, makeRow(p)));
    place();
  }

  // Whether the table, while out of view, is laid out only in a later frame (`later`), keeping
  // about its rows' height meanwhile so that the page's length does not jump.
  function defer(later) {
    const box = table().parentNode;
    box.style.containIntrinsicBlockSize = 'auto ' + (2 + 1.75 * Math.min(rows.size, PAGE_ROWS)).toFixed(1) + 'rem';
    box.classList.toggle('later', later);
  }

  // The rows put in the order shown: the page's, or every row (`whole`).
  function place() {
    shown = ordered();
    view.page = Math.min(view.page, pageCount() - 1);
    fill();
    drawPager();
  }

  let whole = false;
  let onFill = () => {};

  function fill() {
    const body = table().tBodies[0];
    const rowsShown = whole ? shown : shown.slice(view.page * PAGE_ROWS, (view.page + 1) * PAGE_ROWS);
    const part = document.createDocumentFragment();
    rowsShown.forEach((p) => part.appendChild(rows.get(p.order)));
    body.textContent = '';
    body.appendChild(part);
    onFill(rowsShown);
  }

  // `then(pupils)` each time the table's rows change: the pupils it holds, in its order.
  function follow(then) {
    onFill = then;
  }

  // Every row in the table (`on`), or the page's again: for paper, and for anything that must
  // reach every row, as the readings do.
  function everyRow(on) {
    if (on === whole) return;
    whole = on;
    fill();
  }

  function pageCount() {
    return Math.max(1, Math.ceil(shown.length / PAGE_ROWS));
  }

  // The rows of `page` (from 0) shown.
  function showPage(page) {
    const next = Math.max(0, Math.min(pageCount() - 1, page));
    if (next === view.page) return;
    view.page = next;
    fill();
    drawPager();
  }

  // The pupils a page (from 0) holds, counted from 1, as text.
  function range(page) {
    const first = page * PAGE_ROWS + 1;
    return first + '〜' + Math.min(shown.length, first + PAGE_ROWS - 1) + ' 人目';
  }

  // The pager, for a class of more than one page: the previous and next pages by button (left
  // focusable at either end, marked unavailable, so that the focus never drops to the page), any
  // page by its range, and the range shown said in words (read out when it changes).
  function drawPager() {
    const count = pageCount();
    const pager = ClassDom.el('pager');
    pager.hidden = count < 2;
    if (count < 2) return;
    const pick = ClassDom.el('page-pick');
    if (pick.options.length !== count || pick.options[count - 1].text !== range(count - 1)) {
      pick.textContent = '';
      for (let n = 0; n < count; ++n) pick.appendChild(new Option(range(n), String(n)));
    }
    pick.value = String(view.page);
    ClassDom.el('page-prev').setAttribute('aria-disabled', String(view.page === 0));
    ClassDom.el('page-next').setAttribute('aria-disabled', String(view.page === count - 1));
    ClassDom.el('page-status').textContent = '全 ' + shown.length + ' 人のうち、' + range(view.page) + 'を表示しています。';
  }

  // Sorted by the column at `index`: the same column again turns the order round. The first page
  // of the new order is shown.
  function sortBy(index) {
    const key = columns[index].key;
    view.descending = view.sort === key ? !view.descending : false;
    view.sort = key;
    view.page = 0;
    markSort();
    place();
  }

  function choose(previous, chosen) {
    [previous, chosen].forEach((order) => {
      const tr = order === null ? null : rows.get(order);
      if (!tr) return;
      tr.classList.toggle('chosen', order === chosen);
      tr.setAttribute('aria-selected', order === chosen ? 'true' : 'false');
    });
  }

  // The names shown again, as names or as numbers; the rows put in again, in a new order where
  // it is by name, and with them the reflections, whose names changed too.
  function showNames() {
    ClassModel.pupils.forEach((p) => nameCell(rows.get(p.order).cells[0], p));
    place();
  }

  function row(order) {
    return rows.get(order) || null;
  }

  // The page before (-1) or after (+1) the one shown.
  function turn(by) {
    showPage(view.page + by);
  }

  return {
    draw: draw, defer: defer, sortBy: sortBy, choose: choose, showNames: showNames, ordered: ordered, row: row,
    showPage: showPage, turn: turn, everyRow: everyRow, follow: follow,
  };
})();
