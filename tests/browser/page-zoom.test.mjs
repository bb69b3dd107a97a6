// Zooming: a click on a sector makes it the centre with its subtree over the whole turn; the
// centre goes up a level, Escape to the root; the view lives in the URL fragment, so the back
// button and reloading keep it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { hexToRgb, makePage, openPage, pixels, sameColour, scratchFolder, settled, testBrowser } from './harness.mjs';
import { pointIn, zoo, zooFile } from './fixture.mjs';

const folder = scratchFolder();
const session = testBrowser();
const html = makePage(zooFile, path.join(folder, 'zoo.html'));

const focusName = (page) => page.evaluate(() => window.sunburstPage.tree.names[window.sunburstPage.tree.nameOf[window.sunburstPage.focus()]]);

// Checks that every node of focus's subtree shows its own fill where the layout puts it, near
// both ends of its angle.
async function expectView(page, focus) {
  const geometry = await page.evaluate(() => window.sunburstPage.geometry());
  const shown = [...zoo.values()].filter((n) => pointIn(n.name, focus, geometry));
  const want = await page.evaluate((list) => list.map((p) => window.sunburstPage.fillOf(window.sunburstPage.nodeByPath(p))), shown.map((n) => n.path));
  for (const along of [0.08, 0.92]) {
    const seen = await pixels(page, shown.map((n) => pointIn(n.name, focus, geometry, along)));
    shown.forEach((n, k) => assert.ok(sameColour(seen[k], hexToRgb(want[k])), `view ${focus}: ${n.name} shows ${seen[k]}, not ${want[k]}`));
  }
  assert.ok(shown.length >= 2);
}

async function clickOn(page, point) {
  await page.mouse.click(point.x, point.y);
  await new Promise((resolve) => setTimeout(resolve, 30));
  await settled(page);
}

test('clicking a sector zooms to it, the centre goes up, Escape goes to the root', async () => {
  const { page, problems } = await openPage(session.browser, html);
  await expectView(page, 'zoo');
  const geometry = await page.evaluate(() => window.sunburstPage.geometry());
  const before = await pixels(page, [pointIn('cats', 'mammals', geometry)]);

  await clickOn(page, pointIn('mammals', 'zoo', geometry));
  assert.equal(await focusName(page), 'mammals');
  assert.equal(new URL(page.url()).hash, '#/mammals');
  await expectView(page, 'mammals');
  // Where the cats now lie, the root view had another colour: the picture did change.
  const now = await pixels(page, [pointIn('cats', 'mammals', geometry)]);
  assert.ok(!sameColour(before[0], now[0]));

  await clickOn(page, pointIn('cats', 'mammals', geometry));
  assert.equal(await focusName(page), 'cats');
  assert.equal(new URL(page.url()).hash, '#/mammals/cats');
  await expectView(page, 'cats');

  await clickOn(page, { x: geometry.x, y: geometry.y });
  assert.equal(await focusName(page), 'mammals');
  await expectView(page, 'mammals');

  await page.keyboard.press('Escape');
  await new Promise((resolve) => setTimeout(resolve, 30));
  await settled(page);
  assert.equal(await focusName(page), 'zoo');
  await expectView(page, 'zoo');
  assert.deepEqual(problems, []);
  await page.close();
});

test('the back button and reloading keep the view of the URL fragment', async () => {
  const { page, problems } = await openPage(session.browser, html);
  const geometry = await page.evaluate(() => window.sunburstPage.geometry());
  await clickOn(page, pointIn('birds', 'zoo', geometry));
  assert.equal(new URL(page.url()).hash, '#/birds');

  await page.reload({ waitUntil: 'load' });
  await settled(page);
  assert.equal(await focusName(page), 'birds');
  await expectView(page, 'birds');

  await page.goBack();
  await settled(page);
  assert.equal(await focusName(page), 'zoo');
  await expectView(page, 'zoo');
  await page.goForward();
  await settled(page);
  assert.equal(await focusName(page), 'birds');

  // A link to a deeper view opens there directly; a name that is not there stops at its parent.
  const direct = await openPage(session.browser, html, { fragment: '#/mammals/dogs' });
  assert.equal(await focusName(direct.page), 'dogs');
  await expectView(direct.page, 'dogs');
  const stale = await openPage(session.browser, html, { fragment: '#/mammals/whales' });
  assert.equal(await focusName(stale.page), 'mammals');
  assert.deepEqual([...problems, ...direct.problems, ...stale.problems], []);
  await Promise.all([page.close(), direct.page.close(), stale.page.close()]);
});

