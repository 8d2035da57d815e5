// The pupils' reflections (振り返り, format 2), listed under their names in the order the table
// shows them: text only, as every pupil's words are. Hidden names hide here too.
/* global ClassDom, ClassModel */
/* exported ClassReflections */
'use strict';

const ClassReflections = (function () {
  const make = ClassDom.make;

  // `pupils`: in the table's order.
  function draw(pupils) {
    const list = ClassDom.el('reflection-list');
    list.textContent = '';
    const writers = pupils.filter((p) => p.record.reflection !== '');
    writers.forEach((p) => {
      const dt = make('dt');
      dt.dataset.pupil = String(p.order);
      dt.appendChild(ClassDom.isolated(ClassModel.label(p)));
      list.appendChild(dt);
      list.appendChild(make('dd', null, p.record.reflection));
    });
    ClassDom.el('reflections').hidden = writers.length === 0;
  }

  return { draw: draw };
})();
