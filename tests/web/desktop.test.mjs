// The page in a desktop browser: keys that stay the browser's, paste, sound that starts on
// a later gesture, a crisp screen at common window sizes and pixel ratios, and the tone
// schedule through a long task on the main thread.
import assert from 'node:assert/strict';
import {writeFileSync} from 'node:fs';
import path from 'node:path';
import {describe, test} from 'node:test';

// clang-format off
import {
  artifactsDir, canvasSettled, offPaletteShare, rowText, screenModel, skipPausesUntil, testSite,
  vanishedStrokes, waitForText,
} from './page.mjs';
// clang-format on

const site = testSite();

const typed = async (page) => {
  const m = await screenModel(page);
  const text = rowText(m, m.cursor.row);
  return text.slice(text.lastIndexOf('? ') + 2).trimEnd();
};

describe('keys', () => {
  test('bare modifiers do not start the game; browser shortcuts reach the browser', async () => {
    const {page, failures} = await site.open();
    for (const key of ['Shift', 'Control', 'Alt', 'CapsLock', 'Meta'])
      await page.keyboard.press(key);
    await page.waitForTimeout(200);
    assert.equal(await page.evaluate(() => CooldadWeb.state), 'start');

    await page.keyboard.press('x');
    await skipPausesUntil(page, 'OK new phone who dis');
    // A listener after the page's own sees whether the page took the key.
    await page.evaluate(() => {
      window.taken = [];
      window.addEventListener('keydown', (e) => {
        if (e.defaultPrevented) taken.push(e.key);
      });
    });
    const shortcuts = [
      'Control+r',
      'Control+Equal',
      'Control+Minus',
      'Control+0',
      'Control+f',
      'Control+l',
      'Control+p',
      'Control+s',
      'Control+d',
      'Control+t',
      'Control+v',
      'Alt+ArrowLeft',
      'Alt+f',
      'Alt+d',
      'Meta+r',
    ];
    for (const key of shortcuts) await page.keyboard.press(key);
    assert.deepEqual(await page.evaluate(() => taken), []);
    assert.equal(await typed(page), '', 'no shortcut typed into the answer');
    for (const key of ['b', 'ArrowLeft', 'Delete', 'Escape']) await page.keyboard.press(key);
    assert.deepEqual(await page.evaluate(() => taken), ['b', 'ArrowLeft', 'Delete', 'Escape']);

    // Paste types its printable ASCII characters, through the same line editor.
    await page.evaluate(() => {
      const data = new DataTransfer();
      data.setData('text/plain', 'b\tc\n\u00e9x');
      document.activeElement.dispatchEvent(
          new ClipboardEvent('paste', {clipboardData: data, bubbles: true, cancelable: true}));
    });
    await page.waitForFunction(() => {
      const m = CooldadWeb.screenModel();
      return m.cells[m.cursor.row - 1].map((c) => c[0]).join('').includes('? bcx');
    });
    assert.equal(await page.locator('#answer').inputValue(), '', 'the field stays empty');
    assert.deepEqual(failures, []);
    await page.close();
  });
});

