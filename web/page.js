// The emscripten program's hooks: its output goes to the browser's console, and the page's
// layout (layout.js) gives its screen the room.
/* global PotoranLayout */
/* exported Module */
var Module = {
  print: function (text) { console.log(text); },
  printErr: function (text) { console.error(text); },
  potoranLayout: PotoranLayout
};
