// Views of the tree and how they are drawn. A view puts one node (the focus) at the centre as a
// disc, spreads its subtree over the whole turn and gives its levels the plug-in's rings from
// the root outwards, scaled so that the deepest ring that is still thick enough touches the
// edge: exactly the picture the plug-in would have laid out for that subtree alone. Moving
// between views interpolates the angular window (as a zoom) and every ring's radii.

const TAU = 2 * Math.PI;

// The view of `focus` in a box of box.width x box.height CSS pixels.
function makeView(tree, focus, box, settings) {
  const base = tree.depth[focus];
  const radius = Math.max(8, Math.min(box.width, box.height) / 2 - settings.margin);
  const radii = tree.radii;
  const deepest = Math.min(tree.height[focus], tree.depthCount - 1 - base);
  let levels = deepest > 0 ? 1 : 0;
  while (levels < deepest) {
    const k = levels + 1;
    const thickness = ((radii[2 * k + 1] - radii[2 * k]) * radius) / radii[2 * k + 1];
    if (thickness < settings.minRing) break;
    levels = k;
  }
  let w0 = tree.start[focus];
  let w1 = tree.stop[focus];
  if (!(w1 > w0)) w1 = w0 + 1e-15;
  return {
    focus, base, levels, radius, w0, w1,
    scale: radius / radii[2 * levels + 1],
    cx: box.width / 2,
    cy: box.height / 2,
  };
}

// Inner and outer radius (pixels) of the ring of depth d in view v: ancestors of the focus
// shrink into the centre, the focus is a disc, levels beyond the view lie on its edge.
function viewInner(tree, v, d) {
  const k = d - v.base;
  if (k <= 0) return 0;
  if (k > v.levels) return v.radius;
  return tree.radii[2 * k] * v.scale;
}
function viewOuter(tree, v, d) {
  const k = d - v.base;
  if (k < 0) return 0;
  if (k > v.levels) return v.radius;
  return tree.radii[2 * k + 1] * v.scale;
}

function easeInOut(t) {
  return t < 0.5 ? 4 * t * t * t : 1 - Math.pow(-2 * t + 2, 3) / 2;
}

// A frame between two views at time t in [0, 1] (the same view twice for a still picture).
// The angular window zooms about the point that keeps its place in both windows.
function makeFrame(tree, from, to, t) {
  const e = t >= 1 ? 1 : easeInOut(Math.max(0, t));
  const mix = (a, b) => a + (b - a) * e;
  let w0, w1;
  const wa = from.w1 - from.w0;
  const wb = to.w1 - to.w0;
  if (e >= 1) {
    w0 = to.w0;
    w1 = to.w1;
  } else if (Math.abs(wa - wb) <= 1e-12 * Math.max(wa, wb)) {
    w0 = mix(from.w0, to.w0);
    w1 = w0 + mix(wa, wb);
  } else {
    const fixed = (from.w0 * wb - to.w0 * wa) / (wb - wa);
    const width = wa * Math.pow(wb / wa, e);
    w0 = fixed - ((fixed - from.w0) * width) / wa;
    w1 = w0 + width;
  }
  return {
    tree, w0, w1, t: e,
    cx: mix(from.cx, to.cx),
    cy: mix(from.cy, to.cy),
    reach: mix(from.radius, to.radius),
    inner: (d) => mix(viewInner(tree, from, d), viewInner(tree, to, d)),
    outer: (d) => mix(viewOuter(tree, from, d), viewOuter(tree, to, d)),
    angleOf(f) {
      const u = (f - this.w0) / (this.w1 - this.w0);
      return tree.rootStart + TAU * (u < 0 ? 0 : u > 1 ? 1 : u);
    },
  };
}

