// The page on phones (touch, the answer field), hidden and shown again, offline from its
// service worker, and axe-core's checks on its three screens.
import assert from 'node:assert/strict';
import path from 'node:path';
import {describe, test} from 'node:test';

// clang-format off
import {
  answerInField, artifactsDir, axeViolations, buildDir, serve, skipPausesUntil, testSite, waitForText,
} from './page.mjs';
// clang-format on

const site = testSite();

const serious = (violations) =>
    violations.filter((v) => v.impact === 'serious' || v.impact === 'critical');

const shownView = (page) => page.evaluate(() => document.documentElement.dataset.view);
const viewElement = {
  screen: '#canvas',
  text: '#text-view'
};

// A tap in the middle of the view that shows.
async function tapView(page) {
  const box = await page.locator(viewElement[await shownView(page)]).boundingBox();
  await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
}

// axe-core's violations in the view that shows and in the other one, by view; the page is
// left in the view it was in.
async function axeBothViews(page) {
  const found = {};
  for (let i = 0; i < 2; i++) {
    found[await shownView(page)] = await axeViolations(page);
    await page.evaluate(() => document.getElementById('view-toggle').click());
  }
  return found;
}

describe('phones', () => {
  // Each in the view it starts in: a phone the text view (on its side too: text_view.test),
  // a tablet the PC screen, whose cells are tall enough there.
  const phones = [
    ['portrait', {width: 390, height: 844}, 'text'],
    ['tablet', {width: 820, height: 1180}, 'screen'],
  ];
  for (const [name, viewport, first] of phones) {
    test(
        `in ${name}: a tap starts, answers typed into the field reach the end`, {timeout: 120000},
        async (t) => {
          const {page, failures} = await site.open({
            context: {viewport, isMobile: true, hasTouch: true, deviceScaleFactor: 3},
          });
          assert.equal(await shownView(page), first);
          const axe = {start: await axeBothViews(page)};
          await tapView(page);
          await page.waitForFunction(() => CooldadWeb.state === 'running');

          await skipPausesUntil(page, 'OK new phone who dis');
          const focused = await page.evaluate(() => {
            const el = document.activeElement;
            return {
              tag: el.tagName,
              label: document.getElementById(el.getAttribute('aria-labelledby')).textContent,
              autocapitalize: el.getAttribute('autocapitalize'),
              autocomplete: el.getAttribute('autocomplete'),
              enterkeyhint: el.getAttribute('enterkeyhint'),
            };
          });
          assert.deepEqual(focused, {
            tag: 'INPUT',
            label: 'Your answer',
            autocapitalize: 'off',
            autocomplete: 'off',
            enterkeyhint: 'send',
          });
          axe.question = await axeBothViews(page);
          assert.equal(await page.evaluate(() => document.activeElement.id), 'answer');
          const layout = await page.evaluate((id) => {
            const box = document.querySelector(id).getBoundingClientRect();
            const area = document.getElementById('views').getBoundingClientRect();
            return {
              sideways: document.documentElement.scrollWidth > innerWidth,
              inside: box.left >= 0 && box.top >= 0 && box.right <= innerWidth + 0.5 &&
                  box.bottom <= innerHeight + 0.5,
              fills:
                  Math.abs(box.width - area.width) <= 1 || Math.abs(box.height - area.height) <= 1,
            };
          }, viewElement[first]);
          assert.deepEqual(layout, {sideways: false, inside: true, fills: true});
          await page.screenshot({path: path.join(artifactsDir, `phone-${name}.png`)});

          // A tap on the view brings the focus back during a read.
          await page.evaluate(() => document.activeElement.blur());
          await tapView(page);
          assert.equal(await page.evaluate(() => document.activeElement.id), 'answer');

          await answerInField(page, 'a');
          await skipPausesUntil(page, 'Where dat wife at? Where dem kids at?');
          await answerInField(page, 'c');
          await skipPausesUntil(page, 'HELL YEAH DIVORCED!');
          await answerInField(page, 'b');
          await waitForText(page, 'THE Unnecessarily Hostile ending #3 END');
          await skipPausesUntil(page, 'and yes im aware that the _ ending end is redundant.');
          await page.locator('#answer').press('Enter');

          await page.waitForFunction(() => CooldadWeb.state === 'ended');
          const againId = first === 'text' ? 'text-again' : 'again';
          const again = page.locator(`#${againId}`);
          assert.equal(await again.isVisible(), true);
          assert.equal(await page.evaluate(() => document.activeElement.id), againId);
          // The log says it (text_view.test.mjs); the status line does not say it again.
          assert.equal(await page.locator('#status').innerText(), '');
          axe.ended = await axeBothViews(page);
          await page.screenshot({path: path.join(artifactsDir, `phone-${name}-ended.png`)});
          for (const [screen, views] of Object.entries(axe)) {
            for (const [inView, violations] of Object.entries(views)) {
              t.diagnostic(`axe on the ${screen} screen, ${inView} view: ${
                  violations.map((v) => `${v.id} (${v.impact})`).join(', ') || 'no violations'}`);
              assert.deepEqual(serious(violations), [], `${screen} screen, ${inView} view`);
            }
            assert.deepEqual(Object.keys(views).sort(), ['screen', 'text']);
          }

          const box = await again.boundingBox();
          await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
          await page.waitForFunction(() => window.CooldadWeb && CooldadWeb.state === 'start');
          assert.deepEqual(failures, []);
          await page.close();
        });
  }
});

