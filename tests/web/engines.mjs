// Firefox and WebKit: Debian's firefox-esr through puppeteer-core over WebDriver BiDi, with a
// private PulseAudio server whose null sink lets its audio run; Debian's WebKitWebDriver with
// MiniBrowser under a private Xvfb, through selenium-webdriver. Each is wrapped in the same
// small page interface, so that one play serves both.
import {spawn} from 'node:child_process';
import {mkdtempSync, rmSync} from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import {after, before, test} from 'node:test';
import {setTimeout as sleep} from 'node:timers/promises';
import {pathToFileURL} from 'node:url';
import assert from 'node:assert/strict';

import puppeteer from 'puppeteer-core';

import {definePngReader, endingsKeyCases} from './access.mjs';
import {buildDir, definePaletteCount, serve} from './page.mjs';
import {Builder, By, Key} from 'selenium-webdriver';

// A child process that is killed, with its process group, when the test run ends.
function daemon(command, args, options = {}) {
  const child = spawn(command, args, {stdio: 'ignore', ...options});
  const stop = () => {
    if (child.exitCode === null) child.kill('SIGTERM');
  };
  process.on('exit', stop);
  return {child, stop};
}

async function until(check, what, ms = 10000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (await check()) return;
    await sleep(50);
  }
  throw new Error(`${what}: not within ${ms} ms`);
}

const freePort = () => new Promise((resolve, reject) => {
  const server = net.createServer();
  server.on('error', reject);
  server.listen(0, '127.0.0.1', () => {
    const {port} = server.address();
    server.close(() => resolve(port));
  });
});

const connects = (target) => new Promise((resolve) => {
  const socket = net.connect(target);
  socket.on('connect', () => {
    socket.destroy();
    resolve(true);
  });
  socket.on('error', () => resolve(false));
});

// A private PulseAudio server with a null sink: {env, close}.
export async function startPulse() {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'cooldad-pulse-'));
  const socket = path.join(dir, 'native');
  const server = daemon('pulseaudio', [
    '--daemonize=no', '--system=false', '--exit-idle-time=-1', '-n', '--use-pid-file=no',
    `--load=module-native-protocol-unix socket=${socket} auth-anonymous=1`,
    '--load=module-null-sink sink_name=null rate=48000',
  ], {env: {...process.env, HOME: dir, XDG_RUNTIME_DIR: dir}});
  await until(() => connects(socket), 'the PulseAudio server');
  return {
    env: {PULSE_SERVER: `unix:${socket}`},
    close() {
      server.stop();
      rmSync(dir, {recursive: true, force: true});
    },
  };
}

// The page interface over puppeteer.
function puppeteerPage(page) {
  const errors = [];
  page.on('pageerror', (e) => errors.push(`page error: ${e.message}`));
  return {
    errors: async () => errors,
    evaluate: (fn, arg) => page.evaluate(fn, arg),
    press: (key) => page.keyboard.press(key),
    click: (selector) => page.click(selector),
    goto: (url) => page.goto(url),
    setSize: (width, height) => page.setViewport({width, height}),
    screenshot: async () => Buffer.from(await page.screenshot()).toString('base64'),
    close: () => page.close(),
  };
}

// Firefox ESR, headless, its sound through a private server: {newPage(), close()}. `prefs`
// are Firefox preferences to start with.
export async function launchFirefox(prefs = {}) {
  const pulse = await startPulse();
  const home = mkdtempSync(path.join(os.tmpdir(), 'cooldad-firefox-'));
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: process.env.FIREFOX || '/usr/bin/firefox-esr',
    headless: true,
    extraPrefsFirefox: prefs,
    env: {...process.env, ...pulse.env, HOME: home},
  });
  return {
    name: 'Firefox',
    async newPage() {
      return puppeteerPage(await browser.newPage());
    },
    async close() {
      await browser.close();
      pulse.close();
      rmSync(home, {recursive: true, force: true});
    },
  };
}

const seleniumKeys = {Enter: Key.ENTER, ArrowUp: Key.ARROW_UP, Escape: Key.ESCAPE, Tab: Key.TAB};

