// Keeps the page's files for play without a network. Online, every request goes to the
// network first (so a new build shows at once) and refreshes the copy; offline the copy
// answers.
const kCache = 'cooldad-v2';
const kFiles = [
  './',
  'index.html',
  'cooldad.html',
  'cooldad.js',
  'cooldad.wasm',
  'favicon.ico',
  'cooldad.webmanifest',
  'icon-192.png',
  'icon-512.png',
];

self.addEventListener('install', (event) => {
  event.waitUntil(
      caches.open(kCache).then((cache) => cache.addAll(kFiles)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
                      .then(
                          (names) => Promise.all(
                              names.filter((n) => n !== kCache).map((n) => caches.delete(n))))
                      .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(fetch(request)
                        .then((response) => {
                          if (response.ok) {
                            const copy = response.clone();
                            event.waitUntil(
                                caches.open(kCache).then((cache) => cache.put(request, copy)));
                          }
                          return response;
                        })
                        .catch(
                            () => caches.match(request, {ignoreSearch: true})
                                      .then((cached) => cached || Response.error())));
});
