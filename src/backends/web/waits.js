// The game's timed waits and waits for a key, on the game's clock (clock.js).
//
// Browser timers fire up to a few ms late. A timed wait sleeps on a timer until shortly
// before its deadline and covers the rest in message-channel hops, each a task of its own
// that lets the page run on; the game then resumes in a fresh task, out of reach of the
// clamp that browsers put on timers set from timers.
var CooldadWaits = (() => {
  const api = {};
  const kTimerMargin = 2;  // ms
  const hops = [];
  let channel = null;
  const hop = (fn) => {
    if (channel === null) {
      channel = new MessageChannel();
      channel.port1.onmessage = () => hops.shift()();
    }
    hops.push(fn);
    channel.port2.postMessage(0);
  };

  let waiter = null;  // the game's current wait: {deadline (game clock, or null), resolve, timer}

  // Ends the current wait, if any (a key came).
  api.finish = () => {
    const w = waiter;
    if (w === null) return;
    waiter = null;
    if (w.timer !== null) clearTimeout(w.timer);
    w.resolve();
  };

  function approach(w) {
    if (waiter !== w || CooldadClock.frozen()) return;  // ended, or re-armed when thawed
    if (CooldadClock.now() >= w.deadline) {
      api.finish();
    } else {
      hop(() => approach(w));
    }
  }

  function arm(w) {
    if (w.deadline === null || CooldadClock.frozen() || w.timer !== null) return;
    const left = w.deadline - CooldadClock.now();
    w.timer = setTimeout(() => {
      w.timer = null;
      hop(() => approach(w));
    }, Math.max(0, left - kTimerMargin));
  }

  // Resolves at once if `ready()` (a key waits), else when finish() is called or at `ms`
  // from now on the game's clock (never, if ms < 0).
  api.wait = (ms, ready) => new Promise((resolve) => {
    if (ready()) {
      resolve();
      return;
    }
    waiter = {deadline: ms >= 0 ? CooldadClock.now() + ms : null, resolve, timer: null};
    arm(waiter);
  });

  // The clock stopped: no timer runs until resume().
  api.pause = () => {
    if (waiter && waiter.timer !== null) {
      clearTimeout(waiter.timer);
      waiter.timer = null;
    }
  };

  api.resume = () => {
    if (waiter) arm(waiter);
  };

  return api;
})();
globalThis.CooldadWaits = CooldadWaits;
