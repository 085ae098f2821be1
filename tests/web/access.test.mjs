// Low vision and the keyboard, in Chromium: keys follow the focus, the page at 320x256 CSS px
// (400 % of 1280x1024), the high-contrast palette as drawn, forced colours, reduced motion and
// the names of the controls. Firefox and WebKit run the keyboard cases and Firefox the
// forced colours in engines.mjs.
import assert from 'node:assert/strict';
import path from 'node:path';
import {describe, test} from 'node:test';

import {endingsKeyCases, focusIndicator, tabTo} from './access.mjs';
import {artifactsDir, skipPausesUntil, testSite, waitForText} from './page.mjs';

const site = testSite();

// One ending found already, so that the list has a "Forget" and its confirmation.
const oneEnding = () => localStorage.setItem(
    'cooldad.endings',
    JSON.stringify({found: [{id: 'e', title: 'An ending', date: '2026-01-01'}]}));

// The page interface of access.mjs on a playwright page.
const wrap = (page) => ({
  evaluate: (fn, arg) => page.evaluate(fn, arg),
  press: (key) => page.keyboard.press(key),
  screenshot: async () => (await page.screenshot()).toString('base64'),
});

async function open(options = {}, media = {}) {
  const {page, failures} = await site.open({init: oneEnding, ...options});
  if (Object.keys(media).length) await page.emulateMedia(media);
  return {page, failures};
}

// From the start screen to the closing screen by Ctrl+C ("*Break*", then a key).
async function breakToEnd(page) {
  await page.keyboard.press('x');
  await waitForText(page, 'GET READY', {timeout: 20000});
  await page.keyboard.press('Control+c');
  await waitForText(page, 'Hit any key to return to system', {timeout: 20000});
  await page.keyboard.press('x');
  await page.waitForFunction(() => CooldadWeb.state === 'ended');
}

// Whether the element is on the screen and not covered: its middle (or that of its last
// line box) is inside the viewport and hits it.
function shown(selector) {
  const el = document.querySelector(selector);
  if (!el) return `${selector}: none`;
  const boxes = el.getClientRects();
  if (!boxes.length) return `${selector}: not drawn`;
  const r = boxes[boxes.length - 1];
  const [x, y] = [(r.left + r.right) / 2, (r.top + r.bottom) / 2];
  if (x < 0 || y < 0 || x > innerWidth || y > innerHeight) return `${selector}: out of view`;
  const hit = document.elementFromPoint(x, y);
  return hit && (el.contains(hit) || hit.contains(el)) ? 'shown' : `${selector}: covered`;
}

describe('the keyboard', () => {
  for (const place of ['start', 'end']) {
    test(
        `Escape closes the endings' list and confirmation on the ${place} screen, a letter ` +
            'there starts nothing',
        {timeout: 60000}, async () => {
          const {page, failures} = await open();
          if (place === 'end') await breakToEnd(page);
          for (const {case: name, found, wanted} of await endingsKeyCases(wrap(page))) {
            assert.deepEqual(found, wanted, name);
          }
          assert.deepEqual(failures, []);
          await page.close();
        });
  }

  test(
      'a key but Escape starts the game from the start control, none from the page\'s other ' +
          'controls',
      {timeout: 60000}, async () => {
        const {page} = await open();
        await page.focus('#sound');
        await page.keyboard.press('x');
        await page.waitForTimeout(200);
        assert.equal(await page.evaluate(() => CooldadWeb.state), 'start');
        await page.focus('#start');
        await page.keyboard.press('Escape');
        await page.waitForTimeout(200);
        assert.equal(await page.evaluate(() => CooldadWeb.state), 'start', 'Escape starts nothing');
        await page.keyboard.press('x');
        await page.waitForFunction(() => CooldadWeb.state !== 'start');
        await page.close();
      });

  test(
      'a question that begins while the list is open leaves the focus there', {timeout: 120000},
      async () => {
        const {page} = await open();
        await page.keyboard.press('x');
        await waitForText(page, 'GET READY', {timeout: 20000});
        await page.focus('#endings-toggle');
        await page.keyboard.press('Enter');
        await page.waitForFunction(
            () => CooldadWeb.screenModel().cursor.visible, null, {timeout: 90000, polling: 100});
        assert.deepEqual(
            await page.evaluate(() => ({
                                  focus: document.activeElement.id,
                                  list: !document.getElementById('endings-panel').hidden,
                                })),
            {focus: 'endings-toggle', list: true});
        await page.close();
      });
});

