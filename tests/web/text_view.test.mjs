// The text view: its colours, and whole games on an emulated phone in portrait and in
// landscape: which view shows first, the switch and its memory, the text really shown, and
// what the live region was given.
import assert from 'node:assert/strict';
import path from 'node:path';
import {describe, test} from 'node:test';
import vm from 'node:vm';

import {answerInField, artifactsDir, testSite} from './page.mjs';
import {loadScripts} from './scripts.mjs';


describe('text colours', () => {
  const sandbox = loadScripts(['constants.js', 'font.js', 'canvas.js', 'text_view.js']);
  vm.runInContext(
      'globalThis.palettes = COOLDAD_PALETTES; globalThis.colours = COOLDAD_TEXT_COLOURS;' +
          'globalThis.contrast = cooldadContrast;',
      sandbox);
  const {palettes, colours, contrast} = sandbox;
  const hex = (css) => parseInt(css.slice(1), 16);

  // [palette, the least contrast of each text colour on each background]: AA with room to
  // spare in the PC's colours, AAA in high contrast.
  for (const [name, least] of [['pc', 5], ['high', 7]]) {
    test(`every text colour reads at ${least}:1 on every background colour (${name})`, () => {
      const faults = [];
      for (let fg = 0; fg < 16; fg++) {
        for (let bg = 0; bg < 8; bg++) {
          const css = colours[name][fg][bg];
          const c = contrast(hex(css), palettes[name].bg[bg]);
          if (!(c >= least)) faults.push(`${fg} on ${bg}: ${css} at ${c.toFixed(2)}`);
        }
      }
      assert.deepEqual(faults, []);
    });
  }

  test('a pair that reads keeps its colour; one that does not keeps its hue', () => {
    const [pc, pcColours] = [palettes.pc, colours.pc];
    assert.equal(hex(pcColours[15][1]), pc.fg[15], 'white on blue');
    assert.equal(hex(pcColours[14][0]), pc.fg[14], 'yellow on black');
    assert.equal(hex(pcColours[7][0]), pc.fg[7], 'grey on black');
    assert.equal(hex(colours.high[0][1]), palettes.high.fg[0], 'black on blue, in high contrast');
    // Light red on red cannot stay light red: it goes lighter, and stays reddish.
    const [r, g, b] = [16, 8, 0].map((s) => (hex(pcColours[12][4]) >> s) & 255);
    assert.ok(r >= g && r >= b && r > 0xff * 0.9, pcColours[12][4]);
    assert.equal(contrast(0xffffff, 0xffffff), 1);
    assert.ok(Math.abs(contrast(0xffffff, 0) - 21) < 1e-9);
  });
});

// Records, on every page the context opens, what the live region is given: the text of each
// node added to it, leaving out what screen readers are told to skip.
function recordLiveRegion() {
  window.__announced = [];
  document.addEventListener('DOMContentLoaded', () => {
    const log = document.getElementById('text-log');
    new MutationObserver((changes) => {
      for (const change of changes) {
        for (const node of change.addedNodes) {
          const el = node.nodeType === Node.ELEMENT_NODE ? node : node.parentElement;
          if (el && el.closest('[aria-hidden="true"]')) continue;
          if (node.textContent.trim() !== '') window.__announced.push(node.textContent);
        }
      }
    }).observe(log, {childList: true, subtree: true});
  });
}