// WebKitGTK's MiniBrowser under a private Xvfb, driven by WebKitWebDriver: one window, so
// one page at a time: {newPage(), close()}.
export async function launchWebKit() {
  const xvfb = spawn(
      'Xvfb', ['-displayfd', '3', '-screen', '0', '1400x1000x24', '-nolisten', 'tcp'],
      {stdio: ['ignore', 'ignore', 'ignore', 'pipe']});
  process.on('exit', () => xvfb.exitCode === null && xvfb.kill());
  const display = await new Promise((resolve, reject) => {
    let seen = '';
    xvfb.stdio[3].on('data', (chunk) => {
      seen += chunk;
      if (seen.includes('\n')) resolve(`:${seen.trim()}`);
    });
    xvfb.on('exit', (code) => reject(new Error(`Xvfb exited with ${code}`)));
  });
  const port = await freePort();
  const env = {...process.env, DISPLAY: display, GDK_SCALE: '1'};
  const driverProcess = daemon(
      process.env.WEBKIT_WEBDRIVER || 'WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'],
      {env});
  await until(() => connects({port, host: '127.0.0.1'}), 'WebKitWebDriver');
  const driver = await new Builder()
                     .usingServer(`http://127.0.0.1:${port}`)
                     .withCapabilities({
                       browserName: 'MiniBrowser',
                       'webkitgtk:browserOptions': {
                         binary: process.env.MINIBROWSER ||
                             '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser',
                         args: ['--automation'],
                       },
                     })
                     .build();
  const page = {
    evaluate: (fn, arg) => driver.executeScript(`return (${fn})(arguments[0]);`, arg),
    press: (key) => driver.actions().sendKeys(seleniumKeys[key] || key).perform(),
    click: async (selector) => (await driver.findElement(By.css(selector))).click(),
    // No BiDi here: errors are caught from when the page has loaded.
    goto: async (url) => {
      await driver.get(url);
      await driver.executeScript(`window.pageErrors = [];
        window.addEventListener('error', (e) => pageErrors.push('page error: ' + e.message));
        window.addEventListener('unhandledrejection',
                                (e) => pageErrors.push('rejection: ' + e.reason));`);
    },
    errors: () => driver.executeScript('return window.pageErrors || [];'),
    // The window's outer size, grown until its inner size is the one asked for.
    setSize: async (width, height) => {
      await driver.manage().window().setRect({width, height});
      const inner = await driver.executeScript('return [innerWidth, innerHeight];');
      await driver.manage().window().setRect(
          {width: 2 * width - inner[0], height: 2 * height - inner[1]});
    },
    screenshot: () => driver.takeScreenshot(),
    close: async () => {},
  };
  return {
    name: 'WebKit',
    newPage: async () => page,
    async close() {
      await driver.quit();
      driverProcess.stop();
      xvfb.kill();
    },
  };
}

// ---- The game, through the page interface.

export async function waitFor(page, fn, arg, what, ms = 20000) {
  await until(() => page.evaluate(fn, arg), what, ms);
}

export async function openGame(page, url) {
  await page.goto(url);
  await waitFor(page, () => !!window.CooldadWeb && CooldadWeb.state === 'start', null, 'start');
}

// Whether the screen shows `text`, with a read waiting if `reading`.
function showing([want, reading]) {
  const m = CooldadWeb.screenModel();
  if (!m || (reading && !m.cursor.visible)) return false;
  return m.cells.some((r) => r.map((c) => c[0]).join('').includes(want));
}

export const waitForText = (page, text, reading = false, ms = 120000) =>
  waitFor(page, showing, [text, reading], `"${text}" on the screen`, ms);

// Presses ArrowUp, which ends a pause and types nothing, until a read waits with `text` shown.
export async function skipPausesUntil(page, text) {
  for (let i = 0; i < 600; i++) {
    if (await page.evaluate(showing, [text, true])) return;
    await page.press('ArrowUp');
    await sleep(100);
  }
  throw new Error(`no read with "${text}" on the screen`);
}

