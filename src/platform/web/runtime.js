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

// An 80-column text screen drawn cell by cell into an ImageData, only where it changed.
class CooldadTextCanvas {
  constructor(canvas, font, maxRows, cols) {
    this.font = font;
    this.cw = font.width;
    this.ch = font.height;
    this.cols = cols;
    this.maxRows = maxRows;
    canvas.width = cols * this.cw;
    canvas.height = maxRows * this.ch;
    this.ctx = canvas.getContext('2d', {alpha: false});
    this.image = this.ctx.createImageData(canvas.width, canvas.height);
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
    this.ctx.putImageData(
        this.image, 0, 0, d.c0 * this.cw, d.r0 * this.ch, (d.c1 - d.c0 + 1) * this.cw,
        (d.r1 - d.r0 + 1) * this.ch);
  }
}

// The tone generator: one square-wave oscillator whose frequency and gain follow the
// step schedule. Platform time (ms) maps to context time (s) by one offset: context time =
// ms / 1000 + offset. Given, it stays; otherwise it is taken at the first step, `lead` s
// ahead of the context's clock, and taken anew only while the speaker is idle and only if
// the context's clock has drifted more than `drift` s from the page clock since (sound
// devices keep their own time, and a suspended context stops it).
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
    this.osc = ctx.createOscillator();
    this.osc.type = 'square';
    this.gain = ctx.createGain();
    this.gain.gain.value = 0;
    this.osc.connect(this.gain);
    this.gain.connect(ctx.destination);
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
  }

  stop() {
    const now = this.ctx.currentTime;
    this.gain.gain.cancelScheduledValues(0);
    this.osc.frequency.cancelScheduledValues(0);
    this.gain.gain.setValueAtTime(0, now);
    this.busyUntil = -Infinity;
  }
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
  let wake = null;       // ends the game's current wait
  let startGame = null;  // ends the wait for the start key
  let keyTime = null;    // when a typed key reached a waiting read, until its echo is presented
  let display = null;
  let canvas = null;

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
    Cancel: COOLDAD_KEY.brk,  // Ctrl+Break on a PC keyboard
  };

  // The game's key for a keydown event (kind << 8 | character), or null to leave it to the
  // browser.
  api.keyOf = (e) => {
    if (e.isComposing) return null;
    const k = e.key;
    const ctrl = e.ctrlKey && !e.altKey;  // Ctrl+Alt is AltGr on many layouts
    if (ctrl && (k === 'c' || k === 'C')) return COOLDAD_KEY.brk << 8;
    if (e.metaKey) return null;
    if (Object.prototype.hasOwnProperty.call(named, k)) return named[k] << 8;
    if (k.length === 1 && !ctrl) {
      const code = k.charCodeAt(0);
      if (code >= 32 && code < 127) return (COOLDAD_KEY.character << 8) | code;
    }
    return COOLDAD_KEY.other << 8;
  };

  let startCode = null;  // the start key, while it is held down

  function onKey(e) {
    if (api.state === 'ended' || api.state === 'loading') return;
    const key = api.keyOf(e);
    if (key === null) return;
    if (!/^F\d+$/.test(e.key)) e.preventDefault();  // function keys stay the browser's
    if (api.state === 'start') {
      startCode = e.code;
      begin();
      return;
    }
    if (e.repeat && e.code === startCode) return;  // the start key's repeats are not typed
    if (keyTime === null && screen && screen.cursorVisible && key >> 8 === COOLDAD_KEY.character) {
      keyTime = performance.now();
    }
    api.keys.push(key);
    if (wake) wake();
  }

  // The start key (or click): a user gesture, so the audio may start now.
  function begin() {
    if (api.state !== 'start') return;
    api.state = 'running';
    api.stats.gameStart = performance.now();
    const Context = window.AudioContext || window.webkitAudioContext;
    let ready = Promise.resolve();
    if (Context) {
      try {
        api.audio = new Context();
        ready = Promise.race([api.audio.resume(), new Promise((r) => setTimeout(r, 500))]);
      } catch (err) {
        api.audio = null;
      }
    }
    ready.then(() => {
      if (api.audio) api.synth = new CooldadSquareSynth(api.audio);
      display.message([], 1);
      const go = startGame;
      startGame = null;
      go();
    });
  }

  api.start = () => begin();  // a tap elsewhere than on the canvas, such as the text view

  api.init = () => {
    canvas = document.getElementById('canvas');
    display = new CooldadTextCanvas(canvas, COOLDAD_FONT, kMaxRows, kCols);
    window.addEventListener('keydown', onKey);
    window.addEventListener('keyup', (e) => {
      if (e.code === startCode) startCode = null;
    });
    canvas.addEventListener('pointerdown', () => begin());
    const fit = () => {
      const box = document.getElementById('screen');
      const s = Math.min(window.innerWidth / canvas.width, window.innerHeight / canvas.height);
      const scale = s >= 2 ? Math.floor(s) : s;  // whole pixels once there is room
      box.style.width = canvas.width * scale + 'px';
      box.style.height = canvas.height * scale + 'px';
      canvas.style.imageRendering = scale >= 1 && Number.isInteger(scale) ? 'pixelated' : 'auto';
    };
    window.addEventListener('resize', fit);
    fit();
    canvas.focus();
  };

  function afterFrame(fn) { requestAnimationFrame(() => fn(performance.now())); }

  // Shows the start screen and resolves on the first key.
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

  api.now = () => performance.now();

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

  // Resolves when a key is waiting or at `ms` from now (never, if ms < 0).
  api.wait = (ms) => new Promise((resolve) => {
    if (api.keys.length) {
      resolve();
      return;
    }
    const deadline = performance.now() + ms;
    let timer = null;
    let done = false;
    const finish = () => {
      if (done) return;
      done = true;
      wake = null;
      if (timer !== null) clearTimeout(timer);
      resolve();
    };
    const approach = () => {
      if (done) return;
      if (performance.now() >= deadline) {
        finish();
      } else {
        hop(approach);
      }
    };
    wake = finish;
    if (ms >= 0) timer = setTimeout(() => hop(approach), Math.max(0, ms - kTimerMargin));
  });

  api.present = (cells, mode, rows, cursorRow, cursorCol, cursorVisible) => {
    screen =
        {mode, rows, cursorRow, cursorCol, cursorVisible: !!cursorVisible, cells: cells.slice()};
    display.show(cells, rows, cursorRow, cursorCol, cursorVisible);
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

  api.sound = (startMs, endMs, freq) => {
    api.soundLog.push({start: startMs, end: endMs, freq});
    if (api.synth) api.synth.schedule(startMs, endMs, freq);
  };

  api.soundStop = () => {
    if (api.synth) api.synth.stop();
  };

  api.restore = () => {
    api.soundStop();
  };

  // The program is over: a closing screen and a way to play again.
  api.ended = (status) => {
    api.exitStatus = status;
    api.state = 'ended';
    api.keys.length = 0;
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
