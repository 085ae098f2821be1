// The endings found in this browser, kept in localStorage, beside the screen: a button
// "Endings found: N of M" opens the list of their titles (an ordered list, in the order
// found, with the date of each), with a way to forget them after a confirmation. The game
// reports each end screen it reaches (reached); the collection is saved at once, but the
// count changes, and a new ending is announced, only when the game is over (gameEnded), so
// nothing changes beside the screen while a game plays.

var CooldadEndings = (() => {
  const kKey = 'cooldad.endings';
  const kArea = 'localStorage';
  const api = {};
  let total = 0;          // the story's count of endings
  let shown = [];         // the collection as the panel shows it
  let pending = null;     // the ending of the game that plays: {id, title, isNew}
  let remembered = true;  // whether the browser keeps the collection
  let memory = [];        // the collection where the browser keeps no storage
  let el = null;          // the elements, once built

  const validEntry = (e) => e && typeof e.id === 'string' && typeof e.title === 'string' &&
      typeof e.date === 'string';

  // The collection as stored now. A value this page cannot read is put aside under a key
  // of its own, never overwritten by a smaller collection.
  function load() {
    const raw = CooldadStorage.get(kArea, kKey);
    if (raw === undefined) {
      remembered = false;
      return memory.slice();
    }
    if (raw === null) return [];
    try {
      const parsed = JSON.parse(raw);
      if (Array.isArray(parsed.found)) return parsed.found.filter(validEntry);
    } catch (err) {
      // not JSON
    }
    const aside = CooldadStorage.get(kArea, kKey + '.unreadable');
    const kept = aside !== undefined &&
        (aside !== null || CooldadStorage.set(kArea, kKey + '.unreadable', raw));
    if (kept) CooldadStorage.remove(kArea, kKey);  // else left where it is
    return [];
  }

  function save(list) {
    memory = list.slice();
    if (!CooldadStorage.set(kArea, kKey, JSON.stringify({found: list}))) remembered = false;
  }

  function today() {
    const d = new Date();
    const two = (n) => String(n).padStart(2, '0');
    return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
  }

  const make = cooldadElement;

  function build(host) {
    el = {host};
    el.toggle = make('button', {
      id: 'endings-toggle', type: 'button', 'aria-expanded': 'false',
      'aria-controls': 'endings-panel',
    });
    el.list = make('ol', {id: 'endings-list', 'aria-label': 'Endings found'});
    el.none = make('p', {id: 'endings-none'});
    el.note = make('p', {
      id: 'endings-note', hidden: true,
      text: 'This browser keeps no storage for this page: the list lasts until it closes.',
    });
    el.forget = make('button', {id: 'endings-forget', type: 'button', text: 'Forget these endings'});
    el.question = make('p', {id: 'endings-question'});
    el.yes = make('button', {id: 'endings-forget-yes', type: 'button', text: 'Forget them'});
    el.no = make('button', {id: 'endings-forget-no', type: 'button', text: 'Keep them'});
    el.confirm = make('div', {
      id: 'endings-confirm', role: 'group', 'aria-labelledby': 'endings-question', hidden: true,
    }, [el.question, el.yes, el.no]);
    el.panel = make('div', {id: 'endings-panel', hidden: true},
                    [el.none, el.list, el.note, el.forget, el.confirm]);
    el.news = make('p', {id: 'endings-news', role: 'status'});
    host.append(el.toggle, el.panel, el.news);

    // Like the page's other buttons, these keep the focus where it was when pressed with a
    // pointer (in the answer field during a game).
    host.addEventListener('pointerdown', (e) => {
      if (e.target.closest('button')) e.preventDefault();
    });
    el.toggle.addEventListener('click', () => setOpen(el.panel.hidden));
    // Escape closes the confirmation, else the list, and the focus goes back to the button
    // that opened it; the key goes no further (it is not the game's).
    host.addEventListener('keydown', (e) => {
      if (e.key !== 'Escape') return;
      if (!el.confirm.hidden) {
        closeConfirm();
        el.forget.focus();
      } else if (!el.panel.hidden) {
        setOpen(false);
        el.toggle.focus();
      } else {
        return;
      }
      e.preventDefault();
      e.stopPropagation();
    });
    el.forget.addEventListener('click', () => {
      el.question.textContent = shown.length === 1 ?
          'Forget the ending found in this browser, and the map of your games?' :
          `Forget all ${shown.length} endings found in this browser, and the map of your games?`;
      el.confirm.hidden = false;
      el.forget.hidden = true;
      el.no.focus();
    });
    el.no.addEventListener('click', () => {
      closeConfirm();
      el.forget.focus();
    });
    el.yes.addEventListener('click', () => {
      memory = [];
      CooldadStorage.remove(kArea, kKey);
      CooldadMap.forget();
      closeConfirm();
      render([]);
      el.news.textContent = 'The endings found and the map are forgotten.';
      el.toggle.focus();
    });
    // Another tab of the page found or forgot an ending.
    window.addEventListener('storage', (e) => {
      if (e.key === kKey || e.key === null) render(load());
    });
  }

  // Forgetting is offered while there is something to forget: endings, or a map of games
  // that were broken off before an ending.
  const nothingKept = () => shown.length === 0 && CooldadMap.records() === '';

  function closeConfirm() {
    el.confirm.hidden = true;
    el.forget.hidden = nothingKept();
  }

  function setOpen(open) {
    el.panel.hidden = !open;
    el.toggle.setAttribute('aria-expanded', open ? 'true' : 'false');
    if (!open) closeConfirm();
  }

  function render(list) {
    shown = list.slice();
    // A narrow column breaks the label after "found:", never inside the count.
    el.toggle.replaceChildren('Endings found: ',
                              make('span', {className: 'endings-count',
                                            text: `${list.length} of ${total}`}));
    el.list.replaceChildren(...list.map((e) => make('li', {}, [
      make('span', {className: 'endings-title', text: e.title}), ' ',
      make('time', {dateTime: e.date, text: e.date}),
    ])));
    el.list.hidden = list.length === 0;
    el.none.hidden = list.length > 0;
    el.none.textContent = `None yet: ${total} are waiting to be found.`;
    el.note.hidden = remembered;
    if (el.confirm.hidden) el.forget.hidden = nothingKept();
  }

  // Called by the game (web_endings.cpp) before its start screen, with the story's count.
  api.setup = (count) => {
    total = count;
    const host = typeof document !== 'undefined' && document.getElementById('endings');
    if (!host) return;
    if (!el) build(host);
    render(load());
    host.hidden = false;
  };

  // An end screen was reached: kept at once, shown when the game is over.
  api.reached = (id, title) => {
    const list = load();
    const isNew = !list.some((e) => e.id === id);
    if (isNew) {
      list.push({id, title, date: today()});
      save(list);
    }
    pending = {id, title, isNew};
  };

  // How many endings the collection holds.
  api.found = () => load().length;

  api.gameEnded = () => {
    const ended = pending;
    pending = null;
    if (!el) return;
    const list = load();
    render(list);
    if (ended && ended.isNew) {
      el.news.textContent =
          `New ending found: ${ended.title}. Endings found: ${list.length} of ${total}.`;
    }
  };

  return api;
})();
globalThis.CooldadEndings = CooldadEndings;
