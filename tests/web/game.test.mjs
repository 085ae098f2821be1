// The web build in a real browser: the title screen, a whole game to the closing screen,
// Break, the title sweep's sound, and the single-file page opened from disk.
import assert from 'node:assert/strict';
import {readdirSync, writeFileSync} from 'node:fs';
import path from 'node:path';
import {describe, test} from 'node:test';
import {pathToFileURL} from 'node:url';

// clang-format off
import {
  artifactsDir, buildDir, busyShare, canvasMismatches, openGame, rowText, screenModel, skipPausesUntil, testSite, waitForText,
} from './page.mjs';
// clang-format on

const kBlack = 0;
const kBlue = 1;

// The screen when the title sequence ends: [row, first column, text]; every written cell
// is black on blue, every other cell of rows 1 to 42 black, row 43 blue.
const kTitleScreen = [
  [1, 1, 'GET READY MOTHERFUCKERS'],
  [3, 1, 'ITS QUORVAN 2017'],
  [4, 1, 'en hallo aan al mijn belgische fans!'],
  [6, 3, 'TOPICS: Cool Dads / Cooking / The Apocalypse'],
  [7, 1, 'Onderwerpen: hippe vaders, het koken, de apocalyps'],
  [8, 1, ' '.repeat(16)],
  [9, 1, ' SUCCESS'],
  [11, 1, ' by...Tomsk Vellaburn'],
  [12, 1, '                      (fb: Ardo Pensky)'],
  [13, 1, ' Please insert Disk 2 into Drive b:'],
];

function titleScreenFaults(model) {
  const faults = [];
  if (model.rows !== 43 || model.cols !== 80) faults.push(`screen is ${model.rows}x${model.cols}`);
  for (let row = 1; row <= 43; row++) {
    const line = kTitleScreen.find(([r]) => r === row);
    for (let col = 1; col <= 80; col++) {
      const [ch, fg, bg] = model.cells[row - 1][col - 1];
      let want = {ch: ' ', bg: kBlack};
      if (row === 43) want = {ch: ' ', bg: kBlue};
      if (line && col >= line[1] && col < line[1] + line[2].length) {
        want = {ch: line[2][col - line[1]], bg: kBlue, fg: kBlack};
      }
      if (ch !== want.ch || bg !== want.bg || (want.fg !== undefined && fg !== want.fg)) {
        faults.push(`${row},${col}: ${JSON.stringify([ch, fg, bg])} want ${JSON.stringify(want)}`);
      }
    }
  }
  const {row, col, visible} = model.cursor;
  if (row !== 14 || col !== 1 || visible) faults.push(`cursor ${row},${col} visible=${visible}`);
  return faults;
}

// Types keys one by one into the page, as a player would.
async function type(page, keys) {
  for (const key of keys) await page.keyboard.press(key);
}

// Whether the cursor cell's underline is lit, sampled over `ms`.
function cursorPhases(page, ms) {
  return page.evaluate(async (duration) => {
    const m = CooldadWeb.screenModel();
    const canvas = CooldadWeb.display.source;  // the raster the canvas shows
    const ctx = canvas.getContext('2d');
    const x = (Math.min(m.cursor.col, 80) - 1) * COOLDAD_FONT.width;
    const y = m.cursor.row * COOLDAD_FONT.height - 3;
    const fg = COOLDAD_PALETTES.pc.fg[m.cells[m.cursor.row - 1][Math.min(m.cursor.col, 80) - 1][1]];
    const seen = new Set();
    const end = performance.now() + duration;
    while (performance.now() < end) {
      const d = ctx.getImageData(x, y, 8, 1).data;
      let lit = true;
      for (let i = 0; i < 32; i += 4)
        lit = lit && ((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]) === fg;
      seen.add(lit);
      await new Promise((r) => setTimeout(r, 20));
    }
    return [...seen].sort();
  }, ms);
}

// The echo of the line being typed: the text after the last "? " on the cursor's row.
function typedLine(model) {
  const text = rowText(model, model.cursor.row);
  return text.slice(text.lastIndexOf('? ') + 2).trimEnd();
}

