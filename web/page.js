// The emscripten program's hooks: its output goes to the browser's console.
/* exported Module */
var Module = {
  print: function (text) { console.log(text); },
  printErr: function (text) { console.error(text); }
};
