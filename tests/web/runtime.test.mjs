// The page's key mapping and tone scheduling, run in Node on stand-ins for the browser.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';

import {loadScripts} from './scripts.mjs';

const {CooldadKeys, CooldadSquareSynth, COOLDAD_KEY: K} =
    loadScripts(['constants.js', 'keys.js', 'synth.js']);

describe('keys', () => {
  const chr = (c) => (K.character << 8) | c.charCodeAt(0);
  const altGraph = {getModifierState: (m) => m === 'AltGraph'};
  // [event, the game's key (null: none of the game's), whether the game takes it from the
  // browser]
  const cases = [
    [{key: 'a'}, chr('a'), true],
    [{key: 'A', shiftKey: true}, chr('A'), true],
    [{key: ' '}, chr(' '), true],
    [{key: '~'}, chr('~'), true],
    [{key: '@', ctrlKey: true, altKey: true}, chr('@'), true],  // AltGr reported as Ctrl+Alt
    [{key: 'q', ctrlKey: true, altKey: true, ...altGraph}, chr('q'), true],
    [{key: 'Enter'}, K.enter << 8, true],
    [{key: 'Backspace'}, K.backspace << 8, true],
    [{key: 'Delete'}, K.del << 8, true],
    [{key: 'Insert'}, K.insert << 8, true],
    [{key: 'ArrowLeft'}, K.left << 8, true],
    [{key: 'ArrowRight'}, K.right << 8, true],
    [{key: 'ArrowLeft', shiftKey: true}, K.left << 8, true],
    [{key: 'Home'}, K.home << 8, true],
    [{key: 'End'}, K.end << 8, true],
    [{key: 'Escape'}, K.escape << 8, true],
    [{key: 'c', ctrlKey: true}, K.brk << 8, true],
    [{key: 'C', ctrlKey: true, shiftKey: true}, K.brk << 8, true],
    [{key: 'Cancel', ctrlKey: true}, K.brk << 8, true],  // Ctrl+Break
    [{key: 'ArrowUp'}, K.other << 8, true],
    [{key: 'é'}, K.other << 8, true],
    // Ending a pause, as on a terminal, but left to the browser.
    [{key: 'Tab'}, K.other << 8, false],
    [{key: 'F5'}, K.other << 8, false],
    [{key: 'PageDown'}, K.other << 8, false],
    // The browser's own: shortcuts, bare modifiers and locks, keys of an input method.
    [{key: 'v', ctrlKey: true}, null],
    [{key: 'r', ctrlKey: true}, null],
    [{key: '=', ctrlKey: true}, null],
    [{key: 'd', ctrlKey: true, altKey: true}, null],
    [{key: 'f', altKey: true}, null],
    [{key: 'ArrowLeft', altKey: true}, null],
    [{key: 'Enter', altKey: true}, null],
    [{key: 'r', metaKey: true}, null],
    [{key: 'Shift', shiftKey: true}, null],
    [{key: 'Control', ctrlKey: true}, null],
    [{key: 'Alt', altKey: true}, null],
    [{key: 'CapsLock'}, null],
    [{key: 'Unidentified'}, null],
    [{key: 'Dead'}, null],
    [{key: 'AudioVolumeUp'}, null],
    [{key: 'BrowserBack'}, null],
    [{key: 'a', isComposing: true}, null],
  ];
  for (const [event, want, takes] of cases) {
    test(JSON.stringify(event), () => {
      const e = {ctrlKey: false, altKey: false, metaKey: false, ...event};
      assert.equal(CooldadKeys.keyOf(e), want);
      assert.equal(CooldadKeys.takes(e), want !== null && takes);
    });
  }
});

// An AudioContext stand-in whose clock the test moves; it records the scheduled values.
function fakeContext() {
  const param = (name, log) => ({
    value: 0,
    setValueAtTime: (v, t) => log.push([name, v, t]),
    cancelScheduledValues: () => log.push([name, 'cancel']),
  });
  const log = [];
  return {
    currentTime: 0,
    log,
    destination: {},
    createOscillator: () => ({frequency: param('freq', log), connect() {}, start() {}}),
    createGain: () => ({gain: param('gain', log), connect() {}}),
  };
}