// The sectors of one frame, in parallel arrays. A run of thin siblings is one sector whose
// `node` is the run's first member and whose `run` flag is set.
class SectorList {
  constructor() {
    this.length = 0;
    this.grow(1024);
  }
  grow(capacity) {
    const old = this;
    const fields = { node: Int32Array, inner: Float64Array, outer: Float64Array, from: Float64Array, to: Float64Array, run: Uint8Array, lit: Uint8Array };
    for (const [name, Type] of Object.entries(fields)) {
      const array = new Type(capacity);
      if (old[name]) array.set(old[name].subarray(0, this.length));
      this[name] = array;
    }
    this.capacity = capacity;
  }
  add(node, inner, outer, from, to, run, lit) {
    if (this.length === this.capacity) this.grow(this.capacity * 2);
    const k = this.length++;
    this.node[k] = node;
    this.inner[k] = inner;
    this.outer[k] = outer;
    this.from[k] = from;
    this.to[k] = to;
    this.run[k] = run;
    this.lit[k] = lit;
  }
}

// Collects the sectors of `frame` at least `thin` pixels wide along their outer arc, and one
// sector for every run of thinner siblings that is itself that wide. Subtrees that cannot
// reach that width anywhere in the picture are not visited. `search` (or null) marks the lit
// sectors: the matches, and the runs holding one.
function collectSectors(frame, thin, search, list) {
  const tree = frame.tree;
  const { w0, w1, reach } = frame;
  const perTurn = TAU / (w1 - w0);
  list.length = 0;
  const stack = [0];
  while (stack.length > 0) {
    const i = stack.pop();
    const f0 = Math.max(tree.start[i], w0);
    const f1 = Math.min(tree.stop[i], w1);
    if (!(f1 > f0)) continue;
    const d = tree.depth[i];
    const rIn = frame.inner(d);
    const rOut = frame.outer(d);
    if (rOut - rIn > 0.01 && (f1 - f0) * perTurn * rOut >= thin)
      list.add(i, rIn, rOut, frame.angleOf(f0), frame.angleOf(f1), 0, search ? search.matched[i] : 1);
    if (tree.childCount[i] === 0) continue;
    const cIn = frame.inner(d + 1);
    const cOut = frame.outer(d + 1);
    if (cIn >= reach - 0.01) continue; // every deeper ring lies beyond the picture
    const ring = cOut - cIn > 0.01;
    let runFirst = -1, runFrom = 0, runTo = 0, runLit = 0, runCount = 0;
    const flush = () => {
      if (runFirst >= 0 && (runTo - runFrom) * perTurn * cOut >= thin) {
        // A lone thin child is drawn as itself.
        const lit = search ? (runCount === 1 ? search.matched[runFirst] : runLit) : 1;
        list.add(runFirst, cIn, cOut, frame.angleOf(runFrom), frame.angleOf(runTo), runCount > 1 ? 1 : 0, lit);
      }
      runFirst = -1;
    };
    const last = tree.firstKid[i] + tree.childCount[i];
    for (let k = firstKidEndingAfter(tree, i, w0); k < last; k++) {
      const c = tree.kids[k];
      if (tree.start[c] >= w1) break;
      const c0 = Math.max(tree.start[c], w0);
      const c1 = Math.min(tree.stop[c], w1);
      if (!(c1 > c0)) continue;
      const width = (c1 - c0) * perTurn;
      if (width * reach >= thin) stack.push(c);
      if (ring && width * cOut < thin) {
        if (runFirst < 0) {
          runFirst = c;
          runFrom = c0;
          runLit = 0;
          runCount = 0;
        }
        runTo = c1;
        runCount++;
        if (search && search.inside[c]) runLit = 1;
      } else {
        flush();
      }
    }
    flush();
  }
  return list;
}

// Adds the outline of a ring sector (or a disc, or a whole ring) to the current path. Angles
// are the layout's (counter-clockwise, y up); the canvas's y points down.
function sectorPath(ctx, cx, cy, inner, outer, from, to) {
  if (to - from >= TAU - 1e-9) {
    ctx.moveTo(cx + outer, cy);
    ctx.arc(cx, cy, outer, 0, TAU, false);
    if (inner > 0) {
      ctx.moveTo(cx + inner, cy);
      ctx.arc(cx, cy, inner, TAU, 0, true);
    }
    return;
  }
  ctx.moveTo(cx + outer * Math.cos(to), cy - outer * Math.sin(to));
  ctx.arc(cx, cy, outer, -to, -from, false);
  if (inner > 0) ctx.arc(cx, cy, inner, -from, -to, true);
  else ctx.lineTo(cx, cy);
  ctx.closePath();
}

