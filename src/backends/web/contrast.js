// The page's "High contrast" switch: the PC screen and the text view drawn in the
// high-contrast palette (constants.js). The player's choice is remembered; until there is one
// it follows the browser's wish for more contrast or its forced colours. html[data-contrast]
// says which is on ('high' or 'pc'), for the page's own style.

var CooldadContrast = (() => {
  const api = {};
  const kKey = 'cooldad.contrast';
  const wish = typeof matchMedia === 'function' ?
      matchMedia('(prefers-contrast: more), (forced-colors: active)') :
      {matches: false, addEventListener() {}};
  const followers = [];
  let chosen = null;  // 'high' or 'pc' once the player chose
  let button = null;

  api.high = () => (chosen ? chosen === 'high' : wish.matches);
  api.palette = () => (api.high() ? COOLDAD_PALETTES.high : COOLDAD_PALETTES.pc);

  function apply() {
    const high = api.high();
    if (typeof document !== 'undefined') {
      document.documentElement.dataset.contrast = high ? 'high' : 'pc';
    }
    if (button) button.setAttribute('aria-checked', high ? 'true' : 'false');
    for (const fn of followers) fn(api.palette(), high);
  }

  // Calls fn(palette, high) now and whenever the palette changes.
  api.follow = (fn) => {
    followers.push(fn);
    fn(api.palette(), api.high());
  };

  api.init = () => {
    chosen = CooldadStorage.get('localStorage', kKey);
    if (chosen !== 'high' && chosen !== 'pc') chosen = null;
    wish.addEventListener('change', apply);
    button = document.getElementById('contrast-toggle');
    if (button) {
      button.addEventListener('click', () => {
        chosen = api.high() ? 'pc' : 'high';
        CooldadStorage.set('localStorage', kKey, chosen);  // else remembered by this page only
        apply();
      });
    }
    apply();
  };

  if (typeof document !== 'undefined') api.init();
  return api;
})();
globalThis.CooldadContrast = CooldadContrast;
