// The page's layout, its one owner: the screen's room beside the buttons in landscape and above
// them upright (the screen itself is fitted into the room by the back end, web_screen.js), the
// hint to turn an upright phone, the closing line below the screen, the settings panel "設定"
// with the page's switches, the page features' buttons, the page's notice over the screen, and
// the date and time printed below the screen. The program is told
// of the layout by Module.potoranLayout (page.js) and told to fit again when a panel changes.
/* global Module */
/* exported PotoranLayout */
'use strict';

var PotoranLayout = (function () {
  var keys = document.getElementById('keys');
  var end = document.getElementById('end');
  var turn = document.getElementById('turn');
  var ended = false;

  var fitAgain = function () {
    if (window.Module && Module.potoranProgram) Module.potoranProgram.fit();
  };

  // What the buttons leave of a window w x h: beside them in landscape, above them upright.
  function roomBeside(w, h, upright) {
    keys.className = upright ? 'below' : 'beside';
    if (!upright && keys.scrollHeight > h) keys.className = 'beside two';
    return {w: w - (upright ? 0 : keys.offsetWidth), h: h - (upright ? keys.offsetHeight : 0)};
  }

  // The screen's room, from the top left of the window: what the buttons, the closing line and
  // the hint to turn leave.
  function room() {
    var w = document.documentElement.clientWidth || window.innerWidth;
    var h = document.documentElement.clientHeight || window.innerHeight;
    var upright = h > w;
    // A phone held upright: turned, its screen would be much larger.
    var hint = false;
    if (upright && window.screen && window.screen.height > window.screen.width) {
      var turned = roomBeside(h, w, false);
      var here = roomBeside(w, h, true);
      hint = Math.min(turned.w / 640, turned.h / 400) > 1.3 * Math.min(here.w / 640, here.h / 400);
    }
    var r = roomBeside(w, h, upright);
    document.body.classList.toggle('turn', hint);
    if (hint) turn.style.top = r.h - turn.offsetHeight + 'px';
    return {w: r.w, h: r.h - (ended ? end.offsetHeight : 0) - (hint ? turn.offsetHeight : 0)};
  }

  // Where the screen went: the closing line goes below it, the page's notice over its top.
  var notice = document.getElementById('notice');
  function placed(rect) {
    end.style.left = rect.left + 'px';
    end.style.top = rect.top + rect.height + 'px';
    end.style.width = rect.width + 'px';
    notice.style.left = rect.left + rect.width * 0.05 + 'px';
    notice.style.top = rect.top + rect.height * 0.03 + 'px';
    notice.style.width = rect.width * 0.9 + 'px';
  }

  // The page's notice over the top of the screen, read out by screen readers: `urgent` (a
  // refusal) as an alert, else as a status. It stays until a tap on it, the next notice or
  // say('') takes it away.
  var alertLine = document.getElementById('notice-alert');
  var statusLine = document.getElementById('notice-status');
  function say(text, urgent) {
    alertLine.textContent = urgent ? text : '';
    statusLine.textContent = urgent ? '' : text;
  }
  notice.addEventListener('click', function () { say(''); });

  window.addEventListener('potoran-ended', function () {
    ended = true;
    document.body.classList.add('ended');
  });
  window.addEventListener('potoran-stopped', function () {
    document.body.classList.add('stopped');
  });

  // The settings panel: a button "設定" among the page's buttons opens it. It is made with its
  // first switch; until then the page shows neither.
  var panel = null, opener = null;
  function makePanel() {
    opener = document.createElement('button');
    opener.id = 'settings';
    opener.type = 'button';
    opener.tabIndex = -1;
    opener.textContent = '設定';
    opener.setAttribute('aria-expanded', 'false');
    opener.setAttribute('aria-controls', 'settings-panel');
    panel = document.createElement('div');
    panel.id = 'settings-panel';
    panel.setAttribute('role', 'group');
    panel.setAttribute('aria-label', '設定');
    panel.hidden = true;
    opener.addEventListener('pointerdown', function (e) { e.preventDefault(); });
    opener.addEventListener('click', function (e) {
      e.preventDefault();
      panel.hidden = !panel.hidden;
      opener.setAttribute('aria-expanded', panel.hidden ? 'false' : 'true');
      fitAgain();
    });
    var before = document.getElementById('fullscreen');
    keys.insertBefore(opener, before);
    keys.insertBefore(panel, before);
  }

  // A switch in the settings panel: `id` names it (the checkbox is settings-<id>), `label` is
  // what the pupil reads, `changed(on)` is called when it is switched, `on` is where it starts.
  // Returns the checkbox.
  function addSwitch(id, label, changed, on) {
    if (!panel) makePanel();
    var row = document.createElement('label');
    var box = document.createElement('input');
    box.type = 'checkbox';
    box.id = 'settings-' + id;
    box.tabIndex = -1;
    box.checked = !!on;
    box.addEventListener('change', function () {
      // Switched by a tap or a click, it gives the keys back to the program.
      box.blur();
      if (window.Module && Module.potoranProgram) Module.potoranProgram.focusScreen();
      changed(box.checked);
    });
    row.appendChild(box);
    row.appendChild(document.createTextNode(label));
    panel.appendChild(row);
    fitAgain();
    return box;
  }

  // A page feature's button among the page's buttons, after the hand-in's and before the link to
  // the guide: `id`, its `text`, `pressed()` called on a click or a tap, or on Enter or Space once
  // it was reached with Tab. A tap or a click leaves the keys with the program and counts as the
  // gesture that lets sound start. `name`, where given, is its accessible name (holding `text`).
  // Returns the button.
  function addButton(id, text, pressed, name) {
    var b = document.createElement('button');
    b.id = id;
    b.type = 'button';
    b.textContent = text;
    if (name) b.setAttribute('aria-label', name);
    b.addEventListener('pointerdown', function (e) { e.preventDefault(); });
    b.addEventListener('click', function (e) {
      e.preventDefault();
      if (window.Module && Module.potoranProgram) Module.potoranProgram.gesture();
      pressed();
    });
    keys.insertBefore(b, document.getElementById('guide'));
    fitAgain();
    return b;
  }

  // Printed, the screen has the date and time below it.
  var printed = document.getElementById('printed');
  function stampPrint() {
    var d = new Date();
    var two = function (v) { return (v < 10 ? '0' : '') + v; };
    printed.textContent = d.getFullYear() + '年' + (d.getMonth() + 1) + '月' + d.getDate() + '日 ' +
        d.getHours() + '時' + two(d.getMinutes()) + '分に印刷';
  }
  window.addEventListener('beforeprint', stampPrint);
  if (window.matchMedia) {
    var print = window.matchMedia('print');
    var onPrint = function () {
      if (print.matches) stampPrint();
    };
    if (print.addEventListener) {
      print.addEventListener('change', onPrint);
    } else if (print.addListener) {
      print.addListener(onPrint);
    }
  }
  stampPrint();

  return {room: room, placed: placed, addSwitch: addSwitch, addButton: addButton, say: say,
          fit: fitAgain};
})();
