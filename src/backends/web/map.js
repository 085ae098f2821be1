// The map of the games played in this browser, with "Endings found": a button "Map of your
// games" in their list opens it as a tree (the ARIA tree pattern: arrows move, Right and Left open
// and close, Home and End, Enter or Space opens and closes) of each question seen, its
// options, and where each led or "not tried yet". The game hands over each answer as it
// leads somewhere (explored: kept at once); the tree itself is made by the game's C++ side
// from these records and shown with show, at the start and when a game is over, so nothing
// changes beside the screen while a game plays. Forgetting the endings forgets the map.
var CooldadMap = (() => {
  const kKey = 'cooldad.map';
  const kArea = 'localStorage';
  const api = {};
  let memory = [];  // the records where the browser keeps no storage
  let el = null;

  // The records, each "from answer to".
  function load() {
    const raw = CooldadStorage.get(kArea, kKey);
    if (raw === undefined) return memory.slice();
    try {
      const parsed = JSON.parse(raw);
      if (parsed && Array.isArray(parsed.steps))
        return parsed.steps.filter((s) => typeof s === 'string');
    } catch (err) {
      // not JSON: left where it is, and no records
    }
    return [];
  }

  const make = cooldadElement;

  // ---- The tree: a flat list of items, each with its level (aria-level), so that an item's
  // name is its own text alone; an item's children are the deeper items that follow it.
  // Items are shown in order, one of them in the tab order.

  const items = () => Array.from(el.tree.children);
  const shown = () => items().filter((item) => !item.hidden);
  const level = (item) => Number(item.getAttribute('aria-level'));
  const opens = (item) => item.hasAttribute('aria-expanded');

  // The items under `item`, up to the next one that is not deeper.
  function descendants(item) {
    const out = [];
    for (let next = item.nextElementSibling; next && level(next) > level(item);
         next = next.nextElementSibling) {
      out.push(next);
    }
    return out;
  }

  function parentOf(item) {
    for (let prev = item.previousElementSibling; prev; prev = prev.previousElementSibling) {
      if (level(prev) < level(item)) return prev;
    }
    return null;
  }

  function focusItem(item) {
    if (!item) return;
    for (const other of items()) other.tabIndex = other === item ? 0 : -1;
    item.focus();
  }

  function setExpanded(item, open) {
    if (!opens(item)) return;
    item.setAttribute('aria-expanded', open ? 'true' : 'false');
    // Shown again: each descendant unless one above it, below `item`, stays closed.
    let closedAt = Infinity;
    for (const d of descendants(item)) {
      if (level(d) <= closedAt) closedAt = Infinity;
      d.hidden = !open || level(d) > closedAt;
      if (open && closedAt === Infinity && d.getAttribute('aria-expanded') === 'false') {
        closedAt = level(d);
      }
    }
  }

  function onTreeKey(e) {
    const item = e.target.closest('[role="treeitem"]');
    if (!item || e.altKey || e.ctrlKey || e.metaKey) return;
    const list = shown();
    const at = list.indexOf(item);
    const open = item.getAttribute('aria-expanded') === 'true';
    let handled = true;
    switch (e.key) {
      case 'ArrowDown':
        focusItem(list[at + 1]);
        break;
      case 'ArrowUp':
        focusItem(list[at - 1]);
        break;
      case 'Home':
        focusItem(list[0]);
        break;
      case 'End':
        focusItem(list[list.length - 1]);
        break;
      case 'ArrowRight':
        if (opens(item) && !open) {
          setExpanded(item, true);
        } else if (open) {
          focusItem(list[at + 1]);
        }
        break;
      case 'ArrowLeft':
        if (open) {
          setExpanded(item, false);
        } else {
          focusItem(parentOf(item));
        }
        break;
      case 'Enter':
      case ' ':
        setExpanded(item, !open);
        break;
      default:
        handled = false;
    }
    if (handled) {
      // The tree's keys are not the game's: the page does not start a game with them.
      e.preventDefault();
      e.stopPropagation();
    }
  }

  // The items of the game's rows, each row one item.
  function renderTree(rows) {
    const made = rows.map((row) => {
      const label = make('span', {className: 'map-label'});
      row.text.forEach((paragraph, i) => {
        label.append(i > 0 ? make('span', {className: 'map-paragraph', text: ' ' + paragraph}) :
                             paragraph);
      });
      const item = make('li', {
        role: 'treeitem', className: `map-${row.kind}`, tabIndex: -1,
        'aria-level': String(row.depth + 1),
      }, [make('span', {className: 'map-mark', 'aria-hidden': 'true'}), label]);
      item.style.setProperty('--level', String(row.depth));
      return item;
    });
    // Its place among the items of the same parent: later siblings of one level count on.
    const counts = [];
    made.forEach((item, i) => {
      const depth = rows[i].depth;
      counts.length = depth + 1;
      counts[depth] = (counts[depth] || 0) + 1;
      item.setAttribute('aria-posinset', String(counts[depth]));
      if (i + 1 < rows.length && rows[i + 1].depth > depth) item.setAttribute('aria-expanded', 'true');
    });
    made.forEach((item, i) => {
      const depth = rows[i].depth;
      let size = 0;
      for (let j = i; j >= 0 && rows[j].depth >= depth; --j) size += rows[j].depth === depth;
      for (let j = i + 1; j < rows.length && rows[j].depth >= depth; ++j) {
        size += rows[j].depth === depth;
      }
      item.setAttribute('aria-setsize', String(size));
    });
    el.tree.replaceChildren(...made);
    if (made.length) made[0].tabIndex = 0;
  }

  function build(host) {
    el = {host};
    el.toggle = make('button', {
      id: 'map-toggle', type: 'button', 'aria-expanded': 'false', 'aria-controls': 'map-panel',
      text: 'Map of your games',
    });
    el.heading = make('h2', {id: 'map-heading', text: 'Map of your games'});
    el.tree = make('ul', {id: 'map-tree', role: 'tree', 'aria-labelledby': 'map-heading'});
    el.none = make('p', {
      id: 'map-none',
      text: 'Nothing yet: after a game, each question you saw, the answers you tried and ' +
          'where they led show here.',
    });
    el.summary = make('p', {id: 'map-summary'});
    el.close = make('button', {id: 'map-close', type: 'button', text: 'Close'});
    el.panel = make('section', {id: 'map-panel', 'aria-labelledby': 'map-heading', hidden: true},
                    [make('div', {id: 'map-head'}, [el.heading, el.close]), el.summary, el.none,
                     el.tree]);
    // The toggle among the endings found, above their Forget (which forgets the map too),
    // so that the column of the page's buttons grows no taller; the map opens over the views.
    const forget = document.getElementById('endings-forget');
    if (forget) {
      forget.before(el.toggle);
    } else {
      host.append(el.toggle);
    }
    host.append(el.panel);
    // Opened over the screen, the map takes the focus: its tree's item in the tab order, or
    // Close when it is empty.
    el.toggle.addEventListener('click', () => {
      setOpen(el.panel.hidden);
      if (el.panel.hidden) return;
      const item = items().find((i) => i.tabIndex === 0);
      (item || el.close).focus();
    });
    el.close.addEventListener('click', () => {
      setOpen(false);
      el.toggle.focus();
    });
    el.tree.addEventListener('keydown', onTreeKey);
    el.tree.addEventListener('click', (e) => {
      const item = e.target.closest('[role="treeitem"]');
      if (!item) return;
      setExpanded(item, item.getAttribute('aria-expanded') === 'false');
      focusItem(item);
    });
    // Over the screen, the open map is closed by Escape wherever the focus is, and when a
    // game starts (any other key of the game's starts one).
    window.addEventListener('keydown', (e) => {
      if (e.key !== 'Escape' || el.panel.hidden) return;
      setOpen(false);
      el.toggle.focus();
      e.preventDefault();
      e.stopPropagation();
    }, true);
    new MutationObserver(() => {
      const state = document.documentElement.dataset.state;
      if (state === 'starting' || state === 'running') setOpen(false);
    }).observe(document.documentElement, {attributes: true, attributeFilter: ['data-state']});
    // Another tab of the page forgot the map.
    window.addEventListener('storage', (e) => {
      if ((e.key === kKey || e.key === null) && load().length === 0) api.show(null);
    });
  }

  function setOpen(open) {
    el.panel.hidden = !open;
    el.toggle.setAttribute('aria-expanded', open ? 'true' : 'false');
  }

  // Called by the game before its start screen (web_map.cpp).
  api.setup = () => {
    const host = typeof document !== 'undefined' && document.getElementById('endings');
    if (!host || el) return;
    build(host);
  };

  // The records as lines, for the game's C++ side.
  api.records = () => load().join('\n');

  // One answer and where it led: kept at once, shown when the game is over.
  api.explored = (line) => {
    const steps = load();
    if (steps.includes(line)) return;
    steps.push(line);
    memory = steps.slice();
    CooldadStorage.set(kArea, kKey, JSON.stringify({steps}));
  };

  // The map the game made: {rows: [{depth, kind, text: [...]}], summary}, or null for none.
  api.show = (map) => {
    if (!el) return;
    const rows = map ? map.rows : [];
    renderTree(rows);
    el.tree.hidden = rows.length === 0;
    el.none.hidden = rows.length > 0;
    el.summary.hidden = rows.length === 0;
    el.summary.textContent = map ? map.summary : '';
  };

  // With the endings: the records are removed and the map shows none.
  api.forget = () => {
    memory = [];
    CooldadStorage.remove(kArea, kKey);
    api.show(null);
  };

  return api;
})();
globalThis.CooldadMap = CooldadMap;