// Fills the collected sectors; a run of thin siblings in its first member's colour, a little
// faded, so that it reads as a group. Each sector is its own path: a canvas fills many small paths
// much faster than one path of many parts. Sectors wide enough to show it are drawn a little
// narrower than their angle, so that a thin line of background separates neighbours.
function paintSectors(ctx, frame, list, palette) {
  const tree = frame.tree;
  const { cx, cy } = frame;
  const gap = palette.separator / 2;
  for (let k = 0; k < list.length; k++) {
    let from = list.from[k];
    let to = list.to[k];
    const inner = list.inner[k];
    if (to - from < TAU - 1e-9 && inner > 0 && (to - from) * inner >= 4 * gap + 2) {
      const shift = gap / inner;
      from += shift;
      to -= shift;
    }
    const colour = tree.colourOf[list.node[k]];
    ctx.fillStyle = !list.lit[k] ? palette.faded[colour] : list.run[k] ? palette.runs[colour] : palette.fills[colour];
    ctx.beginPath();
    sectorPath(ctx, cx, cy, inner, list.outer[k], from, to);
    ctx.fill();
  }
}

// Text widths, measured once per text and font at a reference size.
class TextWidths {
  constructor(ctx, font) {
    this.ctx = ctx;
    this.font = font;
    this.cache = new Map();
  }
  // Width of `text` at `size` pixels, bold or not.
  width(text, size, bold) {
    const key = (bold ? 'b' : 'r') + text;
    let w = this.cache.get(key);
    if (w === undefined) {
      // Measuring must not change the font the caller is drawing with.
      const drawing = this.ctx.font;
      this.ctx.font = (bold ? 'bold ' : '') + '100px ' + this.font;
      w = this.ctx.measureText(text).width / 100;
      this.ctx.font = drawing;
      if (this.cache.size > 200000) this.cache.clear();
      this.cache.set(key, w);
    }
    return w * size;
  }
}

const ELLIPSIS = '\u2026';

// The longest shortening of `text` (at least three characters and "…") no wider than `room`
// at `size`; null when even that is too wide.
function shortened(text, room, size, widths, bold) {
  const chars = Array.from(text);
  if (chars.length <= 3) return null;
  const fits = (n) => widths.width(chars.slice(0, n).join('') + ELLIPSIS, size, bold) <= room;
  if (!fits(3)) return null;
  let lo = 3, hi = chars.length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (fits(mid)) lo = mid;
    else hi = mid - 1;
  }
  return chars.slice(0, lo).join('').trimEnd() + ELLIPSIS;
}

// Chooses a label for a sector as the still pictures do: the form the plug-in would choose
// (along the radius when the middle arc is shorter than half the ring's thickness, else along
// the arc) unless the other form shows the name clearly larger, at a size between the minimum
// and the maximum; when the whole name does not fit at the minimum, shortened with "…" in the
// form with more room. Returns {text, size, radial} or null.
function fitLabel(name, inner, outer, from, to, widths, settings) {
  const pad = settings.labelPadding;
  const thickness = outer - inner;
  const span = to - from;
  const middle = (inner + outer) / 2;
  const unit = widths.width(name, 1, false);
  if (unit <= 0) return null;
  const arcRoom = Math.min(span, Math.PI) * middle - 2 * pad;
  const arcHeight = Math.min(settings.maxFont, thickness - 2 * pad);
  const radialRoom = thickness - 2 * pad;
  const foot = inner + pad;
  const radialHeight = Math.min(settings.maxFont, span >= Math.PI ? Infinity : 2 * (foot * Math.sin(span / 2) - pad));
  const arcSize = Math.min(arcHeight, arcRoom / unit);
  const radialSize = Math.min(radialHeight, radialRoom / unit);
  const preferRadial = span * middle < thickness / 2;
  const [preferred, other] = preferRadial ? [radialSize, arcSize] : [arcSize, radialSize];
  if (preferred >= settings.minFont && !(other > 1.3 * preferred))
    return { text: name, size: preferred, radial: preferRadial };
  if (other >= settings.minFont) return { text: name, size: other, radial: !preferRadial };
  const size = settings.minFont;
  const arcUsable = arcHeight >= size ? arcRoom : -1;
  const radialUsable = radialHeight >= size ? radialRoom : -1;
  const radial = radialUsable > arcUsable;
  const room = radial ? radialUsable : arcUsable;
  if (room <= 0) return null;
  const text = shortened(name, room, size, widths, false);
  return text === null ? null : { text, size, radial };
}

