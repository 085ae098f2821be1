// Serving the built page, starting the browser and reading the game's screen back.
import {spawn} from 'node:child_process';
import {accessSync, constants, mkdirSync, readFileSync} from 'node:fs';
import {createRequire} from 'node:module';
import path from 'node:path';
import {after, before} from 'node:test';
import {fileURLToPath} from 'node:url';
import {chromium} from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const buildDir =
    path.resolve(process.env.COOLDAD_WEB_BUILD || path.join(here, '../../build-web'));
export const artifactsDir = path.join(buildDir, 'artifacts');
mkdirSync(artifactsDir, {recursive: true});

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      try {
        accessSync(candidate, constants.X_OK);
        return candidate;
      } catch {
        // not here
      }
    }
  }
  throw new Error('no chromium on PATH (apt-get install chromium)');
}

export function launchBrowser() {
  return chromium.launch({executablePath: findChromium(), headless: true});
}

// python3's static file server on a free port of 127.0.0.1, serving `root`.
export async function serve(root) {
  const child = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1'], {
    cwd: root,
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const port = await new Promise((resolve, reject) => {
    let seen = '';
    child.stdout.on('data', (chunk) => {
      seen += chunk;
      const match = /port (\d+)/.exec(seen);
      if (match) resolve(Number(match[1]));
    });
    child.on('exit', (code) => reject(new Error(`http.server exited with ${code}`)));
  });
  return {url: `http://127.0.0.1:${port}`, close: () => child.kill()};
}

// The folder build served and a browser, for the tests of one file: started before them and
// closed after them. `open` is openGame on the served page.
export function testSite() {
  const site = {
    browser: null,
    server: null,
    get url() { return site.server.url; },
    open(options) { return openGame(site.browser, `${site.url}/cooldad.html`, options); },
  };
  before(async () => {
    site.browser = await launchBrowser();
    site.server = await serve(path.join(buildDir, 'web'));
  });
  after(async () => {
    await site.browser?.close();
    site.server?.close();
  });
  return site;
}

// A page with the game loaded and waiting on its start screen. `failures` collects page
// errors and failed requests. `context` takes playwright's context options (viewport,
// deviceScaleFactor, isMobile, hasTouch); `init` is a script to run before the page's own.
export async function openGame(browser, url, {context = {}, init = null} = {}) {
  const page = await browser.newPage({viewport: {width: 1300, height: 1400}, ...context});
  if (init) await page.addInitScript(init);
  const failures = [];
  page.on('pageerror', (e) => failures.push(`page error: ${e.message}`));
  page.on('response', (r) => {
    if (r.status() >= 400) failures.push(`${r.status()} ${r.url()}`);
  });
  page.on('requestfailed', (r) => failures.push(`failed ${r.url()}`));
  await page.goto(url);
  await page.waitForFunction(() => window.CooldadWeb && CooldadWeb.state === 'start');
  return {page, failures};
}

export function screenModel(page) { return page.evaluate(() => CooldadWeb.screenModel()); }

export function rowText(model, row) { return model.cells[row - 1].map((c) => c[0]).join(''); }

// Waits until the screen shows `text` (and, if `reading`, a read waits for keys).
export async function waitForText(page, text, {reading = false, timeout = 120000} = {}) {
  await page.waitForFunction(
      ([want, needRead]) => {
        const m = CooldadWeb.screenModel();
        if (!m || (needRead && !m.cursor.visible)) return false;
        return m.cells.some((r) => r.map((c) => c[0]).join('').includes(want));
      },
      [text, reading],
      {timeout, polling: 50},
  );
}

