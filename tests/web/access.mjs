// Measures for readers with low vision, on the small page interface of engines.mjs
// ({evaluate(fn, arg), press(key), screenshot()} with base64 PNGs of the viewport), so that
// every engine is measured the same way.
import {setTimeout as sleep} from 'node:timers/promises';

// Defines, in the page, cooldadReadPng(base64 PNG): a 2D context holding the picture.
export function definePngReader(page) {
  return page.evaluate(() => {
    window.cooldadReadPng = async (b64) => {
      const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], {type: 'image/png'}));
      const canvas = document.createElement('canvas');
      canvas.width = bitmap.width;
      canvas.height = bitmap.height;
      const ctx = canvas.getContext('2d');
      ctx.drawImage(bitmap, 0, 0);
      return ctx;
    };
  });
}

// Moves the focus with Tab until it is on `id` (at most 30 presses); whether it got there.
export async function tabTo(page, id) {
  for (let i = 0; i < 30; i++) {
    if (await page.evaluate(() => document.activeElement && document.activeElement.id) === id) {
      return true;
    }
    await page.press('Tab');
  }
  return false;
}

// The focus indicator of the focused control: the pixels around it that change when it loses
// the focus, their commonest colour with and without the focus, and the contrast of the two.
// {changed, focused, unfocused, ratio}; changed is 0 where nothing shows the focus.
export async function focusIndicator(page) {
  const id = await page.evaluate(() => document.activeElement.id);
  const focused = await page.screenshot();
  await page.evaluate(() => document.activeElement.blur());
  await sleep(100);
  const unfocused = await page.screenshot();
  await definePngReader(page);
  return page.evaluate(async ([a, b, id]) => {
    const decode = async (b64) => {
      const ctx = await cooldadReadPng(b64);
      return ctx.getImageData(0, 0, ctx.canvas.width, ctx.canvas.height);
    };
    const [on, off] = [await decode(a), await decode(b)];
    const scale = on.width / innerWidth;
    const box = document.getElementById(id).getBoundingClientRect();
    const margin = 12;
    const x0 = Math.max(0, Math.floor((box.left - margin) * scale));
    const y0 = Math.max(0, Math.floor((box.top - margin) * scale));
    const x1 = Math.min(on.width, Math.ceil((box.right + margin) * scale));
    const y1 = Math.min(on.height, Math.ceil((box.bottom + margin) * scale));
    const counts = [new Map(), new Map()];
    let changed = 0;
    for (let y = y0; y < y1; y++) {
      for (let x = x0; x < x1; x++) {
        const i = (y * on.width + x) * 4;
        const p = (d) => (d[i] << 16) | (d[i + 1] << 8) | d[i + 2];
        const [now, was] = [p(on.data), p(off.data)];
        if (now === was) continue;
        changed++;
        counts[0].set(now, (counts[0].get(now) || 0) + 1);
        counts[1].set(was, (counts[1].get(was) || 0) + 1);
      }
    }
    const commonest = (m) => [...m.entries()].sort((u, v) => v[1] - u[1])[0]?.[0] ?? 0;
    const [focused, unfocused] = counts.map(commonest);
    const hex = (rgb) => '#' + rgb.toString(16).padStart(6, '0');
    return {
      changed,
      focused: hex(focused),
      unfocused: hex(unfocused),
      ratio: cooldadContrast(focused, unfocused),  // the page's own (text_view.js)
    };
  }, [focused, unfocused, id]);
}

// Runs the keyboard's cases of the endings found on the page as it is (its start screen or
// its end screen, one ending stored): Escape and a letter with the focus in the list and in
// the "Forget" confirmation. Returns, per case, what was found against what was wanted.
export async function endingsKeyCases(page) {
  const results = [];
  const state = () => page.evaluate(() => ({
                                      state: CooldadWeb.state,
                                      list: !document.getElementById('endings-panel').hidden,
                                      dialog: !document.getElementById('endings-confirm').hidden,
                                      focus: document.activeElement.id,
                                    }));
  const close = () => page.evaluate(() => {
    document.getElementById('endings-confirm').hidden = true;
    document.getElementById('endings-forget').hidden = false;
    const panel = document.getElementById('endings-panel');
    if (!panel.hidden) document.getElementById('endings-toggle').click();
  });
  const place = (await state()).state;
  // [focus in, key, wanted afterwards]
  const cases = [
    ['list', 'Escape', {list: false, dialog: false, focus: 'endings-toggle'}],
    ['list', 'x', {list: true, dialog: false, focus: 'endings-forget'}],
    ['dialog', 'Escape', {list: true, dialog: false, focus: 'endings-forget'}],
    ['dialog', 'x', {list: true, dialog: true, focus: 'endings-forget-no'}],
  ];
  for (const [where, key, want] of cases) {
    await close();
    await page.evaluate(() => document.getElementById('endings-toggle').click());
    if (where === 'dialog') {
      await page.evaluate(() => document.getElementById('endings-forget').click());
    } else {
      await page.evaluate(() => document.getElementById('endings-forget').focus());
    }
    await page.press(key);
    await sleep(150);
    results.push({
      case: `${place}: ${key} in the ${where}`,
      found: await state(),
      wanted: {state: place, ...want},
    });
  }
  await close();
  return results;
}
