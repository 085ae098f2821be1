// The browser's storage where a page may have none (a page from disk in some browsers, a
// private window, a full quota): every call answers instead of throwing. `area` is
// 'localStorage' or 'sessionStorage'.
var CooldadStorage = (() => {
  // What `fn` returns with the area, or `failed` when the area cannot be reached or refuses.
  function use(area, fn, failed) {
    try {
      return fn(globalThis[area]);
    } catch (err) {
      return failed;
    }
  }
  return {
    // The value under `key`: null when there is none, undefined when there is no storage.
    get: (area, key) => use(area, (s) => s.getItem(key), undefined),
    // Whether the value was kept.
    set: (area, key, value) => use(area, (s) => (s.setItem(key, value), true), false),
    remove: (area, key) => use(area, (s) => (s.removeItem(key), true), false),
  };
})();
globalThis.CooldadStorage = CooldadStorage;
