// The web page's budgets, measured in headless Chromium in one sitting, in a 1280 x 800 window:
//   transfer     the bytes a gzip-serving host (tests/web/serve.js) sends for a first visit,
//                until the service worker has kept the page for offline play (install icons
//                included), with the shares of the pictures (fetched only where the page cannot
//                draw them), of the code that draws them and of the icons
//   first frame  from the navigation's start to the first present
//   CPU share    of all the browser's processes over 30 s each: a blank page (the floor), the
//                intro from its start, a running game, the menu; each given above the floor.
//                Beside them what the browser itself costs for the same kind of change, with a
//                page of nothing but a canvas of the screen's size: 2 x 2 of its pixels changed
//                ten times a second (the running game's clock), and the whole canvas at each of
//                a fade's 15 ms steps
//   fade         the span of a 64-step fade's presents, against 960 ms
//   world client the world table's view and sender (world.js, world.css) as a gzip-serving host
//                sends them, against 10 KB: fetched only where world.json names a table
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { launch, serve, sleep } = require('../tests/web/cdp');
const { press } = require('../tests/web/journey');

const site = process.argv[2];
const seconds = Number(process.env.TUMBO_BENCH_SECONDS || 30);

// The reference page: a desynchronized canvas (as the game's) of 976 x 732, changed every
// ?ms= milliseconds in a rectangle of ?w= by ?h= pixels.
const referencePage = `<!doctype html><body style="margin:0;background:#101014">
<canvas width="976" height="732" style="position:fixed;left:152px;top:8px;width:976px;height:732px"></canvas>
<script>
const q = new URLSearchParams(location.search);
const w = Number(q.get('w')), h = Number(q.get('h'));
const c = document.querySelector('canvas').getContext('2d', { alpha: false, desynchronized: true });
const image = new ImageData(w, h);
let n = 0;
setInterval(() => {
  n++;
  for (let i = 0; i < image.data.length; i += 4) { image.data[i] = (n * 7 + i) & 255; image.data[i + 3] = 255; }
  c.putImageData(image, 0, 0);
}, Number(q.get('ms')));
</script>`;

// Every present's moment, from the navigation's start.
const presentLog = `window.tumboPresents = [];
(function () {
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    window.tumboPresents.push(performance.now());
    return put.apply(this, args);
  };
})();`;

// CPU seconds of a process and all its descendants, from /proc, with those of the descendants
// that have ended (a closed tab's renderer), which their parents have counted.
function treeCpuSeconds(rootPid) {
  const children = new Map();
  const ticksOf = (stat) => {
    const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return { ppid: Number(f[1]), ticks: Number(f[11]) + Number(f[12]) + Number(f[13]) + Number(f[14]) };
  };
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const { ppid, ticks } = ticksOf(fs.readFileSync(`/proc/${d}/stat`, 'utf8'));
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push({ pid: Number(d), ticks });
    } catch (e) { /* gone */ }
  }
  let total = ticksOf(fs.readFileSync(`/proc/${rootPid}/stat`, 'utf8')).ticks;
  const todo = [rootPid];
  while (todo.length) {
    for (const c of children.get(todo.pop()) || []) {
      total += c.ticks;
      todo.push(c.pid);
    }
  }
  return total / 100; // USER_HZ
}

async function cpuShare(browser, s) {
  const before = treeCpuSeconds(browser.proc.pid);
  const t0 = Date.now();
  await sleep(s * 1000);
  return (100 * (treeCpuSeconds(browser.proc.pid) - before)) / ((Date.now() - t0) / 1000);
}

// The longest run of presents about one fade step apart: a fade's 64 steps.
function fadeLength(times) {
  for (let i = 0; i + 64 <= times.length; i++) {
    const run = times.slice(i, i + 64);
    const gaps = run.slice(1).map((t, k) => t - run[k]);
    if (gaps.every((g) => g > 5 && g < 40)) return run[63] - run[0] + (run[63] - run[0]) / 63;
  }
  return null;
}

const kb = (n) => `${Math.round(n / 1024)} KB`;

function gzippedBytes(files) {
  return files.reduce((n, f) => n + zlib.gzipSync(fs.readFileSync(path.join(site, f)), { level: 9 }).length, 0);
}