// Draws a label along the middle circle of its sector, letter by letter, reading left to
// right: clockwise over the top half, counter-clockwise along the bottom.
function drawArcText(ctx, cx, cy, radius, middle, text, size, widths) {
  const chars = Array.from(text);
  const advances = chars.map((c) => widths.width(c, size, false));
  const total = advances.reduce((a, b) => a + b, 0);
  const top = Math.sin(middle) >= 0;
  const sign = top ? -1 : 1;
  let along = -total / 2;
  for (let k = 0; k < chars.length; k++) {
    const angle = middle + (sign * (along + advances[k] / 2)) / radius;
    along += advances[k];
    ctx.save();
    ctx.translate(cx + radius * Math.cos(angle), cy - radius * Math.sin(angle));
    ctx.rotate(top ? Math.PI / 2 - angle : -Math.PI / 2 - angle);
    ctx.fillText(chars[k], 0, 0);
    ctx.restore();
  }
}

// Draws a label along the radius through the sector's middle, reading outwards on the right
// half and inwards on the left.
function drawRadialText(ctx, cx, cy, radius, middle, text) {
  ctx.save();
  ctx.translate(cx + radius * Math.cos(middle), cy - radius * Math.sin(middle));
  ctx.rotate(Math.cos(middle) >= 0 ? -middle : Math.PI - middle);
  ctx.fillText(text, 0, 0);
  ctx.restore();
}

// Labels the largest sectors that have room, up to settings.maxLabels of them; returns what it
// drew as {node, text, size, radial}.
function paintLabels(ctx, frame, list, palette, widths, settings) {
  const tree = frame.tree;
  const order = [];
  for (let k = 0; k < list.length; k++) {
    if (list.run[k] || list.inner[k] === 0) continue;
    const thickness = list.outer[k] - list.inner[k];
    const arc = (list.to[k] - list.from[k]) * (list.inner[k] + list.outer[k]) / 2;
    if (Math.max(thickness, arc) >= 2 * settings.minFont && Math.min(thickness, arc) >= settings.minFont) order.push(k);
  }
  order.sort((a, b) => (list.to[b] - list.from[b]) * list.outer[b] - (list.to[a] - list.from[a]) * list.outer[a]);
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  const drawn = [];
  for (const k of order) {
    if (drawn.length >= settings.maxLabels) break;
    const i = list.node[k];
    const label = fitLabel(nameOfNode(tree, i), list.inner[k], list.outer[k], list.from[k], list.to[k], widths, settings);
    if (!label) continue;
    const colour = tree.colourOf[i];
    ctx.fillStyle = list.lit[k] ? palette.textOn[colour] : palette.textOnFaded[colour];
    ctx.font = label.size.toFixed(2) + 'px ' + widths.font;
    const middle = (list.from[k] + list.to[k]) / 2;
    const radius = (list.inner[k] + list.outer[k]) / 2;
    if (label.radial) drawRadialText(ctx, frame.cx, frame.cy, radius, middle, label.text);
    else drawArcText(ctx, frame.cx, frame.cy, radius, middle, label.text, label.size, widths);
    drawn.push({ node: i, text: label.text, size: label.size, radial: label.radial });
  }
  return drawn;
}

