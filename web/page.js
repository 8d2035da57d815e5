// The emscripten program's hooks: its output goes to the browser's console.
var Module = {
  print: function (text) { console.log(text); },
  printErr: function (text) { console.error(text); }
};