test('the view follows the window when it is resized', async () => {
  const { page } = await openPage(session.browser, html, { width: 900, height: 800 });
  const large = await page.evaluate(() => window.sunburstPage.geometry());
  await page.setViewport({ width: 500, height: 450, deviceScaleFactor: 1 });
  await page.waitForFunction((r) => window.sunburstPage.geometry().radius < r, {}, large.radius);
  await settled(page);
  const small = await page.evaluate(() => window.sunburstPage.geometry());
  assert.ok(small.radius < large.radius);
  await expectView(page, 'zoo');
  await page.close();
});

test('links name nodes with any name: spaces, slashes, semicolons, non-ASCII, siblings of one name', async () => {
  const input = path.join(folder, 'names.json');
  const names = ['dir one', 'ça/va', 'x;2', 'same', 'same', '100%', '#hash'];
  fs.writeFileSync(input, JSON.stringify({ name: 'top', children: names.map((name, k) => ({ name, children: [{ name: 'leaf', value: k + 1 }, { name: 'other', value: 1 }] })) }));
  const page = (await openPage(session.browser, makePage(input, path.join(folder, 'names.html')))).page;
  for (let k = 0; k < names.length; k++) {
    // The k-th child of the root, whatever its name.
    const point = await page.evaluate((n) => {
      const t = window.sunburstPage.tree;
      return window.sunburstPage.sectorMiddle(t.kids[t.firstKid[0] + n]);
    }, k);
    await clickOn(page, point);
    const focus = await page.evaluate(() => window.sunburstPage.focus());
    const wanted = await page.evaluate((n) => window.sunburstPage.tree.kids[window.sunburstPage.tree.firstKid[0] + n], k);
    assert.equal(focus, wanted, `child ${k} (${names[k]})`);
    const hash = new URL(page.url()).hash;
    await page.reload({ waitUntil: 'load' });
    await settled(page);
    assert.equal(await page.evaluate(() => window.sunburstPage.focus()), wanted, `${names[k]} from ${hash} after reloading`);
    await page.keyboard.press('Escape');
    await new Promise((resolve) => setTimeout(resolve, 30));
    await settled(page);
  }
  await page.close();
});

test('the keyboard moves between sectors with the arrows and zooms with Enter', async () => {
  const { page, problems } = await openPage(session.browser, html);
  const tip = () => page.$eval('#tooltip', (e) => (e.hidden ? '' : e.querySelector('.name').textContent));
  const press = async (key) => {
    await page.keyboard.press(key);
    await new Promise((resolve) => setTimeout(resolve, 30));
    await settled(page);
  };
  // Tab: the search box, the trail's one step, then the picture.
  for (let k = 0; k < 3; k++) await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'sectors');
  await press('ArrowDown');
  assert.equal(await tip(), 'mammals'); // the largest child
  await press('ArrowRight');
  assert.equal(await tip(), 'birds');
  await press('ArrowLeft');
  await press('ArrowLeft');
  assert.equal(await tip(), 'fish'); // round the circle
  await press('ArrowRight');
  await press('ArrowDown');
  assert.equal(await tip(), 'cats');
  await press('ArrowUp');
  assert.equal(await tip(), 'mammals');
  await press('Enter');
  assert.equal(await focusName(page), 'mammals');
  assert.equal(new URL(page.url()).hash, '#/mammals');
  await expectView(page, 'mammals');
  // Enter on the centre goes up.
  await press('Enter');
  assert.equal(await focusName(page), 'zoo');
  assert.deepEqual(problems, []);
  await page.close();
});
