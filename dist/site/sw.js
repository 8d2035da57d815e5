// The site's service worker. It keeps the files of one build in a cache named after their
// content and answers the site's requests from it, network or none. A newer build (the browser
// looks for one whenever the app starts) is fetched in the background and waits until no page of
// the app is open: a lesson in progress is never reloaded, the next start runs the new build, and
// its activation drops the caches of older ones.
'use strict';

// The next line is written by tools/webpage/build_site.py: the cache's name and the site's files.
var SITE = {"cache": "potoran-5bf5aaf0f29c923d0616", "files": ["apple-touch-icon.png", "check.html", "class.html", "guide.html", "icon-192.png", "icon-512.png", "icon-maskable-512.png", "index.html", "manifest.webmanifest"]};

self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(SITE.cache).then(function (cache) {
    // Past the browser's HTTP cache, so that a new build is never mixed with an old file.
    return cache.addAll(SITE.files.map(function (name) {
      return new Request(name, { cache: 'reload' });
    }));
  }));
});

self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (name) {
      return name.indexOf('potoran-') === 0 && name !== SITE.cache;
    }).map(function (name) {
      return caches.delete(name);
    }));
  }).then(function () {
    return self.clients.claim();
  }));
});

self.addEventListener('fetch', function (event) {
  var request = event.request;
  if (request.method !== 'GET') {
    return;
  }
  var url = new URL(request.url);
  var scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || url.pathname.indexOf(scope.pathname) !== 0) {
    return;
  }
  // The folder's own address is its index.html; a query (a link card's tracking, say) is ignored.
  var name = url.pathname.slice(scope.pathname.length) || 'index.html';
  if (SITE.files.indexOf(name) < 0) {
    return;
  }
  event.respondWith(caches.open(SITE.cache).then(function (cache) {
    return cache.match(name).then(function (kept) {
      return kept || fetch(request);
    });
  }));
});

// The device check (device_check.js) asks which cache this build keeps its files in, and which
// files they are, to tell whether every one of them is there.
self.addEventListener('message', function (event) {
  var port = event.ports && event.ports[0];
  if (port && event.data && event.data.potoran === 'site') port.postMessage(SITE);
});