describe('start screen', () => {
  test('Tab moves through the page\'s controls; Enter on the start control starts', async () => {
    const {page, failures} = await site.open();
    const focused = () => page.evaluate(() => document.activeElement.id);
    assert.equal(await focused(), 'start');
    // The page's buttons that show, in order, then back to the start control.
    const buttons = await page.evaluate(
        () => [...document.querySelectorAll('#controls button')].filter((b) => b.checkVisibility())
                  .map((b) => b.id));
    assert.ok(buttons.includes('view-toggle') && buttons.includes('sound'), buttons.join());
    const order = [];
    for (const _ of buttons) {
      await page.keyboard.press('Tab');
      order.push(await focused());
    }
    assert.deepEqual(order, buttons);
    assert.equal(await page.evaluate(() => CooldadWeb.state), 'start');
    for (const _ of buttons) await page.keyboard.press('Shift+Tab');
    assert.equal(await focused(), 'start');
    await page.keyboard.press('F5');  // a key the browser keeps: no start either
    assert.equal(await page.evaluate(() => CooldadWeb.state), 'start');
    await page.keyboard.press('Enter');
    await waitForText(page, 'GET READY MOTHERFUCKERS', {timeout: 5000});
    assert.equal(await focused(), 'answer');
    assert.deepEqual(failures, []);
    await page.close();
  });

  test('says it is loading; a key while it loads starts the game once it is ready',
       async () => {
         const page = await site.browser.newPage();
         const failures = [];
         page.on('pageerror', (e) => failures.push(e.message));
         let release;
         const held = new Promise((r) => {
           release = r;
         });
         await page.route('**/cooldad.wasm', async (route) => {
           await held;
           await route.continue();
         });
         await page.goto(`${site.url}/cooldad.html`, {waitUntil: 'domcontentloaded'});
         await page.waitForFunction(() => window.CooldadWeb && CooldadWeb.state === 'loading');
         assert.match(await page.evaluate(() => CooldadWeb.shownText()), /^ +Loading\.\.\.$/m);
         await page.keyboard.press('x');
         await page.waitForTimeout(300);
         assert.equal(await page.evaluate(() => CooldadWeb.state), 'loading');
         assert.match(await page.evaluate(() => CooldadWeb.shownText()), /starts when it is ready/);
         release();
         await waitForText(page, 'GET READY MOTHERFUCKERS', {timeout: 10000});
         assert.equal(await page.evaluate(() => CooldadWeb.audio.state), 'running');
         assert.deepEqual(failures, []);
         await page.close();
       });
});

// AudioContext with a resume() that the test controls: 'reject' and 'hang' act as a browser
// that refuses to start sound yet; 'allow' lets it start; a number of ms starts it that much
// later, as a slow sound device does.
const audioStub = (mode) => `(() => {
  const Real = window.AudioContext;
  window.soundMode = ${JSON.stringify(mode)};
  window.AudioContext = class extends Real {
    constructor(...args) {
      super(...args);
      super.suspend();
    }
    resume() {
      if (window.soundMode === 'reject')
        return Promise.reject(new DOMException('not allowed', 'NotAllowedError'));
      if (window.soundMode === 'hang') return new Promise(() => {});
      if (typeof window.soundMode === 'number') {
        return new Promise((r) => setTimeout(r, window.soundMode)).then(() => super.resume());
      }
      return super.resume();
    }
  };
})();`;

describe('sound start', () => {
  // [resume() at the start, then what turns the sound on]
  for (const [mode, how] of [['reject', 'a key'], ['hang', 'a tap on the notice']]) {
    test(`resume() that ${mode}s: the game starts silent, ${how} starts the sound`, async () => {
      const {page, failures} =
          await site.open({init: audioStub(mode)});
      const t0 = Date.now();
      await page.keyboard.press('x');
      await waitForText(page, 'GET READY MOTHERFUCKERS', {timeout: 5000});
      assert.ok(Date.now() - t0 < 3000, `the game started ${Date.now() - t0} ms after the key`);
      const notice = page.locator('#sound-notice');
      await notice.waitFor({state: 'visible', timeout: 2000});
      assert.equal(await notice.innerText(), 'sound is off: tap or press a key to turn it on');
      assert.equal(await page.locator('#status').innerText(), await notice.innerText());
      assert.notEqual(await page.evaluate(() => CooldadWeb.audio.state), 'running');
      await page.waitForFunction(() => CooldadWeb.soundLog.length > 3);
      assert.equal(await page.evaluate(() => CooldadWeb.synth.scheduled.length), 0);

      await page.evaluate(() => {
        window.soundMode = 'allow';
      });
      if (how === 'a key') {
        await page.keyboard.press('ArrowUp');
      } else {
        await notice.click();
      }
      await page.waitForFunction(() => CooldadWeb.audio.state === 'running', null, {timeout: 3000});
      await notice.waitFor({state: 'hidden', timeout: 2000});
      assert.equal(await page.locator('#status').innerText(), '');
      // The sweep sounds on from where it is.
      await page.waitForFunction(() => CooldadWeb.synth.scheduled.length > 0);
      assert.equal(await page.evaluate(() => CooldadWeb.synth.lateSteps), 0);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'answer');

      // The sound switch silences; the schedule goes on and the focus stays in the field.
      const steps = await page.evaluate(() => CooldadWeb.synth.scheduled.length);
      await page.locator('#sound').click();
      assert.equal(await page.locator('#sound').getAttribute('aria-pressed'), 'false');
      assert.equal(await page.evaluate(() => CooldadWeb.synth.muted), true);
      await page.waitForFunction((n) => CooldadWeb.synth.scheduled.length > n, steps);
      assert.equal(await page.evaluate(() => CooldadWeb.synth.lateSteps), 0);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'answer');
      assert.deepEqual(failures, []);
      await page.close();
    });
  }

  test('a sound device that takes 1.2 s to start: no notice, and no tone of the title lost',
       {timeout: 60000}, async () => {
         const {page, failures} = await site.open({init: audioStub(1200)});
         await page.evaluate(() => {
           window.noticeSeen = false;
           new MutationObserver(() => {
             if (!document.getElementById('sound-notice').hidden) window.noticeSeen = true;
           }).observe(document.getElementById('sound-notice'), {attributes: true});
         });
         const t0 = Date.now();
         await page.keyboard.press('x');
         await waitForText(page, 'GET READY MOTHERFUCKERS', {timeout: 5000});
         const waited = Date.now() - t0;
         assert.ok(waited >= 1100 && waited < 3000, `the game started ${waited} ms after the key`);
         await page.waitForFunction(
             () => CooldadWeb.soundLog.filter((s) => s.freq > 0).length >= 74);
         const got = await page.evaluate(() => ({
                                           log: CooldadWeb.soundLog.length,
                                           scheduled: CooldadWeb.synth.scheduled.length,
                                           late: CooldadWeb.synth.lateSteps,
                                           notice: window.noticeSeen,
                                         }));
         assert.deepEqual(got, {log: got.log, scheduled: got.log, late: 0, notice: false});
         assert.deepEqual(failures, []);
         await page.close();
       });
});