// Types an answer into the answer field as a phone's keyboard does (text, no key events),
// waits for the text view to echo it, then sends it with Enter.
export async function answerInField(page, text) {
  await waitFor(page, () => document.activeElement.id === 'answer', null, 'the field focused');
  await page.evaluate((t) => {
    const field = document.getElementById('answer');
    field.value = t;
    field.dispatchEvent(new InputEvent('input', {bubbles: true, inputType: 'insertText', data: t}));
  }, text);
  await waitFor(page, (t) => document.getElementById('text-typed').textContent === t + ' ', text,
                'the echo');
  await page.press('Enter');
}

// Lit pixels of the canvas in a screenshot (base64 PNG of the viewport) that are none of the
// sixteen colours: {lit, off, device}.
export async function offPalette(page, png) {
  await definePaletteCount(page);
  await definePngReader(page);
  return page.evaluate(async (b64) => {
    const ctx = await cooldadReadPng(b64);
    const dpr = devicePixelRatio;
    const box = document.getElementById('canvas').getBoundingClientRect();
    const [x, y] = [Math.round(box.left * dpr), Math.round(box.top * dpr)];
    const [w, h] = [Math.round(box.width * dpr), Math.round(box.height * dpr)];
    const data = ctx.getImageData(x, y, w, h).data;
    const {lit, off} = countOffPalette(data);
    return {lit, off, device: [w, h], shot: [ctx.canvas.width, ctx.canvas.height]};
  }, png);
}

// Records, from before the start key, when the page's audio context was made and when it
// first ran (page clock).
export function recordAudioStart(page) {
  return page.evaluate(() => {
    const Real = window.AudioContext;
    window.audioTimes = {made: null, running: null};
    window.AudioContext = class extends Real {
      constructor(...args) {
        super(...args);
        window.audioTimes.made = performance.now();
        this.addEventListener('statechange', () => {
          if (this.state === 'running' && window.audioTimes.running === null)
            window.audioTimes.running = performance.now();
        });
      }
    };
  });
}

// The title sweep's 74 tones (37 to 110 Hz) that never went to the audio context, how many
// went late, and the times from the start key: {missing, late, toRunning, toGame}.
export function firstTones(page) {
  return page.evaluate(() => {
    const sweep = new Set();
    for (const s of CooldadWeb.synth.scheduled) {
      if (s.freq >= 37 && s.freq <= 110) sweep.add(s.freq);
    }
    const t = window.audioTimes;
    const st = CooldadWeb.stats;
    return {
      missing: 74 - sweep.size,
      late: CooldadWeb.synth.lateSteps,
      toRunning: t.running === null ? null : Math.round(t.running - t.made),
      toGame: Math.round(st.firstGameFrame - st.gameStart),
    };
  });
}

