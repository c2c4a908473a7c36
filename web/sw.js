// Keeps one build of the site, so that the game plays offline and starts at once on a weak
// connection. The build writes its id and its files into the marks below (web/make_site.py);
// each build has a cache of its own, and a new worker deletes the older ones once no open page
// shows them: each page holds a shared lock named after its build's cache while it is open
// (page.js), and may still load a file of its own build, such as the replay player.
const BUILD = '@HERD_BUILD@';
const CACHE = 'herd-' + BUILD;
// Kept at the install: what a game needs.
const FILES = [/* @HERD_FILES@ */];
// Kept when first loaded, or when the page asks once its first game has ended: what only
// replays need, so that a first visit downloads no player of replays, and replays still play
// offline after that.
const LATER = [/* @HERD_LATER@ */];
// The hashed files this build's page names: a page that lacks them comes from another build
// (the host changed while this one was being kept) and is not kept under this one.
const PAGE_NEEDS = [/* @HERD_PAGE_NEEDS@ */];
// The page and the manifest keep their addresses from build to build; every other file has its
// content's hash in its name, so a kept copy of it is always right.
const FIXED = new Set(['index.html', 'manifest.webmanifest']);
// How long the page waits for the network before a kept copy answers.
const PATIENCE_MS = 3000;

const KEPT = new Set(FILES.concat(LATER));
const KEPT_LATER = new Set(LATER);

// The site's file a URL names, its query left out ('' for the site's own address); null for a
// URL outside the site.
function fileOf(url) {
  const u = new URL(url);
  const scope = new URL(self.registration.scope);
  if (u.origin !== scope.origin || !u.pathname.startsWith(scope.pathname)) return null;
  return decodeURIComponent(u.pathname.slice(scope.pathname.length));
}

// A navigation may not be answered with a response that followed a redirect: copy it.
async function plain(response) {
  if (!response.redirected) return response;
  return new Response(await response.blob(),
                      {status: response.status, statusText: response.statusText, headers: response.headers});
}

// Fetches every file of the build, then keeps them all: a failure keeps none of them.
async function keepBuild() {
  const responses = await Promise.all(FILES.map(async (name) => {
    // The page is asked for at the site's own address, where the visit that installs this
    // worker found it: the browser's copy is checked with the host, not downloaded again.
    const address = name === 'index.html' ? './' : name;
    const response = await fetch(new Request(address, {cache: FIXED.has(name) ? 'no-cache' : 'default'}));
    if (!response.ok) throw new Error(name + ': HTTP ' + response.status);
    return plain(response);
  }));
  const page = await responses[FILES.indexOf('index.html')].clone().text();
  if (!PAGE_NEEDS.every((name) => page.includes(name))) throw new Error('the host holds another build');
  const cache = await caches.open(CACHE);
  try {
    await Promise.all(FILES.map((name, i) => cache.put(name, responses[i])));
  } catch (error) {
    await caches.delete(CACHE);
    throw error;
  }
}

self.addEventListener('install', (event) => {
  event.waitUntil(keepBuild().then(() => self.skipWaiting()));
});

// Whether every other build's cache is an older one: this worker is the newest, with none
// being kept after it.
function newest() {
  const r = self.registration;
  return !r.installing && !r.waiting && (!self.serviceWorker || r.active === self.serviceWorker);
}

// Deletes the caches of older builds that no open page holds. Without locks, every older one.
async function prune() {
  const held = new Set();
  if (self.navigator.locks) {
    const locks = await self.navigator.locks.query();
    for (const lock of locks.held) held.add(lock.name);
  }
  const names = await caches.keys();
  if (!newest()) return;
  await Promise.all(names.filter((name) => name.startsWith('herd-') && name !== CACHE && !held.has(name))
                        .map((name) => caches.delete(name)));
}

self.addEventListener('activate', (event) => {
  event.waitUntil(prune().then(() => self.clients.claim()));
});

// Looks in this build's cache without opening it: opening would make the cache again, empty,
// after a newer worker has deleted it while this one still answers the page it loaded.
function kept(name) {
  return caches.match(name, {cacheName: CACHE});
}

// The browser's own copy of a URL, without the network; null when it has none.
function browserCopy(url) {
  return fetch(new Request(url, {cache: 'only-if-cached', mode: 'same-origin'}))
    .then((response) => response.ok ? response : null, () => null);
}

