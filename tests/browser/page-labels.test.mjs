// Labels: fitted into their sectors, along the arc or the radius, shortened with "…" when the
// whole name has no room, and never drawn outside their sector: the gaps between rings and the
// lines between neighbours carry no ink.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { makePage, openPage, scratchFolder, testBrowser } from './harness.mjs';
import { ring, zoo, zooFile } from './fixture.mjs';

const folder = scratchFolder();
const longName = `lion-${'very-'.repeat(30)}long`;
let page;
const session = testBrowser(async (browser) => {
  // The zoo with one name far longer than its sector.
  const input = path.join(folder, 'zoo.json');
  fs.writeFileSync(input, fs.readFileSync(zooFile, 'utf8').replace('"lion"', JSON.stringify(longName)));
  ({ page } = await openPage(browser, makePage(input, path.join(folder, 'zoo.html')), { width: 700, height: 640 }));
});

const nameOf = (i) => page.evaluate((k) => window.sunburstPage.tree.names[window.sunburstPage.tree.nameOf[k]], i);

test('every sector with room is labelled, whole where the name fits and shortened where not', async () => {
  const labels = await page.evaluate(() => window.sunburstPage.labels());
  const byName = new Map();
  for (const l of labels) byName.set(await nameOf(l.node), l);
  for (const name of zoo.keys()) {
    if (name === 'zoo') continue; // the centre's text, not a sector label
    const label = byName.get(name === 'lion' ? longName : name);
    assert.ok(label, `${name} has no label`);
    assert.ok(label.size >= 9 && label.size <= 15, `${name} at ${label.size} px`);
    if (name === 'lion') {
      assert.match(label.text, /^lion-.{2,}\u2026$/u);
      assert.ok(label.text.length < longName.length);
    } else {
      assert.equal(label.text, name);
    }
  }
});

test('no label ink outside its sector', async () => {
  const geometry = await page.evaluate(() => window.sunburstPage.geometry());
  const scale = geometry.radius / ring(3)[1];
  // Circles through the middle of every gap between rings and just outside the outermost one;
  // rays along both edges of every sector, inside its ring.
  const circles = [0, 1, 2].map((k) => ((ring(k)[1] + ring(k + 1)[0]) / 2) * scale);
  circles.push(geometry.radius + 3);
  const rays = [];
  for (const node of zoo.values()) {
    if (node.depth === 0) continue;
    const [inner, outer] = ring(node.depth);
    for (const edge of [node.start, node.stop])
      rays.push({ angle: -Math.PI / 2 + 2 * Math.PI * edge, from: inner * scale + 2, to: outer * scale - 2 });
  }
  const faults = await page.evaluate(({ g, circles, rays }) => {
    const canvas = document.getElementById('sectors');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const rect = canvas.getBoundingClientRect();
    const at = (x, y) => 4 * (Math.round(y - rect.top) * canvas.width + Math.round(x - rect.left));
    const found = [];
    for (const r of circles)
      for (let k = 0; k < 2000; k++) {
        const a = (2 * Math.PI * k) / 2000;
        const p = at(g.x + r * Math.cos(a), g.y - r * Math.sin(a));
        if (data[p + 3] > 40) found.push(`ink at radius ${r.toFixed(1)}, angle ${a.toFixed(3)}`);
      }
    for (const ray of rays)
      for (let r = ray.from; r <= ray.to; r += 0.5) {
        const p = at(g.x + r * Math.cos(ray.angle), g.y - r * Math.sin(ray.angle));
        // Label ink is near black on these fills; fills and the separator are not.
        if (data[p] < 90 && data[p + 1] < 90 && data[p + 2] < 90 && data[p + 3] > 200) found.push(`dark ink on the edge at angle ${ray.angle.toFixed(3)}, radius ${r.toFixed(1)}`);
      }
    return found;
  }, { g: geometry, circles, rays });
  assert.deepEqual(faults.slice(0, 10), []);
});
