// Shared by the page tests and the page benchmark: makes pages with the sunburst command and
// opens them in Debian's Chromium (headless, through puppeteer-core, never a downloaded
// browser) with every request that is not the page's own file refused.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';
import puppeteer from 'puppeteer-core';

export const chromiumPath = ['/usr/bin/chromium', '/usr/bin/chromium-browser'].find((p) => fs.existsSync(p));

// The built command: $SUNBURST, else the build tree's.
export function sunburstPath() {
  const given = process.env.SUNBURST;
  if (given) return given;
  return path.resolve(path.dirname(new URL(import.meta.url).pathname), '../../build/tools/sunburst/sunburst');
}

// A fresh folder, removed when the process ends.
export function scratchFolder() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'sunburst-page-'));
  process.on('exit', () => fs.rmSync(folder, { recursive: true, force: true }));
  return folder;
}

// Runs the command on `input` (a file path) with `args`, writing `html`; returns its path.
export function makePage(input, html, args = []) {
  execFileSync(sunburstPath(), [input, '-o', html, ...args], { stdio: ['ignore', 'ignore', 'pipe'] });
  return html;
}

export async function launch() {
  const args = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--hide-scrollbars', '--font-render-hinting=none',
  ];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox'); // refused as root otherwise
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'sunburst-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: chromiumPath,
    headless: true,
    args,
    userDataDir: profile,
    protocolTimeout: 120000,
  });
  browser.profileFolder = profile;
  return browser;
}

// Closes the browser and removes its profile.
export async function close(browser) {
  await browser.close();
  try {
    fs.rmSync(browser.profileFolder, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
  } catch (e) {
    // A crash reporter may still be writing into it; the system's temporary folder keeps it.
  }
}

// One browser for the tests of a file: launched before the first, closed after the last;
// `setup(browser)`, when given, runs once after the launch. Its `browser` is set once the
// tests run.
export function testBrowser(setup) {
  const session = { browser: null };
  before(async () => {
    session.browser = await launch();
    if (setup) await setup(session.browser);
  });
  after(async () => {
    await close(session.browser);
  });
  return session;
}

// Opens `file` in a new page of `width` x `height`; every request but the file itself is
// refused and recorded, and console errors and page errors are collected.
export async function openPage(browser, file, { width = 800, height = 700, fragment = '' } = {}) {
  const page = await browser.newPage();
  await page.setViewport({ width, height, deviceScaleFactor: 1 });
  const problems = [];
  const url = 'file://' + path.resolve(file);
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    if (request.url().split('#')[0] === url) request.continue();
    else {
      problems.push('request: ' + request.url());
      request.abort();
    }
  });
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push('console: ' + message.text());
  });
  page.on('pageerror', (error) => problems.push('page error: ' + error.message));
  await page.goto(url + fragment, { waitUntil: 'load' });
  await settled(page);
  return { page, problems };
}

// Waits until the page has drawn and no transition is under way.
export async function settled(page) {
  await page.waitForFunction(() => window.sunburstPage && window.sunburstPage.frames() > 0 && window.sunburstPage.settled(), { timeout: 60000, polling: 20 });
}

// The colour of the pixel at page coordinates (x, y) as [r, g, b], read from a screenshot.
export async function pixels(page, points) {
  return page.evaluate(async (pts) => {
    const canvas = document.getElementById('sectors');
    const rect = canvas.getBoundingClientRect();
    const ctx = canvas.getContext('2d');
    const scale = canvas.width / rect.width;
    return pts.map(({ x, y }) => Array.from(ctx.getImageData(Math.floor((x - rect.left) * scale), Math.floor((y - rect.top) * scale), 1, 1).data).slice(0, 3));
  }, points);
}

export function hexToRgb(hex) {
  const v = parseInt(hex.replace('#', ''), 16);
  return [v >> 16, (v >> 8) & 255, v & 255];
}

export function sameColour(a, b, tolerance = 3) {
  return a.every((v, k) => Math.abs(v - b[k]) <= tolerance);
}