// The page to show without the network: the page of a newer build when the host has given one
// since this worker was installed (the browser still holds it, and every script, style and
// module it names), so that an upgrade the player has seen is not taken back while the newer
// build's worker is still keeping it; else this build's kept page.
async function pageWithoutNetwork(url) {
  const own = await kept('index.html');
  const seen = await browserCopy(url);
  if (!seen) return own;
  const text = await seen.clone().text();
  const build = /<meta name="herd-build" content="([^"]*)"/.exec(text);
  if (!build || build[1] === BUILD) return own;
  const needs = [...text.matchAll(/(?:src|href)="([^"\/]+\.[0-9a-f]{10}\.(?:js|css|wasm))"/g)].map((m) => m[1]);
  const found = await Promise.all(needs.map(async (name) => !!(await caches.match(name)) ||
                                                           !!(await browserCopy(new URL(name, url).href))));
  return needs.length && found.every(Boolean) ? seen : own;
}

// The page and the manifest: the network's answer, checked with the host on every visit, unless
// it has not come within PATIENCE_MS or fails; then the kept copy, or without the network the
// page last seen (pageWithoutNetwork). A late answer still refreshes the browser's own cache.
function fresh(event, name) {
  const network = fetch(new Request(event.request.url, {cache: 'no-cache', credentials: 'same-origin'}));
  event.waitUntil(network.catch(() => {}));
  const copy = kept(name);
  // Asked only once the network has failed: the browser's cache holds a URL back while a
  // request for it is under way.
  const offline = () => name === 'index.html' ? pageWithoutNetwork(event.request.url) : copy;
  const answer = network.then((response) => response.ok ? response : copy.then((k) => k || response),
                              (error) => offline().then((k) => k || Promise.reject(error)));
  const late = new Promise((resolve) => setTimeout(resolve, PATIENCE_MS)).then(() => copy)
                   .then((k) => k || answer);
  return Promise.race([answer, late]).then(plain);
}

// Keeps a file of LATER as the network gave it, in this build's cache only while it is there (a
// newer worker may have deleted it).
async function keepLater(name, response) {
  if (!response.ok || !(await caches.has(CACHE))) return;
  const cache = await caches.open(CACHE);
  await cache.put(name, await plain(response));
}

// Fetches and keeps every file of LATER not kept yet; a failure leaves it for its first use.
async function keepAllLater() {
  await Promise.all(LATER.map(async (name) => {
    if (await kept(name)) return;
    const response = await fetch(name).catch(() => null);
    if (response) await keepLater(name, response).catch(() => {});
  }));
}

// A hashed file: the kept copy, else the network (a page of a newer build, before its worker,
// or a file of LATER used for the first time, then kept).
function hashed(event, name) {
  return kept(name).then((k) => {
    if (k) return k;
    const network = fetch(event.request);
    if (KEPT_LATER.has(name)) {
      event.waitUntil(network.then((response) => keepLater(name, response.clone()), () => {}).catch(() => {}));
    }
    return network;
  });
}

// The page asks for the rest of the build once its first game has ended and it is idle.
self.addEventListener('message', (event) => {
  if (event.data === 'keep-later') event.waitUntil(keepAllLater());
});

// Another build's file, for a page of that build still open (or a newer one shown without the
// network): its cache's copy, else the network, else the browser's own copy. Its name holds its
// content's hash: any copy of it is right.
async function older(event, name) {
  for (const cache of await caches.keys()) {
    if (!cache.startsWith('herd-') || cache === CACHE) continue;
    const k = await caches.match(name, {cacheName: cache});
    if (k) return k;
  }
  return fetch(event.request).catch((error) => browserCopy(event.request.url).then((k) => k || Promise.reject(error)));
}

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  let name = fileOf(event.request.url);
  if (name === null) return;
  if (event.request.mode === 'navigate') {
    if (name !== '' && name !== 'index.html') return;
    name = 'index.html';
    // A page closed since may have left its build's cache to delete.
    event.waitUntil(prune());
  }
  if (FIXED.has(name)) {
    event.respondWith(fresh(event, name));
  } else if (KEPT.has(name)) {
    event.respondWith(hashed(event, name));
  } else if (name !== 'sw.js') {
    event.respondWith(older(event, name));
  }
});
