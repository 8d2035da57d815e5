// The page's switches in the settings panel "設定" (layout.js): the colour-vision-safe colours
// and the pointer keys (the keyboard as the mouse). Each is remembered in this browser on this
// device; where the browser keeps nothing (storage refused), for this visit only.
/* global PotoranLayout */
/* exported PotoranSettings */
'use strict';

var PotoranSettings = (function () {
  var program = null;
  function storage() {
    try {
      return window.localStorage || null;
    } catch (err) {
      return null;
    }
  }
  function kept(key) {
    try {
      var store = storage();
      return !!store && store.getItem(key) === '1';
    } catch (err) {
      return false;
    }
  }
  function keep(key, on) {
    try {
      var store = storage();
      if (!store) return;
      if (on) {
        store.setItem(key, '1');
      } else {
        store.removeItem(key);
      }
    } catch (err) {
      // full or refused: switched for this visit only
    }
  }

  var switches = [
    {id: 'colours', label: '色覚に配慮した色', key: 'potoran.settings.colours',
     apply: function (on) { program.setColours(on ? 'cud' : 'standard'); }},
    {id: 'pointer-keys', label: 'キーボードで操作', key: 'potoran.settings.pointerKeys',
     apply: function (on) { program.setPointerKeys(on); }},
  ];
  switches.forEach(function (s) {
    s.box = PotoranLayout.addSwitch(s.id, s.label, function (on) {
      keep(s.key, on);
      if (program) s.apply(on);
    }, kept(s.key));
  });
  // The program starts with its standard colours and without pointer keys: what is switched on
  // is applied before its first screen.
  window.addEventListener('potoran-started', function (e) {
    program = e.detail;
    switches.forEach(function (s) {
      if (s.box.checked) s.apply(true);
    });
  });
  return {switches: switches};
})();