async function firstVisit(browser, server) {
  const page = await browser.newPage({ beforeLoad: presentLog });
  await page.goto(`${server.url}?lang=sk`);
  await page.waitFor('window.tumboPresents.length > 0');
  const firstFrame = await page.eval('window.tumboPresents[0]');
  // Done once the service worker has kept every file the page needs offline.
  await page.waitFor(`navigator.serviceWorker.controller !== null &&
    caches.open('tumbo-page').then((c) => c.keys()).then((k) => k.length >= 12)`, 60000);
  await sleep(1000); // anything still on its way
  const sent = server.sent();
  await browser.closePage(page);
  await sleep(3000); // the tab's processes ended
  const share = (re) => Object.entries(sent.files).filter(([f]) => re.test(f)).reduce((n, [, b]) => n + b, 0);
  return {
    bytes: sent.bytes, pictures: share(/^\/pictures\//), drawing: share(/^\/pictures?[._]/),
    icons: share(/icon-.*\.png$/), firstFrame,
  };
}

async function desktopPage(browser) {
  const page = await browser.newPage({ beforeLoad: presentLog });
  await page.send('Emulation.setDeviceMetricsOverride', { width: 1280, height: 800, deviceScaleFactor: 1, mobile: false });
  return page;
}

async function main() {
  const server = await serve(site, 0, { worldJson: null });
  const reference = fs.mkdtempSync(path.join(os.tmpdir(), 'tumbo-reference-'));
  fs.writeFileSync(path.join(reference, 'index.html'), referencePage);
  const referenceServer = await serve(reference);
  const browser = await launch({ windowSize: [1280, 800] });

  const blank = await browser.newPage();
  await sleep(3000);
  const floor = await cpuShare(browser, seconds);
  await browser.closePage(blank);

  const visit = await firstVisit(browser, server);

  const references = {};
  for (const [name, query] of [['clock', 'w=2&h=2&ms=100'], ['fade', 'w=976&h=732&ms=15']]) {
    const page = await desktopPage(browser);
    await page.goto(`${referenceServer.url}?${query}`);
    await sleep(2000);
    references[name] = await cpuShare(browser, seconds);
    await browser.closePage(page);
  }
  await sleep(3000);

  const page = await desktopPage(browser);
  await page.goto(`${server.url}?lang=sk`);
  await page.waitFor('window.tumboPresents.length > 0');
  const intro = await cpuShare(browser, seconds);
  await page.waitFor('document.body.dataset.screen === "intro"');
  await press(page, 'Escape');
  await page.waitFor('document.body.dataset.screen === "menu"');
  // The audio that the first key started is suspended two seconds after its last tone, and the
  // browser closes its output stream some seconds later: until then it costs about 2 %.
  await sleep(12000);
  const menu = await cpuShare(browser, seconds);
  const fadeFrom = await page.eval('performance.now()');
  await press(page, 'S');
  await page.waitFor('document.body.dataset.screen === "game"', 30000);
  await sleep(12000);
  const game = await cpuShare(browser, seconds);
  const fade = fadeLength((await page.eval('window.tumboPresents')).filter((t) => t > fadeFrom));
  const screenSize = await page.eval(`(function () {
    const r = document.getElementById('screen').getBoundingClientRect();
    return Math.round(r.width) + ' × ' + Math.round(r.height);
  })()`);
  await browser.close();
  await server.close();
  await referenceServer.close();
  fs.rmSync(reference, { recursive: true, force: true });

  const above = (v) => `${Math.max(0, v - floor).toFixed(2)} % of one core above the floor`;
  console.log(`Measured ${new Date().toISOString().slice(0, 10)} in headless Chromium at 1280 × 800 (the screen ${screenSize} CSS px), ${seconds} s a figure, a blank page's floor ${floor.toFixed(2)} % of one core`);
  console.log('');
  console.log(`| Web page first visit, transferred by a gzip-serving host (until kept for offline play; the pictures fetched ${kb(visit.pictures)}, the code that draws them ${kb(visit.drawing)}, the install icons ${kb(visit.icons)}) | ${kb(visit.bytes)} |`);
  console.log(`| Web page first frame after navigation | ${Math.round(visit.firstFrame)} ms |`);
  console.log(`| Web page CPU, all browser processes, the intro's first ${seconds} s | ${above(intro)} |`);
  console.log(`| Web page CPU, all browser processes, a running game | ${above(game)} |`);
  console.log(`| Web page CPU, all browser processes, waiting in the menu | ${above(menu)} |`);
  console.log(`| The browser alone, a canvas of the screen's size changing 2 × 2 pixels ten times a second | ${above(references.clock)} |`);
  console.log(`| The browser alone, the same canvas changing whole every 15 ms (a fade that never ends) | ${above(references.fade)} |`);
  console.log(`| Web page 64-step fade of 15 ms steps (span of its presents) | ${fade === null ? 'not found' : Math.round(fade) + ' ms against 960 ms'} |`);
  console.log(`| Web page world-table client, gzipped (world.js, world.css; fetched only where world.json names a table) | ${(gzippedBytes(['world.js', 'world.css']) / 1024).toFixed(1)} KB against 10 KB |`);
}

main().catch((e) => {
  console.error(e.stack);
  process.exit(1);
});
