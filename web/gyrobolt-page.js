// The page around the game: the loading bar, the save folder kept in IndexedDB, sound on the
// first touch, the safe area's insets handed to the game, the browser's back gesture as the
// game's back key, no scrolling or zooming, and a small hook (window.gyrobolt) that tests read
// the game's state through.
'use strict';

(function () {
  const SAVE_DIR = '/save';
  const canvas = document.getElementById('canvas');
  const fill = document.getElementById('fill');
  const statusLine = document.getElementById('status');
  const loading = document.getElementById('loading');

  // ---- the save folder: IndexedDB under a folder of the browser's file system ----
  let syncing = false;
  let syncAgain = false;
  let syncs = 0;
  let syncError = null;
  const syncWaiters = [];
  function syncNow() {
    if (syncing) { syncAgain = true; return; }
    syncing = true;
    Module.FS.syncfs(false, (err) => {
      syncing = false;
      if (err) { syncError = String(err); console.warn('gyrobolt: the save could not be kept:', err); }
      else syncs++;
      if (syncAgain) { syncAgain = false; syncNow(); return; }
      while (syncWaiters.length) syncWaiters.shift()();
    });
  }

  // ---- the game's module ----
  const Module = window.Module = {
    canvas,
    // ?seed=N fixes the random source, as --seed does on the desktop.
    arguments: ['--save-dir', SAVE_DIR].concat(
      /^\d+$/.test(new URLSearchParams(location.search).get('seed') || '')
        ? ['--seed', new URLSearchParams(location.search).get('seed')] : []),
    preRun: [function () {
      Module.FS.mkdir(SAVE_DIR);
      Module.FS.mount(Module.IDBFS || IDBFS, {}, SAVE_DIR);
      Module.addRunDependency('gyrobolt-save');
      Module.FS.syncfs(true, (err) => {
        if (err) console.warn('gyrobolt: no saved game could be read:', err);
        Module.removeRunDependency('gyrobolt-save');
      });
    }],
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    setStatus: (text) => {
      // "Downloading data... (loaded/total)" while the packed assets come in.
      const m = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(text || '');
      if (m) fill.style.width = Math.round(100 * Number(m[1]) / Math.max(1, Number(m[2]))) + '%';
      if (text) statusLine.textContent = text.replace(/\s*\(.*\)$/, '').replace('...', '…');
    },
    monitorRunDependencies: (left) => {
      if (left === 0) { fill.style.width = '100%'; statusLine.textContent = 'Starting…'; }
    },
    onAbort: (what) => { statusLine.textContent = 'The game stopped: ' + what; loading.classList.remove('done'); },
    // Called by the game.
    gbSaved: () => syncNow(),
    gbFirstFrame: () => {
      hook.firstFrameMs = performance.now();  // since the navigation started
      loading.classList.add('done');
    },
    gbEnded: () => { syncNow(); statusLine.textContent = 'Thanks for playing'; loading.classList.remove('done'); },
  };

  // ---- sound starts on the first touch, as browsers require ----
  function resumeSound() {
    const ctx = Module.SDL2 && Module.SDL2.audioContext;
    if (ctx && ctx.state !== 'running') ctx.resume();
  }
  for (const type of ['pointerdown', 'touchend', 'keydown', 'mousedown'])
    window.addEventListener(type, resumeSound, { capture: true, passive: true });

  // ---- the page going away or out of sight saves at once ----
  function hidden() {
    if (!Module._gb_pause) return;
    Module._gb_pause(1);
    syncNow();
  }
  document.addEventListener('visibilitychange', () => { if (document.visibilityState === 'hidden') hidden(); });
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
    firstFrameMs: null,
    // The game's state, as the headless --dump-state writes it.
    state: () => (Module._gb_state ? JSON.parse(Module.UTF8ToString(Module._gb_state())) : null),
    // Frame-function times since the last call.
    frameStats: () => (Module._gb_frame_stats ? JSON.parse(Module.UTF8ToString(Module._gb_frame_stats())) : null),
    // Resolves once every save so far has been copied to IndexedDB.
    saved: () => new Promise((resolve) => { if (!syncing) resolve(); else syncWaiters.push(resolve); }),
    syncs: () => syncs,
    syncError: () => syncError,
    // Where to touch, as fractions of the canvas: a design point, or a shown button's centre.
    designPoint: (x, y) => (Module._gb_design_point ? JSON.parse(Module.UTF8ToString(Module._gb_design_point(x, y))) : null),
    button: (handler) => (Module.ccall ? JSON.parse(Module.ccall('gb_button', 'string', ['string'], [handler])) : null),
    soundState: () => (Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : 'none'),
  };
})();
