// The search box: a case-insensitive substring or a /regular expression/ lights exactly the
// sectors whose names match, fades the others, and says how many matched and their share.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { hexToRgb, makePage, openPage, pixels, sameColour, scratchFolder, testBrowser } from './harness.mjs';
import { pointIn, zoo, zooFile } from './fixture.mjs';

const folder = scratchFolder();
let page;
const session = testBrowser(async (browser) => {
  const html = makePage(zooFile, path.join(folder, 'zoo.html'));
  ({ page } = await openPage(browser, html));
});

async function search(text) {
  await page.focus('#search');
  await page.$eval('#search', (e) => {
    e.value = '';
  });
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.sunburstPage.settled());
}

// Every sector of the root view is lit (its own fill) exactly when its name is in `names`,
// and faded otherwise.
async function expectLit(names) {
  const geometry = await page.evaluate(() => window.sunburstPage.geometry());
  const all = [...zoo.values()];
  const colours = await page.evaluate((list) => list.map((p) => {
    const i = window.sunburstPage.nodeByPath(p);
    return [window.sunburstPage.fillOf(i), window.sunburstPage.fadedFillOf(i)];
  }), all.map((n) => n.path));
  const seen = await pixels(page, all.map((n) => pointIn(n.name, 'zoo', geometry)));
  all.forEach((n, k) => {
    const [lit, faded] = colours[k];
    const want = names.includes(n.name) ? lit : faded;
    assert.ok(sameColour(seen[k], hexToRgb(want)), `${n.name} shows ${seen[k]}, wanted ${names.includes(n.name) ? 'lit' : 'faded'} ${want}`);
  });
}

const cases = [
  // [typed, matching names, result text]
  ['i', ['birds', 'fish', 'lion', 'tiger'], '4 matches, 80% of all'],
  ['TIGER', ['tiger'], '1 match, 15% of all'],
  ['/^(owl|hawk)$/', ['owl', 'hawk'], '2 matches, 30% of all'],
  ['/O/i', ['zoo', 'dogs', 'wolf', 'fox', 'owl', 'lion'], '6 matches, 100% of all'],
  ['whale', [], 'no match'],
];

for (const [typed, names, result] of cases) {
  test(`searching ${typed} lights ${names.join(', ') || 'nothing'}`, async () => {
    await search(typed);
    assert.equal(await page.$eval('#search-result', (e) => e.textContent), result);
    const matched = await page.evaluate(() => window.sunburstPage.searchResult().matched.map((i) => window.sunburstPage.tree.names[window.sunburstPage.tree.nameOf[i]]));
    assert.deepEqual(matched.sort(), [...names].sort());
    await expectLit(names);
  });
}

test('a bad regular expression is said so and lights nothing; Escape clears the search', async () => {
  await search('/a(/');
  assert.match(await page.$eval('#search-result', (e) => e.textContent), /^not a regular expression/);
  await expectLit([...zoo.keys()]);
  await search('owl');
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => document.getElementById('search').value === '');
  await page.waitForFunction(() => window.sunburstPage.searchResult() === null);
  // The cleared search is drawn on the next frame.
  await page.waitForFunction(() => window.sunburstPage.settled());
  await expectLit([...zoo.keys()]);
});

test('Tab from the start of the page reaches the search box', async () => {
  const fresh = await openPage(session.browser, path.join(folder, 'zoo.html'));
  await fresh.page.keyboard.press('Tab');
  assert.equal(await fresh.page.evaluate(() => document.activeElement.id), 'search');
  await fresh.page.keyboard.type('fish');
  await fresh.page.waitForFunction(() => window.sunburstPage.searchResult() !== null);
  assert.equal(await fresh.page.$eval('#search-result', (e) => e.textContent), '1 match, 20% of all');
  await fresh.page.close();
});
