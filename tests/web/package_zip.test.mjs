// The release's web zip as a player gets it: unzipped, its web/ folder served on 127.0.0.1,
// visited once, then played with no network from the service worker's copy.
// COOLDAD_WEB_ZIP names the zip (tools/package.sh writes it; tools/package-check.sh runs this);
// without it the test is skipped.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {existsSync, mkdtempSync, readdirSync, rmSync} from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, test} from 'node:test';

import {launchBrowser, openGame, serve, skipPausesUntil, waitForText} from './page.mjs';

const zip = process.env.COOLDAD_WEB_ZIP;
let browser;
let unpacked;

const skip = zip ? false : 'COOLDAD_WEB_ZIP is not set';

before(async () => {
  if (skip) return;
  assert.ok(existsSync(zip), `COOLDAD_WEB_ZIP names no file: ${zip}`);
  unpacked = mkdtempSync(path.join(os.tmpdir(), 'cooldad-web-zip-'));
  execFileSync('python3', ['-m', 'zipfile', '-e', zip, unpacked]);
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  if (unpacked) rmSync(unpacked, {recursive: true, force: true});
});

// The one folder in the zip (cooldad-VERSION-web) and its web/ folder.
function webFolder() {
  const [top] = readdirSync(unpacked);
  return path.join(unpacked, top, 'web');
}

test('the zip\'s web folder plays offline after one visit', {timeout: 180000, skip}, async () => {
  const folder = webFolder();
  const entry = existsSync(path.join(folder, 'index.html')) ? '' : 'cooldad.html';
  const server = await serve(folder);
  const context = await browser.newContext();
  const first = await openGame(context, `${server.url}/${entry}`);
  const ready = await Promise.race([
    first.page.evaluate(() => navigator.serviceWorker.ready.then(() => true)),
    new Promise((resolve) => setTimeout(() => resolve(false), 20000)),
  ]);
  assert.deepEqual(first.failures, [], 'a file the page asks for is missing from the zip');
  assert.ok(ready, 'no service worker became ready');
  await first.page.close();
  server.close();

  await context.setOffline(true);
  const {page, failures} = await openGame(context, `${server.url}/${entry}`);
  await page.keyboard.press('x');  // starts the game
  await waitForText(page, 'GET READY MOTHERFUCKERS');
  // A route to an ending: every pause skipped, three answers, the end screen.
  for (const [question, answer] of [
           ['OK new phone who dis', 'a'],
           ['Where dat wife at? Where dem kids at?', 'c'],
           ['HELL YEAH DIVORCED!', 'b'],
  ]) {
    await skipPausesUntil(page, question);
    await page.keyboard.type(answer);
    await page.keyboard.press('Enter');
  }
  await skipPausesUntil(page, 'THE Unnecessarily Hostile ending #3 END');
  assert.deepEqual(failures, []);
  await context.close();
});
