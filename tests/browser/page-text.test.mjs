// The page's text drawing on its own, outside a browser: view.js run in a context with a
// canvas stand-in that records the font every glyph is drawn with.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';

const here = path.dirname(new URL(import.meta.url).pathname);
const source = fs.readFileSync(path.join(here, '../../tools/sunburst/write/page/view.js'), 'utf8');
const view = vm.createContext({ Math });
vm.runInContext(`${source}\nthis.TextWidths = TextWidths; this.drawArcText = drawArcText;`, view);

// A canvas context that measures every character as 0.6 of the font size and records each
// fillText with the font in force.
function recordingContext() {
  return {
    font: '10px sans-serif',
    drawn: [],
    measureText(text) {
      return { width: 0.6 * parseFloat(this.font.replace(/^bold /, '')) * Array.from(text).length };
    },
    fillText(text) {
      this.drawn.push({ text, font: this.font });
    },
    save() {},
    restore() {},
    translate() {},
    rotate() {},
  };
}

test('labels along the arc are drawn at their own size, also with characters not measured before', () => {
  const ctx = recordingContext();
  const widths = new view.TextWidths(ctx, 'sans-serif');
  widths.width('darwin-x86_64', 1, false); // the whole name, as fitting a label measures it
  for (const text of ['darw\u2026', 'Ωμέγα']) {
    ctx.font = '11.00px sans-serif';
    ctx.drawn = [];
    view.drawArcText(ctx, 100, 100, 60, 1, text, 11, widths);
    assert.equal(ctx.drawn.map((d) => d.text).join(''), text);
    assert.deepEqual(new Set(ctx.drawn.map((d) => d.font)), new Set(['11.00px sans-serif']), text);
  }
});

test('measuring leaves the font being drawn with as it was', () => {
  const ctx = recordingContext();
  const widths = new view.TextWidths(ctx, 'sans-serif');
  ctx.font = 'bold 20.00px sans-serif';
  assert.equal(widths.width('abc', 10, true), 18);
  assert.equal(widths.width('abcd', 10, false), 24);
  assert.equal(ctx.font, 'bold 20.00px sans-serif');
});
