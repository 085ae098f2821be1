// The keyboard: which browser key events are keys of the game, as the game numbers them
// (COOLDAD_KEY and cooldadKey in constants.js).

var CooldadKeys = (() => {
  const api = {};
  const named = {
    Enter: COOLDAD_KEY.enter,
    Backspace: COOLDAD_KEY.backspace,
    Delete: COOLDAD_KEY.del,
    Insert: COOLDAD_KEY.insert,
    ArrowLeft: COOLDAD_KEY.left,
    ArrowRight: COOLDAD_KEY.right,
    Home: COOLDAD_KEY.home,
    End: COOLDAD_KEY.end,
    Escape: COOLDAD_KEY.escape,
  };
  // Keys that are no key press of their own: modifiers, locks, and keys an input method is
  // still composing.
  const notKeys = new Set([
    'Shift',      'Control', 'Alt',     'AltGraph', 'Meta',         'OS',         'Super',
    'Hyper',      'Fn',      'FnLock',  'CapsLock', 'NumLock',      'ScrollLock', 'Symbol',
    'SymbolLock', 'Dead',    'Compose', 'Process',  'Unidentified',
  ]);

  // Keys of no use to the game that a terminal passes on all the same: they end a pause.
  const terminalKeys = /^(Tab|F[0-9]{1,2}|PageUp|PageDown|ArrowUp|ArrowDown|Clear|Pause)$/;

  // The game's key for a keydown event (cooldadKey), or null if it is none of the
  // game's (media and browser keys included). Combinations with Ctrl, Alt or Meta are the
  // browser's, but for Ctrl+C (Break) and the characters of AltGr (which some systems report
  // as Ctrl+Alt).
  api.keyOf = (e) => {
    if (e.isComposing) return null;
    const k = e.key;
    if (notKeys.has(k)) return null;
    if (k === 'Cancel' || (e.ctrlKey && !e.altKey && !e.metaKey && (k === 'c' || k === 'C')))
      return cooldadKey(COOLDAD_KEY.brk);  // Cancel is Ctrl+Break on a PC keyboard
    const altGr = (e.getModifierState && e.getModifierState('AltGraph')) ||
        (e.ctrlKey && e.altKey && !e.metaKey && k.length === 1 && !/[A-Za-z0-9]/.test(k));
    if ((e.ctrlKey || e.altKey || e.metaKey) && !altGr) return null;
    if (Object.prototype.hasOwnProperty.call(named, k)) return cooldadKey(named[k]);
    if (k.length === 1) {
      const code = k.charCodeAt(0);
      if (code >= 32 && code < 127) return cooldadKey(COOLDAD_KEY.character, code);
      return cooldadKey(COOLDAD_KEY.other);
    }
    return terminalKeys.test(k) ? cooldadKey(COOLDAD_KEY.other) : null;
  };

  // Whether the game takes the key from the browser: characters and the editing keys. The
  // rest (Tab, function keys, page keys) still end a pause, as on a terminal, but keep what
  // the browser does with them. These are also the keys that start the game, but Escape.
  // `key` is keyOf(e), where the caller has it already.
  api.takes = (e, key = api.keyOf(e)) => key !== null &&
      (cooldadKeyKind(key) !== COOLDAD_KEY.other || e.key.length === 1 || e.key === 'ArrowUp' ||
       e.key === 'ArrowDown');

  return api;
})();
globalThis.CooldadKeys = CooldadKeys;
