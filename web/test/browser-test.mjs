// The browser test: Debian's Chromium, headless, with a phone's viewport and touch, loads the
// game from a local server, taps to start, plays shots until the game is over, turns the
// sound off in the settings, leaves them with Escape, and reloads: the top score and the
// sound switch must come back from IndexedDB; last, a game left in progress when the page is
// hidden must come back after a reload; then, on phones of three shapes, the game must fill the
// screen (no black strips above or below) and a tap on the board must start it. Screenshots go
// to the output folder, and the figures (time to the first frame, frame times) are printed.
//
// node browser-test.mjs URL OUTDIR   (CHROMIUM names the browser; default: chromium on PATH)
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
function check(name, ok, detail = '') {
  results.push({ name, ok });
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${detail ? ': ' + detail : ''}`);
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const userDataDir = fs.mkdtempSync(path.join(outDir, 'profile-'));
const browser = await puppeteer.launch({
  executablePath: findChromium(), args, userDataDir, headless: true,
  // Two device pixels per CSS pixel: a phone's sharpness at a cost Chromium's software GL can draw.
  defaultViewport: { width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true },
});
const logs = [];
try {
  const page = await browser.newPage();
  page.on('console', (m) => logs.push(`[console.${m.type()}] ${m.text()}`));
  page.on('pageerror', (e) => logs.push(`[pageerror] ${e.message}`));
  page.on('error', (e) => logs.push(`[crash] ${e.message}`));
  page.on('framenavigated', (f) => logs.push(`[navigated] ${f.url()}`));

  const state = () => page.evaluate(() => window.gyrobolt.state());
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

  // ---- first visit ----
  await load('first load');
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
  console.log(`figure: while playing: ${frames.frames} frames, frame function mean ${frames.meanMs.toFixed(2)} ms, worst ${frames.worstMs.toFixed(2)} ms`);
  const rate = await frameInterval();
  console.log(`figure: browser frame interval ${rate.toFixed(1)} ms (${(1000 / rate).toFixed(0)} frames/s) at 780x1688 pixels, software GL`);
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
  await page.screenshot({ path: path.join(outDir, 'game-over.png') });
  s = await state();
  console.log(`game over: time scale ${s.timeScale}, grayscale ${s.grayscale}, frame ${s.frame}`);
  const topScore = s.game.topScore;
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
  await page.bringToFront();
  await other.close();
  const syncs = await page.evaluate(() => window.gyrobolt.syncs());
  check('saves reach IndexedDB', syncs > 0 && !(await page.evaluate(() => window.gyrobolt.syncError())), `${syncs} copies, page was ${hidden}`);

  // ---- reload: what was saved comes back ----
  await load('reload');
  const back = await state();
  check('the top score comes back after a reload', back.game.topScore === topScore, `${back.game.topScore} (saved ${topScore})`);
  check('the sound switch comes back after a reload', back.game.isSoundOn === false, String(back.game.isSoundOn));
  await page.screenshot({ path: path.join(outDir, 'reloaded.png') });

  // ---- figures at one pixel per CSS pixel (software GL draws a quarter as many pixels) ----
  await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 1, isMobile: true, hasTouch: true });
  await load('reload at 390x844 pixels');
  await tapDesign(360, 760);
  await waitFor('the game to start', async () => { const g = (await state()).game; return g.playStatus && g.isShootable; }, 60000);
  await page.evaluate(() => window.gyrobolt.frameStats());
  const rate1 = await frameInterval();
  const frames1 = await page.evaluate(() => window.gyrobolt.frameStats());
  console.log(`figure: at 390x844 pixels: browser frame interval ${rate1.toFixed(1)} ms (${(1000 / rate1).toFixed(0)} frames/s), frame function mean ${frames1.meanMs.toFixed(2)} ms, worst ${frames1.worstMs.toFixed(2)} ms`);

  // ---- a game left in progress: the page hidden, then reloaded, brings it back ----
  await waitFor('the board to rest', async () => {
    const g = (await state()).game;
    return g.playStatus && g.isShootable && g.inputAllowed && !g.isAddBubbles && !g.startingAddBubble;
  }, 60000);
  const away = await browser.newPage();
  await away.bringToFront();
  await sleep(300);
  const left = await state();
  await page.evaluate(() => window.gyrobolt.saved());
  await page.bringToFront();
  await away.close();
  await load('reload of a game in progress');
  const rebuilt = await state();
  const resting = (g) => g.board.filter((t) => t.resting).map((t) => `${t.x},${t.y},${t.color}`).sort().join(' ');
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
} catch (e) {
  check('the browser test ran to its end', false, e.message);
} finally {
  await browser.close();
  fs.rmSync(userDataDir, { recursive: true, force: true });
  fs.writeFileSync(path.join(outDir, 'console.log'), logs.join('\n') + '\n');
}
const failed = results.filter((r) => !r.ok).length;
if (failed) console.log(`browser console: ${path.join(outDir, 'console.log')}`);
console.log(`${results.length - failed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