// Where the newest `text` of the text view shows: its font size, whether every box of it is
// inside the viewport and is what the page shows at that point, and its contrast.
function shown(page, text) {
  return page.evaluate((want) => {
    const walker =
        document.createTreeWalker(document.getElementById('text-log'), NodeFilter.SHOW_TEXT);
    let found = null;
    while (walker.nextNode()) {
      const at = walker.currentNode.data.lastIndexOf(want);
      if (at >= 0) found = [walker.currentNode, at];
    }
    if (!found) return {missing: true};
    const [node, at] = found;
    const range = document.createRange();
    range.setStart(node, at);
    range.setEnd(node, at + want.length);
    const el = node.parentElement;
    const boxes = [...range.getClientRects()].filter((r) => r.width > 0 && r.height > 0);
    const style = getComputedStyle(el);
    const rgb = (css) => css.match(/\d+/g).slice(0, 3).reduce((v, c) => (v << 8) | Number(c), 0);
    const lum = (v) => {
      const lin = (c) =>
          (c / 255 <= 0.04045 ? c / 255 / 12.92 : ((c / 255 + 0.055) / 1.055) ** 2.4);
      return 0.2126 * lin((v >> 16) & 255) + 0.7152 * lin((v >> 8) & 255) + 0.0722 * lin(v & 255);
    };
    const [hi, lo] = [lum(rgb(style.color)), lum(rgb(style.backgroundColor))].sort((a, b) => b - a);
    return {
      fontPx: parseFloat(style.fontSize),
      boxes: boxes.length,
      inside: boxes.every(
          (r) => r.left >= 0 && r.top >= 0 && r.right <= innerWidth + 0.5 &&
              r.bottom <= innerHeight + 0.5),
      seen: boxes.every((r) => {
        const hit = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        return hit !== null && (hit === el || el.contains(hit));
      }),
      contrast: (hi + 0.05) / (lo + 0.05),
    };
  }, text);
}

async function assertShown(page, texts) {
  for (const text of texts) {
    const s = await shown(page, text);
    assert.ok(
        !s.missing && s.boxes > 0 && s.inside && s.seen && s.fontPx >= 16 && s.contrast >= 4.5,
        `"${text}": ${JSON.stringify(s)}`);
  }
}

const view = (page) => page.evaluate(() => document.documentElement.dataset.view);

// CSS px of the text view under the prompt of the waiting read.
const belowPrompt = (page) => page.evaluate(() => {
  const prompt = document.getElementById('text-answer').getBoundingClientRect();
  return document.getElementById('text-view').getBoundingClientRect().bottom - prompt.bottom;
});

// How many rows the page's buttons take, and those smaller than a 44-px touch target.
const controlsRow = (page) => page.evaluate(() => {
  const boxes = [...document.querySelectorAll('#controls button')]
                    .filter((b) => b.checkVisibility())
                    .map((b) => [b.id, b.getBoundingClientRect()]);
  return {
    rows: new Set(boxes.map(([, r]) => Math.round(r.top))).size,
    small: boxes.filter(([, r]) => r.width < 44 || r.height < 44).map(([id]) => id),
  };
});

// Presses ArrowUp, which ends a pause and types nothing, until a read waits with its open
// line after a line that holds `text`.
async function untilRead(page, text) {
  for (let i = 0; i < 600; i++) {
    const ready = await page.evaluate((want) => {
      const open = document.querySelector('#text-log .line.open');
      return !!open && document.getElementById('text-log').textContent.includes(want);
    }, text);
    if (ready) return;
    await page.keyboard.press('ArrowUp');
    await page.waitForTimeout(100);
  }
  throw new Error(`no read after "${text}"`);
}

const kQuestion = ' OK new phone who dis ? ';
const kOptions = [
  '    (A) a cool Dad',
  '    (B) a cool non-dad',
  '    (C) a non-cool dad',
  '    (D) neither cool nor dad',
];
const kReprompt = 'please input an A,B,C, or D...i don\'t have time to program clever AI? ';
const kEnding = 'THE Unnecessarily Hostile ending #3 END';
const kClosing = 'The game has ended.';
const kCaptions = [
  '[Sound: a tone rises for 4 seconds]',
  '[Sound: a low tone, 1 second]',
  '[Sound: a tune plays for 4 seconds]',
  '[Sound: three tunes play for 12 seconds]',
];

const site = testSite();

