// The endings found, beside the screen: two games in one browser profile, the list after a
// reload, the announcement of a new ending once the game is over, and forgetting them.
import assert from 'node:assert/strict';
import path from 'node:path';
import {describe, test} from 'node:test';

import {artifactsDir, axeViolations, playGame as playToEnd, testSite} from './page.mjs';

const site = testSite();

const toggleText = (page) => page.locator('#endings-toggle').innerText();
const news = (page) => page.locator('#endings-news').innerText();

function today() {
  const d = new Date();
  const two = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
}

// A game played to its end: nothing beside the screen changes while the end screen plays.
async function playGame(page, answers, endLine) {
  const before = await toggleText(page);
  await playToEnd(page, answers, endLine, async () => {
    assert.equal(await toggleText(page), before, 'the count changed during the game');
  });
}

async function reload(page) {
  await page.reload();
  await page.waitForFunction(() => window.CooldadWeb && CooldadWeb.state === 'start');
}

describe('the endings found', () => {
  test('are kept over two games and a reload, announced once, and forgotten on request',
       {timeout: 300000}, async () => {
         const context = await site.browser.newContext({viewport: {width: 1300, height: 900}});
         const page = await context.newPage();
         const failures = [];
         page.on('pageerror', (e) => failures.push(`page error: ${e.message}`));
         await page.goto(`${site.url}/cooldad.html`);
         await page.waitForFunction(() => window.CooldadWeb && CooldadWeb.state === 'start');
         assert.equal(await toggleText(page), 'Endings found: 0 of 39');
         assert.equal(await page.locator('#endings-panel').isVisible(), false);

         await playGame(
             page,
             [['OK new phone who dis', 'a'], ['Where dat wife at?', 'c'],
              ['HELL YEAH DIVORCED!', 'b']],
             'THE Unnecessarily Hostile ending #3 END');
         assert.equal(await toggleText(page), 'Endings found: 1 of 39');
         assert.equal(
             await news(page),
             'New ending found: Unnecessarily Hostile ending #3. Endings found: 1 of 39.');
         await page.screenshot({path: path.join(artifactsDir, 'endings-new.png')});

         await page.keyboard.press('Enter');  // Play again
         await page.waitForFunction(() => window.CooldadWeb && CooldadWeb.state === 'start');
         await playGame(page, [['OK new phone who dis', 'c']], 'THE unhappy #2 END');
         assert.equal(await toggleText(page), 'Endings found: 2 of 39');
         assert.equal(await news(page), 'New ending found: unhappy #2. Endings found: 2 of 39.');
         // An ending found before is not news.
         await page.evaluate(() => {
           CooldadEndings.reached('ending_normal_day', 'unhappy #2');
           document.getElementById('endings-news').textContent = '';
           CooldadEndings.gameEnded();
         });
         assert.equal(await news(page), '');
         assert.equal(await toggleText(page), 'Endings found: 2 of 39');

         // After a reload: the same list, in the order found, as a list a screen reader reads.
         await reload(page);
         assert.equal(await news(page), '');
         const toggle = page.locator('#endings-toggle');
         assert.equal(await toggle.getAttribute('aria-expanded'), 'false');
         await toggle.click();
         assert.equal(await toggle.getAttribute('aria-expanded'), 'true');
         assert.equal(await page.evaluate(() => CooldadWeb.state), 'start', 'the click started a game');
         const items = page.getByRole('list', {name: 'Endings found'}).getByRole('listitem');
         assert.deepEqual(
             await items.allTextContents(),
             [`Unnecessarily Hostile ending #3 ${today()}`, `unhappy #2 ${today()}`]);
         assert.deepEqual(await axeViolations(page), []);
         await page.screenshot({path: path.join(artifactsDir, 'endings.png')});

         // Forgetting asks first; keeping them changes nothing.
         await page.locator('#endings-forget').click();
         assert.equal(
             await page.locator('#endings-question').innerText(),
             'Forget all 2 endings found in this browser, and the map of your games?');
         assert.equal(await page.evaluate(() => document.activeElement.id), 'endings-forget-no');
         assert.deepEqual(await axeViolations(page), []);
         await page.screenshot({path: path.join(artifactsDir, 'endings-forget.png')});
         await page.keyboard.press('Enter');  // Keep them
         assert.equal(await page.locator('#endings-list li').count(), 2);
         assert.equal(await page.evaluate(() => CooldadWeb.state), 'start', 'Enter started a game');
         await page.locator('#endings-forget').click();
         await page.locator('#endings-forget-yes').click();
         assert.equal(await toggleText(page), 'Endings found: 0 of 39');
         assert.equal(await news(page), 'The endings found and the map are forgotten.');
         assert.equal(await page.locator('#endings-list li').count(), 0);
         await reload(page);
         assert.equal(await toggleText(page), 'Endings found: 0 of 39');

         assert.deepEqual(failures, []);
         await context.close();
       });

  test('a stored collection this page cannot read is put aside, not lost', async () => {
    const context = await site.browser.newContext();
    const page = await context.newPage();
    await page.goto(`${site.url}/cooldad.html`);
    await page.evaluate(() => localStorage.setItem('cooldad.endings', '{not json'));
    await reload(page);
    assert.equal(await toggleText(page), 'Endings found: 0 of 39');
    await page.evaluate(() => CooldadEndings.reached('ending_sports', 'Ambiguous Ending #6'));
    assert.deepEqual(
        await page.evaluate(() => [
          localStorage.getItem('cooldad.endings.unreadable'),
          JSON.parse(localStorage.getItem('cooldad.endings')).found.map((e) => e.id),
        ]),
        ['{not json', ['ending_sports']]);
    await context.close();
  });
});