describe('tone schedule', () => {
  test('maps a burst by one offset taken at its first step, lead ahead of the context', () => {
    const ctx = fakeContext();
    ctx.currentTime = 10;
    const synth = new CooldadSquareSynth(ctx, {clock: () => 5000, lead: 0.03});
    synth.schedule(5001, 5057, 440);
    ctx.currentTime = 10.05;  // 50 ms of drift within the first step: the burst goes on
    synth.schedule(5057, 5113, 0);
    synth.schedule(5113, 5170, 220);
    const at = (ms) => 10.03 + (ms - 5000) / 1000;
    assert.deepEqual(ctx.log.map(([n, v, t]) => [n, v, Number(t.toFixed(6))]), [
      ['freq', 440, at(5001)],
      ['gain', 0.1, at(5001)],
      ['gain', 0, at(5057)],
      ['gain', 0, at(5057)],
      ['gain', 0, at(5113)],
      ['freq', 220, at(5113)],
      ['gain', 0.1, at(5113)],
      ['gain', 0, at(5170)],
    ].map(([n, v, t]) => [n, v, Number(t.toFixed(6))]));
    assert.equal(synth.lateSteps, 0);
  });

  test('takes the offset anew after silence only when the clocks drifted apart', () => {
    const ctx = fakeContext();
    let now = 0;
    const synth = new CooldadSquareSynth(ctx, {clock: () => now, lead: 0.03, drift: 0.02});
    synth.schedule(0, 100, 440);
    const first = synth.offset;
    now = 1000;
    ctx.currentTime = 1.01;  // 10 ms of drift: kept
    synth.schedule(1000, 1100, 440);
    assert.equal(synth.offset, first);
    now = 2000;
    ctx.currentTime = 2.05;  // 50 ms: taken anew
    synth.schedule(2000, 2100, 440);
    assert.ok(Math.abs(synth.offset - (2.05 + 0.03 - 2)) < 1e-9, `offset ${synth.offset}`);
  });

  test('starts a step that was due before it arrived at once, and counts it', () => {
    const ctx = fakeContext();
    const synth = new CooldadSquareSynth(ctx, {offset: 0});
    ctx.currentTime = 1.5;
    synth.schedule(1000, 2000, 300);
    synth.schedule(2000, 2100, 0);
    synth.schedule(1000, 1400, 300);  // over before it arrived: dropped
    assert.deepEqual(ctx.log.filter(([n]) => n === 'gain'), [
      ['gain', 0.1, 1.5],
      ['gain', 0, 2],
      ['gain', 0, 2],
      ['gain', 0, 2.1],
    ]);
    assert.equal(synth.lateSteps, 2);
    synth.stop();
    assert.deepEqual(ctx.log.slice(-3), [['gain', 'cancel'], ['freq', 'cancel'], ['gain', 0, 1.5]]);
  });

  test('a context that starts late gets what is still to sound, from its own clock', () => {
    const ctx = fakeContext();
    let now = 1000;
    const synth = new CooldadSquareSynth(ctx, {clock: () => now, lead: 0.03});
    ctx.currentTime = 7;
    const steps = [
      {start: 900, end: 950, freq: 100},   // over
      {start: 950, end: 1100, freq: 200},  // sounding: from now on
      {start: 1100, end: 1200, freq: 300},
    ];
    synth.resync(steps, now);
    const rel = (t) => Number(((t - 7.03) * 1000).toFixed(3));  // ms after now + lead
    assert.deepEqual(Array.from(synth.scheduled, (s) => [rel(s.t0), rel(s.t1), s.freq]), [
      [0, 100, 200],
      [100, 200, 300],
    ]);
    assert.equal(synth.lateSteps, 0);
    // A context suspended for 40 ms that the page clock did not count: later steps move on.
    synth.shift(0.04);
    now = 1200;
    ctx.currentTime = 7.24;
    synth.schedule(1200, 1300, 400);
    assert.deepEqual(
        Array.from(synth.scheduled.slice(-1), (s) => [rel(s.t0), s.freq]), [[240, 400]]);
    synth.muted = true;
    assert.equal(synth.out.gain.value, 0, 'the switch silences the output');
    assert.equal(synth.scheduled.length, 3, 'and leaves the schedule alone');
  });

  test('keeps a bounded record of the steps it scheduled, the newest last', () => {
    const ctx = fakeContext();
    const synth = new CooldadSquareSynth(ctx, {offset: 0, keep: 16});
    for (let i = 0; i < 1000; i++) synth.schedule(i * 10, i * 10 + 10, 100 + i);
    assert.ok(
        synth.scheduled.length >= 16 && synth.scheduled.length < 32,
        `${synth.scheduled.length} kept`);
    const last = Array.from(synth.scheduled.slice(-16), (s) => s.freq);  // an array of this realm
    assert.deepEqual(last, Array.from({length: 16}, (_, i) => 1084 + i));
  });
});
