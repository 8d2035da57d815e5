// The page as an installed web app. Where it comes from an address in a secure context (https,
// or http on this machine), it registers the site's service worker, which keeps the site's files
// for use without a network, and then names the site's manifest and home-screen icon. Opened from
// a file (a secure context too, but with no site around it) it does nothing and asks for nothing.
(function () {
  'use strict';
  if (!window.isSecureContext || !/^https?:$/.test(location.protocol) || !('serviceWorker' in navigator)) {
    return;
  }
  function link(rel, href) {
    var element = document.createElement('link');
    element.rel = rel;
    element.href = href;
    document.head.appendChild(element);
  }
  // The one-file page served on its own has no site beside it: then the registration fails and
  // the page names no manifest it does not have.
  navigator.serviceWorker.register('sw.js', { updateViaCache: 'none' }).then(function () {
    link('manifest', 'manifest.webmanifest');
    link('apple-touch-icon', 'apple-touch-icon.png');
  }, function (error) {
    console.log('no service worker: ' + error);
  });
})();