describe('at 320x256 CSS px (400 % zoom)', () => {
  const small = {context: {viewport: {width: 320, height: 256}, deviceScaleFactor: 4}};
  // What must show in each state, and that nothing is out of reach: every control shows once
  // scrolled to, and the page scrolls up and down only.
  async function check(page, name, mustShow) {
    const result = await page.evaluate(([mustShow, shownSource]) => {
      const shown = new Function(`return (${shownSource})`)();
      const seen = mustShow.map(shown);
      const scroller = document.scrollingElement;
      const reach = [];
      for (const b of document.querySelectorAll('button, #text-view')) {
        if (!b.getClientRects().length || getComputedStyle(b).visibility === 'hidden') continue;
        if (b.id === 'start' || b.closest('[hidden]')) continue;
        const keep = scroller.scrollTop;
        b.scrollIntoView({block: 'nearest'});
        const s = shown('#' + b.id);
        if (s !== 'shown') reach.push(s);
        scroller.scrollTop = keep;
      }
      return {seen, reach, sideways: scroller.scrollWidth > innerWidth};
    }, [mustShow, shown.toString()]);
    await page.screenshot({path: path.join(artifactsDir, `reflow-320x256-${name}.png`)});
    assert.deepEqual(result, {seen: mustShow.map(() => 'shown'), reach: [], sideways: false}, name);
  }

  test(
      'a question, the end, the open list with its news line, the confirmation', {timeout: 120000},
      async () => {
        const {page} = await open(small);
        assert.equal(await page.evaluate(() => document.documentElement.dataset.view), 'text');
        await page.keyboard.press('x');
        await skipPausesUntil(page, 'OK new phone who dis');
        await check(page, 'question', ['#text-typed']);
        await page.keyboard.press('Control+c');
        await waitForText(page, 'Hit any key to return to system');
        await page.keyboard.press('x');
        await page.waitForFunction(() => CooldadWeb.state === 'ended');
        await page.evaluate(() => {
          const lines = [...document.querySelectorAll('#text-log .line.page')];
          lines.find((l) => l.textContent === 'The game has ended.').id = 'closing-line';
        });
        assert.equal(await page.evaluate(() => document.activeElement.id), 'text-again');
        await check(page, 'end', ['#closing-line', '#text-again']);
        await page.focus('#endings-toggle');
        await page.keyboard.press('Enter');
        await page.focus('#endings-forget');
        await page.keyboard.press('Enter');
        assert.equal(await page.evaluate(() => document.activeElement.id), 'endings-forget-no');
        await check(page, 'confirmation', ['#endings-forget-no', '#endings-question']);
        await page.focus('#endings-forget-yes');
        await page.keyboard.press('Enter');
        await page.evaluate(() => document.getElementById('endings-news').scrollIntoView());
        await check(page, 'list-news', ['#endings-news', '#endings-toggle']);
        await page.close();
      });
});

// The contrast of the two commonest colours of the raster's text rows that hold each of
// `texts`: the pair as drawn (cooldadContrast is the page's own, in text_view.js).
function drawnPairs(texts) {
  const display = CooldadWeb.display;
  const {cw, ch, cols} = display;
  const data =
      display.sourceCtx.getImageData(0, 0, display.source.width, display.source.height).data;
  const out = {};
  for (const text of texts) {
    const row = CooldadWeb.shownText().split('\n').findIndex((l) => l.includes(text));
    const counts = new Map();
    for (let y = row * ch; y < (row + 1) * ch; y++) {
      for (let x = 0; x < cols * cw; x++) {
        const i = (y * cols * cw + x) * 4;
        const rgb = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        counts.set(rgb, (counts.get(rgb) || 0) + 1);
      }
    }
    const [a, b] = [...counts.entries()].sort((u, v) => v[1] - u[1]).map((e) => e[0]);
    out[text] = Math.round(cooldadContrast(a, b) * 100) / 100;
  }
  return out;
}

