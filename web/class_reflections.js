// The pupils' reflections (振り返り, format 2), listed under their names in the order the table
// shows them, for the pupils the table shows (a grade's page of them; all of them on paper): text
// only, as every pupil's words are. Hidden names hide here too. The entries are made when the
// class or the names change; a sort or a page only puts them in its order (a grade's thousand
// entries put in again cost each sort a tenth of a second, however few of them were in view).
/* global ClassDom, ClassModel */
/* exported ClassReflections */
'use strict';

const ClassReflections = (function () {
  const make = ClassDom.make;
  const entries = new Map(); // a writer's order to their name and words

  // Every writer's entry made again.
  function draw(pupils) {
    entries.clear();
    pupils.forEach((p) => {
      if (p.record.reflection === '') return;
      const dt = make('dt');
      dt.dataset.pupil = String(p.order);
      dt.appendChild(ClassDom.isolated(ClassModel.label(p)));
      entries.set(p.order, [dt, make('dd', null, p.record.reflection)]);
    });
  }

  // The entries of `pupils` (those the table holds, in its order).
  function place(pupils) {
    const list = ClassDom.el('reflection-list');
    const part = document.createDocumentFragment();
    pupils.forEach((p) => (entries.get(p.order) || []).forEach((e) => part.appendChild(e)));
    list.textContent = '';
    list.appendChild(part);
    ClassDom.el('reflections').hidden = !list.firstChild;
  }

  return { draw: draw, place: place };
})();
