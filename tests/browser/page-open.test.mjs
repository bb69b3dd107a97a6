// The page opens from a file:// URL with every other request refused, asks for nothing, reports
// no error, and shows the title, the whole tree and the theme it was made with.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { hexToRgb, makePage, openPage, pixels, sameColour, scratchFolder, testBrowser } from './harness.mjs';
import { pointIn, zoo, zooFile } from './fixture.mjs';

const folder = scratchFolder();
const session = testBrowser();

test('the page opens offline without errors and draws every sector of the tree', async () => {
  const html = makePage(zooFile, path.join(folder, 'zoo.html'), ['--title', 'Zoo <animals> & co']);
  const { page, problems } = await openPage(session.browser, html);
  assert.deepEqual(problems, []);
  assert.equal(await page.title(), 'Zoo <animals> & co');
  assert.equal(await page.$eval('#title', (e) => e.textContent), 'Zoo <animals> & co');
  const geometry = await page.evaluate(() => window.sunburstPage.geometry());
  assert.equal(geometry.levels, 3);
  const names = [...zoo.keys()];
  const expected = await page.evaluate((list) => list.map((n) => window.sunburstPage.fillOf(window.sunburstPage.nodeByPath(n))), names.map((n) => zoo.get(n).path));
  const seen = await pixels(page, names.map((n) => pointIn(n, 'zoo', geometry)));
  names.forEach((name, k) => assert.ok(sameColour(seen[k], hexToRgb(expected[k])), `${name}: ${seen[k]} is not ${expected[k]}`));
  await page.close();
});

test('--dark gives a dark page and the same sectors on it', async () => {
  const html = makePage(zooFile, path.join(folder, 'dark.html'), ['--dark']);
  const { page, problems } = await openPage(session.browser, html);
  assert.deepEqual(problems, []);
  const background = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
  const [r, g, b] = background.match(/\d+/g).map(Number);
  assert.ok(r + g + b < 3 * 60, `background ${background} is not dark`);
  const corner = await pixels(page, [{ x: 5, y: 200 }]);
  const geometry = await page.evaluate(() => window.sunburstPage.geometry());
  const owl = await pixels(page, [pointIn('owl', 'zoo', geometry)]);
  const owlFill = await page.evaluate(() => window.sunburstPage.fillOf(window.sunburstPage.nodeByPath('zoo/birds/owl')));
  assert.ok(sameColour(owl[0], hexToRgb(owlFill)));
  // The canvas is transparent outside the picture, so the dark body shows through.
  assert.deepEqual(corner[0], [0, 0, 0]);
  await page.close();
});

test('--color-by name gives equal names equal fills, and --palette changes them', async () => {
  const input = path.join(folder, 'profile.folded');
  fs.writeFileSync(input, 'main;parse;lex 5\nmain;parse;tree 3\nmain;draw;parse 4\nmain;draw;fill 2\nmain;exit 1\n');
  const fills = async (args) => {
    const html = makePage(input, path.join(folder, `colours${args.join('')}.html`), args);
    const { page, problems } = await openPage(session.browser, html);
    assert.deepEqual(problems, []);
    const geometry = await page.evaluate(() => window.sunburstPage.geometry());
    // Both nodes named parse, read where the page draws them.
    const points = await page.evaluate(() => ['profile.folded/main/parse', 'profile.folded/main/draw/parse', 'profile.folded/main/draw'].map((p) => window.sunburstPage.sectorMiddle(window.sunburstPage.nodeByPath(p))));
    assert.equal(geometry.levels, 3);
    // A little off the middle, where a label could be.
    const seen = await pixels(page, points.map((p) => ({ x: p.x + (geometry.x - p.x) * 0.05, y: p.y + (geometry.y - p.y) * 0.05 })));
    await page.close();
    return seen;
  };
  const [upper, lower, draw] = await fills(['--color-by', 'name']);
  assert.ok(sameColour(upper, lower), `parse is ${upper} and ${lower}`);
  assert.ok(!sameColour(upper, draw));
  const [byBranchUpper, byBranchLower] = await fills([]);
  assert.ok(!sameColour(byBranchUpper, byBranchLower), 'by branch, the two parse nodes share a fill');
  const [otherPalette] = await fills(['--color-by', 'name', '--palette', 'colorblind']);
  assert.ok(!sameColour(otherPalette, upper), 'the palette changed nothing');
});
