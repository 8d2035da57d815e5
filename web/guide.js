// The guide's address part: where the guide was opened from, the app's address beside it and
// that address as a code for the pupils' cameras (qrcode.js is inlined before this script).
/* global qrcode */
(function() {
  'use strict';
  var body = document.body;
  var where = document.getElementById('where');
  var protocol = location.protocol;
  if (protocol !== 'http:' && protocol !== 'https:') {
    where.textContent = 'このガイドはファイルとして開かれています。';
    body.classList.add('no-site');
    return;
  }
  // The app is the folder's index page: the address of the folder the guide sits in.
  var site = new URL('./', location.href).href;
  where.textContent = 'このガイドは ' + site + ' から開かれています（' +
      (protocol === 'https:' ? 'https' : 'http') + ' で公開）。';
  var link = document.getElementById('site-link');
  link.href = site;
  link.textContent = site;
  // Offline use needs the service worker, which only a secure context (https, or this machine) has.
  document.getElementById('offline-note').textContent = window.isSecureContext ?
      '一度開いた端末は、通信がないときも使えます。' :
      'このアドレスは https ではないため、通信がないときには使えません。通信がないときにも使うには、https で公開してください。';

  // The code as one SVG path of dark modules on a light square with a four-module margin.
  var code = qrcode(0, 'M');
  code.addData(site, 'Byte');
  code.make();
  var n = code.getModuleCount();
  var size = n + 8;
  var d = '';
  for (var row = 0; row < n; row += 1) {
    for (var col = 0; col < n; col += 1) {
      if (code.isDark(row, col)) d += 'M' + (col + 4) + ' ' + (row + 4) + 'h1v1h-1z';
    }
  }
  var ns = 'http://www.w3.org/2000/svg';
  var svg = document.createElementNS(ns, 'svg');
  svg.setAttribute('viewBox', '0 0 ' + size + ' ' + size);
  svg.setAttribute('shape-rendering', 'crispEdges');
  var light = document.createElementNS(ns, 'rect');
  light.setAttribute('class', 'light');
  light.setAttribute('width', size);
  light.setAttribute('height', size);
  var dark = document.createElementNS(ns, 'path');
  dark.setAttribute('class', 'dark');
  dark.setAttribute('d', d);
  svg.appendChild(light);
  svg.appendChild(dark);
  document.getElementById('qr').appendChild(svg);
  body.classList.add('site');
})();
