// The browser test: Debian's Chromium, headless, with a phone's viewport and touch, loads the
// game from a local server, taps to start, plays shots until the game is over, turns the
// sound off in the settings, leaves them with Escape, and reloads: the top score and the
// sound switch must come back from IndexedDB; last, a game left in progress when the page is
// hidden must come back after a reload; then, on phones of three shapes, the game must fill the
// screen (no black strips above or below) and a tap on the board must start it. Then the web
// app: it installs, a reload with the network off plays and keeps the save, a new build on the
// server replaces the old one whole, the screen is kept awake in play and let go at game over,
// the sound is held while the page is hidden; and a first visit over a slow phone network is
// timed. Last, at CPU 4x and 6x with 3 device pixels per CSS pixel, the frames are measured
// with the canvas's sharpness the page chose, which must step down rather than stay late; a
// change of sharpness must keep the picture and where touches land. Screenshots go to the
// output folder, and the figures (time to the first frame, frame times, download) are printed.
//
// GB_WEB_DPR=N pins the sharpness for the frame figures (?dpr=N); GB_WEB_FRAMES_ONLY=1 runs only
// those figures, straight after the first load; GB_WEB_LOAD_ONLY=N only the first visit over a
// slow network and N visits from the service worker after it.
//
// node browser-test.mjs URL OUTDIR   (CHROMIUM names the browser; default: chromium on PATH;
// GB_SITE is the staged site and GB_SITE_LINK the link the server serves, which the web app
// checks point elsewhere and back)
import puppeteer from 'puppeteer-core';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

const [url, outDir] = process.argv.slice(2);
if (!url || !outDir) {
  console.error('usage: node browser-test.mjs URL OUTDIR');
  process.exit(2);
}
fs.mkdirSync(outDir, { recursive: true });

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try { return execFileSync('which', [name]).toString().trim(); } catch { /* next */ }
  }
  throw new Error('no chromium on PATH; set CHROMIUM');
}

const args = [
  '--headless=new', '--enable-unsafe-swiftshader', '--use-angle=swiftshader', '--ignore-gpu-blocklist',
  '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update',
  '--disable-sync', '--autoplay-policy=user-gesture-required',
];
// Chromium refuses to start as root with its sandbox on; users are not root.
if (process.getuid?.() === 0) args.push('--no-sandbox');

