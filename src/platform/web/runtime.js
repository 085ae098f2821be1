// The page side of the web platform: the text screen on a canvas, the keyboard queue,
// the tone generator on WebAudio and the page's three states (start, running, ended).
// The game's C++ side calls in through CooldadWeb (see web_platform.cpp).

// The PC's sixteen text colours.
var COOLDAD_PALETTE = [
  0x000000,
  0x0000aa,
  0x00aa00,
  0x00aaaa,
  0xaa0000,
  0xaa00aa,
  0xaa5500,
  0xaaaaaa,
  0x555555,
  0x5555ff,
  0x55ff55,
  0x55ffff,
  0xff5555,
  0xff55ff,
  0xffff55,
  0xffffff,
];

// Key kinds, numbered as the game's KeyKind.
var COOLDAD_KEY = {
  character: 0,
  enter: 1,
  backspace: 2,
  del: 3,
  insert: 4,
  left: 5,
  right: 6,
  home: 7,
  end: 8,
  escape: 9,
  brk: 10,
  other: 11,
  closed: 12,
};

// An 80-column text screen. The cells are drawn one by one, only where they changed, into a
// raster of the font's own size; the canvas shows that raster at the device pixel size it
// occupies, pixel for pixel or nearest-neighbour, so every pixel is a text colour.
class CooldadTextCanvas {
  constructor(canvas, font, maxRows, cols) {
    this.font = font;
    this.cw = font.width;
    this.ch = font.height;
    this.cols = cols;
    this.maxRows = maxRows;
    this.canvas = canvas;
    this.source = document.createElement('canvas');
    this.source.width = cols * this.cw;
    this.source.height = maxRows * this.ch;
    this.sourceCtx = this.source.getContext('2d', {alpha: false});
    this.ctx = canvas.getContext('2d', {alpha: false});
    this.resize(this.source.width, this.source.height);
    this.image = this.sourceCtx.createImageData(this.source.width, this.source.height);
    this.pixels = new Uint32Array(this.image.data.buffer);
    this.colours = COOLDAD_PALETTE.map(
        (rgb) => (0xff000000 | ((rgb & 0xff) << 16) | (rgb & 0xff00) | (rgb >> 16)) >>> 0);
    const glyphCount = font.glyphs.length;
    this.glyphs = new Uint8Array((glyphCount + 1) * this.ch);
    font.glyphs.concat([font.fallback]).forEach((hex, g) => {
      for (let y = 0; y < this.ch; y++) {
        this.glyphs[g * this.ch + y] = parseInt(hex.substr(y * 2, 2), 16);
      }
    });
    this.fallbackGlyph = glyphCount;
    this.cells = new Uint8Array(maxRows * cols * 3);       // char, fg, bg per cell
    this.drawn = new Int32Array(maxRows * cols).fill(-1);  // what each cell shows, packed
    this.rows = maxRows;
    this.cursor = {row: 1, col: 1, visible: false};
    this.blinkOn = true;
    this.blinkTimer = null;
    this.dirty = null;
  }

  // The canvas's pixel size: that of the device pixels it covers.
  resize(width, height) {
    if (width < 1 || height < 1) return;
    if (this.canvas.width === width && this.canvas.height === height) return;
    this.canvas.width = width;
    this.canvas.height = height;
    this.ctx.imageSmoothingEnabled = false;
    this.blit(0, 0, this.source.width, this.source.height);
  }

  // Source rectangle to canvas, edges rounded the same way for every rectangle.
  blit(sx, sy, sw, sh) {
    const fx = this.canvas.width / this.source.width;
    const fy = this.canvas.height / this.source.height;
    const x0 = Math.round(sx * fx);
    const y0 = Math.round(sy * fy);
    const x1 = Math.round((sx + sw) * fx);
    const y1 = Math.round((sy + sh) * fy);
    if (x1 > x0 && y1 > y0)
      this.ctx.drawImage(this.source, sx, sy, sw, sh, x0, y0, x1 - x0, y1 - y0);
  }

