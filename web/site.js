// The page as an installed web app. Where it comes from an address in a secure context (https,
// or http on this machine), it registers the site's service worker, which keeps the site's files
// for use without a network, and then names the site's manifest and home-screen icon. Opened from
// a file (a secure context too, but with no site around it) it does nothing and asks for nothing.
// Only the site's index.html holds this script: the one-file page, which may be served alone,
// looks for no worker.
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
  // An index.html copied away from its site: the registration fails and the page names no
  // manifest it does not have.
  navigator.serviceWorker.register('sw.js', { updateViaCache: 'none' }).then(function (registration) {
    link('manifest', 'manifest.webmanifest');
    link('apple-touch-icon', 'apple-touch-icon.png');
    // A home-screen app brought back to the front is no new start, and the browser looks for a
    // new build only at one: look then too (it is fetched in the background and waits).
    document.addEventListener('visibilitychange', function () {
      if (document.visibilityState === 'visible') {
        registration.update().catch(function () {});
      }
    });
  }, function (error) {
    console.log('no service worker: ' + error);
  });
})();