const results = [];
class PartOnly extends Error {}  // a run of only some of the figures ends here
function check(name, ok, detail = '') {
  results.push({ name, ok });
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${detail ? ': ' + detail : ''}`);
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A copy of the staged site as a new build would be: every hashed file under a new name, the
// page, its script, the manifest and the service worker pointing at the new names, and a new
// build name. Only what was renamed keeps its compressed copies; the rest is served plain.
function makeNextBuild(site, dir) {
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  const old = JSON.parse(fs.readFileSync(path.join(site, 'build.json'), 'utf8'));
  const rename = {};
  for (const f of old.files) {
    const m = /^(.*)\.([0-9a-f]{12})\.([a-z]+)$/.exec(f);
    if (m) rename[f] = `${m[1]}.${[...m[2]].reverse().join('')}.${m[3]}`;
  }
  const build = [...old.build].reverse().join('');
  const text = (s) => Object.entries(rename).reduce((t, [a, b]) => t.split(a).join(b), s).split(old.build).join(build);
  for (const f of fs.readdirSync(site)) {
    const base = f.replace(/\.(br|gz)$/, '');
    const to = rename[base] ? f.replace(base, rename[base]) : f;
    if (/\.(html|js|webmanifest|json)$/.test(f)) fs.writeFileSync(path.join(dir, to), text(fs.readFileSync(path.join(site, f), 'utf8')));
    else if (!/\.(br|gz)$/.test(f) || (rename[base] && !/\.(js)$/.test(base))) fs.copyFileSync(path.join(site, f), path.join(dir, to));
  }
  return { dir, build, files: old.files.map((f) => rename[f] || f), oldFiles: old.files };
}

const userDataDir = fs.mkdtempSync(path.join(outDir, 'profile-'));
const browser = await puppeteer.launch({
  executablePath: findChromium(), args, userDataDir, headless: true,
  // Two device pixels per CSS pixel: a phone's sharpness at a cost Chromium's software GL can draw.
  defaultViewport: { width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true },
});
const logs = [];
try {
  // ---- web app: the screen may be kept awake, as a phone's browser lets a page do ----
  const origin = new URL(url).origin;
  const browserCdp = await browser.target().createCDPSession();
  await browserCdp.send('Browser.grantPermissions', { origin, permissions: ['wakeLockScreen'] }).catch((e) => logs.push(`[permissions] ${e.message}`));
  const page = await browser.newPage();
  page.on('console', (m) => logs.push(`[console.${m.type()}] ${m.text()}`));
  page.on('pageerror', (e) => logs.push(`[pageerror] ${e.message}`));
  page.on('error', (e) => logs.push(`[crash] ${e.message}`));
  page.on('framenavigated', (f) => logs.push(`[navigated] ${f.url()}`));

  const state = () => page.evaluate(() => window.gyrobolt.state());
  // The frame function's figures since the last read, with where its worst frame was.
  const frameFigures = (f) => `frame function mean ${f.meanMs.toFixed(2)} ms, worst ${f.worstMs.toFixed(2)} ms ` +
    `(frame ${f.worstFrame} on ${f.worstScreen || 'no screen'}${f.worstSaved ? ', a save' : ''})`;
  async function waitFor(what, fn, timeoutMs) {
    const end = Date.now() + timeoutMs;
    for (;;) {
      const v = await fn();
      if (v) return v;
      if (Date.now() > end) {
        const g = (await state())?.game ?? {};
        throw new Error(`timed out waiting for ${what} (status ${g.nowGameStatus}, playStatus ${g.playStatus}, shootable ${g.isShootable}, input ${g.inputAllowed})`);
      }
      await sleep(100);
    }
  }
  // A real touch at a point given as fractions of the canvas.
  async function touch(frac) {
    const box = await page.evaluate(() => {
      const r = document.getElementById('canvas').getBoundingClientRect();
      return { x: r.left, y: r.top, w: r.width, h: r.height };
    });
    await page.touchscreen.tap(box.x + frac.x * box.w, box.y + frac.y * box.h);
  }
  const tapDesign = async (x, y) => touch(await page.evaluate((x, y) => window.gyrobolt.designPoint(x, y), x, y));
  async function press(handler) {
    const at = await waitFor(`the button ${handler}`, () => page.evaluate((h) => window.gyrobolt.button(h), handler), 5000);
    await touch(at);
  }
  // The mean time between the browser's frames over 60 of them.
  const frameInterval = () => page.evaluate(() => new Promise((resolve) => {
    let n = 0; const t0 = performance.now();
    const step = () => { if (++n < 60) requestAnimationFrame(step); else resolve((performance.now() - t0) / n); };
    requestAnimationFrame(step);
  }));
  async function load(label) {
    const t0 = Date.now();
    await page.goto(url, { waitUntil: 'load' });
    const firstFrameMs = await waitFor('the first frame', () => page.evaluate(() => window.gyrobolt && window.gyrobolt.firstFrameMs), 60000);
    console.log(`figure: ${label}: navigation to first drawn frame ${firstFrameMs.toFixed(0)} ms (wall ${Date.now() - t0} ms)`);
    return firstFrameMs;
  }

  // GB_WEB_LOAD_ONLY=N: only a first visit over the slow network and N visits from the service
  // worker after it (figures of the start-up to compare quickly).
  if (process.env.GB_WEB_LOAD_ONLY) {
    await slowVisits(Math.max(1, Math.min(20, Number(process.env.GB_WEB_LOAD_ONLY) || 1)));
    throw new PartOnly();
  }
  // ---- first visit ----
  await load('first load');
  // GB_WEB_FRAMES_ONLY=1: only the frames at a phone's CPU (figures to compare quickly).
  if (process.env.GB_WEB_FRAMES_ONLY) {
    const cdp = await page.createCDPSession();
    await phoneFrames(cdp);
    throw new PartOnly();
  }
  const fresh = await state();
  check('the game starts on the main screen', fresh && fresh.game.isMain === true, `nowGameStatus ${fresh && fresh.game.nowGameStatus}`);
  check('a new player has no top score', fresh.game.topScore === 0, `topScore ${fresh.game.topScore}`);
  const scroll = await page.evaluate(() => ({ x: document.scrollingElement.scrollWidth, y: document.scrollingElement.scrollHeight, w: innerWidth, h: innerHeight }));
  check('the page does not scroll', scroll.x <= scroll.w && scroll.y <= scroll.h, JSON.stringify(scroll));
  await page.screenshot({ path: path.join(outDir, 'main.png') });

  // ---- tap to start, then play ----
  await tapDesign(360, 760);
  await waitFor('the game to start', async () => { const s = await state(); return s.game.playStatus && s.game.isShootable && s.game.inputAllowed; }, 90000);
  check('sound starts with the first tap', (await page.evaluate(() => window.gyrobolt.soundState())) === 'running',
        await page.evaluate(() => window.gyrobolt.soundState()));
  // ---- web app: the screen is kept awake in play ----
  const awake = await waitFor('the wake lock', () => page.evaluate(() => window.gyrobolt.wakeLock() === 'held'), 5000).catch(() => false);
  check('the screen is kept awake in play', awake, await page.evaluate(() => window.gyrobolt.wakeLock()));

  // ---- the browser's back gesture is the back key: in play it opens the settings ----
  await page.evaluate(() => history.back());
  const paused = await waitFor('the settings', async () => (await state()).game.nowGameStatus === 'SETTINGS', 5000).catch(() => false);
  check("the browser's back opens the settings in play", paused, (await state()).game.nowGameStatus);
  await page.keyboard.press('Escape');
  const resumed = await waitFor('play again', async () => { const g = (await state()).game; return g.nowGameStatus === 'PLAY' && g.isShootable; }, 5000).catch(() => false);
  check('Escape is the back key: it closes them, and the page stays', resumed && (await page.url()).startsWith(url.split('?')[0]),
        `${(await state()).game.nowGameStatus} at ${await page.url()}`);

  await page.evaluate(() => window.gyrobolt.frameStats());  // start the count
  let shots = 0;
  let s = await state();
  const startLife = s.game.life;
  const played = [];
  // Until the game ends, up to 300 shots or 4 minutes: a slow software renderer slows the
  // game's own clock too. A badge won in play is closed, as a player would, and play goes on.
  const over = (g) => g.nowGameStatus === 'GAME_OVER' || (!g.playStatus && g.nowGameStatus === 'GET_BADGE');
  const end = Date.now() + 240000;
  while (!over(s.game) && Date.now() < end && shots < 300) {
    if (s.game.nowGameStatus === 'GET_BADGE' && s.game.inputAllowed) {
      await press('CloseGetBadge');
      await sleep(300);
    } else if (s.game.nowGameStatus === 'PLAY' && s.game.isShootable && s.game.inputAllowed) {
      await tapDesign(360, 760);
      shots++;
      if (shots === 3) await page.screenshot({ path: path.join(outDir, 'playing.png') });
      await sleep(650);
    } else {
      await sleep(100);
    }
    s = await state();
    played.push({ score: s.game.nowScore, life: s.game.life });
  }
  const frames = await page.evaluate(() => window.gyrobolt.frameStats());
  console.log(`figure: while playing: ${frames.frames} frames, ${frameFigures(frames)}`);
  const rate = await frameInterval();
  const playedAt = await page.evaluate(() => `${document.getElementById('canvas').width}x${document.getElementById('canvas').height} pixels (sharpness ${window.gyrobolt.pixelRatio().used})`);
  console.log(`figure: browser frame interval ${rate.toFixed(1)} ms (${(1000 / rate).toFixed(0)} frames/s) at ${playedAt}, software GL`);
  check('shots were fired by touch', shots >= 3, `${shots} shots`);
  check('the shots changed the game', played.some((p) => p.score > 0 || p.life < startLife), `score ${s.game.nowScore}, life ${s.game.life}`);
  // A badge won by the last pops is awarded over the game-over screen.
  check('the game ends', over(s.game), `${s.game.nowGameStatus} after ${shots} shots, playStatus ${s.game.playStatus}`);
  console.log(`figure: the game ended after ${shots} shots`);
  // The game-over screen comes in over a few seconds of the game's clock; a badge won by the
  // last pops is closed first.
  if (s.game.nowGameStatus === 'GET_BADGE') {
    await press('CloseGetBadge');
    await waitFor('the game-over screen after the badge', async () => (await state()).game.nowGameStatus === 'GAME_OVER', 10000).catch(() => null);
  }
  await waitFor('the game-over screen', async () => (await state()).game.gameOverStatus, 10000).catch(() => null);
  await sleep(5000);
  const overFrames = await page.evaluate(() => window.gyrobolt.frameStats());
  console.log(`figure: from the last shot through the game over: ${overFrames.frames} frames, ${frameFigures(overFrames)}`);
  await page.screenshot({ path: path.join(outDir, 'game-over.png') });
  // ---- web app: vibrations, Share and Rate on the game-over screen ----
  const buzzes = await page.evaluate(() => window.gyrobolt.vibrations());
  check('the game vibrates on its events (pops, lost lives, the game over)',
        buzzes.includes(200) && buzzes.some((ms) => ms === 15 || ms === 40), JSON.stringify(buzzes.slice(-12)));
  check('no rating button without a page to rate on', (await page.evaluate(() => window.gyrobolt.button('Rating'))) === null);
  const downloads = fs.mkdtempSync(path.join(outDir, 'downloads-'));
  await browserCdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads, eventsEnabled: true }).catch((e) => logs.push(`[downloads] ${e.message}`));
  await press('TapShareButton');
  const shared = await waitFor('the share', () => page.evaluate(() => window.gyrobolt.lastShare()), 10000).catch(() => null);
  let kept = [];
  if (shared && shared.via === 'download') {
    await waitFor('the picture in the downloads', () => (kept = fs.readdirSync(downloads).filter((f) => f.endsWith('.png'))).length > 0, 10000).catch(() => null);
  }
  const png = kept.length ? fs.readFileSync(path.join(downloads, kept[0])).subarray(0, 8).toString('hex') : '';
  check('Share reaches the share sheet, or offers the picture as a download',
        shared !== null && (shared.via === 'share-sheet' || png === '89504e470d0a1a0a'),
        `${JSON.stringify(shared)}${kept.length ? ', downloaded ' + kept.join(' ') : ''}`);
  fs.rmSync(downloads, { recursive: true, force: true });
  s = await state();
  console.log(`game over: time scale ${s.timeScale}, grayscale ${s.grayscale}, frame ${s.frame}`);
  const topScore = s.game.topScore;
  // ---- web app: the screen may sleep again once the game is over ----
  check('the wake lock is let go at game over', (await page.evaluate(() => window.gyrobolt.wakeLock())) === 'none',
        `${await page.evaluate(() => window.gyrobolt.wakeLock())}, taken ${await page.evaluate(() => window.gyrobolt.wakeLocks())} times`);
  check('the game over keeps the score as the top score', topScore === Math.max(s.game.nowScore, 0) && topScore >= 0, `top ${topScore}, score ${s.game.nowScore}`);

  // ---- the sound switch, then Escape as the back key ----
  await press('Settings');
  await sleep(500);
  await press('SetSound');
  await waitFor('the sound to go off', async () => (await state()).game.isSoundOn === false, 5000);
  await page.screenshot({ path: path.join(outDir, 'settings.png') });
  await page.keyboard.press('Escape');
  const closed = await waitFor('Escape to close the settings', async () => {
    const g = (await state()).game;
    return g.nowGameStatus !== 'SETTINGS' && g.nowGameStatus;
  }, 5000).catch(() => null);
  check('Escape closes the settings over the game over', closed !== null, String(closed));
  // Hide the page as a phone does when the player switches away: the game saves now.
  const other = await browser.newPage();
  await other.bringToFront();
  await sleep(300);
  const hidden = await page.evaluate(() => document.visibilityState);
  await page.evaluate(() => window.gyrobolt.saved());
  // ---- web app: the sound is held while the page is out of sight ----
  const soundHidden = await page.evaluate(() => window.gyrobolt.soundState());
  await page.bringToFront();
  await other.close();
  const soundBack = await waitFor('the sound to come back', () => page.evaluate(() => window.gyrobolt.soundState() === 'running'), 5000).catch(() => false);
  check('the sound is held while the page is hidden, and comes back', soundHidden === 'suspended' && soundBack,
        `${soundHidden} while ${hidden}, then ${await page.evaluate(() => window.gyrobolt.soundState())}`);
  const syncs = await page.evaluate(() => window.gyrobolt.syncs());
  check('saves reach IndexedDB', syncs > 0 && !(await page.evaluate(() => window.gyrobolt.syncError())), `${syncs} copies, page was ${hidden}`);

  // ---- reload: what was saved comes back ----
  await load('reload');
  const back = await state();
  check('the top score comes back after a reload', back.game.topScore === topScore, `${back.game.topScore} (saved ${topScore})`);
  check('the sound switch comes back after a reload', back.game.isSoundOn === false, String(back.game.isSoundOn));
  await page.screenshot({ path: path.join(outDir, 'reloaded.png') });

  // ---- a change of the canvas's sharpness keeps the picture, and touches land where they did ----
  {
    const look = () => page.evaluate(() => {
      const c = document.getElementById('canvas');
      return { point: window.gyrobolt.designPoint(360, 760), button: window.gyrobolt.button('Settings'), w: c.width, h: c.height,
               cssW: c.getBoundingClientRect().width, ratio: window.gyrobolt.pixelRatio().used };
    });
    const before = await look();
    const to = before.ratio === 1.5 ? 1.25 : 1.5;
    await page.evaluate((r) => window.gyrobolt.pinPixelRatio(r), to);
    await waitFor('the new sharpness', () => page.evaluate((r) => window.gyrobolt.pixelRatio().used === r, to), 5000);
    await sleep(300);  // a few frames at the new size
    const after = await look();
    const view = (await state()).game.view;
    const moved = (a, b) => (a && b ? Math.max(Math.abs(a.x - b.x), Math.abs(a.y - b.y)) : 1);
    check('a change of sharpness resizes the canvas and keeps the picture where it was',
          Math.abs(after.w - after.cssW * to) < 1 && view.width === after.w && view.height === after.h &&
          moved(before.point, after.point) < 0.002 && moved(before.button, after.button) < 0.002,
          `${before.w}x${before.h} at ${before.ratio} -> ${after.w}x${after.h} at ${after.ratio}, view ${view.width}x${view.height}, ` +
          `board point moved ${moved(before.point, after.point).toFixed(4)}, button ${moved(before.button, after.button).toFixed(4)} of the canvas`);
    await press('Settings');
    const opened = await waitFor('the settings after the change', async () => (await state()).game.nowGameStatus === 'SETTINGS', 5000).catch(() => false);
    check('after a change of sharpness a touch lands on the button under it', opened, (await state()).game.nowGameStatus);
    await page.keyboard.press('Escape');
    await waitFor('the settings to close', async () => (await state()).game.nowGameStatus !== 'SETTINGS', 5000).catch(() => null);
    await page.evaluate(() => window.gyrobolt.pinPixelRatio(null));
  }

  // ---- figures at one pixel per CSS pixel (software GL draws a quarter as many pixels) ----
  await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 1, isMobile: true, hasTouch: true });
  await load('reload at 390x844 pixels');
  await tapDesign(360, 760);
  await waitFor('the game to start', async () => { const g = (await state()).game; return g.playStatus && g.isShootable; }, 60000);
  await page.evaluate(() => window.gyrobolt.frameStats());
  const rate1 = await frameInterval();
  const frames1 = await page.evaluate(() => window.gyrobolt.frameStats());
  console.log(`figure: at 390x844 pixels: browser frame interval ${rate1.toFixed(1)} ms (${(1000 / rate1).toFixed(0)} frames/s), ${frameFigures(frames1)}`);

  // ---- a game left in progress: the page hidden, then reloaded, brings it back ----
  await waitFor('the board to rest', async () => {
    const g = (await state()).game;
    return g.playStatus && g.isShootable && g.inputAllowed && !g.isAddBubbles && !g.startingAddBubble;
  }, 60000);
  const away = await browser.newPage();
  await away.bringToFront();
  await sleep(300);
  const left = await state();
  const resting = (g) => g.board.filter((t) => t.resting).map((t) => `${t.x},${t.y},${t.color}`).sort().join(' ');
  await page.evaluate(() => window.gyrobolt.saved());
  await page.bringToFront();
  await away.close();
  // ---- web app: coming back does nothing but go on (the game was frozen while hidden) ----
  await sleep(300);
  const cameBack = await state();
  await sleep(500);
  const goesOn = await state();
  check('coming back to the page goes on with the game as it was',
        cameBack.game.nowGameStatus === 'PLAY' && cameBack.game.nowScore === left.game.nowScore &&
        cameBack.game.life === left.game.life && goesOn.frame > cameBack.frame &&
        resting(cameBack.game) === resting(left.game) &&
        (await page.evaluate(() => window.gyrobolt.wakeLock())) === 'held',
        `${cameBack.game.nowGameStatus}, score ${cameBack.game.nowScore} (left ${left.game.nowScore}), frames ${cameBack.frame} -> ${goesOn.frame}, ` +
        `wake lock ${await page.evaluate(() => window.gyrobolt.wakeLock())}`);
  await load('reload of a game in progress');
  const rebuilt = await state();
  check('a game left in progress comes back after a reload',
        rebuilt.game.playStatus === true && rebuilt.game.nowScore === left.game.nowScore && rebuilt.game.life === left.game.life &&
        resting(left.game) !== '' && resting(rebuilt.game) === resting(left.game),
        `playStatus ${rebuilt.game.playStatus}, score ${rebuilt.game.nowScore} (left ${left.game.nowScore}), ` +
        `${rebuilt.game.board.length} bubbles (left ${left.game.board.filter((t) => t.resting).length} resting)`);
  await page.screenshot({ path: path.join(outDir, 'game-reloaded.png') });

  // ---- screen shapes: the game fills phones of every shape, no black strips, taps still land ----
  // Each in a fresh profile, so each starts on the main screen.
  for (const [w, h] of [[390, 844], [360, 800], [412, 915]]) {
    const shape = `${w}x${h}`;
    const ctx = await browser.createBrowserContext();
    try {
      const p = await ctx.newPage();
      p.on('console', (m) => logs.push(`[${shape} console.${m.type()}] ${m.text()}`));
      await p.setViewport({ width: w, height: h, deviceScaleFactor: 1, isMobile: true, hasTouch: true });
      await p.goto(url, { waitUntil: 'load' });
      const st = () => p.evaluate(() => window.gyrobolt.state());
      const until = async (fn, ms) => { const end = Date.now() + ms; for (;;) { const v = await fn(); if (v || Date.now() > end) return v; await sleep(100); } };
      await until(() => p.evaluate(() => window.gyrobolt && window.gyrobolt.firstFrameMs), 60000);
      await sleep(500);
      const view = (await st()).game.view;
      const canvas = await p.evaluate(() => ({ w: document.getElementById('canvas').width, h: document.getElementById('canvas').height }));
      check(`${shape}: the view is the whole canvas, the design's width kept`,
            view.width === canvas.w && view.height === canvas.h && canvas.w === w && canvas.h === h && view.policy === 'FIXED_WIDTH',
            `view ${view.width}x${view.height} ${view.policy}, canvas ${canvas.w}x${canvas.h}`);
      // The strips where the bars were (the top and bottom tenth) show the sky: hardly a pixel
      // is black, and they are as bright as the sky's navy.
      const shot = await p.screenshot({ encoding: 'base64' });
      await fs.promises.writeFile(path.join(outDir, `shape-${shape}.png`), Buffer.from(shot, 'base64'));
      const strips = await p.evaluate(async (b64) => {
        const img = new Image();
        img.src = 'data:image/png;base64,' + b64;
        await img.decode();
        const c = document.createElement('canvas');
        c.width = img.width; c.height = img.height;
        const g = c.getContext('2d');
        g.drawImage(img, 0, 0);
        const band = Math.max(1, Math.floor(img.height / 10));
        const measure = (y0) => {
          const d = g.getImageData(0, y0, img.width, band).data;
          let black = 0, sum = 0;
          for (let i = 0; i < d.length; i += 4) {
            const v = d[i] + d[i + 1] + d[i + 2];
            if (v < 12) black++;
            sum += v / 3;
          }
          const n = d.length / 4;
          return { black: black / n, mean: sum / n };
        };
        return { top: measure(0), bottom: measure(img.height - band) };
      }, shot);
      for (const [where, m] of Object.entries(strips))
        check(`${shape}: the ${where} strip shows the game's background, not black`, m.black < 0.02 && m.mean > 12,
              `${(100 * m.black).toFixed(1)}% black, mean ${m.mean.toFixed(1)}`);
      const at = await p.evaluate(() => window.gyrobolt.designPoint(360, 760));
      const box = await p.evaluate(() => { const r = document.getElementById('canvas').getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height }; });
      await p.touchscreen.tap(box.x + at.x * box.w, box.y + at.y * box.h);
      const started = await until(async () => (await st()).game.playStatus === true, 20000);
      check(`${shape}: a tap on the board starts the game`, started === true, `playStatus ${(await st()).game.playStatus}`);
    } catch (e) {
      check(`${shape}: the shape was checked`, false, e.message);
    } finally {
      await ctx.close();
    }
  }

  // ==== the web app: installs, opens offline, takes a new build whole ====
  await waitFor('the service worker', () => page.evaluate(() => navigator.serviceWorker.ready.then((r) => !!r.active)), 30000);
  const cdp = await page.createCDPSession();
  const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
  check('the page installs as an app (no installability errors)', installabilityErrors.length === 0, JSON.stringify(installabilityErrors));
  const manifest = await cdp.send('Page.getAppManifest');
  check('the manifest reads without errors', manifest.errors.length === 0 && manifest.data.includes('"maskable"'), JSON.stringify(manifest.errors));
  const apple = await page.evaluate(() => {
    const l = document.querySelector('link[rel="apple-touch-icon"]');
    return l ? fetch(l.href).then((r) => `${r.status} ${r.headers.get('Content-Type')}`) : 'none';
  });
  check('the page has an apple-touch-icon', apple.startsWith('200 image/png'), apple);

  const topBefore = (await state()).game.topScore;
  const oldBuild = await page.evaluate(() => window.gyrobolt.build());
  // Offline: the server has nothing and the browser no network.
  const site = process.env.GB_SITE, link = process.env.GB_SITE_LINK;
  const serve = (dir) => { fs.rmSync(link, { force: true }); fs.symlinkSync(dir, link); };
  if (!site || !link) throw new Error('GB_SITE and GB_SITE_LINK must name the staged site and the served link');
  const none = path.join(path.dirname(link), 'site-none');
  fs.mkdirSync(none, { recursive: true });
  serve(none);
  await page.setOfflineMode(true);
  await load('offline reload (from the service worker)');
  const offline = await state();
  await sleep(500);
  const offlineLater = await state();
  check('a reload with the network off plays and keeps its save',
        offline.game.topScore === topBefore && offline.game.playStatus === true && offlineLater.frame > offline.frame,
        `top ${offline.game.topScore} (saved ${topBefore}), playStatus ${offline.game.playStatus}, frames ${offline.frame} -> ${offlineLater.frame}`);
  await page.screenshot({ path: path.join(outDir, 'offline.png') });
  await page.setOfflineMode(false);

  // A new build on the server: the page goes on with the old one whole until it has started,
  // then the new one takes over, whole, at the next visit.
  const next = makeNextBuild(site, path.join(path.dirname(link), 'site-next'));
  serve(next.dir);
  await load('reload with a new build on the server');
  const during = await page.evaluate(() => ({ files: Object.values(window.gyrobolt.files), loaded: performance.getEntriesByType('resource').map((e) => e.name) }));
  const nextBuild = await waitFor('the new build to take over', async () => {
    const b = await page.evaluate(() => window.gyrobolt.build());
    return b && b !== oldBuild ? b : null;
  }, 60000).catch(() => null);
  await load('reload into the new build');
  const after = await page.evaluate(() => ({ files: Object.values(window.gyrobolt.files), loaded: performance.getEntriesByType('resource').map((e) => e.name) }));
  const gameFiles = (list) => list.map((u) => path.basename(new URL(u, url).pathname)).filter((n) => /^gyrobolt/.test(n));
  const allIn = (names, build) => names.length > 0 && names.every((n) => build.has(n));
  const oldFiles = new Set(next.oldFiles), newFiles = new Set(next.files);
  check('a new build replaces the old one whole',
        allIn(during.files, oldFiles) && allIn(gameFiles(during.loaded), oldFiles) && nextBuild === next.build &&
        allIn(after.files, newFiles) && allIn(gameFiles(after.loaded), newFiles) &&
        (await state()).game.topScore === topBefore,
        `before: ${gameFiles(during.loaded).join(' ')}; worker ${oldBuild} -> ${nextBuild} (server ${next.build}); after: ${gameFiles(after.loaded).join(' ')}`);
  serve(site);
  fs.rmSync(next.dir, { recursive: true, force: true });
  fs.rmSync(none, { recursive: true, force: true });

  await slowVisits(1);

  // ==== a first visit over a slow phone network, then one or more from the service worker ====
  async function slowVisits(workerVisits) {
    const context = await browser.createBrowserContext();
    const slow = await context.newPage();
    await slow.setViewport({ width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
    const net = await slow.createCDPSession();
    await net.send('Network.enable');
    let bytes = 0;
    net.on('Network.loadingFinished', (e) => { bytes += e.encodedDataLength; });
    await net.send('Network.emulateNetworkConditions', { offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 750e3 / 8 });
    await net.send('Emulation.setCPUThrottlingRate', { rate: 4 });
    // ?timing: the game prints its start-up's phases (as --timing does), shown here as figures.
    let phases = [];
    slow.on('console', (m) => { if (/^\s*\S.* ms +\(at +[\d.]+ ms\)$/.test(m.text())) phases.push(m.text().trim().replace(/ +/g, ' ')); });
    // Every frame's time from the start of each visit, for the worst frame interval in the 2 s
    // after the first frame (when the start-up's jobs left for after it run).
    // The page's long tasks too ([start, duration]), to say what made a frame late.
    await slow.evaluateOnNewDocument(() => {
      window.gbFrameTimes = [];
      const step = (t) => { window.gbFrameTimes.push(t); if (window.gbFrameTimes.length < 20000) requestAnimationFrame(step); };
      requestAnimationFrame(step);
      window.gbLongTasks = [];
      try {
        new PerformanceObserver((list) => { for (const e of list.getEntries()) window.gbLongTasks.push([e.startTime, e.duration]); })
          .observe({ type: 'longtask', buffered: true });
      } catch (e) { /* no long-task figures */ }
    });
    // The longest tasks from `from` to `to` (ms since the navigation), as "+at duration" from `from`.
    const longTasks = (from, to) => slow.evaluate((from, to) => window.gbLongTasks.filter(([t]) => t >= from && t <= to)
      .sort((a, b) => b[1] - a[1]).slice(0, 4).map(([t, d]) => `+${(t - from).toFixed(0)} ms: ${d.toFixed(0)} ms`).join(', ') || 'none', from, to);
    // A visit with ?timing prints the start-up's phases, but its first frame is made to finish
    // (read back) before the figure is taken, which a player's visit does not wait for; so the
    // figures a player sees come from visits without it: the first frame is counted as shown at
    // the browser's next animation frame after the frame function that drew it returned (the
    // browser has then taken the frame for the screen).
    const timed = async (label, withTiming) => {
      phases = [];
      visit = label;
      await slow.goto(url.split('?')[0] + (withTiming ? '?timing' : ''), { waitUntil: 'load', timeout: 120000 });
      const end = Date.now() + 120000;
      let shown = null;
      while (!(shown = await slow.evaluate(() => window.gyrobolt && window.gyrobolt.firstFrameShownMs)) && Date.now() < end) await sleep(200);
      const ms = shown && await slow.evaluate(() => window.gyrobolt.firstFrameMs);
      console.log(`figure: ${label}: first frame shown ${shown ? shown.toFixed(0) : 'never'} ms after the navigation ` +
                  `(its frame function ended at ${ms ? ms.toFixed(0) : '-'} ms${withTiming ? ", with ?timing's read-back of that frame" : ', no ?timing'}; ` +
                  '150 ms latency, 1.6 Mbps down, CPU 4x)');
      if (ms) {
        await waitFor('2 s after the first frame', () => slow.evaluate((from) => performance.now() > from + 2100, ms), 30000).catch(() => null);
        const worst = await slow.evaluate((from) => {
          const t = window.gbFrameTimes.filter((x) => x >= from && x <= from + 2000);
          let most = 0;
          for (let i = 1; i < t.length; ++i) most = Math.max(most, t[i] - t[i - 1]);
          return { most, frames: t.length };
        }, ms);
        console.log(`figure: ${label}: worst frame interval in the 2 s after the first frame ${worst.most.toFixed(1)} ms (${worst.frames} frames, CPU 4x); ` +
                    `its longest tasks ${await longTasks(ms, ms + 2000)}`);
      }
      const marks = await slow.evaluate(() => window.gyrobolt.marks());
      // Before the page's script: the service worker's start, the page's answer, and the script's.
      Object.assign(marks, await slow.evaluate(() => {
        const n = performance.getEntriesByType('navigation')[0] || {};
        const answered = (re) => (performance.getEntriesByType('resource').find((e) => re.test(e.name)) || {}).responseEnd;
        const out = { workerStart: n.workerStart, pageAnswered: n.responseEnd, pageParsed: n.domInteractive,
                      pageScriptAnswered: answered(/gyrobolt-page\./), gameScriptAnswered: answered(/gyrobolt\.[0-9a-f]+\.js/),
                      codeAnswered: answered(/\.wasm/), assetsAnswered: answered(/\.data/) };
        for (const k in out) if (!(out[k] > 0)) delete out[k];
        return out;
      }));
      const by = await slow.evaluate(() => window.gyrobolt.storageReadBy());
      console.log(`figure: ${label}: the page's steps, ms since the navigation: ` +
        Object.entries(marks).sort((x, y) => x[1] - y[1]).map(([k, v]) => `${k} ${v.toFixed(0)}`).join(', ') + ` (storage read by the ${by})`);
      if (withTiming) {
        if (process.env.GB_WEB_LOAD_ONLY) console.log(`figure: ${label}: the game's start-up phases: ${phases.join('; ')}`);
        console.log(`figure: ${label}: the longest tasks before the game's start ${await longTasks(0, marks.mainStarts || 0)}`);
        const slowest = phases.map((p) => [p, Number(p.split(' ms')[0].split(' ').pop())]).sort((x, y) => y[1] - x[1]).slice(0, 5);
        console.log(`figure: ${label}: the game's slowest start-up phases: ${slowest.map((p) => p[0].split(' (at')[0]).join('; ')}`);
      }
      return shown;
    };
    slow.on('console', (m) => { if (/art kept for the next visit/.test(m.text())) console.log(`figure: first visit: ${m.text().trim().replace(/ +/g, ' ')} (CPU 4x)`); });
    let visit = '';
    slow.on('console', (m) => { if (/^\s*long frame \d+:/.test(m.text())) console.log(`figure: ${visit}: ${m.text().trim().replace(/ +/g, ' ')} (CPU 4x)`); });
    const first = await timed('first visit over a slow network', true);
    console.log(`figure: first visit downloaded ${(bytes / 1e6).toFixed(3)} MB compressed`);
    // The art the first visit made is written once its first frames are shown, then copied to
    // IndexedDB; the next visit reads it instead of making it again.
    const kept = await waitFor('the start-up art to be kept', () => slow.evaluate(() => window.gyrobolt.artWritten() && window.gyrobolt.synced()), 60000)
      .then(() => true, () => false);
    const art = await slow.evaluate(() => window.gyrobolt.marks());
    if (art.artKept) {
      console.log(`figure: first visit: the art kept ${(art.artKept - first).toFixed(0)} ms after the first frame and copied to IndexedDB ` +
                  `${art.artCopied ? (art.artCopied - art.artKept).toFixed(0) + ' ms later' : 'never'}; the longest tasks from its frame to the copy's end ` +
                  `${await longTasks(art.artKept - 400, (art.artCopied || art.artKept) + 100)} (CPU 4x)`);
    }
    await slow.evaluate(() => navigator.serviceWorker.ready.then(() => null));
    await waitFor('the service worker to hold the page', () => slow.evaluate(() => !!navigator.serviceWorker.controller), 30000).catch(() => null);
    // The visits a player makes (no ?timing), then one with ?timing for the start-up's phases.
    let again = null;
    const shownAt = [];
    for (let i = 1; i <= workerVisits + 1 && (i === 1 || again !== null); i++) {
      const phased = i > workerVisits;
      bytes = 0;
      again = await timed(phased ? 'visit from the service worker with ?timing (its phases)'
        : `visit from the service worker${workerVisits > 1 ? ` (${i} of ${workerVisits})` : ''}`, phased);
      console.log(`figure: visit from the service worker downloaded ${(bytes / 1e6).toFixed(3)} MB over the network`);
      if (again !== null && !phased) shownAt.push(again);
    }
    if (shownAt.length) {
      const sorted = shownAt.slice().sort((x, y) => x - y);
      console.log(`figure: visits from the service worker, first frame shown (no ?timing): ${sorted[0].toFixed(0)}-${sorted[sorted.length - 1].toFixed(0)} ms, ` +
                  `median ${sorted[Math.floor((sorted.length - 1) / 2)].toFixed(0)} ms, ${sorted.filter((x) => x <= 1000).length} of ${sorted.length} within 1 s ` +
                  `(${shownAt.map((x) => x.toFixed(0)).join(' ')})`);
    }
    check('the game opens over a slow network', first !== null && again !== null);
    await sleep(500);  // past the frame on which a visit that made its art writes it
    const madeAgain = await slow.evaluate(() => window.gyrobolt.artWritten());
    check("a first visit keeps its start-up art in the browser's storage, and the next one reads it", kept && madeAgain === false,
      `kept ${kept}, made again ${madeAgain}`);
    await context.close();
  }

  await phoneFrames(cdp);
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });

  // ==== frames at a phone's CPU and sharpness: 3 device pixels per CSS pixel, CPU 4x and 6x ====
  // Figures, and one check: the page chooses the canvas's sharpness by its frames. Each rate
  // starts as a phone that last drew at its full sharpness (3) would, and the page must step
  // down rather than stay late. GB_WEB_DPR=N pins the sharpness instead (?dpr=N), for figures
  // to set beside it. Chromium's software GL draws here, on whatever this machine has to spare.
  async function phoneFrames(cdp) {
    // The game's few fields, not the whole state: its dump would make the measured frames late.
    const status = () => page.evaluate(() => window.gyrobolt.status());
    const pin = process.env.GB_WEB_DPR || '';
    const at = url.split('?')[0] + '?' + [new URL(url).searchParams.toString(), pin ? `dpr=${pin}` : ''].filter(Boolean).join('&');
    for (const rate of [4, 6]) {
      await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
      await page.evaluate(() => localStorage.setItem('gyrobolt-pixel-ratio', '3'));
      await cdp.send('Emulation.setCPUThrottlingRate', { rate });
      const t0 = Date.now();
      await page.goto(at, { waitUntil: 'load' });
      const firstFrameMs = await waitFor('the first frame', () => page.evaluate(() => window.gyrobolt && window.gyrobolt.firstFrameMs), 60000);
      const label = `CPU ${rate}x, 3 device px per CSS px, ${pin ? `sharpness pinned at ${pin}` : 'sharpness chosen by the frames'}`;
      console.log(`figure: reload at ${label}: navigation to first drawn frame ${firstFrameMs.toFixed(0)} ms (wall ${Date.now() - t0} ms)`);
      if (!(await state()).game.playStatus) await tapDesign(360, 760);
      await waitFor('the game', async () => { const g = (await state()).game; return g.playStatus && g.isShootable && g.inputAllowed; }, 60000);
      // Each interval with the time it ended, so that the part after the page's last change can
      // be told apart.
      await page.evaluate(() => {
        window.gbIntervals = [];
        let last = performance.now();
        const step = (t) => { window.gbIntervals.push([t - last, t]); last = t; if (window.gbIntervals.length < 100000) requestAnimationFrame(step); };
        requestAnimationFrame(step);
      });
      await page.evaluate(() => window.gyrobolt.frameStats());
      const taps = [];
      const until = Date.now() + 15000;
      while (Date.now() < until) {
        const g = await status();
        if (g.nowGameStatus === 'PLAY' && g.isShootable && g.inputAllowed) {
          // From the touch to the frame on which the shot has left (the launcher no longer
          // shootable), looked at in the page on each frame after the touch.
          const shot = page.evaluate(() => new Promise((resolve) => {
            const c = document.getElementById('canvas');
            c.addEventListener('touchstart', () => {
              const t0 = performance.now();
              let frames = 0;
              const look = () => {
                frames++;
                if (!window.gyrobolt.status().isShootable || frames > 60) resolve({ frames, ms: performance.now() - t0 });
                else requestAnimationFrame(look);
              };
              requestAnimationFrame(look);
            }, { once: true });
            setTimeout(() => resolve(null), 5000);
          }));
          await tapDesign(360, 760);
          const t = await shot;
          if (t) taps.push(t);
        }
        await sleep(400);
      }
      const all = (await page.evaluate(() => window.gbIntervals)).slice(30);
      const px = await page.evaluate(() => window.gyrobolt.pixelRatio());
      const lastChange = px.changes.length ? px.changes[px.changes.length - 1].at : 0;
      const summary = (list) => {
        const iv = list.map((x) => x[0]).sort((a, b) => a - b);
        const q = (p) => (iv.length ? iv[Math.min(iv.length - 1, Math.floor(p * iv.length))] : NaN);
        return { n: iv.length, p50: q(0.5), p95: q(0.95), p99: q(0.99), worst: q(1), late: iv.filter((x) => x > 25).length / Math.max(1, iv.length),
                 text: `${iv.length} frame intervals p50 ${q(0.5).toFixed(1)} ms, p95 ${q(0.95).toFixed(1)} ms, p99 ${q(0.99).toFixed(1)} ms, worst ${q(1).toFixed(1)} ms` };
      };
      const whole = summary(all);
      // After the page's last change, and a second for it to settle.
      const settled = summary(all.filter((x) => x[1] > lastChange + 1000));
      const fn = await page.evaluate(() => window.gyrobolt.frameStats());
      const canvasPx = await page.evaluate(() => { const c = document.getElementById('canvas'); return `${c.width}x${c.height}`; });
      const steps = px.changes.map((c) => `${c.from}->${c.to} at ${(c.at / 1000).toFixed(1)} s (late ${(100 * c.late).toFixed(0)} %)`).join(', ') || 'none';
      console.log(`figure: ${label}: sharpness ${px.started} at the first frame, ended at ${px.used} (canvas ${canvasPx}); changes: ${steps}`);
      console.log(`figure: ${label}: ${whole.text}; ${frameFigures(fn)}`);
      console.log(`figure: ${label}: since the last change: ${settled.text}, ${(100 * settled.late).toFixed(1)} % over 25 ms`);
      if (!pin) {
        // Stepping down is the answer to late frames: either the frames came on time, or the
        // page went down from where it started (to its lowest, if need be).
        check(`CPU ${rate}x: the page steps the sharpness down rather than staying late`,
              px.used < px.started || (settled.n >= 60 && settled.late <= 0.1),
              `started at ${px.started}, ended at ${px.used}, ${(100 * settled.late).toFixed(1)} % late since`);
      }
      if (taps.length) {
        console.log(`figure: CPU ${rate}x: touch to shot gone in ${taps.map((t) => t.frames).join(' ')} frames ` +
                    `(${taps.map((t) => t.ms.toFixed(0)).join(' ')} ms)`);
      }
      // Play on to the game over (a badge won on the way is closed), then five seconds of its
      // screen: the frames of the game over, at this CPU.
      if (rate === 4) {
        const upTo = Date.now() + 90000;
        let g = await status();
        while (g.nowGameStatus !== 'GAME_OVER' && Date.now() < upTo) {
          if (g.nowGameStatus === 'GET_BADGE' && g.inputAllowed) await press('CloseGetBadge');
          else if (g.nowGameStatus === 'PLAY' && g.isShootable && g.inputAllowed) await tapDesign(360, 760);
          await sleep(400);
          g = await status();
        }
        if (g.nowGameStatus === 'GAME_OVER') {
          await sleep(5000);
          const on = summary((await page.evaluate(() => window.gbIntervals)).slice(30));
          const ended = await page.evaluate(() => window.gyrobolt.pixelRatio().used);
          console.log(`figure: CPU 4x, played on through the game over: ${on.text} in all, sharpness ended at ${ended}; ` +
                      `since the figures above ${frameFigures(await page.evaluate(() => window.gyrobolt.frameStats()))}`);
        } else {
          console.log('figure: CPU 4x: the game did not end within 90 s of play');
        }
      }
    }
  }
} catch (e) {
  if (!(e instanceof PartOnly)) check('the browser test ran to its end', false, e.message);
} finally {
  await browser.close();
  fs.rmSync(userDataDir, { recursive: true, force: true });
  fs.writeFileSync(path.join(outDir, 'console.log'), logs.join('\n') + '\n');
}
const failed = results.filter((r) => !r.ok).length;
if (failed) console.log(`browser console: ${path.join(outDir, 'console.log')}`);
console.log(`${results.length - failed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
