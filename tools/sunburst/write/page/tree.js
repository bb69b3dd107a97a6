// The tree that the page shows, decoded from the compact form the command embeds (the layout
// is described in the command's write/PageData.h): per node its parent, depth, name, colour,
// size and angular range (colours are numbers into the palette of the page's settings), all in typed arrays indexed in pre-order, so a subtree is the run of
// indices from a node to its `end`. Also paths, view links and name search over it.

const ANGLE_UNITS_PER_TURN = 2 ** 32;

function base64Bytes(text) {
  if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(text.trim());
  const binary = atob(text.trim());
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// Reads varints and little-endian floats one after the other.
class ByteReader {
  constructor(bytes) {
    this.bytes = bytes;
    this.view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    this.pos = 0;
  }
  varint() {
    const bytes = this.bytes;
    let b = bytes[this.pos++];
    if (b < 0x80) return b;
    let value = b & 0x7f;
    let scale = 0x80;
    do {
      if (this.pos >= bytes.length) throw new Error('the embedded tree is cut short');
      b = bytes[this.pos++];
      value += (b & 0x7f) * scale;
      scale *= 0x80;
    } while (b >= 0x80);
    return value;
  }
  float32() {
    const v = this.view.getFloat32(this.pos, true);
    this.pos += 4;
    return v;
  }
  float64() {
    const v = this.view.getFloat64(this.pos, true);
    this.pos += 8;
    return v;
  }
  take(length) {
    if (this.pos + length > this.bytes.length) throw new Error('the embedded tree is cut short');
    const part = this.bytes.subarray(this.pos, this.pos + length);
    this.pos += length;
    return part;
  }
}

// Decodes the embedded tree. Angles are kept as fractions of a turn from the root's start.
function readTree(bytes) {
  const r = new ByteReader(bytes);
  const magic = r.take(4);
  if (magic[0] !== 0x53 || magic[1] !== 0x42 || magic[2] !== 0x50 || magic[3] !== 1)
    throw new Error('the embedded tree is not in a form this page reads');
  const count = r.varint();
  const depthCount = r.varint();
  const nameCount = r.varint();
  const colourCount = r.varint();
  const rootStart = r.float64();
  const names = new TextDecoder().decode(r.take(r.varint())).split('\0');
  if (names.length !== nameCount) throw new Error('the embedded names are damaged');
  const radii = new Float64Array(2 * depthCount);
  for (let k = 0; k < 2 * depthCount; k++) radii[k] = r.float32();

  const parent = new Int32Array(count);
  const depth = new Int32Array(count);
  const nameOf = new Uint32Array(count);
  const colourOf = new Uint32Array(count);
  const start = new Float64Array(count);
  const stop = new Float64Array(count);
  const size = new Float64Array(count);
  const childCount = new Int32Array(count);
  const firstKid = new Int32Array(count + 1); // children of i: kids[firstKid[i] .. + childCount[i]]
  const kids = new Int32Array(Math.max(count - 1, 0));
  const remaining = new Int32Array(count);
  const nextStart = new Float64Array(count);
  const stack = new Int32Array(count);
  let top = -1;
  let kidCursor = 0;
  for (let i = 0; i < count; i++) {
    const children = r.varint();
    const name = r.varint();
    const colour = r.varint();
    const span = r.varint();
    const sizeCode = r.varint();
    if (name >= nameCount || colour >= colourCount) throw new Error('the embedded tree is damaged');
    let from = 0;
    if (i === 0) {
      parent[0] = -1;
    } else {
      while (top >= 0 && remaining[stack[top]] === 0) top--;
      if (top < 0) throw new Error('the embedded tree is damaged');
      const p = stack[top];
      kids[firstKid[p] + childCount[p] - remaining[p]] = i;
      remaining[p]--;
      parent[i] = p;
      depth[i] = depth[p] + 1;
      from = nextStart[p];
      nextStart[p] = from + span;
    }
    start[i] = from / ANGLE_UNITS_PER_TURN;
    stop[i] = (from + span) / ANGLE_UNITS_PER_TURN;
    nextStart[i] = from;
    nameOf[i] = name;
    colourOf[i] = colour;
    size[i] = sizeCode === 1 ? r.float64() : sizeCode / 2;
    childCount[i] = children;
    remaining[i] = children;
    firstKid[i] = kidCursor;
    kidCursor += children;
    if (children > 0) stack[++top] = i;
  }
  if (kidCursor !== kids.length && count > 0) throw new Error('the embedded tree is damaged');

  // Subtree extents and heights, children before parents.
  const end = new Int32Array(count);
  const height = new Int32Array(count);
  const nodes = new Int32Array(count).fill(1);
  for (let i = count - 1; i > 0; i--) {
    const p = parent[i];
    nodes[p] += nodes[i];
    if (height[i] + 1 > height[p]) height[p] = height[i] + 1;
  }
  for (let i = 0; i < count; i++) end[i] = i + nodes[i];

  return {
    count, names, colourCount, radii, rootStart, depthCount,
    parent, depth, nameOf, colourOf, start, stop, size, childCount, firstKid, kids, end, height,
  };
}

function nameOfNode(tree, i) {
  return tree.names[tree.nameOf[i]];
}

// Node indices from the root down to i.
function ancestry(tree, i) {
  const chain = [];
  for (let k = i; k >= 0; k = tree.parent[k]) chain.push(k);
  return chain.reverse();
}

function pathOf(tree, i) {
  return ancestry(tree, i).map((k) => nameOfNode(tree, k)).join('/');
}

// The child of p whose angular range holds the turn fraction `at`, or -1.
function childAt(tree, p, at) {
  let lo = tree.firstKid[p];
  let hi = lo + tree.childCount[p] - 1;
  const kids = tree.kids;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    const c = kids[mid];
    if (tree.stop[c] <= at) lo = mid + 1;
    else if (tree.start[c] > at) hi = mid - 1;
    else return c;
  }
  return -1;
}