// The centre text, as the still pictures have it: the focus's name in bold and its total
// below, as large as fits in the focus's disc (at most 28 pixels), the name shortened at the
// smallest size when even that is too wide; above them, when there is one, the way up.
function paintCentre(ctx, frame, view, palette, widths, settings, unit) {
  const tree = frame.tree;
  const focus = view.focus;
  const radius = viewOuter(tree, view, view.base) - 2 * settings.labelPadding;
  const min = settings.minFont;
  if (radius <= min) return;
  const name = nameOfNode(tree, focus);
  const total = formatSize(tree.size[focus], unit);
  const fits = (width, height) => 0.25 * (width * width + height * height) <= radius * radius;
  const totalSize = (size) => Math.max(min, 0.75 * size);
  const blockHeight = (size) => size + 1.2 * totalSize(size);
  let size = 0;
  let shown = name;
  for (let s = Math.min(28, Math.max(min, radius / 2.5)); s >= min; s -= 0.5) {
    if (fits(Math.max(widths.width(name, s, true), widths.width(total, totalSize(s), false)), blockHeight(s))) {
      size = s;
      break;
    }
  }
  if (size === 0) {
    const height = blockHeight(min);
    if (!fits(widths.width(total, totalSize(min), false), height)) return;
    const room = 2 * Math.sqrt(Math.max(0, radius * radius - (height * height) / 4));
    shown = shortened(name, room, min, widths, true);
    size = min;
  }
  const colour = tree.colourOf[focus];
  const top = frame.cy - blockHeight(size) / 2;
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.fillStyle = palette.textOn[colour];
  if (shown) {
    ctx.font = 'bold ' + size.toFixed(2) + 'px ' + widths.font;
    ctx.fillText(shown, frame.cx, top + size / 2);
  }
  ctx.globalAlpha = 0.75;
  const t = totalSize(size);
  ctx.font = t.toFixed(2) + 'px ' + widths.font;
  ctx.fillText(total, frame.cx, top + size + 0.2 * t + t / 2);
  if (focus !== 0) {
    const up = Math.max(min, 0.6 * size);
    const y = top - 0.3 * size - up / 2;
    const text = '\u2191 ' + nameOfNode(tree, tree.parent[focus]);
    const half = Math.abs(y - frame.cy) + up / 2;
    const room = 2 * Math.sqrt(Math.max(0, radius * radius - half * half));
    const fitted = widths.width(text, up, false) <= room ? text : shortened(text, room, up, widths, false);
    if (fitted && half < radius) {
      ctx.font = up.toFixed(2) + 'px ' + widths.font;
      ctx.fillText(fitted, frame.cx, y);
    }
  }
  ctx.globalAlpha = 1;
}

// The node under the point (x, y) in view v at rest: the focus in the centre disc, else the
// node of the ring and angle there; -1 outside the picture.
function nodeAt(tree, v, x, y) {
  const dx = x - v.cx;
  const dy = v.cy - y;
  const r = Math.hypot(dx, dy);
  if (r > v.radius) return -1;
  if (r <= viewOuter(tree, v, v.base)) return v.focus;
  let depth = -1;
  for (let k = 1; k <= v.levels; k++) {
    if (r <= viewOuter(tree, v, v.base + k)) {
      depth = v.base + k;
      break;
    }
  }
  if (depth < 0) return -1;
  let u = (Math.atan2(dy, dx) - tree.rootStart) / TAU;
  u -= Math.floor(u);
  const at = v.w0 + u * (v.w1 - v.w0);
  let node = v.focus;
  for (let d = v.base + 1; d <= depth && node >= 0; d++) node = tree.childCount[node] ? childAt(tree, node, at) : -1;
  return node;
}

// The middle of node i's sector in view v, or null when it is not in the view.
function sectorMiddle(tree, v, i) {
  const k = tree.depth[i] - v.base;
  if (k < 0 || k > v.levels) return null;
  if (k === 0) return i === v.focus ? { x: v.cx, y: v.cy } : null;
  const f0 = Math.max(tree.start[i], v.w0);
  const f1 = Math.min(tree.stop[i], v.w1);
  if (!(f1 > f0)) return null;
  const angle = tree.rootStart + (TAU * ((f0 + f1) / 2 - v.w0)) / (v.w1 - v.w0);
  const r = (viewInner(tree, v, tree.depth[i]) + viewOuter(tree, v, tree.depth[i])) / 2;
  return { x: v.cx + r * Math.cos(angle), y: v.cy - r * Math.sin(angle) };
}