function waitForTyped(page, want) {
  return page.waitForFunction((w) => {
    const m = CooldadWeb.screenModel();
    const text = m.cells[m.cursor.row - 1].map((c) => c[0]).join('');
    return text.slice(text.lastIndexOf('? ') + 2).trimEnd() === w;
  }, want, {polling: 20});
}

// The sound queue's timer: 1193180 / 2048 Hz; a tick of a tone lasts 33 of its periods.
const kTickMs = (33 * 2048 * 1000) / 1193180;

// Stretches of sound in a render, split where it is silent for more than 0.2 ms: each
// {from, to} in s with its rising zero crossings, interpolated between samples.
function soundingRuns(samples, rate) {
  const runs = [];
  let run = null;
  let quiet = 0;
  for (let i = 0; i < samples.length; i++) {
    if (Math.abs(samples[i]) > 1e-4) {
      if (!run) runs.push((run = {first: i, last: i, crossings: []}));
      run.last = i;
      quiet = 0;
    } else if (run && ++quiet > rate * 2e-4) {
      run = null;
    }
    if (run && i > run.first && samples[i - 1] < 0 && samples[i] >= 0) {
      run.crossings.push((i - 1 + -samples[i - 1] / (samples[i] - samples[i - 1])) / rate);
    }
  }
  return runs.map((r) => ({from: r.first / rate, to: (r.last + 1) / rate, crossings: r.crossings}));
}

// Reads the steps of a rendered tone sequence off its zero crossings. The phase runs on
// through a change of frequency, so within one run of sound the crossings of step i lie on
// the line t_k = a_i + k / f_i, k counting the run's crossings; two such lines meet where
// the frequency changed, and a run's ends are where it falls silent. `steps` gives each
// step's frequency and the window (s) it should sound in. Returns, per step, the crossings
// inside its window, the worst distance of one from its line (s) and its length (s).
function measureSteps(runs, steps) {
  const lines = steps.map(({freq, from, to}) => {
    const run = runs.findIndex((r) => r.from < (from + to) / 2 && (from + to) / 2 < r.to);
    const inside = [];
    (runs[run]?.crossings || []).forEach((t, k) => {
      if (t > from + 5e-4 && t < to - 5e-4) inside.push([t, k]);
    });
    const a = inside.reduce((sum, [t, k]) => sum + t - k / freq, 0) / inside.length;
    const worst = Math.max(...inside.map(([t, k]) => Math.abs(t - k / freq - a)));
    return {freq, run, a, worst, count: inside.length};
  });
  return lines.map((line, i) => {
    const [prev, next] = [lines[i - 1], lines[i + 1]];
    const meet = (p, q) => (q.a * q.freq - p.a * p.freq) / (q.freq - p.freq);
    const start = prev && prev.run === line.run ? meet(prev, line) : runs[line.run]?.from;
    const end = next && next.run === line.run ? meet(line, next) : runs[line.run]?.to;
    return {...line, length: end - start};
  });
}

const site = testSite();

