// The sound's start and its state: the audio context is made and asked to run in the first
// gesture that can start it (the start key or tap, even while the page loads), and asked again
// on every key and tap until it runs. The game waits for it up to kStartBound ms, so that no
// tone of the title is lost to a slow start; past that bound, or if the browser refuses, the
// game plays silent and the page shows a notice until a later gesture starts the sound. A
// hidden page suspends the context, and the game's clock waits for it to run again.
var CooldadAudio = (() => {
  const kStartBound = 2000;  // ms
  const kKeep = 512;         // steps kept in the log and in the synth's record
  const kResyncSteps = 64;   // steps looked back at when the context runs late
  const api = {
    context: null,
    synth: null,
    log: [],         // the recent steps the game scheduled: {start, end, freq} in ms
    failed: false,   // resume() rejected or did not settle within the bound
    changed: () => {},  // what the page shows of the sound may have changed
  };
  // The page's sound switch; without storage it is not remembered.
  let wanted = CooldadStorage.get('sessionStorage', 'cooldad.sound') !== 'off';
  let starting = null;  // the first request to run, while the game may wait for it
  let missed = false;   // steps came while the context could not run
  let ctxAtFreeze = null;
  let suspendedByPage = false;
  let freezes = 0;  // counts the times the page was hidden, so a stale thaw does nothing

  api.runs = () => !!api.context && api.context.state === 'running';
  api.wanted = () => wanted;

  function onState() {
    if (api.runs()) {
      api.failed = false;
      if (missed && !CooldadClock.frozen() && api.synth) {
        missed = false;
        api.synth.resync(api.log.slice(-kResyncSteps), CooldadClock.now());
      }
    }
    api.changed();
  }

  function create() {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    try {
      api.context = new Context();
      api.synth = new CooldadSquareSynth(api.context, {clock: CooldadClock.now, keep: kKeep});
      api.synth.muted = !wanted;
      api.context.addEventListener('statechange', onState);
    } catch (err) {
      api.context = null;
      api.synth = null;
    }
  }

  // Asks the context to run. Resolves true once it runs, false when resume() rejects or has
  // not settled after `bound` ms.
  function resume(bound) {
    const ctx = api.context;
    if (!ctx || ctx.state === 'closed') return Promise.resolve(false);
    if (ctx.state === 'running') return Promise.resolve(true);
    return new Promise((resolve) => {
      let timer = null;
      const finish = (ok) => {
        if (timer === null) return;
        clearTimeout(timer);
        timer = null;
        ctx.removeEventListener('statechange', check);
        resolve(ok);
      };
      const check = () => {
        if (ctx.state === 'running') finish(true);
      };
      timer = setTimeout(() => finish(ctx.state === 'running'), bound);
      ctx.addEventListener('statechange', check);
      try {
        Promise.resolve(ctx.resume()).then(check, () => finish(false));
      } catch (err) {
        finish(false);  // resume may throw where it is not allowed yet
      }
    });
  }

  function settle(ok) {
    if (!ok && api.context && api.context.state !== 'closed') api.failed = true;
    api.changed();
    return ok;
  }

  // The start gesture: makes the context and asks it to run. Resolves (true if it runs)
  // once it runs, once the browser refuses, or at the bound; the same promise each call.
  api.start = () => {
    if (starting) return starting;
    create();
    starting = resume(kStartBound).then(settle);
    return starting;
  };

  // Any later key or tap: asks again while the context does not run.
  api.retry = () => {
    const ctx = api.context;
    if (!ctx || ctx.state === 'running' || ctx.state === 'closed' || CooldadClock.frozen()) return;
    resume(kStartBound).then(settle);
  };

  api.setWanted = (on) => {
    wanted = on;
    CooldadStorage.set('sessionStorage', 'cooldad.sound', on ? 'on' : 'off');
    if (api.synth) api.synth.muted = !on;
    api.retry();
    api.changed();
  };

  // One step of the game's sound queue. Steps go to the context only while it runs; when it
  // starts late, the steps still to sound are scheduled then (onState).
  api.sound = (startMs, endMs, freq) => {
    api.log.push({start: startMs, end: endMs, freq});
    cooldadKeepLast(api.log, kKeep);
    if (!api.synth) return;
    if (api.runs()) {
      api.synth.schedule(startMs, endMs, freq);
    } else {
      missed = true;
    }
  };

  api.stop = () => {
    if (api.synth) api.synth.stop();
  };

  // The page is hidden: the context is suspended with the game's clock.
  api.freeze = () => {
    ++freezes;
    if (api.runs() || suspendedByPage) {
      if (!suspendedByPage) ctxAtFreeze = api.context.currentTime;
      suspendedByPage = true;
      api.context.suspend().catch(() => {});
    }
    api.changed();
  };

  // Shown again: resolves once the context runs again, or at the bound (the notice then
  // shows); false if the page was hidden again in the meantime.
  api.thaw = async () => {
    const mine = freezes;
    if (suspendedByPage && api.context && api.context.state !== 'closed') {
      const ok = await resume(kStartBound);
      if (mine !== freezes) return false;
      settle(ok);
      if (api.synth && ctxAtFreeze !== null) api.synth.shift(api.context.currentTime - ctxAtFreeze);
    }
    suspendedByPage = false;
    ctxAtFreeze = null;
    return true;
  };

  api.close = () => {
    const ctx = api.context;
    if (!ctx || ctx.state === 'closed') return;
    api.stop();
    ctx.close().catch(() => {});
  };

  return api;
})();
globalThis.CooldadAudio = CooldadAudio;