  // cells: rows x cols x (char, fg, bg); rows below `rows` show black.
  show(cells, rows, cursorRow, cursorCol, cursorVisible) {
    this.cells.fill(0);
    this.cells.set(cells.subarray(0, rows * this.cols * 3));
    for (let i = rows * this.cols; i < this.maxRows * this.cols; i++) this.cells[i * 3] = 32;
    this.rows = rows;
    const moved = cursorRow !== this.cursor.row || cursorCol !== this.cursor.col;
    this.cursor = {row: cursorRow, col: cursorCol, visible: !!cursorVisible};
    if (this.cursor.visible) {
      if (moved) this.blinkOn = true;  // the cursor shows at once where typing goes on
      if (this.blinkTimer === null) {
        this.blinkOn = true;
        this.blinkTimer = setInterval(() => {
          this.blinkOn = !this.blinkOn;
          this.redraw();
        }, 114);  // 8 frames of 70 Hz on, 8 off
      }
    } else if (this.blinkTimer !== null) {
      clearInterval(this.blinkTimer);
      this.blinkTimer = null;
    }
    this.redraw();
  }

  // A screen of light grey lines on black, each centred, from row `top`.
  message(lines, top) {
    const cells = new Uint8Array(this.maxRows * this.cols * 3);
    for (let i = 0; i < this.maxRows * this.cols; i++) cells.set([32, 7, 0], i * 3);
    lines.forEach((text, n) => {
      const start = Math.max(0, Math.floor((this.cols - text.length) / 2));
      for (let i = 0; i < text.length && start + i < this.cols; i++) {
        cells[((top - 1 + n) * this.cols + start + i) * 3] = text.charCodeAt(i);
      }
    });
    this.show(cells, this.maxRows, 1, 1, false);
  }

  redraw() {
    const cursorCell = this.cursor.visible && this.blinkOn ?
        (this.cursor.row - 1) * this.cols + Math.min(this.cursor.col, this.cols) - 1 :
        -1;
    for (let i = 0; i < this.maxRows * this.cols; i++) {
      const ch = this.cells[i * 3];
      const fg = this.cells[i * 3 + 1] & 15;
      const bg = this.cells[i * 3 + 2] & 7;
      const packed = (ch << 9) | (i === cursorCell ? 0x100 : 0) | (fg << 4) | bg;
      if (this.drawn[i] !== packed) {
        this.drawn[i] = packed;
        this.drawCell(i, ch, fg, bg, i === cursorCell);
      }
    }
    this.flush();
  }

  drawCell(i, ch, fg, bg, cursor) {
    const row = Math.floor(i / this.cols);
    const col = i % this.cols;
    const first = this.font.first;
    const g = ch >= first && ch < first + this.font.glyphs.length ? ch - first : this.fallbackGlyph;
    const on = this.colours[fg];
    const off = this.colours[bg];
    const stride = this.cols * this.cw;
    let p = row * this.ch * stride + col * this.cw;
    for (let y = 0; y < this.ch; y++, p += stride) {
      // The PC's underline cursor: two scan lines near the cell's foot, in the text colour.
      const bits =
          cursor && y >= this.ch - 3 && y < this.ch - 1 ? 0xff : this.glyphs[g * this.ch + y];
      for (let x = 0; x < this.cw; x++) this.pixels[p + x] = bits & (0x80 >> x) ? on : off;
    }
    const d = this.dirty;
    if (d === null) {
      this.dirty = {r0: row, r1: row, c0: col, c1: col};
    } else {
      d.r0 = Math.min(d.r0, row);
      d.r1 = Math.max(d.r1, row);
      d.c0 = Math.min(d.c0, col);
      d.c1 = Math.max(d.c1, col);
    }
  }

  flush() {
    const d = this.dirty;
    if (d === null) return;
    this.dirty = null;
    const [x, y] = [d.c0 * this.cw, d.r0 * this.ch];
    const [w, h] = [(d.c1 - d.c0 + 1) * this.cw, (d.r1 - d.r0 + 1) * this.ch];
    this.sourceCtx.putImageData(this.image, 0, 0, x, y, w, h);
    this.blit(x, y, w, h);
  }
}

