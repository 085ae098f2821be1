// The text view: the game's output as lines of page text that wrap to the window, in the
// colours each line was written in, with the prompt of a waiting read and the line being
// typed under the newest line. The lines come from the line stream (web_lines.cpp); the log
// they go into is a polite live region, so screen readers announce each line once as it
// comes, in either view. A switch shows the text view or the PC screen; windows where a cell
// of the PC screen would be under 12 CSS px tall start with the text view. Captions of long
// sounds are lines of their own; the Captions switch leaves out those that come while it is
// off. What a read waits for ("[Answer a, b, or c]") is the answer field's description while
// captions are on. The Reading pace setting (kept in the browser) is the pace the game's
// pauses leave for reading what came before them.

// WCAG contrast of two 0xrrggbb colours.
function cooldadContrast(a, b) {
  const luminance = (rgb) => {
    const lin = (c) => {
      const s = c / 255;
      return s <= 0.04045 ? s / 12.92 : Math.pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin((rgb >> 16) & 255) + 0.7152 * lin((rgb >> 8) & 255) +
        0.0722 * lin(rgb & 255);
  };
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

// The text colour for colour `fg` on colour `bg` of `palette` ({fg, bg} of constants.js): the
// palette's own where it reads at `min` contrast or better, otherwise that colour moved the
// least way towards white or black that does.
function cooldadReadableColour(palette, fg, bg, min) {
  const text = palette.fg[fg];
  const back = palette.bg[bg];
  if (cooldadContrast(text, back) >= min) return text;
  const mix = (target, t) => {
    let rgb = 0;
    for (const shift of [16, 8, 0]) {
      const c = (text >> shift) & 255;
      rgb |= Math.round(c + (target - c) * t) << shift;
    }
    return rgb;
  };
  for (let step = 1; step <= 100; step++) {
    for (const target of [255, 0]) {
      const rgb = mix(target, step / 100);
      if (cooldadContrast(rgb, back) >= min) return rgb;
    }
  }
  return cooldadContrast(0xffffff, back) >= cooldadContrast(0, back) ? 0xffffff : 0;
}

// The contrast the text view's colours reach: AA (4.5) with room to spare in the PC's
// colours, AAA (7) in high contrast.
var COOLDAD_TEXT_CONTRAST = {pc: 5, high: 7};

// Text colours by palette, then [fg][bg], as CSS.
var COOLDAD_TEXT_COLOURS = {};
for (const name of Object.keys(COOLDAD_PALETTES)) {
  const palette = COOLDAD_PALETTES[name];
  COOLDAD_TEXT_COLOURS[name] = palette.fg.map(
      (_, fg) => palette.bg.map(
          (__, bg) => '#' +
              cooldadReadableColour(palette, fg, bg, COOLDAD_TEXT_CONTRAST[name])
                  .toString(16)
                  .padStart(6, '0')));
}

var CooldadTextView = (() => {
  const api = {};
  const css = (rgb) => '#' + rgb.toString(16).padStart(6, '0');
  const kStorageKey = 'cooldad.view';
  const kCaptionsKey = 'cooldad.captions';
  const kPaceKey = 'cooldad.readingPace';
  const kLegibleCell = 12;  // CSS px: the least height of a PC screen's cell that reads well

  let root = null;    // <html>, whose data-view is 'text' or 'screen'
  let view = null;    // the scrolling text view
  let log = null;     // the live region: finished lines, then the open line
  let answer = null;  // after the open line: the typed line (and the answer field)
  let typed = null;
  let toggle = null;
  let ended = null;
  let pending = [];   // runs of the line the next call ends
  let open = null;    // the waiting read's line: {node, runs, fg, bg}
  let screenBg = 0;   // the background of the last cleared screen
  let stick = true;   // the view follows the newest line
  let followedTo = null;  // where it last followed to: a scroll there is its own, not the player's
  let chosen = null;  // the player's choice of view for this session, if any
  let captions = true;
  let captionsSwitch = null;
  let cue = null;     // said in the log before the prompt; the answer field's description
  let field = null;
  let pace = 0;       // words a minute; 0: none

  let palette = 'pc';  // which of COOLDAD_PALETTES the colours come from

  api.colour = (fg, bg) => COOLDAD_TEXT_COLOURS[palette][fg & 15][bg & 7];
  const background = (bg) => css(COOLDAD_PALETTES[palette].bg[bg & 7]);

  // Colours `node` as text `fg` (null: none of its own) on background `bg`, and keeps them on
  // it, so that a change of palette can colour it again.
  function paint(node, fg, bg) {
    if (fg !== null) {
      node.dataset.fg = fg;
      node.style.color = api.colour(fg, bg);
    }
    node.dataset.bg = bg;
    node.style.backgroundColor = background(bg);
  }

  function repaint() {
    if (!log) return;
    for (const node of view.querySelectorAll('[data-bg]')) {
      paint(
          node, node.dataset.fg === undefined ? null : Number(node.dataset.fg),
          Number(node.dataset.bg));
    }
  }

  function span(run) {
    const s = document.createElement('span');
    s.textContent = run.text;
    paint(s, run.fg, run.bg);
    return s;
  }

  function newLine(runs, cls) {
    const p = document.createElement('p');
    p.className = cls ? 'line ' + cls : 'line';
    if (screenBg !== 0) paint(p, null, screenBg);
    for (const run of runs) p.appendChild(span(run));
    return p;
  }

  const sameKind = (a, b) => a.fg === b.fg && a.bg === b.bg && a.answer === b.answer;

  // What `runs` hold beyond the runs `kept`, or null if they do not begin with them. Text
  // written after the kept runs in the same colours continues their last run.
  function beyond(kept, runs) {
    if (kept.length === 0) return runs;
    if (runs.length < kept.length) return null;
    for (let i = 0; i < kept.length - 1; i++) {
      if (!sameKind(kept[i], runs[i]) || kept[i].text !== runs[i].text) return null;
    }
    const last = kept.length - 1;
    const [was, now] = [kept[last], runs[last]];
    if (!sameKind(was, now) || !now.text.startsWith(was.text)) return null;
    const more = runs.slice(kept.length);
    if (now.text.length > was.text.length)
      more.unshift(Object.assign({}, now, {text: now.text.slice(was.text.length)}));
    return more;
  }

  function follow() {
    if (stick && view) {
      view.scrollTop = view.scrollHeight;
      followedTo = view.scrollTop;
    }
  }

  function dropNotice() {
    const notice = document.getElementById('text-start');
    if (notice) notice.remove();
  }

  function append(node) {
    log.insertBefore(node, answer);
    follow();
  }

  function showTyped(text, cursor, fg, bg) {
    typed.replaceChildren();
    if (text === null) return;
    paint(typed, fg, bg);
    const at = Math.min(cursor, text.length);
    const mark = document.createElement('span');
    mark.className = 'text-cursor';
    mark.textContent = at < text.length ? text[at] : ' ';
    typed.append(text.slice(0, at), mark, text.slice(at + 1));
  }

  // From the game (web_lines.cpp): the runs of a line, then what ends it.
  api.run = (text, fg, bg, isAnswer) => {
    pending.push({text, fg, bg, answer: isAnswer});
  };

  // A finished line. The open line of a read that it finishes stays where it is and gains
  // the rest (the answer), so the prompt is not announced twice.
  api.line = (cleared, read, fg, bg, caption) => {
    const runs = pending;
    pending = [];
    if (!log) return;
    dropNotice();
    if (caption) {
      if (captions) append(newLine(runs, 'caption'));
      return;
    }
    if (open) {
      const node = open.node;
      const kept = open.runs;
      open = null;
      showTyped(null);
      setCue('');
      node.classList.remove('open');
      const more = beyond(kept, runs);
      if (more) {
        for (const run of more) node.appendChild(span(run));
      } else {
        node.replaceChildren(...runs.map(span));
      }
      follow();
      return;
    }
    if (cleared) screenBg = bg & 7;
    append(newLine(runs, cleared ? 'cleared' : ''));
  };

  // What the next read waits for, said before its prompt.
  api.cue = (text) => setCue(captions ? text : '');

  function setCue(text) {
    if (cue) cue.textContent = text;
    if (!field) return;
    if (text) {
      field.setAttribute('aria-description', text);
    } else {
      field.removeAttribute('aria-description');
    }
  }

  // The Reading pace setting, asked at every pause.
  api.readingPace = () => pace;

  // A read waits: the open line so far is its prompt.
  api.waiting = (fg, bg) => {
    const runs = pending;
    pending = [];
    if (!log) return;
    dropNotice();
    if (open) open.node.remove();
    open = {node: newLine(runs, 'open'), runs, fg, bg};
    stick = true;
    append(open.node);
    showTyped('', 0, fg, bg);
  };

  // The line being typed at the read, after each key.
  api.editing = (text, cursor) => {
    if (!open) return;
    showTyped(text, cursor, open.fg, open.bg);
    follow();
  };

  // The page's own screens: the start screen (loading, then waiting for its key), until the
  // game writes. Its line is the start control of the text view.
  api.starting = (text) => {
    if (!log) return;
    let start = document.getElementById('text-start');
    if (!start) {
      start = document.createElement('button');
      start.type = 'button';
      start.className = 'line page';
      start.id = 'text-start';
      start.addEventListener('click', () => {
        if (window.CooldadWeb) CooldadWeb.start();
      });
      start.tabIndex = root.dataset.view === 'text' ? 0 : -1;
      append(start);
    }
    if (start.textContent !== text) start.textContent = text;
  };

  // The program is over: its closing lines, and a way to play again.
  api.ended = (lines) => {
    if (!log) return;
    dropNotice();
    if (open) {
      open.node.classList.remove('open');
      open = null;
      showTyped(null);
    }
    screenBg = 0;
    lines.forEach((text, i) => {
      const p = newLine([], i === 0 ? 'page cleared' : 'page');  // the screen is cleared for it
      p.textContent = text;
      append(p);
    });
    ended.hidden = false;
    stick = true;
    follow();
    if (root.dataset.view === 'text') document.getElementById('text-again').focus();
  };

  function setView(which) {
    root.dataset.view = which;
    // Shown, the view is a stop of its own for the keys that scroll it.
    view.tabIndex = which === 'text' ? 0 : -1;
    const start = document.getElementById('text-start');
    if (start) start.tabIndex = view.tabIndex;  // the start control of the view that shows
    // "Show " goes on narrow windows, where the page's buttons share one row.
    const verb = document.createElement('span');
    verb.className = 'wide-only';
    verb.textContent = 'Show ';
    toggle.replaceChildren(verb, which === 'text' ? 'PC screen' : 'text view');
    if (which === 'text') {
      stick = true;
      follow();
    }
    // On the closing screen the focus goes to the Play again button that shows, on the
    // start screen to the start control that shows.
    if (ended && !ended.hidden) {
      document.getElementById(which === 'text' ? 'text-again' : 'again').focus();
    } else if (window.CooldadWeb && CooldadWeb.focusStart) {
      CooldadWeb.focusStart();
    }
  }

  function setCaptions(on) {
    captions = on;
    if (captionsSwitch) captionsSwitch.setAttribute('aria-checked', on ? 'true' : 'false');
  }

  // The PC screen where its cells are tall enough to read, else the text view.
  const defaultView = () => {
    const area = document.getElementById('views');
    const [rows, cols, cellHeight] =
        [COOLDAD_SCREEN.rows, COOLDAD_SCREEN.cols, COOLDAD_FONT.height];
    const cell = cellHeight *
        Math.min(
            area.clientWidth / (cols * COOLDAD_FONT.width),
            area.clientHeight / (rows * cellHeight));
    return cell < kLegibleCell ? 'text' : 'screen';
  };

  api.init = () => {
    root = document.documentElement;
    view = document.getElementById('text-view');
    log = document.getElementById('text-log');
    answer = document.getElementById('text-answer');
    typed = document.getElementById('text-typed');
    toggle = document.getElementById('view-toggle');
    ended = document.getElementById('text-ended');
    if (!view || !log || !answer || !typed || !toggle || !ended) {
      log = null;
      return;
    }
    // Without storage the choice lasts as long as the page.
    chosen = CooldadStorage.get('sessionStorage', kStorageKey);
    if (chosen !== 'text' && chosen !== 'screen') chosen = null;
    setView(chosen || defaultView());
    // Until the player chooses, the view follows the size of the views' area.
    const bySize = () => {
      if (chosen) return;
      const fits = defaultView();
      if (root.dataset.view !== fits) setView(fits);
    };
    if (typeof ResizeObserver === 'function') {
      new ResizeObserver(bySize).observe(document.getElementById('views'));
    } else {
      window.addEventListener('resize', bySize);
    }
    if (globalThis.CooldadContrast) {
      CooldadContrast.follow((_, high) => {
        palette = high ? 'high' : 'pc';
        repaint();
      });
    }
    cue = document.getElementById('answer-cue');
    field = document.getElementById('answer');
    const paceSetting = document.getElementById('reading-pace');
    if (paceSetting) {
      const kept = CooldadStorage.get('localStorage', kPaceKey);
      if ([...paceSetting.options].some((o) => o.value === kept)) paceSetting.value = kept;
      pace = Number(paceSetting.value);
      paceSetting.addEventListener('change', () => {
        pace = Number(paceSetting.value);
        CooldadStorage.set('localStorage', kPaceKey, paceSetting.value);
      });
    }
    captionsSwitch = document.getElementById('captions-toggle');
    setCaptions(CooldadStorage.get('sessionStorage', kCaptionsKey) !== 'off');
    if (captionsSwitch) {
      captionsSwitch.addEventListener('click', () => {
        setCaptions(!captions);
        CooldadStorage.set('sessionStorage', kCaptionsKey, captions ? 'on' : 'off');
      });
    }
    // The switch is one of the page's buttons (#controls): runtime.js keeps the focus where
    // it was when it is pressed with a pointer, and Enter or Space on it from the game.
    toggle.addEventListener('click', () => {
      chosen = root.dataset.view === 'text' ? 'screen' : 'text';
      CooldadStorage.set('sessionStorage', kStorageKey, chosen);
      setView(chosen);
    });
    view.addEventListener('scroll', () => {
      // The event of the view's own scroll can come after the view has shrunk (the page's
      // buttons grow at the end): only the player's scrolls decide whether it follows.
      if (view.scrollTop === followedTo) return;
      stick = view.scrollHeight - view.scrollTop - view.clientHeight < 4;
    });
    // A tap on the text view starts the game, as one on the PC screen does.
    view.addEventListener('pointerdown', () => {
      if (window.CooldadWeb) CooldadWeb.start();
    });
    document.getElementById('text-again').addEventListener('click', () => location.reload());
    if (typeof ResizeObserver === 'function') new ResizeObserver(follow).observe(view);
  };

  return api;
})();
globalThis.CooldadTextView = CooldadTextView;
if (typeof document !== 'undefined') CooldadTextView.init();
