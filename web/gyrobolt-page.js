// The page around the game: the loading bar, the save folder kept in IndexedDB (read at once,
// in a worker, while the code downloads and compiles), sound on the
// first touch, the safe area's insets handed to the game, the browser's back gesture as the
// game's back key, no scrolling or zooming, the service worker that keeps the game for offline
// play, the screen kept awake in play, the sound held while the page is hidden, vibrations, the
// share sheet, the start-up art kept in IndexedDB, and a small hook (window.gyrobolt) that tests read the game's state through.
'use strict';

(function () {
  // When the loading's steps ended, in milliseconds since the navigation started (for tests);
  // the first, when this script started.
  const marks = { pageScript: performance.now() };
  const SAVE_DIR = '/save';
  // The art and sounds the game makes on a first visit, kept for the next ones (the game names
  // this folder too).
  const CACHE_DIR = '/cache';
  const canvas = document.getElementById('canvas');
  const fill = document.getElementById('fill');
  const statusLine = document.getElementById('status');
  const loading = document.getElementById('loading');

  // ---- the save and the kept art, read from IndexedDB at once ----
  // The game's file system keeps each folder in a database named after it (one record a file
  // or folder, keyed by its path). The page reads both while the code downloads and compiles,
  // each folder in one read-only transaction, so that what the game finds is one moment's
  // save, whole; the game's module lays the records into its folders before it starts
  // (preRun). A database that is missing, of another layout, or that cannot be read leaves
  // the reading to the file system itself, as before.
  const IDB_STORE = 'FILE_DATA';
  const IDB_VERSION = 21;  // the file system's own
  function readFolder(dir) {
    return new Promise((resolve) => {
      let req;
      try { req = indexedDB.open(dir, IDB_VERSION); } catch (e) { resolve(null); return; }
      // A first visit (or an older layout): the file system makes the database itself.
      req.onupgradeneeded = () => { req.transaction.abort(); };
      req.onerror = (e) => { e.preventDefault(); resolve(null); };
      req.onblocked = () => resolve(null);
      req.onsuccess = () => {
        const db = req.result;
        marks[dir.slice(1) + 'Opened'] = performance.now();
        const done = (v) => { db.close(); resolve(v); };
        if (!db.objectStoreNames.contains(IDB_STORE)) { done(null); return; }
        let keys, values;
        try {
          const tx = db.transaction([IDB_STORE], 'readonly');
          const store = tx.objectStore(IDB_STORE);
          store.getAllKeys().onsuccess = (e) => { keys = e.target.result; };
          store.getAll().onsuccess = (e) => { values = e.target.result; };
          tx.oncomplete = () => {
            marks[dir.slice(1) + 'Fetched'] = performance.now();
            done(keys && values && keys.length === values.length ? { keys, values } : null);
          };
          tx.onerror = (e) => { e.preventDefault(); done(null); };
          tx.onabort = () => done(null);
        } catch (e) {
          done(null);
        }
      };
    });
  }
  const readFolders = (dirs) => Promise.all(dirs.map(readFolder)).then((folders) => (folders.every(Boolean) ? folders : null), () => null);
  // Writes one record of a folder's database (as the file system writes it); resolves when the
  // write has ended, false when it could not be made.
  function putRecord(dir, path, entry) {
    return new Promise((resolve) => {
      let req;
      try { req = indexedDB.open(dir, IDB_VERSION); } catch (e) { resolve(false); return; }
      req.onupgradeneeded = () => { req.transaction.abort(); };
      req.onerror = (e) => { e.preventDefault(); resolve(false); };
      req.onsuccess = () => {
        const db = req.result;
        const done = (v) => { db.close(); resolve(v); };
        try {
          const tx = db.transaction([IDB_STORE], 'readwrite');
          tx.objectStore(IDB_STORE).put(entry, path);
          tx.oncomplete = () => done(true);
          tx.onerror = (e) => { e.preventDefault(); done(false); };
          tx.onabort = () => done(false);
        } catch (e) {
          done(false);
        }
      };
    });
  }
  // IndexedDB's reading and writing of the kept art's megabytes run in a worker of their own
  // when they can, so that they hold neither the page's thread nor its frames; the records
  // come and go whole (their bytes handed over, not copied). One worker a job.
  function inWorker(job, transfer) {
    return new Promise((resolve, reject) => {
      const source = `'use strict';
        const IDB_STORE = ${JSON.stringify(IDB_STORE)}, IDB_VERSION = ${IDB_VERSION}, marks = {};
        const readFolder = ${readFolder.toString()};
        const readFolders = ${readFolders.toString()};
        const putRecord = ${putRecord.toString()};
        onmessage = (e) => {
          if (e.data.put) { putRecord(e.data.dir, e.data.path, e.data.entry).then((ok) => postMessage({ ok })); return; }
          readFolders(e.data.read).then((folders) => {
            const buffers = new Set();
            for (const f of folders || []) for (const v of f.values) if (v && v.contents && v.contents.buffer) buffers.add(v.contents.buffer);
            for (const k in marks) marks[k] += performance.timeOrigin;
            postMessage({ folders, marks }, [...buffers]);
          });
        };`;
      const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
      const worker = new Worker(url);
      URL.revokeObjectURL(url);
      worker.onmessage = (e) => {
        worker.terminate();
        for (const k in e.data.marks || {}) marks[k] = e.data.marks[k] - performance.timeOrigin;
        resolve(e.data);
      };
      worker.onerror = (e) => { e.preventDefault(); worker.terminate(); reject(new Error(e.message)); };
      worker.postMessage(job, transfer || []);
    });
  }
  const earlyRead = (!('indexedDB' in window) ? Promise.resolve(null)
    : (() => { try { return inWorker({ read: [SAVE_DIR, CACHE_DIR] }).then((r) => r.folders); } catch (e) { return Promise.reject(e); } })()
      .catch(() => readFolders([SAVE_DIR, CACHE_DIR])))
    .then((folders) => { marks.storageFetched = performance.now(); return folders; });
  // Lays the records read into the mounted folders as the file system's own read does (folders
  // before the files in them, each with its mode and time, so that its next copy to IndexedDB
  // sees them unchanged); false when one could not be laid.
  function layFolders(FS, folders) {
    try {
      const records = [];
      // (Not an art file half-written by a visit that is gone, which a save's copy may have
      // caught: the file system's next copy takes it out of IndexedDB too.)
      const halfWritten = (path) => path.startsWith(CACHE_DIR + '/') && path.endsWith('.tmp');
      for (const f of folders) f.keys.forEach((k, i) => { if (!halfWritten(String(k))) records.push([String(k), f.values[i]]); });
      records.sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0));
      for (const [path, entry] of records) {
        if (FS.isDir(entry.mode)) FS.mkdirTree(path, entry.mode);
        else if (FS.isFile(entry.mode)) FS.writeFile(path, entry.contents, { canOwn: true });
        else throw new Error(path + ': not a file or a folder');
        FS.chmod(path, entry.mode);
        FS.utime(path, entry.timestamp, entry.timestamp);
      }
      return true;
    } catch (e) {
      console.warn('gyrobolt: the save read at once could not be laid out; reading it again:', e);
      return false;
    }
  }

  // ---- the canvas's sharpness: chosen by the frames that come on time ----
  // The game reads the ratio of device to CSS pixels through SDL (window.devicePixelRatio, which
  // the page answers for), so the canvas's backing store is the CSS size times `sharpness.used`; the
  // picture is the same at any ratio, only sharper or softer (the game lays its view out again
  // on a resize; touches are in CSS pixels). Drawing costs with the canvas's pixels, so the page
  // watches the intervals between frames over the last seconds, not single frames: when more
  // than a tenth of them are late it steps the ratio down (to about half the pixels at once),
  // and when they have stayed on time for longer it steps it up one level, at most to the
  // device's own ratio and a cap on the canvas's pixels.
  // A ratio that was late is not tried again for a while (longer each time), so that the
  // sharpness changes rarely. The change is made only at the start of one of the game's frames,
  // not while a shot is in flight (Module.gbBeforeFrame). The ratio a visit ends at is where the
  // next one starts; ?dpr=N pins it (screenshots and tests).
  const realRatio = window.devicePixelRatio || 1;
  const sharpness = (() => {
    const KEY = 'gyrobolt-pixel-ratio';
    // A phone's full sharpness (3 px per CSS px on 390 x 844) is the most the canvas holds: a
    // tablet or a desktop window is softer instead of drawing several times those pixels.
    const MAX_PIXELS = 1170 * 2532;
    const LEVELS = [1, 1.25, 1.5, 1.75, 2, 2.5, 3];
    const LOOK_MS = 2000;        // the window stepped down by
    const CALM_MS = 5000;        // the window stepped up by
    const SETTLE_MS = 1000;      // ignored after the first frame
    const CHANGED_MS = 500;      // ignored after each change
    const LATE_SHARE = 0.1;      // late frames in LOOK_MS that step down
    const CALM_SHARE = 0.02;     // late frames in CALM_MS under which it steps up
    const BARRED_MS = 30000;     // how long a late ratio is not tried again, doubled each time
    const params = new URLSearchParams(location.search);
    const pinned = Number(params.get('dpr'));
    const isPinned = params.has('dpr') && pinned >= 0.5 && pinned <= 4;
    if (params.has('dpr') && !isPinned) console.warn('gyrobolt: ?dpr must be a number from 0.5 to 4; the sharpness is chosen by the frames');
    const cssPixels = () => Math.max(1, innerWidth * innerHeight);
    // (A screen with fewer device pixels than CSS pixels, or a window too large for the cap,
    // gets its own ratio under 1 as its only level.)
    const top = () => Math.max(0.5, Math.min(realRatio, LEVELS[LEVELS.length - 1], Math.sqrt(MAX_PIXELS / cssPixels())));
    // The levels this page may use: the fixed steps under the top, and the top itself.
    const levels = () => { const t = top(); return LEVELS.filter((r) => r < t - 0.01).concat([t]); };
    const nearest = (r) => levels().reduce((a, b) => (Math.abs(b - r) < Math.abs(a - r) ? b : a));
    let stored = null;
    try { stored = Number(localStorage.getItem(KEY)) || null; } catch (e) { /* no storage: start low */ }
    const s = {
      pinned: isPinned,
      used: isPinned ? pinned : nearest(stored || LEVELS[0]),
      started: null,  // the ratio of the first frame
      changes: [],    // { at, from, to, late } for tests
    };
    let times = [];   // the start of each of the game's frames, over the last CALM_MS
    let quietFrom = 0;
    const barred = new Map();  // ratio -> { until, ms }
    function lateShare(since) {
      let n = 0, late = 0;
      const d = [];
      for (let i = 1; i < times.length; i++) if (times[i - 1] >= since) d.push(times[i] - times[i - 1]);
      if (d.length < 20) return null;
      // The display's period: the shorter intervals (a 60, 90 or 120 Hz screen); late is half a
      // period more than that.
      const sorted = d.slice().sort((a, b) => a - b);
      const period = Math.min(1000 / 60, Math.max(1000 / 144, sorted[Math.floor(0.1 * sorted.length)]));
      for (const x of d) { n++; if (x > 1.5 * period) late++; }
      return late / n;
    }
    function change(to, now, late) {
      const from = s.used;
      if (to === from) return;
      s.changes.push({ at: Math.round(now), from, to, late: Number(late.toFixed(3)) });
      s.used = to;
      if (!s.pinned) try { localStorage.setItem(KEY, String(to)); } catch (e) { /* kept for this visit only */ }
      times = [];
      quietFrom = now + CHANGED_MS;
      // SDL's resize handler reads the new ratio and resizes the canvas's backing store now;
      // the game sees the new drawable in this frame's events.
      window.dispatchEvent(new Event('resize'));
    }
    let frames = 0;
    let pinRequest;  // undefined: none; null: free the ratio; a number: pin it
    // Called by the game at the start of each frame; `free` is false while a shot is in flight.
    s.beforeFrame = (free) => {
      const now = performance.now();
      if (s.started === null) { s.started = s.used; quietFrom = now + SETTLE_MS; }
      if (pinRequest !== undefined) {
        const r = pinRequest;
        pinRequest = undefined;
        s.pinned = r !== null;
        if (s.pinned) change(r, now, 0); else quietFrom = now + SETTLE_MS;
        return;
      }
      // A window made smaller (or turned) may leave the ratio above what it may have now.
      if (!s.pinned && s.used > top() + 0.01) { change(top(), now, 0); return; }
      // A frame after a long gap (the page was hidden, or the game stalled) starts the count again.
      if (times.length && now - times[times.length - 1] > 250) times = [];
      times.push(now);
      while (times.length && times[0] < now - CALM_MS) times.shift();
      if (s.pinned || now < quietFrom || !free || ++frames % 10) return;
      const lv = levels();
      const at = lv.indexOf(nearest(s.used));
      const late = lateShare(Math.max(quietFrom, now - LOOK_MS));
      if (late === null) return;
      if (late > LATE_SHARE && now - Math.max(quietFrom, times[0]) >= LOOK_MS - 100 && at > 0) {
        const b = barred.get(s.used);
        const ms = b ? b.ms * 2 : BARRED_MS;
        barred.set(s.used, { until: now + ms, ms });
        // Half the pixels: the highest level at most 1/sqrt(2) of this one.
        const down = lv.filter((r) => r <= s.used / Math.SQRT2 + 0.01);
        change(down.length ? down[down.length - 1] : lv[0], now, late);
        return;
      }
      if (at < lv.length - 1 && now - Math.max(quietFrom, times[0]) >= CALM_MS - 100) {
        const calm = lateShare(Math.max(quietFrom, now - CALM_MS));
        const next = lv[at + 1];
        const b = barred.get(next);
        if (calm !== null && calm < CALM_SHARE && !(b && now < b.until)) change(next, now, calm);
      }
    };
    // Tests pin the ratio while the game runs, from the start of the next frame (null frees it).
    s.pin = (r) => { pinRequest = r === null ? null : Number(r); };
    return s;
  })();
  try {
    Object.defineProperty(window, 'devicePixelRatio', { configurable: true, get: () => sharpness.used });
  } catch (e) { /* the browser keeps its own: the canvas is drawn at full sharpness */ }

  // ---- loading: the game's files, counted byte by byte ----
  // The build step writes the hashed file names and their sizes here; a page served straight
  // from the build folder uses the plain names.
  const BUILD = /*@CONFIG@*/null || {
    files: { 'gyrobolt.js': 'gyrobolt.js', 'gyrobolt.wasm': 'gyrobolt.wasm', 'gyrobolt.data': 'gyrobolt.data' },
    sizes: {},
  };
  // The downloads fill the bar to DOWNLOAD; the start-up (the code compiled, the save read,
  // the game set up) the rest, up to its first frame.
  const DOWNLOAD = 0.85;
  const got = { 'gyrobolt.wasm': 0, 'gyrobolt.data': 0 };
  const total = () => Object.keys(got).reduce((n, k) => n + (BUILD.sizes[k] || 0), 0);
  let shown = 0;
  function showProgress(fraction, text) {
    shown = Math.max(shown, Math.min(1, fraction));
    fill.style.width = (100 * shown).toFixed(1) + '%';
    if (text) statusLine.textContent = text;
  }
  function showBytes() {
    const t = total();
    if (!t) return;
    const n = Object.values(got).reduce((a, b) => a + b, 0);
    showProgress(DOWNLOAD * Math.min(1, n / t), 'Loading… ' + Math.round(100 * Math.min(1, n / t)) + ' %');
  }
  // A response whose body counts its bytes (decompressed) into got[key] as they arrive.
  function counted(key) {
    return fetch(BUILD.files[key]).then((resp) => {
      if (!resp.ok) throw new Error(BUILD.files[key] + ': ' + resp.status);
      if (!BUILD.sizes[key]) BUILD.sizes[key] = Number(resp.headers.get('Content-Length')) || 0;
      const reader = resp.body.getReader();
      const body = new ReadableStream({
        async pull(ctl) {
          const { done, value } = await reader.read();
          if (done) { ctl.close(); return; }
          got[key] += value.byteLength;
          showBytes();
          ctl.enqueue(value);
        },
      });
      return new Response(body, { headers: { 'Content-Type': resp.headers.get('Content-Type') || 'application/octet-stream' } });
    });
  }
  // The code is compiled as it arrives, from the counted download, from the page's start on
  // (beside the assets' download and the game's script), and instantiated when the script asks.
  // A page the service worker serves has the code in its cache: the bytes come at once, so they
  // are not counted, and the browser compiles them straight from the worker's answer, off the
  // page's thread (and may keep the compiled code for the next visit).
  const fromWorker = !!(navigator.serviceWorker && navigator.serviceWorker.controller);
  const codeResponse = fromWorker
    ? fetch(BUILD.files['gyrobolt.wasm']).then((resp) => {
      if (!resp.ok) throw new Error(BUILD.files['gyrobolt.wasm'] + ': ' + resp.status);
      got['gyrobolt.wasm'] = BUILD.sizes['gyrobolt.wasm'] || 0;
      showBytes();
      return resp;
    })
    : counted('gyrobolt.wasm');
  const wasmModule = codeResponse.then((resp) => (WebAssembly.compileStreaming
    ? WebAssembly.compileStreaming(resp) : resp.arrayBuffer().then((b) => WebAssembly.compile(b))))
    .then((module) => { marks.codeCompiled = performance.now(); return module; });
  wasmModule.catch(() => {});  // said when the script asks for it
  let packedAssets = null;
  function failed(what, err) {
    statusLine.textContent = 'The game could not be loaded (' + what + '): ' + err.message;
    console.warn('gyrobolt:', what, err);
  }

  // ---- the save folder: IndexedDB under a folder of the browser's file system ----
  let syncing = false;
  let syncAgain = false;
  let syncs = 0;
  let syncError = null;
  let artWritten = false;
  let storageReadBy = null;  // 'page' or 'file system': which read filled the folders
  const syncWaiters = [];
  function syncNow() {
    if (syncing) { syncAgain = true; return; }
    syncing = true;
    Module.FS.syncfs(false, (err) => {
      syncing = false;
      if (err) { syncError = String(err); console.warn('gyrobolt: the save could not be kept:', err); }
      else syncs++;
      if (artWritten && !marks.artCopied) marks.artCopied = performance.now();
      if (syncAgain) { syncAgain = false; syncNow(); return; }
      while (syncWaiters.length) syncWaiters.shift()();
    });
  }

  // The start-up art the game wrote on a first visit goes to IndexedDB from a worker, as the
  // file system would copy it (the same record: its bytes, mode and time, so that the file
  // system's next copy finds it there and leaves it), and then the folders are copied as after
  // a save. Serialising its megabytes for IndexedDB on the page's thread held it for a third of
  // a second at CPU 4x. A save meanwhile is copied at once as always (and then copies the art
  // itself, on the page's thread, as before). Without a worker the file system copies it.
  let artCopying = false;
  const ART_SLICE = 1 << 20;  // bytes copied out of the file in one task between frames
  function keepArt() {
    const path = CACHE_DIR + '/startup-art.bin';
    const fallBack = (why) => {
      if (why) console.warn('gyrobolt: the start-up art was copied by the file system instead:', why);
      artCopying = false;
      syncNow();
    };
    let st, node;
    try {
      st = Module.FS.stat(path);
      node = Module.FS.lookupPath(path).node;
    } catch (e) {
      fallBack(null);  // no file: nothing of its own to copy
      return;
    }
    // A copy of its own, handed to the worker whole; made a megabyte a task, so that the frames
    // go on between (the file does not change meanwhile: it is checked after).
    const contents = new Uint8Array(st.size);
    let at = 0;
    const copySlice = () => {
      try {
        const now = Module.FS.stat(path);
        if (now.size !== st.size || now.mtime.getTime() !== st.mtime.getTime() || !node.contents) throw new Error('the file changed');
        const end = Math.min(st.size, at + ART_SLICE);
        contents.set(node.contents.subarray(at, end), at);
        at = end;
      } catch (e) {
        fallBack(e.message);
        return;
      }
      if (at < st.size) { setTimeout(copySlice, 0); return; }
      const job = { put: true, dir: CACHE_DIR, path, entry: { timestamp: st.mtime, mode: st.mode, contents } };
      let sent;
      try { sent = inWorker(job, [contents.buffer]); } catch (e) { sent = Promise.reject(e); }
      sent.then((r) => (r.ok ? null : 'IndexedDB refused it'), (e) => e.message).then((why) => fallBack(why));
    };
    copySlice();
  }

  // ---- the game's module ----
  const Module = window.Module = {
    canvas,
    // ?seed=N fixes the random source, as --seed does on the desktop; ?timing prints the
    // start-up's phases to the console, as --timing does.
    arguments: ['--save-dir', SAVE_DIR].concat(
      /^\d+$/.test(new URLSearchParams(location.search).get('seed') || '')
        ? ['--seed', new URLSearchParams(location.search).get('seed')] : [],
      new URLSearchParams(location.search).has('timing') ? ['--timing'] : []),
    preRun: [function () {
      // The start-up art is this build's only: the game tells builds apart by its code's
      // hashed name (a page served from the build folder has none, and keeps no art).
      const code = BUILD.files['gyrobolt.wasm'];
      if (code !== 'gyrobolt.wasm') Module.ENV.GYROBOLT_BUILD = code;
      for (const dir of [SAVE_DIR, CACHE_DIR]) {
        Module.FS.mkdir(dir);
        Module.FS.mount(Module.IDBFS || IDBFS, {}, dir);
      }
      // The game starts once both folders hold what IndexedDB kept: from the page's own read
      // when it worked, else by the file system's read (which fills both folders at once, and
      // skips what the page's read laid already).
      Module.addRunDependency('gyrobolt-save');
      const ready = (how) => {
        marks.storageRead = performance.now();
        storageReadBy = how;
        Module.removeRunDependency('gyrobolt-save');
      };
      earlyRead.then((folders) => {
        if (folders && layFolders(Module.FS, folders)) { ready('page'); return; }
        Module.FS.syncfs(true, (err) => {
          if (err) console.warn('gyrobolt: no saved game could be read:', err);
          ready('file system');
        });
      });
    }],
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    locateFile: (name) => BUILD.files[name] || name,
    // The packed assets were fetched (and counted) before the game's script was started.
    getPreloadedPackage: (name) => packedAssets,
    // The code compiled since the page's start.
    instantiateWasm: (imports, receive) => {
      wasmModule
        .then((module) => WebAssembly.instantiate(module, imports).then((instance) => {
          marks.codeReady = performance.now();
          showProgress(DOWNLOAD + 0.05, 'Starting…');
          receive(instance, module);
        }))
        .catch((e) => failed('the code', e));
      return {};
    },
    // (No setStatus: with one the game's runtime starts a timer later, which a slow phone's
    // frames of the loading bar may hold further.)
    monitorRunDependencies: (left) => {
      if (left === 0) showProgress(DOWNLOAD + 0.1, 'Starting…');
    },
    onRuntimeInitialized: () => { marks.mainStarts = performance.now(); },
    onAbort: (what) => { statusLine.textContent = 'The game stopped: ' + what; loading.classList.remove('done'); },
    // Called by the game.
    gbSaved: () => syncNow(),
    // (The copy starts in a task of its own, after the frame that wrote the file.)
    gbArtKept: () => { artWritten = true; artCopying = true; marks.artKept = performance.now(); setTimeout(keepArt, 0); },
    gbFirstFrame: () => {
      hook.firstFrameMs = performance.now();  // since the navigation started
      // The frame is on its way to the screen once the frame function has returned; the next
      // animation frame comes when the browser has taken it (a player's first frame, as near
      // as the page can see it).
      requestAnimationFrame(() => { hook.firstFrameShownMs = performance.now(); });
      showProgress(1);
      loading.classList.add('done');
      started = true;
      registerWorker();
    },
    gbBeforeFrame: (free) => sharpness.beforeFrame(free),
    gbEnded: () => { syncNow(); statusLine.textContent = 'Thanks for playing'; loading.classList.remove('done'); },
  };

  // The packed assets, then the game's script (the browser has it already: the page asked for
  // it at once), which takes the code compiling since the page's start. From the service
  // worker the script runs at once and fetches the assets itself (from the worker's cache).
  function startScript() {
    const script = document.createElement('script');
    script.src = BUILD.files['gyrobolt.js'];
    script.onerror = () => failed('the script', new Error(script.src));
    document.body.appendChild(script);
  }
  if (fromWorker) {
    startScript();
  } else {
    counted('gyrobolt.data')
      .then((resp) => resp.arrayBuffer())
      .then((data) => {
        packedAssets = data;
        marks.dataLoaded = performance.now();
        startScript();
      })
      .catch((e) => failed('the assets', e));
  }

  // ---- the service worker: the game opens offline, and a new build comes in whole ----
  // The worker is registered once the game runs, so that on a first visit its copy of the
  // files comes from the browser's cache and not a second time over the network. A new
  // build it finds waits, fetched whole, until this page has started (everything it needs is
  // then in memory): it takes over at once and the next visit opens it.
  let started = false;
  let registration = null;
  function offerUpdate() {
    if (started && registration && registration.waiting) registration.waiting.postMessage({ gyrobolt: 'take-over' });
  }
  function registerWorker() {
    if (!('serviceWorker' in navigator) || !/^(https:|http:\/\/(localhost|127\.0\.0\.1)[:/])/.test(location.href)) return;
    // A new build may already be installing when the registration comes back (the browser
    // looks for one at every visit): its updatefound is gone by then, so it is watched too.
    // An install that fails (a file that did not come) is tried once more a second later.
    let retried = false;
    const watch = (next) => {
      if (next) next.addEventListener('statechange', () => {
        if (next.state === 'installed') offerUpdate();
        if (next.state === 'redundant' && !retried && registration && !registration.waiting && registration.active !== next) {
          retried = true;
          setTimeout(() => registration.update().catch(() => {}), 1000);
        }
      });
    };
    navigator.serviceWorker.register('sw.js').then((reg) => {
      registration = reg;
      watch(reg.installing);
      reg.addEventListener('updatefound', () => watch(reg.installing));
      offerUpdate();
    }).catch((e) => console.warn('gyrobolt: no offline copy:', e));
  }

  // ---- sound starts on the first touch, as browsers require ----
  function resumeSound() {
    const ctx = Module.SDL2 && Module.SDL2.audioContext;
    if (ctx && ctx.state !== 'running') ctx.resume();
  }
  for (const type of ['pointerdown', 'touchend', 'keydown', 'mousedown'])
    window.addEventListener(type, resumeSound, { capture: true, passive: true });

  // ---- the screen stays awake while a game is in progress ----
  // The game says when a game starts and ends (Module.gbPlaying); a hidden page loses the
  // lock, and gets it again when it comes back with the game still on.
  let playing = false;
  let wakeLock = null;
  let wakeLocks = 0;
  async function keepAwake() {
    if (!playing || wakeLock || document.visibilityState !== 'visible' || !navigator.wakeLock) return;
    try {
      const lock = await navigator.wakeLock.request('screen');
      if (!playing || document.visibilityState !== 'visible') { lock.release(); return; }
      wakeLock = lock;
      wakeLocks++;
      lock.addEventListener('release', () => { if (wakeLock === lock) wakeLock = null; });
    } catch (e) {
      console.warn('gyrobolt: the screen may dim:', e.message);
    }
  }
  function letSleep() {
    if (wakeLock) { const lock = wakeLock; wakeLock = null; lock.release(); }
  }
  Module.gbPlaying = (on) => { playing = !!on; if (playing) keepAwake(); else letSleep(); };

  // ---- vibrations, where the browser has them (the game's switch decides whether) ----
  const vibrations = [];
  Module.gbVibrate = (ms) => {
    vibrations.push(ms);
    if (navigator.vibrate) navigator.vibrate(ms);
  };

  // ---- Share: the phone's share sheet with the picture, else the picture as a download ----
  // The game writes the picture into its file system and asks; the answer goes back to it
  // (0 shared, 1 not shared, 2 offered as a download).
  let lastShare = null;
  Module.gbShare = (id, filePath, subject, text) => {
    const answer = (result) => { if (Module._gb_share_done) Module._gb_share_done(id, result); };
    let bytes;
    try { bytes = Module.FS.readFile(filePath); } catch (e) { console.warn('gyrobolt: no picture to share:', e); answer(1); return; }
    const name = filePath.split('/').pop() || 'gyrobolt.png';
    const file = new File([bytes], name, { type: 'image/png' });
    const download = () => {
      const href = URL.createObjectURL(file);
      const a = document.createElement('a');
      a.href = href;
      a.download = name;
      document.body.appendChild(a);
      a.click();
      a.remove();
      setTimeout(() => URL.revokeObjectURL(href), 60000);
      lastShare = { via: 'download', name, bytes: bytes.length };
      answer(2);
    };
    const data = { files: [file], title: subject, text };
    if (navigator.share && navigator.canShare && navigator.canShare(data)) {
      lastShare = { via: 'share-sheet', name, bytes: bytes.length };
      navigator.share(data).then(() => answer(0), (e) => {
        // Dismissed by the player: not shared. Refused by the browser: offered as a download.
        if (e && e.name === 'AbortError') answer(1); else download();
      });
    } else {
      download();
    }
  };

  // ---- the page going away or out of sight saves at once, and holds its sound ----
  let soundHeld = false;
  function hidden() {
    letSleep();
    const ctx = Module.SDL2 && Module.SDL2.audioContext;
    if (ctx && ctx.state === 'running') { soundHeld = true; ctx.suspend(); }
    if (!Module._gb_pause) return;
    Module._gb_pause(1);
    syncNow();
  }
  function shownAgain() {
    const ctx = Module.SDL2 && Module.SDL2.audioContext;
    if (soundHeld && ctx) { soundHeld = false; ctx.resume(); }
    keepAwake();
  }
  document.addEventListener('visibilitychange', () => { if (document.visibilityState === 'hidden') hidden(); else shownAgain(); });
  window.addEventListener('pagehide', hidden);

  // ---- the browser's back gesture is the game's back key ----
  // The page keeps two entries of its own, a base and a top; going back from the top to the
  // base asks the game, and the top is laid again, so the player stays on the page. A reload
  // finds them already there.
  if (!history.state || !history.state.gyrobolt) {
    history.replaceState({ gyrobolt: 'base' }, '');
    history.pushState({ gyrobolt: 'top' }, '');
  }
  window.addEventListener('popstate', (e) => {
    if (!e.state || e.state.gyrobolt !== 'base') return;
    if (Module._gb_back) Module._gb_back();
    history.pushState({ gyrobolt: 'top' }, '');
  });

  // ---- the safe area: the game keeps its controls clear of a notch and the home bar ----
  // A hidden probe padded by env(safe-area-inset-*) says the insets in CSS pixels.
  const probe = document.createElement('div');
  probe.style.cssText = 'position:fixed;left:0;top:0;width:0;height:0;visibility:hidden;pointer-events:none;' +
    'padding:env(safe-area-inset-top,0px) env(safe-area-inset-right,0px) env(safe-area-inset-bottom,0px) env(safe-area-inset-left,0px)';
  document.body.appendChild(probe);
  function safeArea() {
    if (!Module._gb_safe_area) return;
    const cs = getComputedStyle(probe);
    const px = (v) => parseFloat(v) || 0;
    Module._gb_safe_area(px(cs.paddingLeft), px(cs.paddingTop), px(cs.paddingRight), px(cs.paddingBottom));
  }
  window.addEventListener('resize', safeArea);
  window.addEventListener('orientationchange', safeArea);
  if (window.visualViewport) window.visualViewport.addEventListener('resize', safeArea);
  Module.postRun = [safeArea];

  // ---- no scrolling, zooming or text selection while playing ----
  const stop = (e) => { if (e.cancelable) e.preventDefault(); };
  document.addEventListener('touchmove', stop, { passive: false });
  document.addEventListener('gesturestart', stop, { passive: false });
  document.addEventListener('dblclick', stop, { passive: false });
  document.addEventListener('wheel', (e) => { if (e.ctrlKey) stop(e); }, { passive: false });

  // ---- the test hook ----
  const hook = window.gyrobolt = {
    // When the first frame's function ended, and the next animation frame after it (the first
    // frame taken by the browser), in milliseconds since the navigation started.
    firstFrameMs: null,
    firstFrameShownMs: null,
    // The game's state, as the headless --dump-state writes it.
    state: () => (Module._gb_state ? JSON.parse(Module.UTF8ToString(Module._gb_state())) : null),
    // A few of the state's game fields (nowGameStatus, playStatus, isShootable, inputAllowed),
    // cheap enough to ask between the frames a test measures.
    status: () => (Module._gb_status ? JSON.parse(Module.UTF8ToString(Module._gb_status())) : null),
    // Frame-function times since the last call.
    frameStats: () => (Module._gb_frame_stats ? JSON.parse(Module.UTF8ToString(Module._gb_frame_stats())) : null),
    // Resolves once every save so far has been copied to IndexedDB.
    saved: () => new Promise((resolve) => { if (!syncing) resolve(); else syncWaiters.push(resolve); }),
    syncs: () => syncs,
    // Whether this visit wrote the start-up art (a first visit of a build), and whether every
    // copy to IndexedDB since has ended.
    artWritten: () => artWritten,
    marks: () => Object.assign({}, marks),
    storageReadBy: () => storageReadBy,
    synced: () => !syncing && !artCopying,
    syncError: () => syncError,
    // Where to touch, as fractions of the canvas: a design point, or a shown button's centre.
    designPoint: (x, y) => (Module._gb_design_point ? JSON.parse(Module.UTF8ToString(Module._gb_design_point(x, y))) : null),
    button: (handler) => (Module.ccall ? JSON.parse(Module.ccall('gb_button', 'string', ['string'], [handler])) : null),
    soundState: () => (Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : 'none'),
    // 'held' while the screen is kept awake, else 'none'; and how many times it was taken.
    wakeLock: () => (wakeLock ? 'held' : 'none'),
    wakeLocks: () => wakeLocks,
    build: () => (registration && registration.active ? new Promise((resolve) => {
      navigator.serviceWorker.addEventListener('message', function answer(e) {
        if (e.data && e.data.gyrobolt === 'build') { navigator.serviceWorker.removeEventListener('message', answer); resolve(e.data.build); }
      });
      registration.active.postMessage({ gyrobolt: 'build' });
      setTimeout(() => resolve(null), 2000);  // a worker replaced meanwhile answers nothing
    }) : Promise.resolve(null)),
    files: BUILD.files,
    vibrations: () => vibrations.slice(),
    // How the last share went: { via: 'share-sheet' | 'download', name, bytes }, or null.
    lastShare: () => lastShare,
    // The canvas's sharpness: the device's ratio, the one used now, the first frame's, whether
    // pinned, and each change the page made ({ at, from, to, late }).
    pixelRatio: () => ({ real: realRatio, used: sharpness.used, started: sharpness.started, pinned: sharpness.pinned,
                         changes: sharpness.changes.slice() }),
    // Pins the sharpness now, at the start of the next frame (null lets the frames choose again).
    pinPixelRatio: (r) => sharpness.pin(r),
  };
})();
