// Hovering a sector: a tooltip with its name, size, shares and path, and the path trail above
// the picture, whose steps zoom when clicked.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { makePage, openPage, scratchFolder, settled, testBrowser } from './harness.mjs';
import { pointIn, zooFile } from './fixture.mjs';

const folder = scratchFolder();
const session = testBrowser();

test('hovering a sector shows its name, size and shares, and its path in the trail', async () => {
  const html = makePage(zooFile, path.join(folder, 'zoo.html'));
  const { page, problems } = await openPage(session.browser, html);
  const geometry = await page.evaluate(() => window.sunburstPage.geometry());
  assert.equal(await page.$eval('#tooltip', (e) => e.hidden), true);

  const owl = pointIn('owl', 'zoo', geometry);
  await page.mouse.move(owl.x, owl.y);
  await page.waitForFunction(() => !document.getElementById('tooltip').hidden);
  const text = await page.$eval('#tooltip', (e) => e.innerText);
  assert.match(text, /^owl$/m);
  assert.match(text, /^4$/m);
  assert.match(text, /66\.7% of parent, 20% of all/);
  assert.match(text, /zoo\/birds\/owl/);
  const trail = await page.$$eval('#trail button', (list) => list.map((b) => b.textContent));
  assert.deepEqual(trail, ['zoo', 'birds', 'owl']);

  // Moving off the picture hides the tooltip; the trail keeps the path, whose steps zoom.
  await page.mouse.move(2, 2);
  await page.waitForFunction(() => document.getElementById('tooltip').hidden);
  const [, birds] = await page.$$('#trail button');
  await birds.click();
  await new Promise((resolve) => setTimeout(resolve, 30));
  await settled(page);
  assert.equal(new URL(page.url()).hash, '#/birds');
  assert.deepEqual(await page.$$eval('#trail button', (list) => list.map((b) => b.textContent)), ['zoo', 'birds']);
  assert.deepEqual(problems, []);
  await page.close();
});

test('the trail of a view opened from a link shows its path, and its steps zoom', async () => {
  const html = path.join(folder, 'zoo.html');
  const { page } = await openPage(session.browser, html, { fragment: '#/mammals/cats' });
  const crumbs = await page.$$eval('#trail button', (list) => list.map((b) => b.textContent));
  assert.deepEqual(crumbs, ['zoo', 'mammals', 'cats']);
  const [, mammals] = await page.$$('#trail button');
  await mammals.click();
  await new Promise((resolve) => setTimeout(resolve, 30));
  await settled(page);
  assert.equal(new URL(page.url()).hash, '#/mammals');
  await page.close();
});

// Sizes in the input's unit: samples for folded stacks, bytes for a folder, plain counts when
// leaves are counted.
const unitCases = [
  ['folded stacks', () => write('profile.folded', 'main;parse 3\nmain;draw 1\n'), [], 'profile.folded/main/parse', ['3 samples', '75% of parent, 75% of all']],
  ['counted leaves', () => write('counted.folded', 'main;parse 3\nmain;draw 1\n'), ['--no-leaf-size'], 'counted.folded/main/parse', ['1', '50% of parent, 50% of all']],
  ['a folder', () => {
    const dir = path.join(folder, 'scan');
    fs.mkdirSync(path.join(dir, 'docs'), { recursive: true });
    fs.writeFileSync(path.join(dir, 'docs', 'big.txt'), 'x'.repeat(3 * 1024));
    fs.writeFileSync(path.join(dir, 'docs', 'small.txt'), 'x'.repeat(1024));
    return dir;
  }, ['--apparent-size'], 'scan/docs/big.txt', ['3.0 KiB', '75% of parent']],
];

function write(name, text) {
  const file = path.join(folder, name);
  fs.writeFileSync(file, text);
  return file;
}

for (const [kind, input, args, nodePath, texts] of unitCases) {
  test(`the tooltip gives sizes of ${kind} in their unit`, async () => {
    const html = makePage(input(), path.join(folder, kind.replace(/ /g, '-') + '.html'), args);
    const { page, problems } = await openPage(session.browser, html);
    const point = await page.evaluate((p) => window.sunburstPage.sectorMiddle(window.sunburstPage.nodeByPath(p)), nodePath);
    assert.ok(point, nodePath + ' is not shown');
    await page.mouse.move(point.x, point.y);
    await page.waitForFunction(() => !document.getElementById('tooltip').hidden);
    const text = await page.$eval('#tooltip', (e) => e.innerText);
    const [size, share] = texts;
    const lines = text.split('\n');
    assert.ok(lines.includes(size), `${JSON.stringify(text)} has no line ${size}`);
    assert.ok(lines.some((line) => line.includes(share)), `${JSON.stringify(text)} lacks ${share}`);
    assert.deepEqual(problems, []);
    await page.close();
  });
}
