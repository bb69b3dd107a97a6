// d3's sunburst of a JSON hierarchy ({name, children, value}) as SVG text: the partition
// layout over the full turn and one arc path per node, every node drawn with its name as a
// title, written to the output file. The peer the sunburst command is timed against.
//   node sunburst.mjs INPUT.json OUTPUT.svg
import { readFileSync, writeFileSync } from "node:fs";
import { hierarchy, partition } from "d3-hierarchy";
import { arc } from "d3-shape";

const [input, output] = process.argv.slice(2);
const radius = 500;
const root = hierarchy(JSON.parse(readFileSync(input, "utf8")))
  .sum((d) => (d.children && d.children.length ? 0 : d.value || 0));
partition().size([2 * Math.PI, radius])(root);
const path = arc()
  .startAngle((d) => d.x0)
  .endAngle((d) => d.x1)
  .innerRadius((d) => d.y0)
  .outerRadius((d) => d.y1);
const escape = (s) => String(s).replace(/[&<>"]/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;" })[c]);
const parts = [`<svg xmlns="http://www.w3.org/2000/svg" viewBox="${-radius} ${-radius} ${2 * radius} ${2 * radius}">`];
root.each((d) => {
  parts.push(`<path d="${path(d)}" fill="#69b3a2" stroke="#fff"><title>${escape(d.data.name)}</title></path>`);
});
parts.push("</svg>");
writeFileSync(output, parts.join("\n"));
