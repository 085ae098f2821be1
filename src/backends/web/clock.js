// The game's clock: the page's own, standing still while the page is hidden, so that pauses
// keep their time left and the sound goes on where it was.
var CooldadClock = (() => {
  const api = {};
  let frozenAt = null;  // page clock when the game's clock stopped, while it stands
  let lostMs = 0;       // page time the game's clock did not count

  api.now = () => (frozenAt === null ? performance.now() : frozenAt) - lostMs;
  api.frozen = () => frozenAt !== null;

  api.freeze = () => {
    if (frozenAt === null) frozenAt = performance.now();
  };

  api.thaw = () => {
    if (frozenAt === null) return;
    lostMs += performance.now() - frozenAt;
    frozenAt = null;
  };

  return api;
})();
globalThis.CooldadClock = CooldadClock;
