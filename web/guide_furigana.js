// The guide's worksheets with readings (furigana.js is inlined before this script): a button puts
// them on or takes them off, another prints the three worksheets alone with readings, and then
// leaves the guide as it was.
/* global PotoranFurigana */
(function () {
  'use strict';
  var toggle = document.getElementById('sheets-furigana');
  var print = document.getElementById('sheets-furigana-print');
  if (!toggle || !print) return;
  var sheets = function () { return Array.prototype.slice.call(document.querySelectorAll('.part.sheet')); };
  var on = false;
  function set(value) {
    if (value === on) return;
    on = value;
    sheets().forEach(on ? PotoranFurigana.apply : PotoranFurigana.remove);
    toggle.setAttribute('aria-pressed', on ? 'true' : 'false');
    document.body.classList.toggle('sheets-furigana', on);
  }
  toggle.addEventListener('click', function () { set(!on); });

  // Printed: the worksheets alone, with readings; afterwards the readings as they were.
  var before = null;
  function restore() {
    if (before === null) return;
    document.body.classList.remove('print-sheets');
    set(before);
    before = null;
  }
  function prepare() {
    if (before === null) before = on;
    set(true);
    document.body.classList.add('print-sheets');
  }
  print.addEventListener('click', function () {
    prepare();
    window.print();
    // Browsers whose print() returns before printing end it with afterprint.
    if (!('onafterprint' in window)) restore();
  });
  window.addEventListener('afterprint', restore);

  // For the tests: the print's steps without the print dialog.
  window.PotoranGuideSheets = {set: set, prepare: prepare, restore: restore};
})();