describe('the web page', () => {
  test(
      'plays a whole game: title screen, three answers, an ending, the closing screen',
      {timeout: 240000}, async (t) => {
        const {page, failures} = await site.open();
        await page.screenshot({path: path.join(artifactsDir, 'start.png')});
        assert.match(await page.locator('link[rel=icon]').getAttribute('href'), /^favicon\.ico$/);

        await page.keyboard.press('x');  // starts the game; the game never sees it
        assert.equal(
            await page.evaluate(() => CooldadWeb.audio && CooldadWeb.audio.state), 'running');

        await waitForText(page, ' Please insert Disk 2 into Drive b:');
        const title = await screenModel(page);
        assert.deepEqual(titleScreenFaults(title), []);
        assert.deepEqual(await canvasMismatches(page), []);
        assert.deepEqual(await cursorPhases(page, 300), [false], 'no cursor while nothing is read');
        await page.screenshot({path: path.join(artifactsDir, 'title.png')});
        const pausing = await busyShare(page, 1000);

        await waitForText(page, 'OK new phone who dis', {reading: true});
        assert.equal(typedLine(await screenModel(page)), '', 'the start key was not typed');
        assert.deepEqual(
            await cursorPhases(page, 600), [false, true], 'the cursor blinks at the read');
        const reading = await busyShare(page, 1000);
        // Overwrite mode: Left goes back over the b and the a replaces it.
        await type(page, ['b', 'ArrowLeft', 'a']);
        await waitForTyped(page, 'a');
        await page.keyboard.press('Enter');

        await waitForText(page, 'Where dat wife at? Where dem kids at?', {reading: true});
        await type(page, ['z', 'z', 'Escape', 'c', 'Enter']);  // Esc erases the line

        await waitForText(page, 'HELL YEAH DIVORCED!', {reading: true});
        // Insert mode puts a blank before the b; leading blanks are dropped from the answer.
        await type(page, ['x', 'b', 'Home', 'Delete', 'Insert', ' ', 'End', 'Enter']);

        await waitForText(page, 'THE Unnecessarily Hostile ending #3 END');
        await waitForText(
            page, 'and yes im aware that the _ ending end is redundant.', {reading: true});
        const end = await screenModel(page);
        assert.equal(typedLine(end), '');
        assert.equal(rowText(end, end.cursor.row).trimEnd(), '?');
        assert.deepEqual(await canvasMismatches(page), []);
        await page.screenshot({path: path.join(artifactsDir, 'end.png')});

        // Enter held down on the last read: its repeats do not press Play again.
        await page.keyboard.down('Enter');
        await page.waitForFunction(() => CooldadWeb.state === 'ended');
        for (let i = 0; i < 5; i++) await page.keyboard.down('Enter');
        await page.keyboard.up('Enter');
        await page.waitForTimeout(300);
        assert.equal(
            await page.evaluate(() => CooldadWeb.state), 'ended', 'held Enter played again');
        assert.equal(await page.evaluate(() => document.activeElement.id), 'again');
        assert.equal(await page.evaluate(() => CooldadWeb.exitStatus), 0);
        assert.equal(await page.evaluate(() => CooldadWeb.audio.state), 'closed');
        // Nothing left to type into or to switch: both out of the tab order.
        const disabled = await page.evaluate(
            () => ['answer', 'sound'].map((id) => document.getElementById(id).disabled));
        assert.deepEqual(disabled, [true, true]);
        assert.equal(await page.locator('#again').isVisible(), true);
        assert.match(await page.locator('#again').innerText(), /Play again/);
        assert.match(
            await page.evaluate(() => CooldadWeb.shownText()), /^ +The game has ended\.$/m);
        await page.screenshot({path: path.join(artifactsDir, 'ended.png')});

        // Figures for the record, not for passing: this machine's load decides them.
        const stats = await page.evaluate(() => CooldadWeb.stats);
        writeFileSync(path.join(artifactsDir, 'timings.json'), JSON.stringify(stats, null, 2));
        assert.ok(stats.keyToPresent.length >= 5, 'typed keys were timed');
        const spread = (xs) => {
          const sorted = [...xs].sort((a, b) => a - b);
          return `median ${sorted[sorted.length >> 1].toFixed(1)} ms, max ${
              sorted[sorted.length - 1].toFixed(1)} ms`;
        };
        t.diagnostic(`page load to first frame: ${stats.firstFrame.toFixed(0)} ms`);
        t.diagnostic(`start key to the game's first frame: ${
            (stats.firstGameFrame - stats.gameStart).toFixed(0)} ms`);
        t.diagnostic(`typed key to its echo on the canvas: ${spread(stats.keyToPresent)}`);
        t.diagnostic(`typed key to the next frame: ${spread(stats.keyToFrame)}`);
        t.diagnostic(
            `main thread busy during a pause: ${(pausing * 100).toFixed(1)}%, ` +
            `while a read waits: ${(reading * 100).toFixed(1)}%`);
        t.diagnostic(`tones that arrived after their start: ${
            await page.evaluate(() => CooldadWeb.synth.lateSteps)}`);

        await page.keyboard.press('Enter');  // a fresh press does
        await page.waitForFunction(() => window.CooldadWeb && CooldadWeb.state === 'start');
        assert.deepEqual(failures, []);
        await page.close();
      });

  test(
      'Ctrl+C at a question breaks off the game and the page closes it', {timeout: 120000},
      async () => {
        const {page, failures} = await site.open();
        // The start key held down: its repeats are not typed either.
        await page.keyboard.down('x');
        await page.keyboard.down('x');
        await page.keyboard.up('x');
        await skipPausesUntil(page, 'OK new phone who dis');
        assert.equal(
            typedLine(await screenModel(page)), '', 'neither the start key nor ArrowUp typed');
        await page.keyboard.press('Control+c');
        await waitForText(page, 'Hit any key to return to system');
        const model = await screenModel(page);
        assert.match(rowText(model, model.cursor.row - 2), /\*Break\* *$/);
        await page.keyboard.press('q');
        await page.waitForFunction(() => CooldadWeb.state === 'ended');
        assert.equal(await page.evaluate(() => CooldadWeb.exitStatus), 130);
        assert.match(
            await page.evaluate(() => CooldadWeb.shownText()),
            /The game has ended\.[\s\S]*Exit status 130/);
        assert.deepEqual(failures, []);
        await page.close();
      });

  test(
      'the title sweep sounds as 74 tones rising from 37 to 110 Hz, one tick each',
      {timeout: 60000}, async (t) => {
        const {page, failures} = await site.open();
        await page.keyboard.press('x');
        await page.waitForFunction(
            () => CooldadWeb.soundLog.filter((s) => s.freq > 0).length >= 74);
        const steps =
            (await page.evaluate(() => CooldadWeb.soundLog)).filter((s) => s.freq > 0).slice(0, 74);
        steps.forEach((step, i) => {
          assert.equal(step.freq, 37 + i);
          assert.ok(
              Math.abs(step.end - step.start - kTickMs) < 1e-3,
              `step ${i} lasts ${step.end - step.start} ms`);
          assert.ok(i === 0 || step.start >= steps[i - 1].end, `step ${i} overlaps the one before`);
        });
        // Back to back as a rule; a wait of the game that the browser ends more than a timer
        // period late leaves a gap, which is no fault of the page's sound.
        const gaps = steps.filter((step, i) => i > 0 && step.start > steps[i - 1].end).length;
        t.diagnostic(`gaps in the sweep: ${gaps}`);

        const rate = 48000;
        const lead = 0.05;
        const samples = await page.evaluate(async ([sweep, sampleRate, leadIn]) => {
          const t0 = sweep[0].start;
          const seconds = (sweep[sweep.length - 1].end - t0) / 1000 + 2 * leadIn;
          const ctx = new OfflineAudioContext(1, Math.ceil(seconds * sampleRate), sampleRate);
          const synth = new CooldadSquareSynth(ctx, {offset: leadIn - t0 / 1000});
          for (const s of sweep) synth.schedule(s.start, s.end, s.freq);
          const buffer = await ctx.startRendering();
          return Array.from(buffer.getChannelData(0));
        }, [steps, rate, lead]);

        const runs = soundingRuns(samples, rate);
        assert.equal(runs.length, 1 + gaps);
        assert.ok(Math.abs(runs[0].from - lead) < 1e-3, `sound starts at ${runs[0].from} s`);
        const t0 = steps[0].start;
        const windows = steps.map((step) => ({
                                    freq: step.freq,
                                    from: lead + (step.start - t0) / 1000,
                                    to: lead + (step.end - t0) / 1000,
                                  }));
        for (const {freq, count, worst, length} of measureSteps(runs, windows)) {
          assert.ok(
              count >= 1 && worst < 2e-5,
              `${freq} Hz: ${count} crossings, one ${worst * 1e6} us off`);
          assert.ok(Math.abs(length * 1000 - kTickMs) < 1, `${freq} Hz sounds ${length * 1000} ms`);
        }
        assert.deepEqual(failures, []);
        await page.close();
      });

  test('the single-file page runs straight from disk', {timeout: 60000}, async () => {
    const dir = path.join(buildDir, 'web-single');
    assert.deepEqual(readdirSync(dir), ['cooldad.html']);
    const {page, failures} =
        await openGame(site.browser, pathToFileURL(path.join(dir, 'cooldad.html')).href);
    assert.match(
        await page.locator('link[rel=icon]').getAttribute('href'),
        /^data:image\/x-icon,%00%00%01%00/);
    await page.keyboard.press('x');
    await waitForText(page, 'GET READY MOTHERFUCKERS');
    assert.deepEqual(await canvasMismatches(page), []);
    assert.deepEqual(failures, []);
    await page.close();
  });
});
