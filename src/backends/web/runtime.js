// The page around the game: its states (loading, start, starting, running, ended), the
// keyboard queue and the answer field, the page's controls, the screen's size, and the calls
// of the game's C++ side (web_platform.cpp). Its parts: constants.js (made from the game's
// C++ at build time), canvas.js (the screen), keys.js, synth.js and audio.js (the sound and
// its start), clock.js and waits.js (the game's time).

var CooldadWeb = (() => {
  const kMaxRows = COOLDAD_SCREEN.rows;
  const kCols = COOLDAD_SCREEN.cols;
  const api = {
    state: 'loading',  // then 'start', 'starting' (the sound may start), 'running', 'ended'
    exitStatus: null,
    keys: [],
    display: null,
    // Timings in ms on the page clock (0 is the start of page load).
    stats:
        {firstFrame: null, gameStart: null, firstGameFrame: null, keyToPresent: [], keyToFrame: []},
  };
  // For the tests: the sound's parts.
  Object.defineProperty(api, 'audio', {get: () => CooldadAudio.context});
  Object.defineProperty(api, 'synth', {get: () => CooldadAudio.synth});
  Object.defineProperty(api, 'soundLog', {get: () => CooldadAudio.log});
  api.now = CooldadClock.now;

  let screen = null;     // the last screen the game presented
  let startGame = null;  // ends the wait for the start key
  let pendingStart = false;  // a start key or tap came while the page loaded
  let keyTime = null;    // when a typed key reached a waiting read, until its echo is presented
  let display = null;
  let field = null;           // the answer field: the focus during reads, a phone's keyboard
  const held = new Set();     // codes of the keys down now
  let heldAtEnd = new Set();  // keys already down when the closing screen came
  let startCode = null;       // the start key, while it is held down

  const byId = (id) => document.getElementById(id);

  function setState(state) {
    api.state = state;
    document.documentElement.dataset.state = state;
  }

  function push(key) {
    if (keyTime === null && screen && screen.cursorVisible &&
        cooldadKeyKind(key) === COOLDAD_KEY.character) {
      keyTime = performance.now();
    }
    api.keys.push(key);
    CooldadWaits.finish();
  }

  // Printable ASCII of a text (pasted or typed into the field), as typed keys.
  function typeText(text) {
    for (const c of text) {
      const code = c.charCodeAt(0);
      if (c.length === 1 && code >= 32 && code < 127) push(cooldadKey(COOLDAD_KEY.character, code));
    }
  }

  const isControl = (el) => !!(el && el.closest && el.closest('button'));

  // Whether a key with the focus on `el` may start the game.
  const startsHere = (el) => !el || el === document.body || el === document.documentElement ||
      el.id === 'start' || el.id === 'text-start' || el.id === 'text-view' || el.id === 'canvas';

  function onKey(e) {
    if (api.state === 'ended') return;
    // Enter and Space on one of the page's buttons press it.
    if (isControl(e.target) && (e.key === 'Enter' || e.key === ' ')) return;
    // A setting's list that has the focus takes its own keys (the arrows choose in it).
    if (e.target && e.target.closest && e.target.closest('select')) return;
    const key = CooldadKeys.keyOf(e);
    if (key === null) return;
    const takes = CooldadKeys.takes(e, key);
    if (takes) e.preventDefault();
    if (api.state !== 'running') {
      // Only a key of the game's starts it: Tab and the like move through the page. And only
      // with the focus on the start control or the page itself: a key in another of the
      // page's controls (the endings found, say) is that control's. Escape, which closes
      // things, never starts it. A repeat is a key still held from the game before.
      if (!takes || e.repeat || e.key === 'Escape' || !startsHere(e.target)) return;
      startCode = e.code;
      api.start();
      return;
    }
    CooldadAudio.retry();
    if (e.repeat && e.code === startCode) return;  // the start key's repeats are not typed
    push(key);
  }

  // ---- The sound control and the notice.

  function showSoundState() {
    const notice = byId('sound-notice');
    if (notice) {
      notice.hidden = !(api.state === 'running' && CooldadAudio.context && CooldadAudio.failed &&
                        !CooldadAudio.runs() && !CooldadClock.frozen() && CooldadAudio.wanted());
      // Said to screen readers too, once each time it shows.
      const status = byId('status');
      const say = notice.hidden ? '' : notice.textContent;
      if (status && status.textContent !== say) status.textContent = say;
    }
    const button = byId('sound');
    if (button) {
      button.setAttribute('aria-pressed', CooldadAudio.wanted() ? 'true' : 'false');
      button.disabled = api.state === 'ended';
    }
  }

  // ---- The start: a key of the game's, a tap on a view or the start control. While the page
  // loads, the sound is asked to start and the game starts as soon as it is ready.

  api.start = () => {
    if (api.state !== 'loading' && api.state !== 'start') return;
    CooldadAudio.start();  // within the gesture, where browsers let sound start
    if (api.state === 'loading') {
      pendingStart = true;
      display.message(['Loading...', '', 'The game starts when it is ready.'], 21);
      const note = 'Loading... the game starts when it is ready.';
      if (globalThis.CooldadTextView) CooldadTextView.starting(note);
      return;
    }
    begin();
  };

  // The game starts once the sound runs, or without it after the bound (audio.js).
  function begin() {
    setState('starting');
    api.stats.gameStart = performance.now();
    field.disabled = false;
    focusField();
    CooldadAudio.start().then(() => {
      setState('running');
      showSoundState();
      display.message([], 1);
      const go = startGame;
      startGame = null;
      go();
    });
  }

  // ---- A hidden page stops the game's clock, its waits and the sound; shown again, the
  // clock goes on once the sound runs again (or at the sound's bound).

  let thawing = 0;  // counts visibility changes, so a stale thaw does nothing

  function freeze() {
    ++thawing;
    if (CooldadClock.frozen()) return;
    CooldadClock.freeze();
    CooldadWaits.pause();
    CooldadAudio.freeze();
  }

  async function thaw() {
    const mine = ++thawing;
    if (!CooldadClock.frozen()) return;
    const current = await CooldadAudio.thaw();
    if (!current || mine !== thawing) return;
    CooldadClock.thaw();
    CooldadWaits.resume();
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

  const inEndings = (el) => !!(el && el.closest && el.closest('#endings'));

  function focusField() {
    if (field && !field.disabled && document.activeElement !== field)
      field.focus({preventScroll: true});
  }

  // The start control that shows: over the PC screen, or the start line of the text view.
  function startControl() {
    const inText = document.documentElement.dataset.view === 'text';
    return byId(inText ? 'text-start' : 'start');
  }

  // Gives the focus to the start control that shows, unless the player has moved it.
  api.focusStart = () => {
    const el = document.activeElement;
    const free = !el || el === document.body || el.id === 'start' || el.id === 'text-start';
    const control = startControl();
    if (free && control && (api.state === 'start' || api.state === 'loading')) control.focus();
  };

  // The screen's size: the largest that fits its area at its aspect, in whole device pixels,
  // its corner on a device pixel.
  function fit() {
    const area = byId('views');
    const box = byId('screen');
    const dpr = window.devicePixelRatio || 1;
    const s = Math.min(
        (area.clientWidth * dpr) / display.source.width,
        (area.clientHeight * dpr) / display.source.height);
    const w = Math.max(1, Math.floor(display.source.width * s));
    const h = Math.max(1, Math.floor(display.source.height * s));
    box.style.width = w / dpr + 'px';
    box.style.height = h / dpr + 'px';
    box.style.left = '0px';
    box.style.top = '0px';
    const at = box.getBoundingClientRect();
    box.style.left = (Math.round(at.left * dpr) - at.left * dpr) / dpr + 'px';
    box.style.top = (Math.round(at.top * dpr) - at.top * dpr) / dpr + 'px';
    if (!deviceBoxSeen) display.resize(w, h);
  }
  let deviceBoxSeen = false;

  // The page's height follows the visual viewport, which a phone's keyboard makes smaller
  // where the layout viewport stays.
  function followVisualViewport() {
    const vv = window.visualViewport;
    if (!vv) return;
    const set = () => document.documentElement.style.setProperty('--page-height', vv.height + 'px');
    vv.addEventListener('resize', set);
    set();
  }

  // The keys: the game's through onKey, the keys held down, paste as typed text.
  function listenToKeys() {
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
  }

  // Taps and clicks: each asks the sound to start; one on a view starts the game or brings
  // the focus back to the field.
  function listenToPointer() {
    for (const type of ['pointerdown', 'pointerup', 'touchend', 'click']) {
      window.addEventListener(type, () => CooldadAudio.retry(), true);
    }
    const box = byId('screen');
    // A tap on the screen starts the game, and keeps the focus in the field.
    box.addEventListener('pointerdown', (e) => {
      if (e.target !== field) e.preventDefault();
      api.start();
    });
    byId('start').addEventListener('click', api.start);
    // A tap on either view brings the focus back to the field during a game, unless it
    // selected text to copy.
    for (const view of [box, byId('text-view')]) {
      view.addEventListener('click', () => {
        const selection = window.getSelection && getSelection();
        if (api.state === 'running' && (!selection || selection.isCollapsed)) focusField();
      });
    }
  }

  // The answer field: a phone's keyboard types into it (no key events of its own), so what
  // it holds is taken as typed keys. Key presses with a key of the game's never reach it.
  function setUpField() {
    field = byId('answer');
    field.disabled = true;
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
        push(cooldadKey(COOLDAD_KEY.backspace));
      }
    });
    byId('answer-form').addEventListener('submit', (e) => {
      e.preventDefault();
      if (api.state === 'running') push(cooldadKey(COOLDAD_KEY.enter));
    });
  }

  // The page's controls: sound, its notice, full screen.
  function setUpControls() {
    // The page's buttons keep the focus where it was when pressed with a pointer.
    for (const button of document.querySelectorAll('#controls button')) {
      button.addEventListener('pointerdown', (e) => e.preventDefault());
    }
    byId('sound').addEventListener('click', () => {
      if (api.state !== 'ended') CooldadAudio.setWanted(!CooldadAudio.wanted());
    });
    byId('sound-notice').addEventListener('click', () => {
      CooldadAudio.retry();
      if (api.state === 'running') focusField();
    });
    const full = byId('fullscreen');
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
  }

  // The screen follows the size of its area and the device pixels its canvas covers.
  function followSize() {
    if (typeof ResizeObserver === 'function') {
      new ResizeObserver(fit).observe(byId('views'));
      // The device pixels the canvas covers: the browser's own count where it has one that
      // agrees with the CSS box (emulated pixel ratios may report CSS pixels), else the box.
      const canvas = byId('canvas');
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
    followVisualViewport();
    fit();
  }

  function init() {
    display = new CooldadTextCanvas(byId('canvas'), COOLDAD_FONT, kMaxRows, kCols);
    api.display = display;
    CooldadContrast.follow((palette) => display.setPalette(palette));
    CooldadAudio.changed = showSoundState;
    listenToKeys();
    listenToPointer();
    setUpField();
    setUpControls();
    document.addEventListener('visibilitychange', onVisibility);
    followSize();
    setState('loading');
    display.message(['Loading...'], 21);
    if (globalThis.CooldadTextView) CooldadTextView.starting('Loading...');
    api.focusStart();
    showSoundState();

    const worker = document.documentElement.dataset.serviceWorker;
    if (worker && 'serviceWorker' in navigator && /^https?:$/.test(location.protocol)) {
      navigator.serviceWorker.register(worker).catch(() => {});
    }
  }

  function afterFrame(fn) { requestAnimationFrame(() => fn(performance.now())); }

  // Shows the start screen and resolves after the start key or tap (at once if one came
  // while the page loaded).
  api.waitStart = () => new Promise((resolve) => {
    startGame = resolve;
    setState('start');
    display.message(['Press any key to start'], 21);
    byId('start').setAttribute('aria-label', 'Press any key to start');
    if (globalThis.CooldadTextView) CooldadTextView.starting('Press any key or tap here to start');
    api.focusStart();
    afterFrame((t) => {
      api.stats.firstFrame = t;
    });
    if (pendingStart) begin();
  });

  api.nextKey = () => (api.keys.length ? api.keys.shift() : -1);
  api.keyWaiting = () => api.keys.length > 0;

  // Resolves when a key is waiting or at `ms` from now on the game's clock (never, if ms < 0).
  api.wait = (ms) => CooldadWaits.wait(ms, () => api.keys.length > 0);

  api.present = (cells, mode, rows, cursorRow, cursorCol, cursorVisible) => {
    const reading = !!cursorVisible;
    const readStarts = reading && !(screen && screen.cursorVisible);
    screen = {mode, rows, cursorRow, cursorCol, cursorVisible: reading, cells: cells.slice()};
    display.show(cells, rows, cursorRow, cursorCol, cursorVisible);
    // A read takes the focus to the answer field, unless the player is in the endings found.
    if (readStarts && !inEndings(document.activeElement)) focusField();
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

  api.sound = CooldadAudio.sound;
  api.soundStop = CooldadAudio.stop;
  api.restore = CooldadAudio.stop;

  // The program is over: a closing screen and a way to play again, which needs a fresh
  // press or click. The answer field and the sound control have nothing left to do.
  api.ended = (status) => {
    api.exitStatus = status;
    setState('ended');
    api.keys.length = 0;
    heldAtEnd = new Set(held);
    field.disabled = true;
    CooldadAudio.close();
    showSoundState();
    const lines = ['The game has ended.'];
    if (status !== 0) lines.push('', 'Exit status ' + status);
    display.message(lines, 18);
    if (globalThis.CooldadTextView) CooldadTextView.ended(lines);
    const ended = byId('ended');
    ended.hidden = false;
    const again = byId('again');
    again.addEventListener('click', () => window.location.reload());
    if (document.documentElement.dataset.view !== 'text') again.focus();
  };

  if (typeof document !== 'undefined') init();
  return api;
})();
globalThis.CooldadWeb = CooldadWeb;