// The tone generator: one square-wave oscillator whose frequency and gain follow the
// step schedule. Platform time (ms) maps to context time (s) by one offset: context time =
// ms / 1000 + offset. Given, it stays; otherwise it is taken at the first step, `lead` s
// ahead of the context's clock, and taken anew only while the speaker is idle and only if
// the context's clock has drifted more than `drift` s from the page clock since (sound
// devices keep their own time, and a suspended context stops it). `scheduled` keeps every
// step as the context plays it, with how far ahead of the context's clock it ends.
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

var CooldadWeb = (() => {
  const kMaxRows = 43;
  const kCols = 80;
  const api = {
    state: 'loading',  // then 'start', 'running', 'ended'
    exitStatus: null,
    keys: [],
    soundLog: [],  // every step the game scheduled: {start, end, freq} in ms
    audio: null,
    synth: null,
    // Timings in ms on the page clock (0 is the start of page load).
    stats:
        {firstFrame: null, gameStart: null, firstGameFrame: null, keyToPresent: [], keyToFrame: []},
  };
  let screen = null;     // the last screen the game presented
  let startGame = null;  // ends the wait for the start key
  let keyTime = null;    // when a typed key reached a waiting read, until its echo is presented
  let display = null;
  let canvas = null;
  let field = null;           // the answer field: the focus during reads, a phone's keyboard
  const held = new Set();     // codes of the keys down now
  let heldAtEnd = new Set();  // keys already down when the closing screen came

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

  // The game's key for a keydown event (kind << 8 | character), or null if it is none of the
  // game's (media and browser keys included). Combinations with Ctrl, Alt or Meta are the
  // browser's, but for Ctrl+C (Break) and the characters of AltGr (which some systems report as
  // Ctrl+Alt).
  api.keyOf = (e) => {
    if (e.isComposing) return null;
    const k = e.key;
    if (notKeys.has(k)) return null;
    if (k === 'Cancel' || (e.ctrlKey && !e.altKey && !e.metaKey && (k === 'c' || k === 'C')))
      return COOLDAD_KEY.brk << 8;  // Cancel is Ctrl+Break on a PC keyboard
    const altGr = (e.getModifierState && e.getModifierState('AltGraph')) ||
        (e.ctrlKey && e.altKey && !e.metaKey && k.length === 1 && !/[A-Za-z0-9]/.test(k));
    if ((e.ctrlKey || e.altKey || e.metaKey) && !altGr) return null;
    if (Object.prototype.hasOwnProperty.call(named, k)) return named[k] << 8;
    if (k.length === 1) {
      const code = k.charCodeAt(0);
      if (code >= 32 && code < 127) return (COOLDAD_KEY.character << 8) | code;
      return COOLDAD_KEY.other << 8;
    }
    return terminalKeys.test(k) ? COOLDAD_KEY.other << 8 : null;
  };

  // Whether the game takes the key from the browser: characters and the editing keys. The
  // rest (Tab, function keys, page keys) still end a pause, as on a terminal, but keep what
  // the browser does with them.
  api.takes = (e) => (api.keyOf(e) >> 8) !== COOLDAD_KEY.other || e.key.length === 1 ||
      e.key === 'ArrowUp' || e.key === 'ArrowDown';

  function push(key) {
    if (keyTime === null && screen && screen.cursorVisible && key >> 8 === COOLDAD_KEY.character) {
      keyTime = performance.now();
    }
    api.keys.push(key);
    finishWait();
  }

  // Printable ASCII of a text (pasted or typed into the field), as typed keys.
  function typeText(text) {
    for (const c of text) {
      const code = c.charCodeAt(0);
      if (c.length === 1 && code >= 32 && code < 127) push((COOLDAD_KEY.character << 8) | code);
    }
  }

  const isControl = (el) => !!(el && el.closest && el.closest('button'));

  let startCode = null;  // the start key, while it is held down

  function onKey(e) {
    if (api.state === 'ended' || api.state === 'loading') return;
    // Enter and Space on one of the page's buttons press it.
    if (isControl(e.target) && (e.key === 'Enter' || e.key === ' ')) return;
    retryAudio();
    const key = api.keyOf(e);
    if (key === null) return;
    if (api.takes(e)) e.preventDefault();
    if (api.state === 'start') {
      if (e.repeat) return;  // a key still held from the game before
      startCode = e.code;
      begin();
      return;
    }
    if (e.repeat && e.code === startCode) return;  // the start key's repeats are not typed
    push(key);
  }

  // ---- Sound: the context starts on the first gesture that the browser accepts.

  let audioWanted = true;  // the page's sound switch
  try {
    audioWanted = sessionStorage.getItem('cooldad.sound') !== 'off';
  } catch (err) {
    // no storage (a page from disk in some browsers): the switch is not remembered
  }

  const audioRuns = () => !!api.audio && api.audio.state === 'running';

  // Every key and pointer event tries again until the context runs.
  function retryAudio() {
    const ctx = api.audio;
    if (!ctx || ctx.state === 'running' || ctx.state === 'closed' || frozenAt !== null) return;
    try {
      ctx.resume().then(showSoundState, showSoundState);
    } catch (err) {
      // resume may throw where it is not allowed yet; the next gesture tries again
    }
  }

  let missed = false;  // steps came while the context could not run

  function onAudioState() {
    if (audioRuns() && missed && frozenAt === null && api.synth && api.state === 'running') {
      missed = false;
      api.synth.resync(api.soundLog.slice(-64), api.now());
    }
    showSoundState();
  }

  function showSoundState() {
    const notice = document.getElementById('sound-notice');
    if (notice) {
      notice.hidden = !(
          api.state === 'running' && api.audio && !audioRuns() && frozenAt === null && audioWanted);
      // Said to screen readers too, once each time it shows.
      const status = document.getElementById('status');
      const say = notice.hidden ? '' : notice.textContent;
      if (status && status.textContent !== say) status.textContent = say;
    }
    const button = document.getElementById('sound');
    if (button) button.textContent = audioWanted ? 'Sound on' : 'Sound off';
    if (api.synth) api.synth.muted = !audioWanted;
  }

  function toggleSound() {
    audioWanted = !audioWanted;
    try {
      sessionStorage.setItem('cooldad.sound', audioWanted ? 'on' : 'off');
    } catch (err) {
      // not remembered
    }
    retryAudio();
    showSoundState();
  }

  // The start key (or tap): the game starts at once, with sound if the browser lets it run
  // within a short time, otherwise silent with a notice until a later gesture starts it.
  function begin() {
    if (api.state !== 'start') return;
    api.state = 'running';
    api.stats.gameStart = performance.now();
    focusField();
    const Context = window.AudioContext || window.webkitAudioContext;
    let ready = Promise.resolve();
    if (Context) {
      try {
        api.audio = new Context();
        api.synth = new CooldadSquareSynth(api.audio, {clock: api.now});
        api.audio.addEventListener('statechange', onAudioState);
        let resumed = Promise.resolve();
        try {
          resumed = api.audio.resume();
        } catch (err) {
          // as a rejection: the game starts silent
        }
        ready = Promise.race([
          Promise.resolve(resumed).catch(() => {}),
          new Promise((r) => setTimeout(r, 250)),
        ]);
      } catch (err) {
        api.audio = null;
        api.synth = null;
      }
    }
    ready.then(() => {
      showSoundState();
      display.message([], 1);
      const go = startGame;
      startGame = null;
      go();
    });
  }

  function closeAudio() {
    const ctx = api.audio;
    if (!ctx || ctx.state === 'closed') return;
    if (api.synth) api.synth.stop();
    ctx.close().catch(() => {});
  }

  // ---- The game's clock stands still while the page is hidden: pauses keep their time
  // left, and the sound context is suspended with it, so the schedule goes on where it was.

  let frozenAt = null;  // page clock when the game's clock stopped, while it stands
  let lostMs = 0;       // page time the game's clock did not count
  let thawing = 0;      // counts visibility changes, so a stale thaw does nothing
  let ctxAtFreeze = null;
  let suspendedByPage = false;

  api.now = () => (frozenAt === null ? performance.now() : frozenAt) - lostMs;

  function freeze() {
    ++thawing;
    if (frozenAt !== null) return;
    frozenAt = performance.now();
    if (waiter && waiter.timer !== null) {
      clearTimeout(waiter.timer);
      waiter.timer = null;
    }
    if (audioRuns()) {
      ctxAtFreeze = api.audio.currentTime;
      suspendedByPage = true;
      api.audio.suspend().catch(() => {});
    }
    showSoundState();
  }

  async function thaw() {
    const mine = ++thawing;
    if (frozenAt === null) return;
    if (suspendedByPage && api.audio && api.audio.state !== 'closed') {
      await Promise.race([
        api.audio.resume().catch(() => {}),
        new Promise((r) => setTimeout(r, 500)),
      ]);
      if (mine !== thawing) return;
      if (api.synth && ctxAtFreeze !== null) api.synth.shift(api.audio.currentTime - ctxAtFreeze);
    }
    suspendedByPage = false;
    ctxAtFreeze = null;
    lostMs += performance.now() - frozenAt;
    frozenAt = null;
    if (waiter) arm(waiter);
    showSoundState();
  }

  function onVisibility() {
    if (document.visibilityState === 'hidden') {
      freeze();
    } else {
      thaw();
    }
  }

  // ---- The page.

  function focusField() {
    if (field && document.activeElement !== field) field.focus({preventScroll: true});
  }

  // The screen's size: the largest that fits its area at its aspect, in whole device pixels.
  function fit() {
    const area = document.getElementById('views');
    const box = document.getElementById('screen');
    const dpr = window.devicePixelRatio || 1;
    const s = Math.min(
        (area.clientWidth * dpr) / display.source.width,
        (area.clientHeight * dpr) / display.source.height);
    const w = Math.max(1, Math.floor(display.source.width * s));
    const h = Math.max(1, Math.floor(display.source.height * s));
    box.style.width = w / dpr + 'px';
    box.style.height = h / dpr + 'px';
    if (!deviceBoxSeen) display.resize(w, h);
  }
  let deviceBoxSeen = false;

  api.start = () => begin();  // a tap elsewhere than on the canvas, such as the text view

  api.init = () => {
    canvas = document.getElementById('canvas');
    field = document.getElementById('answer');
    display = new CooldadTextCanvas(canvas, COOLDAD_FONT, kMaxRows, kCols);
    api.display = display;
    window.addEventListener('keydown', onKey);
    window.addEventListener('keydown', (e) => {
      held.add(e.code);
      // On the closing screen only a fresh press counts: no repeats, no key held from before.
      if (api.state === 'ended' && (e.repeat || heldAtEnd.has(e.code))) e.preventDefault();
    }, true);
    window.addEventListener('keyup', (e) => {
      held.delete(e.code);
      if (e.code === startCode) startCode = null;
      if (heldAtEnd.delete(e.code)) e.preventDefault();
    }, true);
    window.addEventListener('blur', () => held.clear());
    window.addEventListener('paste', (e) => {
      if (api.state !== 'running') return;
      e.preventDefault();
      typeText((e.clipboardData && e.clipboardData.getData('text')) || '');
    });
    for (const type of ['pointerdown', 'pointerup', 'touchend', 'click']) {
      window.addEventListener(type, retryAudio, true);
    }
    const box = document.getElementById('screen');
    // A tap on the screen starts the game, and keeps the focus in the field.
    box.addEventListener('pointerdown', (e) => {
      if (e.target !== field) e.preventDefault();
      begin();
    });
    // A tap on either view brings the focus back to the field during a game, unless it
    // selected text to copy.
    for (const view of [box, document.getElementById('text-view')]) {
      view.addEventListener('click', () => {
        const selection = window.getSelection && getSelection();
        if (api.state === 'running' && (!selection || selection.isCollapsed)) focusField();
      });
    }
    // A phone's keyboard types into the field (no key events of its own): take what it
    // holds as typed keys. Key presses with a key of the game's never reach it.
    field.addEventListener('input', (e) => {
      if (e.isComposing) return;
      const text = field.value;
      field.value = '';
      if (api.state === 'running') typeText(text);
    });
    field.addEventListener('compositionend', () => {
      const text = field.value;
      field.value = '';
      if (api.state === 'running') typeText(text);
    });
    field.addEventListener('beforeinput', (e) => {
      if (e.inputType === 'deleteContentBackward' && field.value === '' &&
          api.state === 'running') {
        e.preventDefault();
        push(COOLDAD_KEY.backspace << 8);
      }
    });
    document.getElementById('answer-form').addEventListener('submit', (e) => {
      e.preventDefault();
      if (api.state === 'running') push(COOLDAD_KEY.enter << 8);
    });
    // The page's buttons keep the focus where it was when pressed with a pointer.
    for (const button of document.querySelectorAll('#controls button')) {
      button.addEventListener('pointerdown', (e) => e.preventDefault());
    }
    document.getElementById('sound').addEventListener('click', toggleSound);
    document.getElementById('sound-notice').addEventListener('click', () => {
      retryAudio();
      if (api.state === 'running') focusField();
    });
    const full = document.getElementById('fullscreen');
    if (document.fullscreenEnabled && document.documentElement.requestFullscreen) {
      full.hidden = false;
      full.addEventListener('click', () => {
        if (document.fullscreenElement) {
          document.exitFullscreen().catch(() => {});
        } else {
          document.documentElement.requestFullscreen().catch(() => {});
        }
      });
      document.addEventListener('fullscreenchange', () => {
        full.textContent = document.fullscreenElement ? 'Leave full screen' : 'Full screen';
      });
    }
    document.addEventListener('visibilitychange', onVisibility);

    if (typeof ResizeObserver === 'function') {
      new ResizeObserver(fit).observe(document.getElementById('views'));
      // The device pixels the canvas covers: the browser's own count where it has one that
      // agrees with the CSS box (emulated pixel ratios may report CSS pixels), else the box.
      const deviceBox = (entries) => {
        const dpr = window.devicePixelRatio || 1;
        const rect = canvas.getBoundingClientRect();
        let [w, h] = [Math.round(rect.width * dpr), Math.round(rect.height * dpr)];
        const size = entries && entries[0].devicePixelContentBoxSize;
        if (size && Math.abs(size[0].inlineSize - w) <= 2 && Math.abs(size[0].blockSize - h) <= 2) {
          [w, h] = [size[0].inlineSize, size[0].blockSize];
        }
        deviceBoxSeen = true;
        display.resize(w, h);
      };
      try {
        new ResizeObserver(deviceBox).observe(canvas, {box: 'device-pixel-content-box'});
      } catch (err) {
        new ResizeObserver(deviceBox).observe(canvas);
      }
    }
    window.addEventListener('resize', fit);
    fit();
    showSoundState();

    const worker = document.documentElement.dataset.serviceWorker;
    if (worker && 'serviceWorker' in navigator && /^https?:$/.test(location.protocol)) {
      navigator.serviceWorker.register(worker).catch(() => {});
    }
  };

  function afterFrame(fn) { requestAnimationFrame(() => fn(performance.now())); }

  // Shows the start screen and resolves on the first key or tap.
  api.waitStart = () => new Promise((resolve) => {
    if (!display) api.init();
    startGame = resolve;
    api.state = 'start';
    display.message(['Press any key to start'], 21);
    if (globalThis.CooldadTextView) CooldadTextView.starting();
    afterFrame((t) => {
      api.stats.firstFrame = t;
    });
  });

  api.nextKey = () => (api.keys.length ? api.keys.shift() : -1);
  api.keyWaiting = () => api.keys.length > 0;

  // Browser timers fire up to a few ms late. A timed wait sleeps on a timer until shortly
  // before its deadline and covers the rest in message-channel hops, each a task of its own
  // that lets the page run on; the game then resumes in a fresh task, out of reach of the
  // clamp that browsers put on timers set from timers.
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

  function finishWait() {
    const w = waiter;
    if (w === null) return;
    waiter = null;
    if (w.timer !== null) clearTimeout(w.timer);
    w.resolve();
  }

  function approach(w) {
    if (waiter !== w || frozenAt !== null) return;  // ended, or re-armed when shown again
    if (api.now() >= w.deadline) {
      finishWait();
    } else {
      hop(() => approach(w));
    }
  }

  function arm(w) {
    if (w.deadline === null || frozenAt !== null || w.timer !== null) return;
    const left = w.deadline - api.now();
    w.timer = setTimeout(() => {
      w.timer = null;
      hop(() => approach(w));
    }, Math.max(0, left - kTimerMargin));
  }

  // Resolves when a key is waiting or at `ms` from now on the game's clock (never, if ms < 0).
  api.wait = (ms) => new Promise((resolve) => {
    if (api.keys.length) {
      resolve();
      return;
    }
    waiter = {deadline: ms >= 0 ? api.now() + ms : null, resolve, timer: null};
    arm(waiter);
  });

  api.present = (cells, mode, rows, cursorRow, cursorCol, cursorVisible) => {
    const reading = !!cursorVisible;
    const readStarts = reading && !(screen && screen.cursorVisible);
    screen = {mode, rows, cursorRow, cursorCol, cursorVisible: reading, cells: cells.slice()};
    display.show(cells, rows, cursorRow, cursorCol, cursorVisible);
    if (readStarts) focusField();
    if (api.stats.firstGameFrame === null)
      afterFrame((t) => {
        api.stats.firstGameFrame = t;
      });
    if (keyTime !== null) {
      const t0 = keyTime;
      keyTime = null;
      api.stats.keyToPresent.push(performance.now() - t0);
      afterFrame((t) => api.stats.keyToFrame.push(t - t0));
    }
  };

  // The last presented screen: {mode, rows, cols, cursor, cells[row][col] = [char, fg, bg]}.
  api.screenModel = () => {
    if (!screen) return null;
    const cells = [];
    for (let r = 0; r < screen.rows; r++) {
      const row = [];
      for (let c = 0; c < kCols; c++) {
        const i = (r * kCols + c) * 3;
        row.push([String.fromCharCode(screen.cells[i]), screen.cells[i + 1], screen.cells[i + 2]]);
      }
      cells.push(row);
    }
    return {
      mode: screen.mode,
      rows: screen.rows,
      cols: kCols,
      cursor: {row: screen.cursorRow, col: screen.cursorCol, visible: screen.cursorVisible},
      cells,
    };
  };

  // What the canvas shows now, as lines of text (the page's own screens included).
  api.shownText = () => {
    const lines = [];
    for (let r = 0; r < kMaxRows; r++) {
      let line = '';
      for (let c = 0; c < kCols; c++)
        line += String.fromCharCode(display.cells[(r * kCols + c) * 3]);
      lines.push(line.trimEnd());
    }
    return lines.join('\n');
  };

  api.secondsSinceMidnight = () => {
    const d = new Date();
    return d.getHours() * 3600 + d.getMinutes() * 60 + d.getSeconds();
  };

  // Steps go to the context only while it runs; when it starts late, the steps still to
  // sound are scheduled then (onAudioState).
  api.sound = (startMs, endMs, freq) => {
    api.soundLog.push({start: startMs, end: endMs, freq});
    if (!api.synth) return;
    if (audioRuns()) {
      api.synth.schedule(startMs, endMs, freq);
    } else {
      missed = true;
    }
  };

  api.soundStop = () => {
    if (api.synth) api.synth.stop();
  };

  api.restore = () => {
    api.soundStop();
  };

  // The program is over: a closing screen and a way to play again, which needs a fresh
  // press or click.
  api.ended = (status) => {
    api.exitStatus = status;
    api.state = 'ended';
    api.keys.length = 0;
    heldAtEnd = new Set(held);
    closeAudio();
    showSoundState();
    const lines = ['The game has ended.'];
    if (status !== 0) lines.push('', 'Exit status ' + status);
    display.message(lines, 18);
    if (globalThis.CooldadTextView) CooldadTextView.ended(lines);
    const ended = document.getElementById('ended');
    ended.hidden = false;
    const again = document.getElementById('again');
    again.addEventListener('click', () => window.location.reload());
    again.focus();
  };

  return api;
})();
globalThis.CooldadWeb = CooldadWeb;
globalThis.CooldadSquareSynth = CooldadSquareSynth;
