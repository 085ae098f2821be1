// The map of your games beside the endings found: made by a game, shown once it is over, a
// tree that the keys move through and that axe finds no fault in, at desktop and phone
// width, and forgotten with the endings.
import assert from 'node:assert/strict';
import {copyFileSync, mkdirSync} from 'node:fs';
import path from 'node:path';
import {describe, test} from 'node:test';

import {artifactsDir, axeViolations, playGame, testSite} from './page.mjs';

const site = testSite();

// The page's records after games through the portal (138, and 4 to the timer, which sent
// the player to the second question), to the second question from the first, and through
// the divorced dad's Sunday.
const kRecords = [
  'identity_question a family_question', 'family_question a texts_question',
  'texts_question a bar_question', 'bar_question b friend_house_question',
  'friend_house_question c portal_number', 'portal_number 4-5 timer_jump',
  'timer_jump 2 so_sure_question', 'so_sure_question b ending_cool_guy_deli',
  'identity_question b so_sure_question', 'so_sure_question d ending_no_one_mourns',
  'portal_number 138 ending_multiverse_code', 'family_question c divorced_question',
  'divorced_question b ending_javascript',
];

const item = (page, name) => page.getByRole('treeitem', {name, exact: true});
const focusedName = (page) => page.evaluate(() => document.activeElement.textContent);

// Opens the map by keys: the endings' list, then its "Map of your games".
async function openMap(page) {
  if (await page.locator('#endings-toggle').getAttribute('aria-expanded') !== 'true') {
    await page.locator('#endings-toggle').focus();
    await page.keyboard.press('Enter');
  }
  await page.locator('#map-toggle').focus();
  await page.keyboard.press('Enter');
}

async function openPage(viewport, records = null) {
  const context = await site.browser.newContext({viewport});
  const page = await context.newPage();
  const failures = [];
  page.on('pageerror', (e) => failures.push(`page error: ${e.message}`));
  if (records) {
    await page.addInitScript((steps) => {
      if (localStorage.getItem('cooldad.map') === null)
        localStorage.setItem('cooldad.map', JSON.stringify({steps}));
    }, records);
  }
  await page.goto(`${site.url}/cooldad.html`);
  await page.waitForFunction(() => window.CooldadWeb && CooldadWeb.state === 'start');
  return {context, page, failures};
}

// The screenshot in the build's artifacts, and a copy for the notes when they are asked for.
async function shoot(page, name) {
  await page.locator('#map-panel').evaluate((el) => el.scrollTo(0, 0));
  const file = path.join(artifactsDir, name);
  await page.screenshot({path: file});
  if (process.env.COOLDAD_SHOTS) {
    mkdirSync(process.env.COOLDAD_SHOTS, {recursive: true});
    copyFileSync(file, path.join(process.env.COOLDAD_SHOTS, name));
  }
}

