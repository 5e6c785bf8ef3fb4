// The game's service worker: it keeps one build's files in a cache named after that build and
// answers the page from it, so the game opens with no network. A new build is fetched whole
// into a cache of its own while the old one goes on serving; it takes over only when a page
// that has everything it needs in memory says so (a started game), and then deletes the old
// cache. A page therefore never gets the new game's script with the old game's code.
// The build step writes the build's name and its files over the two lines below.
'use strict';
const BUILD = '@BUILD@';
const FILES = ['@FILES@'];
const CACHE = 'gyrobolt-' + BUILD;
const PAGE = 'index.html';

self.addEventListener('install', (event) => {
  // All or nothing: addAll fails the install when any file is missing. The hashed files may
  // come from the browser's cache; the page, whose name does not change, is asked for again.
  event.waitUntil(caches.open(CACHE).then((cache) =>
    cache.addAll(FILES.map((f) => new Request(f, { cache: f === PAGE ? 'no-cache' : 'default' })))));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('gyrobolt-') && n !== CACHE).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

self.addEventListener('message', (event) => {
  if (event.data && event.data.gyrobolt === 'take-over') self.skipWaiting();
  if (event.data && event.data.gyrobolt === 'build') event.source.postMessage({ gyrobolt: 'build', build: BUILD });
});

let opened = null;  // this build's cache, opened once for all the answers
self.addEventListener('fetch', (event) => {
  const req = event.request;
  if (req.method !== 'GET' || new URL(req.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    opened = opened || caches.open(CACHE);
    const cache = await opened;
    // Every address of the page (?seed=3, the start address) is the one page. A file is looked
    // up by its address, which is quick; only an address with a query is matched without it (a
    // match that ignores the query reads every entry of the cache, a few tens of milliseconds
    // on a slow phone for each of the start's files).
    const hit = req.mode === 'navigate' ? await cache.match(PAGE)
      : new URL(req.url).search ? await cache.match(req, { ignoreSearch: true }) : await cache.match(req);
    return hit || fetch(req);
  })());
});
