// Keeps the page playable offline: every file of the page is cached at install, and each
// request goes to the network first (so a new build shows), falling back to the cache. The
// pictures of both languages are drawn in the page; a page that had to fetch them names them.
'use strict';
var CACHE = 'tumbo-page';
var FILES = ['./', 'index.html', 'page.js', 'page.css', 'tumbo.js', 'tumbo.wasm',
  'picture_worker.js', 'pictures.js', 'pictures.wasm', 'manifest.webmanifest', 'icon-192.png',
  'icon-512.png'];

self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(CACHE).then(function (cache) {
    return cache.addAll(FILES);
  }).then(function () {
    return self.skipWaiting();
  }));
});

self.addEventListener('message', function (event) {
  if (!event.data || !Array.isArray(event.data.keep)) return;
  var files = event.data.keep.filter(function (f) { return /^pictures\/(en\/)?[a-z0-9]+\.tmb$/.test(f); });
  event.waitUntil(caches.open(CACHE).then(function (cache) { return cache.addAll(files); }));
});

self.addEventListener('activate', function (event) {
  event.waitUntil(self.clients.claim());
});

self.addEventListener('fetch', function (event) {
  if (event.request.method !== 'GET') return;
  event.respondWith(fetch(event.request).then(function (response) {
    if (response.ok && new URL(event.request.url).origin === location.origin) {
      var copy = response.clone();
      caches.open(CACHE).then(function (cache) { cache.put(event.request, copy); });
    }
    return response;
  }).catch(function () {
    return caches.match(event.request, { ignoreSearch: true });
  }));
});
