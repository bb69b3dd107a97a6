// The page itself: reads its settings and the embedded tree, keeps the view in the URL's
// fragment (so the back button, reloading and shared links show the same view), and wires the
// picture, the path trail, the tooltip and the search box to the mouse and the keyboard.

const TRANSITION_MS = 450;
const SEARCH_DELAY_MS = 120;
const TRAIL_CRUMBS = 12;

function element(tag, className, text) {
  const e = document.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined) e.textContent = text;
  return e;
}

// The fills and text colours by colour number, as CSS colours.
function makePalette(settings) {
  const css = (c) => '#' + c;
  return {
    background: css(settings.theme.background),
    separator: settings.separator,
    fills: settings.colours.fills.map(css),
    faded: settings.colours.faded.map(css),
    runs: settings.colours.runs.map(css),
    textOn: settings.colours.textOn.map(css),
    textOnFaded: settings.colours.textOnFaded.map(css),
  };
}

function startPage() {
  const settings = JSON.parse(document.getElementById('sunburst-config').textContent);
  const chart = document.getElementById('chart');
  const canvas = document.getElementById('sectors');
  const overlay = document.getElementById('overlay');
  const tooltip = document.getElementById('tooltip');
  const trail = document.getElementById('trail');
  const searchBox = document.getElementById('search');
  const searchResult = document.getElementById('search-result');
  const root = document.documentElement.style;
  root.setProperty('--background', '#' + settings.theme.background);
  root.setProperty('--text', '#' + settings.theme.text);
  root.setProperty('--secondary', '#' + settings.theme.secondaryText);

  const started = performance.now();
  let tree;
  try {
    tree = readTree(base64Bytes(document.getElementById('sunburst-data').textContent));
  } catch (e) {
    chart.textContent = 'This page cannot show its tree: ' + e.message;
    return;
  }
  const decoded = performance.now();
  const palette = makePalette(settings);
  const ctx = canvas.getContext('2d');
  const octx = overlay.getContext('2d');
  const widths = new TextWidths(ctx, settings.font);
  const sectors = new SectorList();
  const unit = settings.unit;
  const total = tree.size[0];

  let box = { width: 1, height: 1 };
  let dpr = 1;
  let view = null; // the view shown, or being moved to
  let from = null; // the view a transition starts from
  let transitionStart = 0;
  let frame = null;
  let hovered = -1;
  let trailNode = -1; // what the trail shows: the last node hovered, until the view changes
  let search = null;
  let pending = 0;
  let frames = 0;
  let labels = [];
  let firstDraw = 0;
  const frameTimes = [];

  function resize() {
    const rect = chart.getBoundingClientRect();
    box = { width: Math.max(1, Math.floor(rect.width)), height: Math.max(1, Math.floor(rect.height)) };
    dpr = window.devicePixelRatio || 1;
    for (const c of [canvas, overlay]) {
      c.width = Math.round(box.width * dpr);
      c.height = Math.round(box.height * dpr);
      c.style.width = box.width + 'px';
      c.style.height = box.height + 'px';
    }
    const focus = view ? view.focus : nodeOfFragment(tree, location.hash);
    view = makeView(tree, focus, box, settings);
    from = view;
    transitionStart = 0;
    redraw();
  }

  function redraw() {
    if (!pending) pending = requestAnimationFrame(paint);
  }

  function paint(now) {
    pending = 0;
    const begun = performance.now();
    const t = from === view ? 1 : Math.min(1, (now - transitionStart) / TRANSITION_MS);
    frame = makeFrame(tree, from, view, t);
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    ctx.clearRect(0, 0, box.width, box.height);
    // While moving, sectors a little wider than at rest are enough and keep the frames quick.
    collectSectors(frame, t >= 1 ? settings.thinArc : Math.max(settings.thinArc, 1.5), search, sectors);
    paintSectors(ctx, frame, sectors, palette);
    if (t >= 1) {
      from = view;
      labels = paintLabels(ctx, frame, sectors, palette, widths, settings);
      paintCentre(ctx, frame, view, palette, widths, settings, unit);
    } else {
      redraw();
    }
    paintHover();
    frames++;
    frameTimes.push(performance.now() - begun);
    if (frameTimes.length > 240) frameTimes.shift();
    if (!firstDraw) firstDraw = performance.now();
  }

  // Dims everything but the hovered sector and its ancestors up to the focus.
  function paintHover() {
    octx.setTransform(dpr, 0, 0, dpr, 0, 0);
    octx.clearRect(0, 0, box.width, box.height);
    if (hovered < 0 || from !== view) return;
    const { cx, cy } = view;
    octx.beginPath();
    octx.arc(cx, cy, view.radius + 1, 0, TAU);
    octx.fillStyle = palette.background;
    octx.globalAlpha = 0.45;
    octx.fill();
    octx.globalAlpha = 1;
    octx.globalCompositeOperation = 'destination-out';
    octx.beginPath();
    const chain = ancestry(tree, hovered).filter((k) => tree.depth[k] >= view.base);
    for (const k of chain) addNodePath(octx, k);
    octx.fill();
    octx.globalCompositeOperation = 'source-over';
    octx.beginPath();
    addNodePath(octx, hovered);
    octx.strokeStyle = '#' + settings.theme.text;
    octx.lineWidth = 1.5;
    octx.stroke();
  }

  function addNodePath(c, k) {
    const d = tree.depth[k];
    const f0 = Math.max(tree.start[k], view.w0);
    const f1 = Math.min(tree.stop[k], view.w1);
    if (!(f1 > f0)) return;
    sectorPath(c, view.cx, view.cy, viewInner(tree, view, d), viewOuter(tree, view, d), frame.angleOf(f0), frame.angleOf(f1));
  }

  // Moves to the view of `focus`, animated unless `instantly`.
  function show(focus, instantly) {
    if (view && focus === view.focus) return;
    const next = makeView(tree, focus, box, settings);
    // A transition still under way ends at once where it was going.
    from = instantly || !view ? next : view;
    view = next;
    transitionStart = performance.now();
    setHovered(-1);
    trailNode = focus;
    updateTrail();
    redraw();
  }

  // Zooms to `focus` through the URL fragment, so that the browser's history has the view.
  function go(focus) {
    const fragment = fragmentOf(tree, focus);
    if (location.hash === fragment || (focus === 0 && location.hash === '')) show(focus, false);
    else location.hash = fragment;
  }

  function setHovered(node) {
    if (node === hovered) return;
    hovered = node;
    canvas.classList.toggle('pointing', node >= 0);
    // The trail keeps the last path hovered, so that the pointer can go up and click its steps.
    if (node >= 0) trailNode = node;
    updateTrail();
    paintHover();
  }

  // "12.5% of parent, 3.1% of all"; a share of nothing (a total of 0) is left out.
  function shares(i) {
    const parts = [];
    const p = tree.parent[i];
    const ofParent = p >= 0 ? formatShare(tree.size[i], tree.size[p]) : '';
    const ofAll = formatShare(tree.size[i], total);
    if (ofParent) parts.push(ofParent + ' of parent');
    if (ofAll) parts.push(ofAll + ' of all');
    return parts.join(', ');
  }

  function updateTrail() {
    const shown = trailNode >= 0 ? trailNode : view.focus;
    trail.replaceChildren();
    let chain = ancestry(tree, shown);
    if (chain.length > TRAIL_CRUMBS) chain = [chain[0], -1, ...chain.slice(chain.length - TRAIL_CRUMBS + 1)];
    chain.forEach((k, n) => {
      if (n > 0) trail.append(element('span', 'sep', '\u203a'));
      if (k < 0) {
        trail.append(element('span', 'sep', '\u2026'));
        return;
      }
      const crumb = element('button', k === view.focus ? 'current' : '');
      crumb.type = 'button';
      const swatch = element('span', 'swatch');
      swatch.style.background = palette.fills[tree.colourOf[k]];
      crumb.append(swatch, nameOfNode(tree, k));
      crumb.addEventListener('click', () => go(k));
      trail.append(crumb);
    });
    const share = shares(shown);
    trail.append(element('span', 'detail', formatSize(tree.size[shown], unit) + (share ? ' \u00b7 ' + share : '')));
  }

  function showTooltip(node, x, y) {
    if (node < 0) {
      tooltip.hidden = true;
      return;
    }
    const lines = [element('div', 'name', nameOfNode(tree, node)), element('div', 'size', formatSize(tree.size[node], unit))];
    if (shares(node)) lines.push(element('div', 'share', shares(node)));
    if (tree.childCount[node] > 0) lines.push(element('div', 'items', tree.childCount[node].toLocaleString('en-US') + (tree.childCount[node] === 1 ? ' item' : ' items') + (node === view.focus && node !== 0 ? ' \u00b7 click to go up' : '')));
    lines.push(element('div', 'path', pathOf(tree, node)));
    tooltip.replaceChildren(...lines);
    tooltip.hidden = false;
    const w = tooltip.offsetWidth;
    const h = tooltip.offsetHeight;
    const left = x + 16 + w > box.width ? Math.max(0, x - 12 - w) : x + 16;
    const top = y + 16 + h > box.height ? Math.max(0, y - 12 - h) : y + 16;
    tooltip.style.left = left + 'px';
    tooltip.style.top = top + 'px';
  }

  function pointerNode(event) {
    if (from !== view) return -1;
    const rect = canvas.getBoundingClientRect();
    return nodeAt(tree, view, event.clientX - rect.left, event.clientY - rect.top);
  }

  canvas.addEventListener('mousemove', (event) => {
    const node = pointerNode(event);
    setHovered(node);
    const rect = chart.getBoundingClientRect();
    showTooltip(node, event.clientX - rect.left, event.clientY - rect.top);
  });
  canvas.addEventListener('mouseleave', () => {
    setHovered(-1);
    showTooltip(-1);
  });
  canvas.addEventListener('click', (event) => {
    const node = pointerNode(event);
    showTooltip(-1);
    if (node < 0) return;
    if (node === view.focus) {
      if (node !== 0) go(tree.parent[node]);
    } else {
      go(node);
    }
  });
  // The keyboard's pointer: arrows move between the sectors of the view (left and right among
  // siblings, down to the largest child, up to the parent), Enter or Space zooms.
  canvas.addEventListener('keydown', (event) => {
    if (from !== view) return;
    const current = hovered >= 0 ? hovered : view.focus;
    let next = -1;
    if (event.key === 'ArrowDown') {
      if (tree.childCount[current] > 0 && tree.depth[current] < view.base + view.levels) next = largestChild(current);
    } else if (event.key === 'ArrowUp') {
      if (current !== view.focus) next = tree.parent[current];
    } else if (event.key === 'ArrowRight' || event.key === 'ArrowLeft') {
      if (current === view.focus) return;
      const p = tree.parent[current];
      const first = tree.firstKid[p];
      const count = tree.childCount[p];
      let k = first;
      while (tree.kids[k] !== current) k++;
      const step = event.key === 'ArrowRight' ? 1 : count - 1;
      next = tree.kids[first + ((k - first + step) % count)];
    } else if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      if (current === view.focus) {
        if (current !== 0) go(tree.parent[current]);
      } else {
        go(current);
      }
      return;
    } else {
      return;
    }
    event.preventDefault();
    if (next < 0) return;
    setHovered(next);
    const p = sectorMiddle(tree, view, next);
    if (p) showTooltip(next, p.x, p.y);
  });
  canvas.addEventListener('blur', () => {
    setHovered(-1);
    showTooltip(-1);
  });

  function largestChild(i) {
    let best = tree.kids[tree.firstKid[i]];
    for (let j = tree.firstKid[i]; j < tree.firstKid[i] + tree.childCount[i]; j++) if (tree.size[tree.kids[j]] > tree.size[best]) best = tree.kids[j];
    return best;
  }

  window.addEventListener('hashchange', () => show(nodeOfFragment(tree, location.hash), false));
  document.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape') return;
    if (event.target === searchBox && searchBox.value !== '') {
      searchBox.value = '';
      runSearch();
      return;
    }
    showTooltip(-1);
    go(0);
  });

  let searchTimer = 0;
  function runSearch() {
    clearTimeout(searchTimer);
    const pattern = searchPattern(searchBox.value);
    searchBox.classList.toggle('invalid', !!(pattern && pattern.error));
    if (!pattern || pattern.error) {
      search = null;
      searchResult.textContent = pattern ? pattern.error : '';
    } else {
      search = searchTree(tree, pattern.test);
      searchResult.textContent =
        search.count === 0
          ? 'no match'
          : search.count.toLocaleString('en-US') + (search.count === 1 ? ' match, ' : ' matches, ') + formatShare(search.held, total) + ' of all';
    }
    redraw();
  }
  searchBox.addEventListener('input', () => {
    clearTimeout(searchTimer);
    searchTimer = setTimeout(runSearch, SEARCH_DELAY_MS);
  });
  searchBox.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') runSearch();
  });

  new ResizeObserver(resize).observe(chart);
  resize();
  updateTrail();

  // For scripts and tests that drive the page: read-only looks at what it shows.
  window.sunburstPage = {
    tree,
    focus: () => view.focus,
    settled: () => from === view && !pending,
    frames: () => frames,
    nodeByPath(path) {
      const names = path.split('/');
      let node = 0;
      if (nameOfNode(tree, 0) !== names[0]) return -1;
      for (const name of names.slice(1)) {
        let next = -1;
        for (let j = tree.firstKid[node]; j < tree.firstKid[node] + tree.childCount[node]; j++)
          if (nameOfNode(tree, tree.kids[j]) === name) {
            next = tree.kids[j];
            break;
          }
        if (next < 0) return -1;
        node = next;
      }
      return node;
    },
    // The sector labels of the view at rest: {node, text, size, radial}.
    labels: () => labels.slice(),
    fillOf: (i) => palette.fills[tree.colourOf[i]],
    fadedFillOf: (i) => palette.faded[tree.colourOf[i]],
    // The picture's centre and outer radius in page coordinates (CSS pixels).
    geometry() {
      const rect = canvas.getBoundingClientRect();
      return { x: rect.left + view.cx, y: rect.top + view.cy, radius: view.radius, levels: view.levels };
    },
    // The middle of node i's sector in page coordinates, or null when it is not shown.
    sectorMiddle(i) {
      const rect = canvas.getBoundingClientRect();
      const p = sectorMiddle(tree, view, i);
      return p && { x: rect.left + p.x, y: rect.top + p.y };
    },
    searchResult: () => search && { count: search.count, held: search.held, matched: Array.from(search.matched.keys()).filter((k) => search.matched[k]) },
    // Milliseconds: decoding the tree, and from the navigation's start to the first view drawn.
    timings: () => ({ decode: decoded - started, firstDrawAt: firstDraw, frameTimes: frameTimes.slice() }),
  };
}

startPage();