// Makes the page hidden or visible, as a phone does when the user switches apps; returns
// the page clock then and the audio context's.
function setHidden(page, hidden) {
  return page.evaluate((h) => {
    Object.defineProperty(
        document, 'visibilityState', {value: h ? 'hidden' : 'visible', configurable: true});
    Object.defineProperty(document, 'hidden', {value: h, configurable: true});
    document.dispatchEvent(new Event('visibilitychange'));
    return {page: performance.now(), ctx: CooldadWeb.audio.currentTime};
  }, hidden);
}

describe('hidden page', () => {
  // The sound's resume() on return: at once, or 1.5 s late as a slow sound device's is.
  for (const resumeLate of [0, 1500]) {
  test(
      `hidden for 10 s in a pause with a tone, sound back ${resumeLate} ms late: both go on`,
      {timeout: 90000}, async (t) => {
        const {page, failures} = await site.open();
        // Each frame the game presents, on the page clock and the game's.
        await page.evaluate(() => {
          window.presented = [];
          const present = CooldadWeb.present;
          CooldadWeb.present = (...args) => {
            present(...args);
            presented.push(
                {page: performance.now(), game: CooldadWeb.now(), text: CooldadWeb.shownText()});
          };
        });
        await page.keyboard.press('x');
        // The 60-Hz tone sounds through "...wait" and the 2-s pause after it.
        await waitForText(page, '...wait', {timeout: 60000});
        await page.evaluate((ms) => {
          const ctx = CooldadWeb.audio;
          const resume = ctx.resume.bind(ctx);
          ctx.resume = () => new Promise((r) => setTimeout(r, ms)).then(resume);
          window.noticeSeen = false;
          const notice = document.getElementById('sound-notice');
          new MutationObserver(() => {
            window.noticeSeen = window.noticeSeen || !notice.hidden;
          }).observe(notice, {attributes: true});
        }, resumeLate);
        await page.waitForTimeout(300);
        const hidden = await setHidden(page, true);
        await page.waitForTimeout(10000);
        const stillHidden = await page.evaluate(
            () => ({state: CooldadWeb.audio.state, ctx: CooldadWeb.audio.currentTime}));
        const shown = await setHidden(page, false);
        const hiddenFor = shown.page - hidden.page;
        await waitForText(page, 'TOPICS: Zombie / Werewolves / ...boobies');
        // The 100-Hz tone of 10 ticks after it.
        await page.waitForFunction(
            () => CooldadWeb.soundLog.some((s) => s.freq === 100 && s.end - s.start > 500));

        const frames = await page.evaluate(() => presented);
        const wait = frames.findIndex((f) => f.text.includes('...wait'));
        const [start, end] = [frames[wait], frames[wait + 1]];
        const pause = (36 / 18.2) * 1000;  // pause 2: 36 ticks of 18.2 Hz
        t.diagnostic(`pause: ${(end.game - start.game).toFixed(0)} ms on the game's clock, ${
            (end.page - start.page).toFixed(0)} ms on the page's`);
        assert.ok(
            Math.abs(end.game - start.game - pause) < 60,
            `the pause lasted ${end.game - start.game} ms of game time`);
        assert.ok(hiddenFor >= 10000);
        // Shown again, the game's clock waits for the sound.
        assert.ok(
            Math.abs(end.page - start.page - pause - hiddenFor - resumeLate) < 150,
            `and ${end.page - start.page} ms in all, hidden for ${hiddenFor} ms`);
        assert.equal(await page.evaluate(() => window.noticeSeen), false, 'no notice');
        assert.equal(stillHidden.state, 'suspended');
        assert.ok(
            stillHidden.ctx - hidden.ctx < 0.1,
            `the sound ran on ${stillHidden.ctx - hidden.ctx} s while hidden`);

        const {log, scheduled, late} = await page.evaluate(() => ({
                                                             log: CooldadWeb.soundLog,
                                                             scheduled: CooldadWeb.synth.scheduled,
                                                             late: CooldadWeb.synth.lateSteps,
                                                           }));
        assert.equal(late, 0);
        assert.equal(scheduled.length, log.length);
        const tone60 = log.findIndex((s) => s.freq === 60 && s.end - s.start > 1000);
        assert.ok(
            tone60 > 0 && log[tone60 + 1] && log[tone60 + 1].freq === 100,
            'the 100-Hz tone followed');
        for (let i = 1; i < scheduled.length; i++) {
          const [a, b] = [scheduled[i - 1], scheduled[i]];
          assert.ok(b.t0 >= a.t1 - 1e-9, `step ${i} overlaps the one before`);
          assert.ok(
              Math.abs(b.t1 - b.t0 - (log[i].end - log[i].start) / 1000) < 1e-6,
              `step ${i} keeps its length`);
          // The silence between two steps is that of the game's schedule, to a few ms.
          const gap = b.t0 - a.t1 - (log[i].start - log[i - 1].end) / 1000;
          assert.ok(Math.abs(gap) < 0.03, `step ${i} starts ${gap * 1000} ms off`);
        }
        assert.deepEqual(failures, []);
        await page.close();
      });
  }
});

