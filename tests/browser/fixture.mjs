// The zoo fixture and where its sectors lie, worked out from its sizes and the plug-in's ring
// rule alone (not from the page): every ring has the area of the root's ring (5 to 15) and
// lies 1 beyond the previous one; angles start at the bottom and run counter-clockwise in
// proportion to the sizes. A view shows the focus as a disc and its levels outwards, scaled
// so that the outermost ring ends at the picture's radius.
import path from 'node:path';

export const zooFile = path.join(path.dirname(new URL(import.meta.url).pathname), 'fixtures', 'zoo.json');

// name -> [parent, size]; children in file order.
const nodes = [
  ['zoo', null, 20], ['mammals', 'zoo', 10], ['cats', 'mammals', 6], ['lion', 'cats', 3],
  ['tiger', 'cats', 3], ['dogs', 'mammals', 4], ['wolf', 'dogs', 2], ['fox', 'dogs', 2],
  ['birds', 'zoo', 6], ['owl', 'birds', 4], ['hawk', 'birds', 2], ['fish', 'zoo', 4],
];

export const zoo = new Map();
for (const [name, parent, size] of nodes) {
  const p = parent && zoo.get(parent);
  const node = { name, parent, size, depth: p ? p.depth + 1 : 0, path: p ? p.path + '/' + name : name, children: [] };
  if (p) {
    const before = p.children.reduce((sum, c) => sum + c.size, 0);
    node.start = p.start + ((p.stop - p.start) * before) / p.size;
    node.stop = node.start + ((p.stop - p.start) * size) / p.size;
    p.children.push(node);
  } else {
    node.start = 0;
    node.stop = 1;
  }
  zoo.set(name, node);
}

// Inner and outer radius of the ring `k` levels out from the centre, layout units.
export function ring(k) {
  let inner = 5, outer = 15;
  for (let j = 0; j < k; j++) {
    inner = outer + 1;
    outer = Math.sqrt(inner * inner + (15 * 15 - 5 * 5));
  }
  return [inner, outer];
}

function height(node) {
  return node.children.length === 0 ? 0 : 1 + Math.max(...node.children.map(height));
}

// A point inside `name`'s sector in the view of `focus`, away from where its label could be:
// `along` (default a quarter) into its angle, close to its inner edge. `geometry` is the
// page's centre and radius. Null when the node is not in the view.
export function pointIn(name, focus, geometry, along = 0.25) {
  const node = zoo.get(name);
  const f = zoo.get(focus);
  const k = node.depth - f.depth;
  if (k < 0 || k > height(f) || node.start < f.start || node.stop > f.stop) return null;
  const scale = geometry.radius / ring(height(f))[1];
  if (k === 0) return { x: geometry.x + 0.3 * ring(0)[1] * scale, y: geometry.y + 0.3 * ring(0)[1] * scale };
  const [inner, outer] = ring(k);
  const r = (inner + 0.2 * (outer - inner)) * scale;
  const at = (node.start + along * (node.stop - node.start) - f.start) / (f.stop - f.start);
  const angle = -Math.PI / 2 + 2 * Math.PI * at;
  return { x: geometry.x + r * Math.cos(angle), y: geometry.y - r * Math.sin(angle) };
}
