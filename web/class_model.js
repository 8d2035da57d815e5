// The class: the pupils read so far, in the order they came, each with its record and its file's
// name, and what the teacher has chosen to see (the table's order and page, the pupil picked out,
// the names hidden for projecting). It lives in this page's memory only: nothing is sent or stored,
// and closing the page forgets it.
/* exported ClassModel */
'use strict';

const ClassModel = (function () {
  const pupils = []; // { record, file, order, notes: [], far: { vp, vs, k } }
  const seen = new Map(); // a record's identity to its pupil
  const view = { sort: null, descending: false, chosen: null, hideNames: false, page: 0 };

  // A record read from the file `file`: { pupil } for a new one, { same } for the pupil it repeats.
  function add(record, file) {
    const same = seen.get(record.identity);
    if (same) return { same: same };
    const pupil = { record: record, file: file, order: pupils.length, notes: [], far: {} };
    pupils.push(pupil);
    seen.set(record.identity, pupil);
    return { pupil: pupil };
  }

  function clear() {
    pupils.length = 0;
    seen.clear();
    view.chosen = null;
    view.sort = null;
    view.descending = false;
    view.page = 0;
  }

  // Whether the pupil's points, lines and values count in the class's graph and values: not when
  // the record's arrivals cannot be its earthquake's.
  function counted(p) {
    return !p.record.flaw;
  }

  // The pupil's number while names are hidden: the order the records were read in.
  function number(p) {
    return p.order + 1;
  }

  // The pupil as the view names them: the name, the file's name for a record without one, or the
  // number while names are hidden.
  function label(p) {
    if (view.hideNames) return '生徒 ' + number(p);
    return p.record.name || p.file;
  }

  return { pupils: pupils, view: view, add: add, clear: clear, counted: counted, number: number, label: label };
})();
