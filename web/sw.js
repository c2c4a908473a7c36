// Keeps the page's files so that the game plays offline once loaded: each request goes to the
// network first, so a new build shows at once, and falls back to the kept copy without one.
const CACHE = 'herd-site';
const FILES = ['./', 'index.html', 'style.css', 'page.js', 'replay.js', 'herd.js', 'herd.wasm',
               'manifest.webmanifest', 'icon.svg'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(
    fetch(request)
      .then((response) => {
        if (response.ok) {
          const copy = response.clone();
          caches.open(CACHE).then((cache) => cache.put(request, copy));
        }
        return response;
      })
      .catch(() => caches.match(request, {ignoreSearch: true}).then((kept) => kept || Promise.reject(new Error('offline')))));
});