// The least contrast of the text view's coloured runs against their backgrounds.
function textViewLeast() {
  const rgb = (css) => css.match(/\d+/g).slice(0, 3).reduce((v, c) => (v << 8) | Number(c), 0);
  let least = Infinity;
  for (const s of document.querySelectorAll('#text-log span[data-fg]')) {
    const style = getComputedStyle(s);
    least = Math.min(least, cooldadContrast(rgb(style.color), rgb(style.backgroundColor)));
  }
  return Math.round(least * 100) / 100;
}

describe('high contrast', () => {
  test(
      'on by itself where the browser asks for more contrast or forces colours, and ' +
          'the player\'s choice remembered',
      {timeout: 60000}, async () => {
        // The palette in use and the switch's state, once they agree with `want`.
        const on = async (want) => {
          const now = () => page.evaluate(
              () =>
                  [document.documentElement.dataset.contrast,
                   document.getElementById('contrast-toggle').getAttribute('aria-checked'),
          ]);
          for (let i = 0; i < 20 && (await now()).join() !== want.join(); i++) {
            await page.waitForTimeout(50);
          }
          return now();
        };
        const {page} = await open();
        assert.deepEqual(await on(['pc', 'false']), ['pc', 'false']);
        await page.emulateMedia({contrast: 'more'});
        assert.deepEqual(await on(['high', 'true']), ['high', 'true']);
        await page.emulateMedia({contrast: 'no-preference', forcedColors: 'active'});
        assert.deepEqual(await on(['high', 'true']), ['high', 'true']);
        await page.click('#contrast-toggle');
        assert.deepEqual(await on(['pc', 'false']), ['pc', 'false']);
        await page.reload();
        await page.waitForFunction(() => CooldadWeb.state === 'start');
        assert.deepEqual(
            await on(['pc', 'false']), ['pc', 'false'], 'the choice outlives a reload');
        await page.close();
      });

  test(
      'the first question reads at 7:1 on the screen and in the text view, the PC\'s ' +
          'colours at least 4.5:1 in the text view',
      {timeout: 120000}, async () => {
        const {page} = await open({context: {viewport: {width: 1366, height: 657}}});
        await page.keyboard.press('x');
        await skipPausesUntil(page, 'OK new phone who dis');
        const question = ['OK new phone who dis', '(A) a cool Dad'];
        const before = await page.evaluate(drawnPairs, question);
        const textBefore = await page.evaluate(textViewLeast);
        await page.click('#contrast-toggle');
        const after = await page.evaluate(drawnPairs, question);
        const textAfter = await page.evaluate(textViewLeast);
        await page.screenshot({path: path.join(artifactsDir, 'high-contrast-question.png')});
        for (const text of question) {
          assert.ok(before[text] < 2, `${text}: ${before[text]} in the PC's colours`);
          assert.ok(after[text] >= 7, `${text}: ${after[text]} in high contrast`);
        }
        assert.ok(textBefore >= 4.5 && textAfter >= 7, `${textBefore}, ${textAfter}`);
        await page.close();
      });
});

