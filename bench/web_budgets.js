// The web page's budgets, measured in headless Chromium: what the page downloads (gzipped),
// the first frame after navigation, the CPU share of all the browser's processes while the game
// waits in the menu and in an intro hold, and the length of a 64-step fade.
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const { launch, serve, sleep } = require('../tests/web/cdp');
const { press } = require('../tests/web/journey');

const site = process.argv[2];
// What a visit in Slovak loads (the English pictures are as large and load instead).
const downloaded = ['index.html', 'page.js', 'page.css', 'tumbo.js', 'tumbo.wasm', 'tumbo-sk.js',
  'tumbo-sk.data', 'manifest.webmanifest', 'icon-192.png', 'sw.js'];

// Every present's moment, from the navigation's start.
const presentLog = `window.tumboPresents = [];
(function () {
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    window.tumboPresents.push(performance.now());
    return put.apply(this, args);
  };
})();`;

// CPU seconds of a process and all its descendants, from /proc.
function treeCpuSeconds(rootPid) {
  const children = new Map();
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${d}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const ppid = Number(fields[1]);
      const ticks = Number(fields[11]) + Number(fields[12]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push({ pid: Number(d), ticks });
    } catch (e) { /* gone */ }
  }
  let total = 0;
  const own = fs.readFileSync(`/proc/${rootPid}/stat`, 'utf8');
  const f = own.slice(own.lastIndexOf(')') + 2).split(' ');
  total += Number(f[11]) + Number(f[12]);
  const todo = [rootPid];
  while (todo.length) {
    for (const c of children.get(todo.pop()) || []) {
      total += c.ticks;
      todo.push(c.pid);
    }
  }
  return total / 100; // USER_HZ
}

async function cpuShare(browser, seconds) {
  const before = treeCpuSeconds(browser.proc.pid);
  const t0 = Date.now();
  await sleep(seconds * 1000);
  return (100 * (treeCpuSeconds(browser.proc.pid) - before)) / ((Date.now() - t0) / 1000);
}

// The longest run of presents about one fade step apart: a fade's 64 steps.
function fadeLength(times) {
  let best = null;
  for (let i = 0; i + 64 <= times.length; i++) {
    const run = times.slice(i, i + 64);
    const gaps = run.slice(1).map((t, k) => t - run[k]);
    if (gaps.every((g) => g > 5 && g < 40)) {
      // The 64th step's wait ends one step after its present.
      const ms = run[63] - run[0] + (run[63] - run[0]) / 63;
      if (!best) best = ms;
    }
  }
  return best;
}

async function main() {
  let bytes = 0;
  let gzipped = 0;
  for (const f of downloaded) {
    const data = fs.readFileSync(path.join(site, f));
    bytes += data.length;
    gzipped += zlib.gzipSync(data, { level: 9 }).length;
  }
  const wasm = fs.statSync(path.join(site, 'tumbo.wasm')).size;
  const server = await serve(site);
  const browser = await launch();
  const page = await browser.newPage({ beforeLoad: presentLog });
  await page.goto(`${server.url}?lang=sk`);
  await page.waitFor('window.tumboPresents.length > 0');
  const firstFrame = await page.eval('window.tumboPresents[0]');
  // The intro's third picture holds for 10 s from about 12 s after the start.
  await page.waitFor('performance.now() > 13000', 30000);
  const intro = await cpuShare(browser, 6);
  await press(page, 'Escape');
  await page.waitFor('document.body.dataset.screen === "menu"');
  // The audio that the first key started is suspended two seconds after its last tone, and the
  // browser closes its output stream some seconds later: until then it costs about 2 %.
  await sleep(12000);
  const menu = await cpuShare(browser, 10);
  const presents = await page.eval('window.tumboPresents');
  const fade = fadeLength(presents.filter((t) => t > 19000));
  await browser.close();
  await server.close();
  const kb = (n) => `${Math.round(n / 1024)} KB`;
  console.log(`| Web page download, gzipped (all files) | ${kb(gzipped)} (${kb(bytes)} plain; wasm ${kb(wasm)}) |`);
  console.log(`| Web page first frame after navigation | ${Math.round(firstFrame)} ms |`);
  console.log(`| Web page CPU share, all browser processes, in an intro hold, 6 s | ${intro.toFixed(1)} % of one core |`);
  console.log(`| Web page CPU share, all browser processes, waiting in the menu, 10 s | ${menu.toFixed(1)} % of one core |`);
  console.log(`| Web page 64-step fade of 15 ms steps | ${fade === null ? 'not found' : Math.round(fade) + ' ms against 960 ms'} |`);
}

main().catch((e) => {
  console.error(e.stack);
  process.exit(1);
});