// The engine's run: the typical path to the end from the folder's own URL, with the sound,
// the PC screen's colours and, from the second question on, the text view and its answer
// field; then the single-file page from disk.
export function engineTests(launch) {
  let engine = null;
  let server = null;
  before(async () => {
    engine = await launch();
    server = await serve(path.join(buildDir, 'web'));
  });
  after(async () => {
    await engine?.close();
    server?.close();
  });

  test('the typical path to the end: sound, colours, the text view and its field',
       {timeout: 300000}, async (t) => {
         const page = await engine.newPage();
         await page.setSize(1024, 768);
         await openGame(page, `${server.url}/`);
         // A key in the endings found is theirs: a letter starts nothing, Escape closes them.
         await page.evaluate(() => {
           const toggle = document.getElementById('endings-toggle');
           toggle.focus();
           toggle.click();
         });
         await page.press('x');
         await page.press('Escape');
         assert.deepEqual(
             await page.evaluate(() => [CooldadWeb.state, document.activeElement.id,
                                        document.getElementById('endings-panel').hidden]),
             ['start', 'endings-toggle', true]);
         await page.evaluate(() => document.getElementById('start').focus());
         await recordAudioStart(page);
         await page.press('x');
         await waitForText(page, 'GET READY MOTHERFUCKERS', false, 10000);
         await waitFor(page, () => CooldadWeb.soundLog.filter((s) => s.freq > 0).length >= 74,
                       null, 'the title sweep', 30000);
         const tones = await firstTones(page);
         t.diagnostic(`${engine.name}: audio running ${tones.toRunning} ms after it was made; ` +
                      `the game's first frame ${tones.toGame} ms after the start key; ` +
                      `${tones.missing} of the sweep's 74 tones never scheduled, ${
                          tones.late} steps late`);
         assert.equal(await page.evaluate(() => CooldadWeb.audio.state), 'running');
         // The game waits up to 2 s for the sound; a device slower than that (this machine
         // under load) starts the game silent by design, and the sweep sounds from where it is.
         if (tones.toGame < 1900) {
           assert.deepEqual([tones.missing, tones.late], [0, 0], 'every tone of the sweep sounds');
         }

         await waitForText(page, ' Please insert Disk 2 into Drive b:');
         const colours = await offPalette(page, await page.screenshot());
         t.diagnostic(`${engine.name}: canvas ${colours.device.join('x')} device px, ${
             colours.off} of ${colours.lit} lit pixels off the palette`);
         assert.ok(colours.device[0] >= 640 && colours.device[1] >= 688, 'at scale 1 or more');
         assert.ok(colours.off <= colours.lit * 0.001, 'the sixteen colours');

         await skipPausesUntil(page, 'OK new phone who dis');
         assert.equal(await page.evaluate(() => document.activeElement.id), 'answer');
         await page.press('a');
         await page.press('Enter');
         await skipPausesUntil(page, 'Where dat wife at? Where dem kids at?');
         await page.click('#view-toggle');
         // The question in the text view, its prompt last and in sight.
         const textView = await page.evaluate(() => {
           const prompt = document.getElementById('text-answer').getBoundingClientRect();
           const hit = document.elementFromPoint(prompt.left + 2, (prompt.top + prompt.bottom) / 2);
           return {
             view: document.documentElement.dataset.view,
             question: document.getElementById('text-log').textContent.includes(
                 'Where dat wife at? Where dem kids at?'),
             promptSeen: !!hit && !!hit.closest('#text-log'),
             under: document.getElementById('text-view').getBoundingClientRect().bottom -
                 prompt.bottom,
           };
         });
         assert.deepEqual({...textView, under: textView.under <= 12},
                          {view: 'text', question: true, promptSeen: true, under: true});
         await answerInField(page, 'c');
         await skipPausesUntil(page, 'HELL YEAH DIVORCED!');
         await answerInField(page, 'b');
         await waitForText(page, 'THE Unnecessarily Hostile ending #3 END');
         await skipPausesUntil(page, 'and yes im aware that the _ ending end is redundant.');
         await page.press('Enter');
         await waitFor(page, () => CooldadWeb.state === 'ended', null, 'the end');
         const end = await page.evaluate(() => {
           const log = document.getElementById('text-log').textContent;
           return {
             status: CooldadWeb.exitStatus,
             field: document.getElementById('answer').disabled,
             focus: document.activeElement.id,
             closing: log.includes('The game has ended.'),
           };
         });
         assert.deepEqual(end, {status: 0, field: true, focus: 'text-again', closing: true});
         for (const {case: name, found, wanted} of await endingsKeyCases(page)) {
           assert.deepEqual(found, wanted, `${engine.name}, ${name}`);
         }
         assert.deepEqual(await page.errors(), []);
         await page.close();
       });

  test('the single-file page from disk', {timeout: 60000}, async () => {
    const page = await engine.newPage();
    await page.setSize(1024, 768);
    await openGame(page, pathToFileURL(path.join(buildDir, 'web-single', 'cooldad.html')).href);
    await page.press('x');
    await waitForText(page, 'GET READY MOTHERFUCKERS', false, 10000);
    const colours = await offPalette(page, await page.screenshot());
    assert.ok(colours.lit > 0 && colours.off <= colours.lit * 0.001, JSON.stringify(colours));
    assert.deepEqual(await page.errors(), []);
    await page.close();
  });
}