// The first child of p (as a position in tree.kids) whose range ends after `at`.
function firstKidEndingAfter(tree, p, at) {
  let lo = tree.firstKid[p];
  let hi = lo + tree.childCount[p];
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (tree.stop[tree.kids[mid]] <= at) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// A view's link: "#/a/b" for the node root/a/b. Names are URI-encoded; when earlier siblings
// have the same name, ";N" says which of them (the N-th) is meant. The root's link is "#/".
function fragmentOf(tree, i) {
  const parts = [];
  for (const k of ancestry(tree, i).slice(1)) {
    const p = tree.parent[k];
    const name = nameOfNode(tree, k);
    let ordinal = 1;
    const from = tree.firstKid[p];
    for (let j = from; tree.kids[j] !== k; j++) if (tree.nameOf[tree.kids[j]] === tree.nameOf[k]) ordinal++;
    parts.push(encodeURIComponent(name) + (ordinal > 1 ? ';' + ordinal : ''));
  }
  return '#/' + parts.join('/');
}

// The node a link names: as deep as its parts can be followed (the root for none).
function nodeOfFragment(tree, fragment) {
  const text = fragment.replace(/^#/, '').replace(/^\//, '');
  let node = 0;
  if (text === '') return node;
  for (const part of text.split('/')) {
    const m = /^(.*?)(?:;(\d+))?$/.exec(part);
    let name;
    try {
      name = decodeURIComponent(m[1]);
    } catch (e) {
      break;
    }
    let wanted = m[2] ? Number(m[2]) : 1;
    let found = -1;
    const from = tree.firstKid[node];
    for (let j = from; j < from + tree.childCount[node]; j++) {
      const c = tree.kids[j];
      if (nameOfNode(tree, c) === name && --wanted === 0) {
        found = c;
        break;
      }
    }
    if (found < 0) break;
    node = found;
  }
  return node;
}

// Parses a search text: "/…/" (optionally with flags after the last slash) is a regular
// expression, anything else a substring matched without regard to letter case.
// Returns {test} or {error}; null for an empty text.
function searchPattern(text) {
  const query = text.trim();
  if (query === '') return null;
  const regex = /^\/(.+)\/([a-z]*)$/.exec(query);
  if (regex) {
    try {
      const re = new RegExp(regex[1], regex[2].replace(/[gy]/g, ''));
      return { test: (name) => re.test(name) };
    } catch (e) {
      return { error: 'not a regular expression: ' + e.message.replace(/^Invalid regular expression: /, '') };
    }
  }
  const needle = query.toLowerCase();
  return { test: (name) => name.toLowerCase().includes(needle) };
}

// Marks every node whose name passes `test`. `matched` holds 1 for a match; `inside` holds 1
// for every node with a match in its subtree (itself included); `share` is what the matches
// hold together, a match inside another counted once.
function searchTree(tree, test) {
  const nameHit = new Uint8Array(tree.names.length);
  for (let k = 0; k < tree.names.length; k++) nameHit[k] = test(tree.names[k]) ? 1 : 0;
  const matched = new Uint8Array(tree.count);
  const inside = new Uint8Array(tree.count);
  let count = 0;
  let held = 0;
  for (let i = 0; i < tree.count; ) {
    if (nameHit[tree.nameOf[i]]) {
      held += tree.size[i];
      const end = tree.end[i];
      for (let j = i; j < end; j++) {
        if (nameHit[tree.nameOf[j]]) {
          matched[j] = 1;
          count++;
        }
      }
      i = end;
    } else {
      i++;
    }
  }
  for (let i = tree.count - 1; i >= 0; i--) {
    if (matched[i]) inside[i] = 1;
    if (inside[i] && i > 0) inside[tree.parent[i]] = 1;
  }
  return { matched, inside, count, held };
}