describe('the line of a read', () => {
  // Each: the prompt's runs, then the runs of the finished line; what is added to the live
  // region after the prompt, and the line's text.
  const grey = (text, answer = false) => ({text, fg: 7, bg: 0, answer});
  const cases = [
    ['an answer', [grey('? ')], [grey('? '), grey('a', true)], ['a'], '? a'],
    ['an empty answer', [grey('name? ')], [grey('name? ')], [], 'name? '],
    [
      'text written on after the prompt', [grey(' OK? ')], [grey(' OK? *Break*')], ['*Break*'],
      ' OK? *Break*'
    ],
    [
      'a line that does not begin with the prompt', [grey('? ')],
      [{text: '? x', fg: 14, bg: 1, answer: false}], ['? x'], '? x'
    ],
  ];
  for (const [name, prompt, finished, added, text] of cases) {
    test(`${name}: the prompt stays, only what follows it is added`, async () => {
      const context = await site.browser.newContext();
      await context.addInitScript(recordLiveRegion);
      const page = await context.newPage();
      await page.goto(`${site.url}/cooldad.html`);
      await page.waitForFunction(() => window.CooldadWeb && CooldadWeb.state === 'start');
      const got = await page.evaluate(async ([promptRuns, lineRuns]) => {
        const v = CooldadTextView;
        const observed = () => new Promise((resolve) => setTimeout(resolve, 0));
        for (const r of promptRuns) v.run(r.text, r.fg, r.bg, r.answer);
        v.waiting(7, 0);
        await observed();
        const before = window.__announced.length;
        for (const r of lineRuns) v.run(r.text, r.fg, r.bg, r.answer);
        v.line(false, true, 7, 0);
        await observed();
        const lines = [...document.querySelectorAll('#text-log .line')];
        return {
          added: window.__announced.slice(before),
          lines: lines.map((l) => l.textContent),
          open: lines.filter((l) => l.classList.contains('open')).length,
        };
      }, [prompt, finished]);
      assert.deepEqual(got, {added, lines: [text], open: 0});
      await context.close();
    });
  }
});

describe('captions', () => {
  test(
      'a caption is a line of its own, announced once; the switch leaves out the next ones',
      async () => {
        const context = await site.browser.newContext();
        await context.addInitScript(recordLiveRegion);
        const page = await context.newPage();
        await page.goto(`${site.url}/cooldad.html`);
        await page.waitForFunction(() => window.CooldadWeb && CooldadWeb.state === 'start');
        const captions = page.locator('#captions-toggle');
        assert.equal(await captions.getAttribute('role'), 'switch');
        assert.equal(await captions.getAttribute('aria-checked'), 'true', 'on at first');
        const from = await page.evaluate(() => window.__announced.length);
        const give = (text, caption) => page.evaluate(async ([t, c, f]) => {
          CooldadTextView.run(t, 7, 0, false);
          CooldadTextView.line(false, false, 7, 0, c);
          await new Promise((resolve) => setTimeout(resolve, 0));
          return {
            announced: window.__announced.slice(f),
            shown:
                [...document.querySelectorAll('#text-log .line.caption')].map((l) => l.textContent),
          };
        }, [text, caption, from]);
        let got = await give('[Sound: a tune plays for 4 seconds]', true);
        assert.deepEqual(got.shown, ['[Sound: a tune plays for 4 seconds]']);
        assert.deepEqual(got.announced, ['[Sound: a tune plays for 4 seconds]']);
        await captions.click();
        assert.equal(await captions.getAttribute('aria-checked'), 'false');
        await give('[Sound: a tone rises slowly for 11 seconds]', true);
        got = await give('whirrbuzzclick', false);
        assert.deepEqual(got.shown, ['[Sound: a tune plays for 4 seconds]']);
        assert.deepEqual(got.announced, ['[Sound: a tune plays for 4 seconds]', 'whirrbuzzclick']);
        // The choice holds for the session.
        await page.reload();
        await page.waitForFunction(() => window.CooldadWeb && CooldadWeb.state === 'start');
        assert.equal(await captions.getAttribute('aria-checked'), 'false');
        await captions.click();
        assert.equal(await captions.getAttribute('aria-checked'), 'true');
        await context.close();
      });
});

