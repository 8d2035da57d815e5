// The page's layout, its one owner: the screen's room beside the buttons in landscape and above
// them upright (the screen itself is fitted into the room by the back end, web_screen.js), the
// page's buttons, a panel open beside the screen in landscape and below it upright (the
// questions), the hint to turn an upright phone, the closing line below the screen, the settings
// panel "設定" with the page's switches, the page features' buttons, the page's notice over the
// screen, and the date and time printed below the screen. The program is told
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
    // The buttons are arranged as the settings panel closed needs (class 'shut' hides it): in
    // landscape one column, two narrower ones where one is too tall, and where even two are
    // (a phone held sideways) a column that scrolls, from its top, so that every control can
    // still be reached. The panel opened scrolls the column rather than rearranging it, so that
    // the screen stays as it is.
    var arranged = upright ? 'below' : 'beside';
    keys.className = arranged + ' shut';
    if (!upright && keys.scrollHeight > h) {
      arranged = 'beside two';
      keys.className = arranged + ' shut';
      if (keys.scrollHeight > h) arranged = 'beside two over';
    }
    keys.className = arranged;
    if (!upright && keys.scrollHeight > h && !/over/.test(arranged)) keys.className = arranged + ' over';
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
    if (side) r = roomBesidePanel(r, upright);
    document.body.classList.toggle('turn', hint);
    if (hint) turn.style.top = r.h - turn.offsetHeight + 'px';
    return {w: r.w, h: r.h - (ended ? end.offsetHeight : 0) - (hint ? turn.offsetHeight : 0)};
  }

  // The open panel takes the room's right part in landscape (beside the buttons), its lower
  // half upright (above the buttons); the screen keeps the rest, so it stays in view.
  var side = null;
  function roomBesidePanel(r, upright) {
    var s = side.style;
    if (upright) {
      var ph = Math.round(r.h * 0.5);
      s.left = '0px';
      s.top = r.h - ph + 'px';
      s.width = r.w + 'px';
      s.height = ph + 'px';
      return {w: r.w, h: r.h - ph};
    }
    var pw = Math.round(Math.min(Math.max(r.w * 0.4, 300), 480, r.w * 0.6));
    s.left = r.w - pw + 'px';
    s.top = '0px';
    s.width = pw + 'px';
    s.height = r.h + 'px';
    return {w: r.w - pw, h: r.h};
  }

  // `panel` (an element the page made) opened beside the screen, or with null the open one
  // closed; the screen is fitted again either way.
  function showPanel(panel) {
    side = panel || null;
    document.body.classList.toggle('panel-open', !!side);
    fitAgain();
  }

  // A button of the page's among its buttons, before 全画面.
  function addButton(button) {
    keys.insertBefore(button, document.getElementById('fullscreen'));
    fitAgain();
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

  // Ended, the buttons that stand for the program's keys have nothing to give them to: they are
  // disabled (and shown so), while saving and handing in the last screen still work.
  window.addEventListener('potoran-ended', function () {
    ended = true;
    document.body.classList.add('ended');
    ['key-esc', 'key-f10', 'key-enter'].forEach(function (id) {
      var b = document.getElementById(id);
      if (b) b.disabled = true;
    });
  });
  window.addEventListener('potoran-stopped', function () {
    document.body.classList.add('stopped');
  });

  // The settings panel: a button "設定" among the page's buttons opens it. It is made with its
  // first switch; until then the page shows neither. It also holds what is seldom pressed (the
  // link to the guide last), so that the buttons beside the screen stay one column on a tablet
  // or a Chromebook held sideways and the screen keeps its width.
  var panel = null, opener = null;
  var guide = document.getElementById('guide');
  function toPanel(control) {
    if (!panel) makePanel();
    panel.insertBefore(control, guide && guide.parentNode === panel ? guide : null);
  }
  function makePanel() {
    opener = document.createElement('button');
    opener.id = 'settings';
    opener.type = 'button';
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
      // In a column that scrolls (the panel too tall for the window, or a phone held sideways)
      // the opened panel comes into view, as far as "設定" stays in it.
      var below = panel.offsetTop + panel.offsetHeight + 10 - keys.clientHeight;
      if (!panel.hidden && below > keys.scrollTop) keys.scrollTop = Math.min(below, opener.offsetTop - 10);
    });
    var before = document.getElementById('fullscreen');
    keys.insertBefore(opener, before);
    keys.insertBefore(panel, before);
    if (guide) panel.appendChild(guide);
  }

  // A switch in the settings panel: `id` names it (the checkbox is settings-<id>), `label` is
  // what the pupil reads, `changed(on)` is called when it is switched, `on` is where it starts.
  // Returns the checkbox.
  function addSwitch(id, label, changed, on) {
    var row = document.createElement('label');
    var box = document.createElement('input');
    box.type = 'checkbox';
    box.id = 'settings-' + id;
    box.checked = !!on;
    // Switched by a tap or a click, it gives the keys back to the program; switched from the
    // keyboard (Space), it keeps the focus, as a switch does.
    var keyed = false;
    var giveBack = function () {
      box.blur();
      if (window.Module && Module.potoranProgram) Module.potoranProgram.focusScreen();
    };
    box.addEventListener('keydown', function (e) {
      if (e.key === ' ' || e.key === 'Spacebar') keyed = true;
    });
    box.addEventListener('blur', function () { keyed = false; });
    box.addEventListener('change', function () {
      if (!keyed) {
        giveBack();
        // A label's click may focus the box after its change (WebKit).
        setTimeout(function () {
          if (document.activeElement === box) giveBack();
        }, 0);
      }
      keyed = false;
      changed(box.checked);
    });
    row.appendChild(box);
    row.appendChild(document.createTextNode(label));
    toPanel(row);
    fitAgain();
    return box;
  }

  // Once the keyboard moves between the page's controls (Tab), the screen too shows when it has
  // the focus; a pointer ends that.
  window.addEventListener('keydown', function (e) {
    if (e.key === 'Tab') document.body.classList.add('keyed');
  }, true);
  window.addEventListener('pointerdown', function () {
    document.body.classList.remove('keyed');
  }, true);
  // A button in the settings panel (a check, say, rather than a switch): `id` names it (the
  // button is settings-<id>), `label` is what the pupil reads. Like the page's other buttons a
  // tap leaves the focus where it was. Returns the button, for its click.
  function addSettingsButton(id, label) {
    var b = document.createElement('button');
    b.id = 'settings-' + id;
    b.type = 'button';
    b.textContent = label;
    b.addEventListener('pointerdown', function (e) { e.preventDefault(); });
    toPanel(b);
    fitAgain();
    return b;
  }

  // A page feature's button among the page's buttons, after the hand-in's and before "設定", or
  // with `inSettings` in the settings panel (one seldom pressed): `id`, its `text`, `pressed()`
  // called on a click or a tap, or on Enter or Space once it was reached with Tab. A tap or a
  // click leaves the keys with the program and counts as the gesture that lets sound start.
  // `name`, where given, is its accessible name (holding `text`). Returns the button.
  function addFeatureButton(id, text, pressed, name, inSettings) {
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
    if (inSettings) {
      toPanel(b);
    } else {
      keys.insertBefore(b, opener || document.getElementById('fullscreen'));
    }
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

  return {room: room, placed: placed, addSwitch: addSwitch, addButton: addButton,
          addSettingsButton: addSettingsButton, addFeatureButton: addFeatureButton, showPanel: showPanel,
          say: say, fit: fitAgain};
})();
