// The page in Firefox ESR (engines.mjs), and its focus indicators in Firefox's own high
// contrast (forced colours).
import assert from 'node:assert/strict';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {focusIndicator, tabTo} from './access.mjs';
import {engineTests, launchFirefox, openGame} from './engines.mjs';
import {buildDir, serve} from './page.mjs';

engineTests(launchFirefox);

describe('forced colours', () => {
  let engine = null;
  let server = null;
  before(async () => {
    engine = await launchFirefox(
        {'browser.display.document_color_use': 2, 'ui.useAccessibilityTheme': 1});
    server = await serve(path.join(buildDir, 'web'));
  });
  after(async () => {
    await engine?.close();
    server?.close();
  });

  test(
      'every control shows its focus, at 3:1 against what it covers', {timeout: 60000},
      async () => {
        const page = await engine.newPage();
        await page.setSize(1366, 657);
        await openGame(page, `${server.url}/`);
        assert.equal(
            await page.evaluate(() => matchMedia('(forced-colors: active)').matches), true);
        const faults = [];
        for (const id of ['start', 'view-toggle', 'contrast-toggle', 'endings-toggle']) {
          if (!(await tabTo(page, id))) {
            faults.push(`${id}: not reached with Tab`);
            continue;
          }
          const ring = await focusIndicator(page);
          if (!(ring.changed > 0 && ring.ratio >= 3)) faults.push(`${id}: ${JSON.stringify(ring)}`);
        }
        assert.deepEqual(faults, []);
        assert.equal(await page.evaluate(() => document.documentElement.dataset.contrast), 'high');
        await page.close();
      });
});
