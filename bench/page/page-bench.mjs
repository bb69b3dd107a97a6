// The interactive page at scale, in Debian's headless Chromium: for folded-stacks profiles of
// 10^4 to 10^6 leaves, the page's size per node, the time from navigation to its first drawn
// view, how fast it zooms (frames of the transition into the largest branch and back) and how
// long a search of every name takes (a substring, then a regular expression).
// Medians of several runs, each in a fresh tab; no timing here is a pass or a fail.
//   node bench/page/page-bench.mjs [leaves ...]     (default 10000 100000 1000000)
// Environment: SUNBURST (the command; default build/tools/sunburst/sunburst), PAGE_RUNS (5).
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { close, launch, openPage, scratchFolder, settled, sunburstPath } from '../../tests/browser/harness.mjs';

const runs = Number(process.env.PAGE_RUNS || 5);
const sizes = process.argv.slice(2).map(Number);
if (sizes.length === 0) sizes.push(10000, 100000, 1000000);

// A profile as a profiler would fold it: 2 to 7 frames from 24 names per depth, drawn with a
// bias towards the first names so that lines share prefixes, then a leaf of its own.
function foldedStacks(leaves, seed = 2024) {
  const names = ['main', 'run', 'parse', 'layout', 'render', 'alloc', 'free', 'read', 'write', 'hash', 'sort', 'merge',
    'scan', 'emit', 'lookup', 'insert', 'erase', 'update', 'notify', 'flush', 'open', 'close', 'send', 'recv'];
  let state = seed >>> 0;
  const random = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const lines = [];
  for (let k = 0; k < leaves; k++) {
    const frames = 2 + Math.floor(random() * 6);
    const parts = [];
    for (let d = 0; d < frames; d++) parts.push(names[Math.floor(24 * random() ** 5)] + '_' + String.fromCharCode(97 + d));
    parts.push('leaf' + k);
    lines.push(parts.join(';') + ' ' + (1 + Math.floor(random() * 5000)));
  }
  return lines.join('\n') + '\n';
}

const median = (values) => {
  const v = [...values].sort((a, b) => a - b);
  return v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
};
const fixed = (v, d = 0) => (Number.isFinite(v) ? v.toFixed(d) : '-');

const folder = scratchFolder();
const browser = await launch();
console.log(`chromium page benchmark; medians of ${runs} runs; window 1000x900`);
console.log(['leaves', 'nodes', 'file MB', 'B/node', 'decode ms', 'first draw ms', 'opened ms', 'zoom in ms', 'frames', 'frame ms (median/max)', 'zoom out ms', 'search ms (text/regex)'].join('\t'));
for (const leaves of sizes) {
  const input = path.join(folder, `profile-${leaves}.folded`);
  const html = path.join(folder, `profile-${leaves}.html`);
  fs.writeFileSync(input, foldedStacks(leaves));
  const made = spawnSync(sunburstPath(), [input, '-o', html, '--timings'], { encoding: 'utf8' });
  if (made.status !== 0) throw new Error(`the command failed (${made.signal || made.status}): ${made.error || made.stderr}`);
  const bytes = fs.statSync(html).size;
  const rows = [];
  let nodes = 0;
  for (let run = 0; run < runs; run++) {
    const begun = performance.now();
    const { page, problems } = await openPage(browser, html, { width: 1000, height: 900 });
    const opened = performance.now() - begun;
    if (problems.length > 0) throw new Error(problems.join('; '));
    const timings = await page.evaluate(() => window.sunburstPage.timings());
    nodes = await page.evaluate(() => window.sunburstPage.tree.count);
    // Zoom into the root's largest child and back, timing the transitions and their frames.
    const target = await page.evaluate(() => {
      const t = window.sunburstPage.tree;
      let best = -1;
      for (let j = t.firstKid[0]; j < t.firstKid[0] + t.childCount[0]; j++) if (best < 0 || t.size[t.kids[j]] > t.size[best]) best = t.kids[j];
      // The first node below it that branches, so that the zoom changes the picture.
      while (t.childCount[best] === 1) best = t.kids[t.firstKid[best]];
      return window.sunburstPage.sectorMiddle(best);
    });
    const framesBefore = await page.evaluate(() => window.sunburstPage.frames());
    const zoomStart = performance.now();
    await page.mouse.click(target.x, target.y);
    await new Promise((resolve) => setTimeout(resolve, 20));
    await settled(page);
    const zoomIn = performance.now() - zoomStart;
    const after = await page.evaluate(() => ({ frames: window.sunburstPage.frames(), times: window.sunburstPage.timings().frameTimes }));
    const frames = after.frames - framesBefore;
    const frameTimes = after.times.slice(-frames);
    const outStart = performance.now();
    await page.keyboard.press('Escape');
    await new Promise((resolve) => setTimeout(resolve, 20));
    await settled(page);
    const zoomOut = performance.now() - outStart;
    const searchTime = (text) => page.evaluate((query) => {
      const box = document.getElementById('search');
      box.value = query;
      const begun = performance.now();
      box.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }));
      return performance.now() - begun;
    }, text);
    const searchText = await searchTime('leaf12');
    const searchRegex = await searchTime('/^(parse|sort)_[b-d]$/');
    rows.push({ decode: timings.decode, firstDraw: timings.firstDrawAt, opened, zoomIn, frames, frameMedian: median(frameTimes), frameMax: Math.max(...frameTimes), zoomOut, searchText, searchRegex });
    await page.close();
  }
  const m = (key) => median(rows.map((r) => r[key]));
  console.log([leaves, nodes, fixed(bytes / 1048576, 1), fixed(bytes / nodes, 1), fixed(m('decode')), fixed(m('firstDraw')), fixed(m('opened')), fixed(m('zoomIn')), fixed(m('frames')), `${fixed(m('frameMedian'), 1)}/${fixed(m('frameMax'), 1)}`, fixed(m('zoomOut')), `${fixed(m('searchText'))}/${fixed(m('searchRegex'))}`].join('\t'));
  process.stderr.write(made.stderr);
}
await close(browser);