describe('forced colours', () => {
  test(
      'every control shows its focus, at 3:1 against what it covers', {timeout: 60000},
      async () => {
        const {page} =
            await open({context: {viewport: {width: 1366, height: 657}}}, {forcedColors: 'active'});
        const faults = [];
        for (const id of ['start', 'view-toggle', 'contrast-toggle', 'endings-toggle']) {
          if (!(await tabTo(wrap(page), id))) {
            faults.push(`${id}: not reached with Tab`);
            continue;
          }
          const ring = await focusIndicator(wrap(page));
          if (!(ring.changed > 0 && ring.ratio >= 3)) faults.push(`${id}: ${JSON.stringify(ring)}`);
        }
        assert.deepEqual(faults, []);
        // The text view's cursor is a line that forced colours keep.
        const cursor = await page.evaluate(() => {
          const mark = document.createElement('span');
          mark.className = 'text-cursor';
          mark.textContent = 'x';
          document.getElementById('text-typed').append(mark);
          const style = getComputedStyle(mark);
          return [style.borderBottomStyle, parseFloat(style.borderBottomWidth) > 1];
        });
        assert.deepEqual(cursor, ['solid', true]);
        await page.close();
      });
});

describe('reading comfort', () => {
  test(
      'the page follows the browser\'s font size; the text view is 80 columns at the most, ' +
          'its lines 1.5 apart',
      {timeout: 30000}, async () => {
        const {page} = await open({context: {viewport: {width: 1920, height: 1080}}});
        await page.click('#view-toggle');
        await page.click('#endings-toggle');
        const measure = () => page.evaluate(() => {
          const px = (selector) =>
              parseFloat(getComputedStyle(document.querySelector(selector)).fontSize);
          const log = document.getElementById('text-log');
          const probe = document.createElement('span');
          probe.textContent = 'x'.repeat(10);
          log.append(probe);
          const columns = log.clientWidth / (probe.getBoundingClientRect().width / 10);
          probe.remove();
          const line = getComputedStyle(log);
          return {
            sizes: [
              '#sound', '#endings-toggle', '#endings-panel', '#endings-forget', '#endings-news',
              '#text-view'
            ].map(px),
            columns: Math.round(columns),
            spacing: parseFloat(line.lineHeight) / parseFloat(line.fontSize),
          };
        });
        const before = await measure();
        const cdp = await page.context().newCDPSession(page);
        await cdp.send('Page.setFontSizes', {fontSizes: {standard: 32, fixed: 32}});
        const after = await measure();
        assert.deepEqual(after.sizes, before.sizes.map((px) => 2 * px), 'twice the size');
        for (const m of [before, after]) {
          assert.ok(m.columns <= 80, `${m.columns} columns`);
          assert.ok(Math.abs(m.spacing - 1.5) < 0.01, `line height ${m.spacing}`);
        }
        await page.close();
      });
});

describe('reduced motion', () => {
  test('the PC screen\'s cursor is steady through a read', {timeout: 120000}, async () => {
    const {page} = await open({}, {reducedMotion: 'reduce'});
    await page.keyboard.press('x');
    await skipPausesUntil(page, 'OK new phone who dis');
    const lit = [];
    for (let i = 0; i < 8; i++) {
      lit.push(await page.evaluate(() => CooldadWeb.display.blinkOn));
      await page.waitForTimeout(70);
    }
    assert.deepEqual(lit, Array(8).fill(true));
    await page.close();
  });
});

describe('names', () => {
  test(
      'the start control says what the screen shows; the field\'s label is not in the log',
      {timeout: 30000}, async () => {
        const {page} = await open();
        const names = await page.evaluate(
            () => ({
              start: document.getElementById('start').getAttribute('aria-label'),
              canvas: document.getElementById('canvas').getAttribute('aria-label'),
              label: document.getElementById('text-log').textContent.includes('Your answer'),
              field: document.getElementById('answer').labels.length === 0 &&
                  document
                      .getElementById(
                          document.getElementById('answer').getAttribute('aria-labelledby'))
                      .textContent,
            }));
        assert.ok(
            names.start.includes(await page.evaluate(() => CooldadWeb.shownText().trim())),
            names.start);
        assert.deepEqual({...names, start: null}, {
          start: null,
          canvas: 'The game\'s PC screen; the same text is in the text view',
          label: false,
          field: 'Your answer',
        });
        await page.close();
      });
});
