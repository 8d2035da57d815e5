// The class view's few ways of making the page: elements by id, new elements with their text,
// SVG elements with their attributes, numbers to a fixed count of decimals. Whatever comes from a
// pupil's file is only ever set as text, and a name or a file name is isolated (<bdi>), so that
// the direction marks it may hold cannot reorder the sentence around it.
'use strict';

/* exported ClassDom */
const ClassDom = (function () {
  const SVG = 'http://www.w3.org/2000/svg';

  const el = (id) => document.getElementById(id);

  function make(tag, className, text) {
    const e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  // A pupil's name or a file's name, set apart from the text around it.
  function isolated(text, className) {
    return make('bdi', className, text);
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

  return { el: el, make: make, isolated: isolated, svg: svg, fixed: fixed };
})();
