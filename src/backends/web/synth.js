// The speaker: square-wave tones on WebAudio, at the times the game's sound queue gives.

// Keeps a record list bounded: once it holds twice `n` entries, the oldest go, so that the
// last `n` or more remain.
function cooldadKeepLast(list, n) {
  if (list.length >= 2 * n) list.splice(0, list.length - n);
}

// The tone generator: one square-wave oscillator whose frequency and gain follow the
// step schedule. Platform time (ms) maps to context time (s) by one offset: context time =
// ms / 1000 + offset. Given, it stays; otherwise it is taken at the first step, `lead` s
// ahead of the context's clock, and taken anew only while the speaker is idle and only if
// the context's clock has drifted more than `drift` s from the page clock since (sound
// devices keep their own time, and a suspended context stops it). `scheduled` keeps the
// recent steps (at least `keep`) as the context plays them, with how far ahead of the
// context's clock each ends.
class CooldadSquareSynth {
  constructor(ctx, options) {
    const opts = options || {};
    this.ctx = ctx;
    this.volume = opts.volume === undefined ? 0.1 : opts.volume;
    this.fixed = opts.offset !== undefined;
    this.offset = this.fixed ? opts.offset : null;
    this.clock = opts.clock || (() => performance.now());
    this.lead = opts.lead === undefined ? 0.03 : opts.lead;
    this.drift = opts.drift === undefined ? 0.02 : opts.drift;
    this.keep = opts.keep === undefined ? 512 : opts.keep;
    this.busyUntil = -Infinity;  // context time when the last scheduled step ends
    this.lateSteps = 0;          // steps that were due before they arrived, and so start late
    this.scheduled = [];         // {t0, t1, freq, ahead} in s of context time
    this.osc = ctx.createOscillator();
    this.osc.type = 'square';
    this.gain = ctx.createGain();
    this.gain.gain.value = 0;
    this.out = ctx.createGain();  // the sound switch: silences, the schedule goes on
    this.out.gain.value = 1;
    this.osc.connect(this.gain);
    this.gain.connect(this.out);
    this.out.connect(ctx.destination);
    this.osc.start();
  }

  // One step: `freq` Hz (0 for silence) from `startMs` to `endMs`.
  schedule(startMs, endMs, freq) {
    const now = this.ctx.currentTime;
    if (!this.fixed && now >= this.busyUntil) {
      const offset = now + this.lead - this.clock() / 1000;
      if (this.offset === null || Math.abs(offset - this.offset) > this.drift) this.offset = offset;
    }
    const t1 = endMs / 1000 + this.offset;
    let t0 = startMs / 1000 + this.offset;
    if (t0 < now) {
      ++this.lateSteps;
      t0 = now;
    }
    if (t1 <= t0) return;
    if (freq > 0) this.osc.frequency.setValueAtTime(freq, t0);
    this.gain.gain.setValueAtTime(freq > 0 ? this.volume : 0, t0);
    this.gain.gain.setValueAtTime(0, t1);
    this.busyUntil = t1;
    this.scheduled.push({t0, t1, freq, ahead: t1 - now});
    cooldadKeepLast(this.scheduled, this.keep);
  }

  stop() {
    const now = this.ctx.currentTime;
    this.gain.gain.cancelScheduledValues(0);
    this.osc.frequency.cancelScheduledValues(0);
    this.gain.gain.setValueAtTime(0, now);
    this.busyUntil = -Infinity;
  }

  // The context runs again after it could not: what of `steps` is still to sound at `nowMs`
  // is scheduled afresh from the context's clock.
  resync(steps, nowMs) {
    this.stop();
    if (!this.fixed) this.offset = null;
    for (const s of steps) {
      if (s.end > nowMs) this.schedule(Math.max(s.start, nowMs), s.end, s.freq);
    }
  }

  // The context's clock stood still (suspended) while the page clock did: `seconds` of
  // context time passed that the page clock did not see.
  shift(seconds) {
    if (!this.fixed && this.offset !== null) this.offset += seconds;
  }

  set muted(on) { this.out.gain.value = on ? 0 : 1; }
  get muted() { return this.out.gain.value === 0; }
}
globalThis.CooldadSquareSynth = CooldadSquareSynth;