describe('crisp screen', () => {
  const sizes = [[1366, 657], [1536, 730], [1920, 969], [2560, 1329]];
  test(
      'at four window sizes and pixel ratios 1 to 3, at scale 1 and up every lit pixel is a text colour',
      {timeout: 180000}, async (t) => {
        for (const dpr of [1, 2, 3]) {
          const {page, failures} = await site.open({
            context: {viewport: {width: sizes[0][0], height: sizes[0][1]}, deviceScaleFactor: dpr},
          });
          await page.keyboard.press('x');
          await waitForText(page, ' Please insert Disk 2 into Drive b:');
          for (const [width, height] of sizes) {
            await page.setViewportSize({width, height});
                        await canvasSettled(page);
            const fit = await page.evaluate(() => {
              const box = document.getElementById('canvas').getBoundingClientRect();
              return {
                inside: box.left >= 0 && box.top >= 0 && box.right <= innerWidth &&
                    box.bottom <= innerHeight,
                sideways: document.documentElement.scrollWidth > innerWidth,
              };
            });
            assert.deepEqual(fit, {inside: true, sideways: false}, `${width}x${height}`);
            if (dpr === 1 && width === 1920) {
              await page.screenshot({path: path.join(artifactsDir, 'pc-1920x969.png')});
            }
            const r = await offPaletteShare(page);
            t.diagnostic(`${width}x${height} at ${dpr}x: canvas ${r.css.join('x')} CSS px, ${
                r.device.join('x')} device px, ${r.off} of ${r.lit} lit pixels off the palette`);
            // Below scale 1 the screen is smoothed (legible below scale 1).
            if (r.device[0] >= 640 && r.device[1] >= 688) {
              assert.ok(r.share <= 0.001, `${width}x${height} at ${dpr}x: ${r.off}/${r.lit} off`);
            }
          }
          assert.deepEqual(failures, []);
          await page.close();
        }
      });
});

