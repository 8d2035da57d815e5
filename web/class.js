// The class view: the pupils' records dropped or picked, every pupil's points and lines on one
// distance-time graph with the class's median lines, a sortable table, the class's values, the
// table saved as CSV, printing. The class lives in this page's memory only: nothing is sent or
// stored, and closing the page forgets it. What a file holds is only ever set as text.
/* global PotoranRecord */
'use strict';

(function () {
  const SVG = 'http://www.w3.org/2000/svg';
  const STATIONS = PotoranRecord.STATIONS;
  // At least this many values before one is called far from the others.
  const OUTLIER_MIN_COUNT = 5;
  // Far: more than 3 robust standard deviations (1.4826 median absolute deviations) from the
  // median, and never closer than 5 % of the median (the pupils' ordinary reading error).
  const OUTLIER_SIGMAS = 3;
  const MAD_TO_SD = 1.4826;
  const OUTLIER_FLOOR = 0.05;

  const pupils = []; // { record, file, order, notes: [], far: { vp, vs, k } }
  const seen = new Map(); // a record's identity to its pupil
  const state = { sort: null, descending: false, chosen: null };
  // Each load's file count, and milliseconds from the files' arrival to the view built (ms) and
  // to the frame that shows it (shownMs).
  window.potoranClass = { loads: [] };

  const el = (id) => document.getElementById(id);

  function make(tag, className, text) {
    const e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  function svg(tag, attrs, parent) {
    const e = document.createElementNS(SVG, tag);
    Object.keys(attrs).forEach((k) => e.setAttribute(k, attrs[k]));
    if (parent) parent.appendChild(e);
    return e;
  }

  function fixed(v, digits) {
    return v === null || v === undefined ? '' : v.toFixed(digits === undefined ? 2 : digits);
  }

  // The values the class's statistics are taken over.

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

  const QUANTITIES = [
    { key: 'vp', label: 'P 波の速さ Vp', short: 'Vp' },
    { key: 'vs', label: 'S 波の速さ Vs', short: 'Vs' },
    { key: 'k', label: '大森定数 k', short: 'k' },
  ];

  function classValues() {
    const stats = {};
    QUANTITIES.forEach((q) => {
      const values = pupils.map((p) => p.record[q.key]).filter((v) => v !== null);
      stats[q.key] = statistics(values);
    });
    return stats;
  }

  // Each pupil's notes: what is missing, and values far from the class's.
  function judge(stats) {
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

  // The table's columns: heading, the value sorted by, the text shown.
  function pupilName(p) {
    return p.record.name || p.file;
  }

  const COLUMNS = [
    { head: '名前', sort: (p) => pupilName(p), text: pupilName, kind: 'name' },
    { head: '震源の深さ (km)', sort: (p) => p.record.depth, text: (p) => fixed(p.record.depth, 0) },
    { head: '発生時刻', sort: (p) => p.record.origin, text: (p) => p.record.originText },
    { head: 'Vp (km/s)', sort: (p) => p.record.vp, text: (p) => fixed(p.record.vp), far: 'vp' },
    { head: 'Vs (km/s)', sort: (p) => p.record.vs, text: (p) => fixed(p.record.vs), far: 'vs' },
    { head: 'k (km/s)', sort: (p) => p.record.k, text: (p) => fixed(p.record.k), far: 'k' },
  ].concat(STATIONS.map((name, i) => ({
    head: name,
    station: true,
    sort: (p) => p.record.stations[i].ps,
    text: (p) => fixed(p.record.stations[i].ps, 0),
  }))).concat([{ head: '注意', sort: (p) => p.notes.join(''), text: (p) => p.notes.join(' '), kind: 'notes' }]);

  function compare(a, b, column) {
    const x = column.sort(a);
    const y = column.sort(b);
    const xEmpty = x === null || x === '';
    const yEmpty = y === null || y === '';
    // Empty values stay at the end whichever way the table is sorted.
    if (xEmpty || yEmpty) return xEmpty === yEmpty ? a.order - b.order : xEmpty ? 1 : -1;
    let c = typeof x === 'string' ? x.localeCompare(y, 'ja', { numeric: true }) : x - y;
    if (state.descending) c = -c;
    return c || a.order - b.order;
  }

  function ordered() {
    const list = pupils.slice();
    const column = state.sort === null ? null : COLUMNS[state.sort];
    list.sort((a, b) => (column ? compare(a, b, column) : a.order - b.order));
    return list;
  }

  function drawHead() {
    const head = el('pupils').tHead;
    head.textContent = '';
    const top = head.insertRow();
    const bottom = head.insertRow();
    COLUMNS.forEach((c, i) => {
      const th = make('th');
      th.scope = 'col';
      const b = make('button', 'sort', c.head);
      b.type = 'button';
      b.dataset.column = String(i);
      th.appendChild(b);
      if (state.sort === i) th.setAttribute('aria-sort', state.descending ? 'descending' : 'ascending');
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
  }

  function drawTable() {
    drawHead();
    const body = el('pupils').tBodies[0];
    const rows = document.createDocumentFragment();
    ordered().forEach((p) => {
      const tr = make('tr');
      tr.tabIndex = 0;
      tr.dataset.pupil = String(p.order);
      if (p.notes.length && Object.keys(p.far).length) tr.classList.add('far');
      if (state.chosen === p.order) tr.classList.add('chosen');
      tr.setAttribute('aria-selected', state.chosen === p.order ? 'true' : 'false');
      COLUMNS.forEach((c) => {
        const td = make(c.kind === 'name' ? 'th' : 'td', c.kind || 'number', c.text(p));
        if (c.kind === 'name') {
          td.scope = 'row';
          if (!p.record.name) {
            td.classList.add('file');
            td.title = '名前のない記録なので、ファイル名で示しています';
          }
        }
        if (c.far && p.far[c.far]) {
          td.classList.add('far');
          td.insertBefore(make('span', 'mark', '！'), td.firstChild);
        }
        tr.appendChild(td);
      });
      rows.appendChild(tr);
    });
    body.textContent = '';
    body.appendChild(rows);
  }

  function drawStats(stats) {
    const body = el('stats').tBodies[0];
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
        const td = make('td', name, cells[i]);
        tr.appendChild(td);
      });
    });
  }

  // The graph: seconds since each pupil's origin across, km up.

  const PLOT = { left: 120, right: 970, top: 24, bottom: 540 };

  function roundUp(v, step) {
    return Math.max(step, Math.ceil(v / step) * step);
  }

  function drawGraph(stats) {
    const g = el('graph');
    g.textContent = '';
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
    const dim = state.chosen === null ? '' : ' dimmed';
    const lines = svg('g', { class: 'pupils' + dim }, g);
    const medians = svg('g', { class: 'medians' }, g);
    const marks = svg('g', { class: 'pupils' + dim }, g);
    const chosen = [];
    pupils.forEach((p) => {
      const r = p.record;
      const attrs = { class: 'pupil' + (state.chosen === p.order ? ' chosen' : ''), 'data-pupil': String(p.order) };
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
      if (state.chosen === p.order) chosen.push(own, points);
    });
    if (stats.vp && stats.vs) {
      ['p', 's'].forEach((w) => {
        const v = stats['v' + w].median;
        ray(v, { class: 'halo' }, medians);
        ray(v, { class: w + ' median' }, medians);
      });
    }
    if (chosen.length) {
      const top = svg('g', { class: 'pupils' }, g);
      chosen.forEach((group) => top.appendChild(group));
    }
    drawLegend(g);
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

  // Everything drawn again from the class.

  function drawAll() {
    const stats = classValues();
    judge(stats);
    el('result').hidden = pupils.length === 0;
    el('drop').classList.toggle('loaded', pupils.length > 0);
    drawStats(stats);
    drawGraph(stats);
    drawTable();
  }

  function showStatus(added, refused) {
    let text = pupils.length ? pupils.length + ' 人分の記録があります。' : 'まだ記録がありません。';
    if (added !== undefined) {
      text += '（今回 ' + added + ' 件を読み込みました' + (refused ? '。読み込まなかったファイルが ' + refused + ' 件あります' : '') + '）';
    }
    el('status').textContent = text;
  }

  function addBad(name, reason, kind) {
    const li = make('li', kind || null);
    li.appendChild(make('span', 'file', name));
    li.appendChild(document.createTextNode('：'));
    li.appendChild(make('span', 'reason', reason));
    el('bad-list').appendChild(li);
    el('bad').hidden = false;
  }

  function bytesOf(file) {
    if (file.arrayBuffer) return file.arrayBuffer();
    return new Promise((resolve, reject) => {
      const reader = new FileReader();
      reader.onload = () => resolve(reader.result);
      reader.onerror = () => reject(reader.error);
      reader.readAsArrayBuffer(file);
    });
  }

  // Each file on its own: one that cannot be read, or is not a record, never stops the others.
  function readFile(file) {
    const tooLarge = PotoranRecord.sizeReason(file.size);
    if (tooLarge) return Promise.resolve({ reason: tooLarge });
    return bytesOf(file).then((buffer) => {
      try {
        return PotoranRecord.read(new Uint8Array(buffer));
      } catch (e) {
        // A fault of this page's own never costs the other files.
        return { reason: '記録として読めませんでした（' + e.message + '）。' };
      }
    }, () => ({ reason: 'ファイルを読み込めませんでした（フォルダーや、開けないファイルではありませんか）。' }));
  }

  function addFiles(list) {
    const files = Array.prototype.slice.call(list);
    if (!files.length) return;
    const start = performance.now();
    Promise.all(files.map(readFile)).then((results) => {
      let added = 0;
      let refused = 0;
      results.forEach((result, i) => {
        const name = files[i].name;
        if (result.reason) {
          addBad(name, result.reason);
          ++refused;
          return;
        }
        const same = seen.get(result.record.identity);
        if (same) {
          addBad(name, '「' + same.file + '」と同じ記録です（1 人分として数えます）。', 'same');
          ++refused;
          return;
        }
        const pupil = { record: result.record, file: name, order: pupils.length, notes: [], far: {} };
        pupils.push(pupil);
        seen.set(result.record.identity, pupil);
        ++added;
      });
      drawAll();
      showStatus(added, refused);
      const load = { files: files.length, ms: performance.now() - start, shownMs: null };
      window.potoranClass.loads.push(load);
      // Shown: the frame after the one that lays the new view out.
      requestAnimationFrame(() => requestAnimationFrame(() => {
        load.shownMs = performance.now() - start;
      }));
    });
  }

  function choose(order) {
    state.chosen = state.chosen === order ? null : order;
    drawAll();
    const row = el('pupils').querySelector('tr[data-pupil="' + order + '"]');
    if (row) row.focus({ preventScroll: true });
  }

  // The table as one CSV: UTF-8 with a byte-order mark, CRLF, one row per pupil, in the order shown.

  function csvField(text) {
    return /[",\r\n]/.test(text) ? '"' + text.replace(/"/g, '""') + '"' : text;
  }

  // A pupil's text that a spreadsheet would take for a formula is kept as text.
  function safeText(text) {
    return /^[=+\-@\t\r]/.test(text) ? "'" + text : text;
  }

  function number(v) {
    return v === null ? '' : String(v);
  }

  function classCsv() {
    const head = ['名前', 'ファイル名', '状態', '震源の深さ (km)', '発生時刻', 'P 波の速さ (km/s)',
      'S 波の速さ (km/s)', '大森定数 k (km/s)']
      .concat(STATIONS.map((s) => '初期微動継続時間 ' + s + ' (s)')).concat(['注意']);
    const lines = [head.map(csvField).join(',')];
    ordered().forEach((p) => {
      const r = p.record;
      const cells = [safeText(r.name), safeText(p.file), r.state, number(r.depth), r.originText,
        number(r.vp), number(r.vs), number(r.k)]
        .concat(r.stations.map((s) => number(s.ps))).concat([p.notes.join(' ')]);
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

  function save() {
    const blob = new Blob([classCsv()], { type: 'text/csv;charset=utf-8' });
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = 'potoran-class-' + stamp() + '.csv';
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 60000);
  }

  function clearAll() {
    pupils.length = 0;
    seen.clear();
    state.chosen = null;
    state.sort = null;
    el('bad-list').textContent = '';
    el('bad').hidden = true;
    drawAll();
    showStatus();
  }

  // Wiring.

  const input = el('files');
  input.addEventListener('change', () => {
    addFiles(input.files);
    input.value = ''; // so the same files can be picked again
  });
  // Files dropped anywhere on the page are read; the browser never opens them in place of the page
  // (which would lose the class).
  ['dragenter', 'dragover'].forEach((type) => document.addEventListener(type, (e) => {
    e.preventDefault();
    if (e.dataTransfer) e.dataTransfer.dropEffect = 'copy';
    el('drop').classList.add('over');
  }));
  document.addEventListener('dragleave', (e) => {
    if (!e.relatedTarget) el('drop').classList.remove('over');
  });
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    el('drop').classList.remove('over');
    if (e.dataTransfer && e.dataTransfer.files) addFiles(e.dataTransfer.files);
  });
  el('pupils').addEventListener('click', (e) => {
    const sort = e.target.closest('button.sort');
    if (sort) {
      const column = Number(sort.dataset.column);
      state.descending = state.sort === column ? !state.descending : false;
      state.sort = column;
      drawTable();
      const again = el('pupils').querySelector('button.sort[data-column="' + column + '"]');
      if (again) again.focus({ preventScroll: true });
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
  el('save').addEventListener('click', save);
  el('print').addEventListener('click', () => window.print());
  el('clear').addEventListener('click', clearAll);
  showStatus();
})();