// Cells whose canvas pixels are not exactly the cell's background and text colours:
// every cell must show its background, and a cell with a visible glyph its text colour.
export function canvasMismatches(page) {
  return page.evaluate(() => {
    const m = CooldadWeb.screenModel();
    const canvas = CooldadWeb.display.source;  // the raster the canvas shows
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const cw = COOLDAD_FONT.width;
    const ch = COOLDAD_FONT.height;
    const bad = [];
    for (let r = 0; r < m.rows; r++) {
      for (let c = 0; c < m.cols; c++) {
        if (m.cursor.visible && r === m.cursor.row - 1 && c === Math.min(m.cursor.col, 80) - 1)
          continue;
        const [text, fg, bg] = m.cells[r][c];
        const seen = new Set();
        for (let y = 0; y < ch; y++) {
          for (let x = 0; x < cw; x++) {
            const i = ((r * ch + y) * canvas.width + c * cw + x) * 4;
            seen.add((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
          }
        }
        const fgc = COOLDAD_PALETTES.pc.fg[fg];
        const bgc = COOLDAD_PALETTES.pc.bg[bg];
        const ok = seen.has(bgc) && [...seen].every((p) => p === fgc || p === bgc) &&
            (text === ' ' || fgc === bgc || seen.has(fgc));
        if (!ok)
          bad.push(
              {row: r + 1, col: c + 1, text, fg, bg, seen: [...seen].map((p) => p.toString(16))});
      }
    }
    return bad;
  });
}

// The share of `ms` that the page's main thread spent running tasks, with the test idle.
export async function busyShare(page, ms) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const taskSeconds = async () => {
    const {metrics} = await cdp.send('Performance.getMetrics');
    return metrics.find((m) => m.name === 'TaskDuration').value;
  };
  const before = await taskSeconds();
  await page.waitForTimeout(ms);
  const share = ((await taskSeconds()) - before) / (ms / 1000);
  await cdp.detach();
  return share;
}

// Defines countOffPalette(data) in the page, for the functions it evaluates: of the pixels in
// RGBA `data`, how many are lit (not black) and how many of those are none of the sixteen
// colours: {lit, off}. Takes any page with evaluate(fn).
export function definePaletteCount(page) {
  return page.evaluate(() => {
    window.countOffPalette = (data) => {
      const palette = new Set(COOLDAD_PALETTES.pc.fg);
      let lit = 0;
      let off = 0;
      for (let i = 0; i < data.length; i += 4) {
        const rgb = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        if (rgb === 0) continue;
        ++lit;
        if (!palette.has(rgb)) ++off;
      }
      return {lit, off};
    };
  });
}

// Where a screenshot of the canvas has lit pixels that are none of the sixteen text
// colours: {lit, off, share} (share = off / lit), and the canvas's size in CSS and device px.
export async function offPaletteShare(page) {
  const box = await page.locator('#canvas').boundingBox();
  const png = await page.screenshot({clip: box, scale: 'device'});
  await definePaletteCount(page);
  return page.evaluate(async ([b64, css]) => {
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(
        new Blob([bytes], {type: 'image/png'}),
        {colorSpaceConversion: 'none', premultiplyAlpha: 'none'});
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const ctx = canvas.getContext('2d');
    ctx.drawImage(bitmap, 0, 0);
    const data = ctx.getImageData(0, 0, bitmap.width, bitmap.height).data;
    const {lit, off} = countOffPalette(data);
    return {
      lit,
      off,
      share: lit ? off / lit : 0,
      css: [css.width, css.height].map((v) => Math.round(v * 10) / 10),
      device: [bitmap.width, bitmap.height],
    };
  }, [png.toString('base64'), box]);
}

const axeSource =
    readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

// axe-core's violations on the page as it is now: [{id, impact, nodes}].
export async function axeViolations(page) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) {
    await page.addScriptTag({content: axeSource});
  }
  return page.evaluate(async () => {
    const result = await axe.run(document);
    return result.violations.map((v) => ({id: v.id, impact: v.impact, nodes: v.nodes.length}));
  });
}

// Presses a key that ends a pause and types nothing, until a read waits with `text` shown.
export async function skipPausesUntil(page, text) {
  for (let i = 0; i < 400; i++) {
    const reading = await page.evaluate((want) => {
      const m = CooldadWeb.screenModel();
      return !!m && m.cursor.visible &&
          m.cells.some((r) => r.map((c) => c[0]).join('').includes(want));
    }, text);
    if (reading) return;
    await page.keyboard.press('ArrowUp');
    await page.waitForTimeout(100);
  }
  throw new Error(`no read with "${text}" on the screen`);
}

// Plays from the start screen to the closing screen: `answers` are [text on the screen of the
// read, answer]; pauses are cut short with a key that types nothing. `atEnd` runs once
// `endLine` shows, while the end screen plays.
export async function playGame(page, answers, endLine, atEnd = async () => {}) {
  await page.keyboard.press('x');
  for (const [shown, answer] of answers) {
    await skipPausesUntil(page, shown);
    await page.keyboard.type(answer);
    await page.keyboard.press('Enter');
  }
  await waitForText(page, endLine);
  await atEnd();
  await waitForText(page, 'and yes im aware that the _ ending end is redundant.', {reading: true});
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => CooldadWeb.state === 'ended');
}

// Types an answer into the focused field as a phone's keyboard does (text, no key events),
// waits for the screen to echo it, then sends it.
export async function answerInField(page, text) {
  await page.waitForFunction(() => document.activeElement.id === 'answer');
  await page.locator('#answer').fill(text);
  await page.waitForFunction((t) => {
    const m = CooldadWeb.screenModel();
    return m.cells[m.cursor.row - 1].map((c) => c[0]).join('').trimEnd().endsWith('? ' + t);
  }, text);
  await page.locator('#answer').press('Enter');
}