describe('offline', () => {
  test(
      'installable, and the second visit plays from the service worker with no network',
      {timeout: 60000}, async () => {
        const own = await serve(path.join(buildDir, 'web'));
        const context = await site.browser.newContext();
        const first = await context.newPage();
        await first.goto(`${own.url}/`);  // the folder's own URL: its index.html
        const cached = await first.evaluate(async () => {
          await navigator.serviceWorker.ready;
          const names = await caches.keys();
          const cache = await caches.open(names[0]);
          return (await cache.keys()).map((r) => new URL(r.url).pathname).sort();
        });
        assert.deepEqual(cached, [
          '/',
          '/cooldad.html',
          '/cooldad.js',
          '/cooldad.wasm',
          '/cooldad.webmanifest',
          '/favicon.ico',
          '/icon-192.png',
          '/icon-512.png',
          '/index.html',
        ]);
        // Installable: the manifest's fields, and icons of the sizes it gives.
        const manifest = await first.evaluate(async () => {
          const href = document.querySelector('link[rel=manifest]').href;
          const m = await (await fetch(href)).json();
          const icons = await Promise.all(m.icons.map(async (icon) => {
            const image = await (await fetch(new URL(icon.src, href))).blob();
            const bitmap = await createImageBitmap(image);
            return [icon.sizes, `${bitmap.width}x${bitmap.height}`, image.type];
          }));
          return {
            name: m.name,
            display: m.display,
            theme: !!m.theme_color,
            start: new URL(m.start_url, href).pathname,
            icons
          };
        });
        assert.deepEqual(manifest, {
          name: 'cooldad',
          display: 'standalone',
          theme: true,
          start: '/',
          icons: [['192x192', '192x192', 'image/png'], ['512x512', '512x512', 'image/png']],
        });
        await first.close();
        own.close();
        await context.setOffline(true);
        const page = await context.newPage();
        const errors = [];
        page.on('pageerror', (e) => errors.push(e.message));
        await page.goto(`${own.url}/`);  // the manifest's start URL
        await page.waitForFunction(() => window.CooldadWeb && CooldadWeb.state === 'start');
        await page.keyboard.press('x');
        await waitForText(page, 'GET READY MOTHERFUCKERS');
        assert.deepEqual(errors, []);
        await context.close();
      });
});