describe('reading pace', () => {
  test('the setting is chosen with the keys, asked by the game and kept', async () => {
    const context = await site.browser.newContext();
    const page = await context.newPage();
    await page.goto(`${site.url}/cooldad.html`);
    await page.waitForFunction(() => window.CooldadWeb && CooldadWeb.state === 'start');
    const setting = page.getByLabel('Reading pace');
    assert.equal(await setting.inputValue(), '0', 'off at first');
    assert.equal(await page.evaluate(() => CooldadTextView.readingPace()), 0);
    // The arrows choose in the list, and start no game.
    await setting.focus();
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    assert.equal(await setting.inputValue(), '180');
    assert.equal(await page.evaluate(() => CooldadWeb.state), 'start');
    assert.equal(await page.evaluate(() => CooldadTextView.readingPace()), 180);
    // Kept for the next visit.
    const again = await context.newPage();
    await again.goto(`${site.url}/cooldad.html`);
    await again.waitForFunction(() => window.CooldadWeb && CooldadWeb.state === 'start');
    assert.equal(await again.getByLabel('Reading pace').inputValue(), '180');
    assert.equal(await again.evaluate(() => CooldadTextView.readingPace()), 180);
    await context.close();
  });
});

describe('the text view on a phone', () => {
  // Both start in the text view: on its side, a phone's PC screen has cells under 12 px.
  const cases = [
    {name: 'portrait', width: 360, height: 640, first: 'text', tapOn: '#text-view'},
    {name: 'landscape', width: 844, height: 390, first: 'text', tapOn: '#text-view'},
  ];
  for (const {name, width, height, first, tapOn} of cases) {
    test(
        `${name}: a whole game in the text view, each line announced once`, {timeout: 300000},
        async () => {
          const context = await site.browser.newContext(
              {viewport: {width, height}, isMobile: true, hasTouch: true, deviceScaleFactor: 2});
          await context.addInitScript(recordLiveRegion);
          const page = await context.newPage();
          const failures = [];
          page.on('pageerror', (e) => failures.push(`page error: ${e.message}`));
          await page.goto(`${site.url}/cooldad.html`);
          await page.waitForFunction(() => window.CooldadWeb && CooldadWeb.state === 'start');
          assert.equal(await view(page), first, 'the view a fresh session starts in');
          if (first === 'text') await assertShown(page, ['Press any key or tap here to start']);

          const box = await page.locator(tapOn).boundingBox();
          await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
          await page.waitForFunction(() => CooldadWeb.state === 'running');
          await untilRead(page, kQuestion);
          let chosen = null;
          if (name === 'landscape') {
            // Switched there and back in the middle of a read: the read goes on, the typing
            // too.
            await page.keyboard.press('z');
            await page.locator('#view-toggle').tap();
            assert.equal(await view(page), 'screen');
            await page.locator('#view-toggle').tap();
            assert.equal(await view(page), 'text');
            chosen = 'text';
            assert.equal(await page.locator('#text-typed').innerText(), 'z ');
            await page.keyboard.press('Backspace');
          }
          // Upright, the switch's "Show " goes, so the buttons fit one row.
          assert.equal(
              await page.locator('#view-toggle').innerText(),
              name === 'portrait' ? 'PC screen' : 'Show PC screen');
          const question = [kQuestion.trim(), ...kOptions.map((o) => o.trim()), '?'];
          await assertShown(page, question);
          // What the read waits for is the answer field's description, not a line of the log.
          assert.equal(
              await page.evaluate(
                  () => document.getElementById('answer').getAttribute('aria-description')),
              '[Answer a, b, c, or d]');
          // The prompt is the last thing in the view.
          const under = await belowPrompt(page);
          assert.ok(under <= 12, `${under} px under the prompt`);
          // Upright, the buttons take one row under the view; on its side, a column beside it.
          const controls = await controlsRow(page);
          assert.deepEqual(controls, {rows: name === 'portrait' ? 1 : controls.rows, small: []});
          await page.screenshot({path: path.join(artifactsDir, `textview-${name}.png`)});
          if (name === 'portrait') {
            // A keyboard opens: the page gets 352 px of height; the question stays in view.
            await page.setViewportSize({width, height: 352});
            await page.waitForFunction(() => innerHeight === 352);
            await page.waitForTimeout(200);
            await assertShown(page, question);
            await page.screenshot({path: path.join(artifactsDir, `textview-${name}-keyboard.png`)});
            await page.setViewportSize({width, height});
          }
          // A larger font size in the browser's settings makes the text larger.
          const grown = await page.evaluate(() => {
            document.documentElement.style.fontSize = '150%';
            const px =
                parseFloat(getComputedStyle(document.querySelector('#text-log .line')).fontSize);
            document.documentElement.style.fontSize = '';
            return px;
          });
          assert.equal(grown, 24);

          await page.keyboard.press('z');
          await page.keyboard.press('q');
          await page.keyboard.press('ArrowLeft');
          assert.equal(
              await page.locator('#text-typed').innerText(), 'zq', 'the echo and its cursor');
          assert.equal(await page.locator('#text-typed .text-cursor').innerText(), 'q');
          await page.keyboard.press('Enter');
          await untilRead(page, kReprompt);
          await assertShown(page, [kReprompt.trim()]);
          await answerInField(page, 'a');
          await untilRead(page, 'Where dat wife at? Where dem kids at?');
          await answerInField(page, 'c');
          await untilRead(page, 'HELL YEAH DIVORCED!');
          await answerInField(page, 'b');
          await untilRead(page, kEnding);
          await assertShown(page, [kEnding]);
          await page.keyboard.press('Enter');
          await page.waitForFunction(() => CooldadWeb.state === 'ended');
          await assertShown(page, [kClosing]);
          await page.screenshot({path: path.join(artifactsDir, `textview-${name}-ended.png`)});
          assert.equal(
              await page.evaluate(() => document.activeElement.id), 'text-again',
              'the Play again button that shows has the focus');

          const announced = await page.evaluate(() => window.__announced);
          const once = [kQuestion, ...kOptions, kReprompt, kEnding, kClosing];
          const at = once.map((text) => announced.indexOf(text));
          for (const [i, text] of once.entries()) {
            assert.equal(announced.filter((a) => a === text).length, 1, `"${text}" announced once`);
            assert.ok(i === 0 || at[i] > at[i - 1], `"${text}" announced in order`);
          }
          // The captions of the long sounds, each once, in the order they sounded.
          const heard = announced.filter((a) => /^\[Sound: .*\]$/.test(a));
          assert.deepEqual(heard, kCaptions);
          // The answers, each once, after the prompt that asked for it.
          // The cue of a read, the field's description, is heard before its prompt.
          assert.equal(announced[announced.indexOf(kReprompt) - 2], 'zq');
          assert.equal(announced[announced.indexOf(kReprompt) - 1], '[Answer a, b, c, or d]');
          assert.equal(announced[announced.indexOf(kReprompt) + 1], 'a');

          // The choice holds for the session; a fresh session starts again from the default.
          if (!chosen) {
            await page.locator('#view-toggle').tap();
            assert.equal(await view(page), 'screen');
            assert.equal(await page.evaluate(() => document.activeElement.id), 'again');
            chosen = 'screen';
          }
          await page.reload();
          await page.waitForFunction(() => window.CooldadWeb && CooldadWeb.state === 'start');
          assert.equal(await view(page), chosen);
          const fresh = await context.newPage();
          await fresh.goto(`${site.url}/cooldad.html`);
          assert.equal(await view(fresh), first);
          // Until the player chooses, the view follows the window: a large one shows the PC
          // screen.
          await fresh.setViewportSize({width: 1280, height: 800});
          await fresh.waitForFunction(() => document.documentElement.dataset.view === 'screen');
          assert.deepEqual(failures, []);
          await context.close();
        });
  }
});