// Waits until the canvas is the largest that fits its area at its aspect and has the device
// pixels of its box.
export function canvasSettled(page) {
  return page.waitForFunction(() => {
    const c = document.getElementById('canvas');
    const area = document.getElementById('views').getBoundingClientRect();
    const box = c.getBoundingClientRect();
    const s = Math.min(area.width / 640, area.height / 688);
    return Math.abs(box.width - 640 * s) <= 1 && Math.abs(box.height - 688 * s) <= 1 &&
        Math.abs(c.width - box.width * devicePixelRatio) < 1.5 &&
        Math.abs(c.height - box.height * devicePixelRatio) < 1.5;
  }, null, {timeout: 5000});
}

// Whether every stroke of the screen reaches the screenshot `png` (of the whole viewport, in
// device pixels): for each lit pixel of the raster (one that is not its cell's background),
// the device pixels of its footprint (those whose centres lie in it, or the one under its
// middle) must hold one that has moved at least a fifth of the way from the background
// towards the pixel's colour. Returns {lit, vanished, scale, where: a few vanished cells,
// at: the canvas's corner in the shot, corner: that of its box}.
export function vanishedStrokes(page, png) {
  return page.evaluate(async (b64) => {
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(
        new Blob([bytes], {type: 'image/png'}),
        {colorSpaceConversion: 'none', premultiplyAlpha: 'none'});
    const shot = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d');
    shot.drawImage(bitmap, 0, 0);
    const seen = shot.getImageData(0, 0, bitmap.width, bitmap.height).data;
    const display = CooldadWeb.display;
    const raster = display.source;
    const src = raster.getContext('2d').getImageData(0, 0, raster.width, raster.height).data;
    const dpr = devicePixelRatio;
    const box = document.getElementById('canvas').getBoundingClientRect();
    const [x0, y0] = [box.left * dpr, box.top * dpr];
    const [fx, fy] = [(box.width * dpr) / raster.width, (box.height * dpr) / raster.height];
    // Device pixels of source pixel i's footprint along one axis.
    const span = (origin, f, i) => {
      const first = Math.ceil(origin + i * f - 0.5);
      const last = Math.ceil(origin + (i + 1) * f - 0.5) - 1;
      const middle = Math.floor(origin + (i + 0.5) * f);
      return last >= first ? [first, last] : [middle, middle];
    };
    const cw = COOLDAD_FONT.width;
    const ch = COOLDAD_FONT.height;
    const cur = display.cursor;
    const cursorCell = cur.visible ? (cur.row - 1) * 80 + Math.min(cur.col, 80) - 1 : -1;
    const count = (ox, oy) => {
      let lit = 0;
      let vanished = 0;
      const where = [];
      for (let y = 0; y < raster.height; y++) {
        const [ya, yb] = span(oy, fy, y);
        for (let x = 0; x < raster.width; x++) {
          const cell = Math.floor(y / ch) * 80 + Math.floor(x / cw);
          const bg = COOLDAD_PALETTES.pc.bg[display.cells[cell * 3 + 2] & 7];
          const i = (y * raster.width + x) * 4;
          const fg = [src[i], src[i + 1], src[i + 2]];
          const back = [(bg >> 16) & 255, (bg >> 8) & 255, bg & 255];
          const d = fg.map((v, k) => v - back[k]);
          const dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
          if (dd === 0 || cell === cursorCell) continue;  // the cursor blinks meanwhile
          ++lit;
          const [xa, xb] = span(ox, fx, x);
          let tinted = false;
          for (let sy = ya; sy <= yb && !tinted; sy++) {
            for (let sx = xa; sx <= xb && !tinted; sx++) {
              const j = (sy * bitmap.width + sx) * 4;
              let t = 0;
              for (let k = 0; k < 3; k++) t += (seen[j + k] - back[k]) * d[k];
              tinted = t / dd >= 0.2;
            }
          }
          if (!tinted) {
            ++vanished;
            const at = `row ${Math.floor(y / ch) + 1} col ${Math.floor(x / cw) + 1}`;
            if (where.length < 8 && !where.includes(at)) where.push(at);
          }
        }
      }
      return {lit, vanished, where, at: [ox, oy]};
    };
    // Where the browser put the canvas's first device pixel: at the box's corner rounded,
    // or one pixel off it; the placement that shows the most strokes.
    let best = null;
    for (const dy of [0, -1, 1]) {
      for (const dx of [0, -1, 1]) {
        const r = count(Math.round(x0) + dx, Math.round(y0) + dy);
        if (best === null || r.vanished < best.vanished) best = r;
      }
    }
    const {lit, vanished, where, at} = best;
    return {lit, vanished, scale: Math.round(fx * 1000) / 1000, where, at, corner: [x0, y0]};
  }, png.toString('base64'));
}