describe('the map of your games', () => {
  test('a game makes it, once over; the keys move through its tree', {timeout: 300000},
       async () => {
         const {context, page, failures} = await openPage({width: 1300, height: 900});
         const toggle = page.locator('#map-toggle');
         await openMap(page);
         assert.equal(await page.locator('#map-none').isVisible(), true);
         assert.equal(await page.getByRole('treeitem').count(), 0);
         assert.equal(await page.evaluate(() => document.activeElement.id), 'map-close');
         await page.keyboard.press('Escape');
         assert.equal(await page.locator('#map-panel').isVisible(), false);
         assert.equal(await page.evaluate(() => document.activeElement.id), 'map-toggle');

         await page.locator('#start').focus();  // keys start a game only from there
         await playGame(
             page,
             [['OK new phone who dis', 'a'], ['Where dat wife at?', 'c'],
              ['HELL YEAH DIVORCED!', 'b']],
             'THE Unnecessarily Hostile ending #3 END', async () => {
               assert.equal(await page.getByRole('treeitem').count(), 0,
                            'the map changed during the game');
             });
         await openMap(page);
         assert.equal(await toggle.getAttribute('aria-expanded'), 'true');
         const tree = page.getByRole('tree', {name: 'Map of your games'});
         assert.equal(await tree.isVisible(), true);
         for (const name of ['(A) a cool Dad', '(B) a cool non-dad: not tried yet',
                             'THE Unnecessarily Hostile ending #3 END (found)',
                             '(a) Watch some Sports!: not tried yet']) {
           assert.equal(await item(page, name).count(), 1, name);
         }
         assert.equal(
             await page.locator('#map-summary').innerText(),
             'You have found 1 of 39 endings; 3 of your seen questions have options not tried yet.');
         assert.deepEqual(await axeViolations(page), []);
         await shoot(page, 'map-desktop.png');

         // Opened, the focus is on the tree's item in the tab order, the first; the arrows,
         // Home and End move; Left and Right close and open; none of these keys starts a game.
         assert.match(await focusedName(page), /^please note there are dozens/);
         await page.keyboard.press('Shift+Tab');
         assert.equal(await page.evaluate(() => document.activeElement.id), 'map-close');
         await page.keyboard.press('Tab');
         assert.match(await focusedName(page), /^please note there are dozens/);
         await page.keyboard.press('ArrowDown');
         assert.equal(await focusedName(page), '(A) a cool Dad');
         await page.keyboard.press('ArrowLeft');
         assert.equal(await item(page, '(A) a cool Dad').getAttribute('aria-expanded'), 'false');
         assert.equal(await item(page, '(a) Watch some Sports!: not tried yet').isVisible(), false);
         await page.keyboard.press('ArrowDown');
         assert.equal(await focusedName(page), '(B) a cool non-dad: not tried yet');
         await page.keyboard.press('ArrowUp');
         await page.keyboard.press('ArrowRight');
         assert.equal(await item(page, '(A) a cool Dad').getAttribute('aria-expanded'), 'true');
         await page.keyboard.press('ArrowRight');
         assert.match(await focusedName(page), /^Fuck yeah it's cool dads time/);
         await page.keyboard.press('ArrowLeft');
         await page.keyboard.press('ArrowLeft');
         assert.equal(await focusedName(page), '(A) a cool Dad');
         await page.keyboard.press('End');
         assert.equal(await focusedName(page), '(D) neither cool nor dad: not tried yet');
         await page.keyboard.press('Home');
         assert.match(await focusedName(page), /^please note/);
         assert.equal(await page.evaluate(() => CooldadWeb.state), 'ended');
         assert.deepEqual(failures, []);
         await context.close();
       });

  test('at phone width, with the portal and the timer, and forgotten with the endings',
       {timeout: 120000}, async () => {
         const {context, page, failures} = await openPage({width: 390, height: 844}, kRecords);
         await openMap(page);
         for (const name of ['4 or 5', '138', 'other numbers: not tried yet', 'sent you to:',
                             'THE God Ending #1 END (found)',
                             '(see above: What makes you so sure that...)']) {
           assert.equal(await item(page, name).count(), 1, name);
         }
         // The panel fits the width: nothing to scroll sideways.
         assert.equal(
             await page.locator('#map-panel').evaluate((el) => el.scrollWidth <= el.clientWidth),
             true);
         assert.deepEqual(await axeViolations(page), []);
         await shoot(page, 'map-phone.png');
         // Escape closes it wherever the focus is, and starts no game.
         await page.keyboard.press('Escape');
         assert.equal(await page.locator('#map-panel').isVisible(), false);
         assert.equal(await page.evaluate(() => CooldadWeb.state), 'start');

         // No ending was found, yet there is a map to forget.
         await page.locator('#endings-forget').click();
         await page.locator('#endings-forget-yes').click();
         assert.equal(await page.evaluate(() => localStorage.getItem('cooldad.map')), null);
         await openMap(page);
         assert.equal(await page.getByRole('treeitem').count(), 0);
         assert.equal(await page.locator('#map-none').isVisible(), true);
         assert.deepEqual(failures, []);
         await context.close();
       });
});