describe('legible below scale 1', () => {
  // [pixel ratio, window sizes]: laptops at 100 %, 125 % and 150 %, and small laptops.
  const setups = [
    [1, [[1366, 657], [1280, 600], [1024, 600]]],
    [1.25, [[1536, 730]]],
    [1.5, [[1280, 657]]],
  ];
  test(
      'every lit pixel of the raster tints its footprint on screen, at every size',
      {timeout: 180000}, async (t) => {
        const suffix = process.env.COOLDAD_SHOT_SUFFIX || '';
        const faults = [];
        for (const [dpr, sizes] of setups) {
          const [width, height] = sizes[0];
          const {page, failures} =
              await site.open({context: {viewport: {width, height}, deviceScaleFactor: dpr}});
          await page.keyboard.press('x');
          // The title's last screen, black on blue, then the first question, grey on black.
          for (const [screen, reach] of [
                   ['title', () => waitForText(page, ' Please insert Disk 2 into Drive b:')],
                   ['question', () => skipPausesUntil(page, 'OK new phone who dis')],
          ]) {
            await reach();
            for (const [w, h] of sizes) {
              await page.setViewportSize({width: w, height: h});
              await canvasSettled(page);
              await page.waitForTimeout(100);
              const png = await page.screenshot({scale: 'device'});
              const name = `legible-${screen}-${w}x${h}@${dpr}${suffix}.png`;
              writeFileSync(path.join(artifactsDir, name), png);
              const r = await vanishedStrokes(page, png);
              t.diagnostic(`${screen} at ${w}x${h}, ratio ${dpr} (scale ${r.scale}): ${
                  r.vanished} of ${r.lit} lit raster pixels vanished ${
                  r.where.join('; ')} (box at ${r.corner}, drawn at ${r.at})`);
              if (r.vanished > 0) faults.push(`${screen} ${w}x${h}@${dpr}: ${r.vanished}`);
            }
          }
          assert.deepEqual(failures, []);
          await page.close();
        }
        assert.deepEqual(faults, []);
      });
});

describe('a long task', () => {
  test(
      'the main thread busy for 100 ms in the sweep: no tone dropped, shortened or bunched',
      {timeout: 60000}, async (t) => {
        const {page, failures} = await site.open();
        await page.keyboard.press('x');
        await page.waitForFunction(
            () => CooldadWeb.soundLog.filter((s) => s.freq > 0).length >= 20);
        const block = await page.evaluate(() => {
          const ctx = CooldadWeb.audio;
          const before = {page: performance.now(), ctx: ctx.currentTime};
          const scheduledUntil = CooldadWeb.synth.busyUntil;
          while (performance.now() < before.page + 100) {
            // a long task
          }
          return {
            ctxRan: ctx.currentTime - before.ctx,
            aheadAtStart: scheduledUntil - before.ctx,
            steps: CooldadWeb.soundLog.length,
          };
        });
        await page.waitForFunction(
            () => CooldadWeb.soundLog.filter((s) => s.freq > 0).length >= 74);
        await page.waitForTimeout(300);
        const {log, scheduled, late} = await page.evaluate(() => ({
                                                             log: CooldadWeb.soundLog,
                                                             scheduled: CooldadWeb.synth.scheduled,
                                                             late: CooldadWeb.synth.lateSteps,
                                                           }));
        // The audio clock ran on through the task: what was scheduled played.
        assert.ok(block.ctxRan > 0.08, `the audio clock moved ${block.ctxRan} s in the task`);
        assert.equal(late, 0, 'no step arrived after its start');
        assert.equal(scheduled.length, log.length, 'every step went to the context');
        const offset = scheduled[0].t0 - log[0].start / 1000;
        scheduled.forEach((s, i) => {
          const want = [log[i].start / 1000 + offset, log[i].end / 1000 + offset];
          assert.ok(
              Math.abs(s.t0 - want[0]) < 1e-6 && Math.abs(s.t1 - want[1]) < 1e-6,
              `step ${i} plays at ${s.t0}-${s.t1}, its time is ${want}`);
          assert.ok(i === 0 || s.t0 >= scheduled[i - 1].t1 - 1e-9, `step ${i} overlaps`);
        });
        // Figures: how far past the audio clock the schedule ran when a step was handed on.
        const ahead = scheduled.slice(1, 74).map((s) => s.ahead * 1000).sort((a, b) => a - b);
        const gaps = log.slice(1, 74).map((s, i) => s.start - log[i].end).filter((g) => g > 0);
        t.diagnostic(`sweep: schedule ahead of the audio clock at each step ${
            ahead[0].toFixed(0)} to ${ahead[ahead.length - 1].toFixed(0)} ms (median ${
            ahead[ahead.length >> 1].toFixed(0)} ms); at the task's start ${
            (block.aheadAtStart * 1000).toFixed(0)} ms; gaps in the game's own schedule: ${
            gaps.map((g) => `${g.toFixed(0)} ms`).join(', ') || 'none'}`);
        assert.deepEqual(failures, []);
        await page.close();
      });
});
