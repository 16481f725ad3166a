// The web page's budgets, measured in headless Chromium in one sitting, in a 1280 x 800 window:
//   transfer     the bytes a gzip-serving host (tests/web/serve.js) sends for a first visit in
//                one language, until the service worker has kept the page for offline play
//                (install icons included), with the pictures' and the icons' shares
//   first frame  from the navigation's start to the first present
//   CPU share    of all the browser's processes over 30 s each: a blank page (the floor), the
//                intro from its start, a running game, the menu; each given above the floor
//   fade         the span of a 64-step fade's presents, against 960 ms
'use strict';
const fs = require('fs');
const { launch, serve, sleep } = require('../tests/web/cdp');
const { press } = require('../tests/web/journey');

const site = process.argv[2];
const seconds = Number(process.env.TUMBO_BENCH_SECONDS || 30);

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

async function firstVisit(browser, server) {
  const page = await browser.newPage({ beforeLoad: presentLog });
  await page.goto(`${server.url}?lang=sk`);
  await page.waitFor('window.tumboPresents.length > 0');
  const firstFrame = await page.eval('window.tumboPresents[0]');
  // Done once the service worker has kept every file the page needs offline.
  await page.waitFor(`navigator.serviceWorker.controller !== null &&
    caches.open('tumbo-page').then((c) => c.keys()).then((k) => k.length >= 10)`, 60000);
  await sleep(1000); // anything still on its way
  const sent = server.sent();
  await browser.closePage(page);
  await sleep(3000); // the tab's processes ended
  const share = (re) => Object.entries(sent.files).filter(([f]) => re.test(f)).reduce((n, [, b]) => n + b, 0);
  return { bytes: sent.bytes, pictures: share(/\.data$/), icons: share(/icon-.*\.png$/), firstFrame };
}

async function main() {
  const server = await serve(site);
  const browser = await launch({ windowSize: [1280, 800] });
  const visit = await firstVisit(browser, server);

  const blank = await browser.newPage();
  await sleep(2000);
  const floor = await cpuShare(browser, seconds);
  await browser.closePage(blank);

  const page = await browser.newPage({ beforeLoad: presentLog });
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
  const presents = await page.eval('window.tumboPresents');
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
  void presents;

  const above = (v) => `${Math.max(0, v - floor).toFixed(2)} % of one core above the floor (${v.toFixed(2)} %)`;
  console.log(`Measured ${new Date().toISOString().slice(0, 10)}, headless Chromium in a 1280 × 800 window (the screen ${screenSize} CSS px), ${seconds} s a figure, a blank page's floor ${floor.toFixed(2)} % of one core`);
  console.log('');
  console.log(`| Web page first visit, transferred by a gzip-serving host (a visit in one language, until kept offline; pictures ${kb(visit.pictures)}, install icons ${kb(visit.icons)}) | ${kb(visit.bytes)} |`);
  console.log(`| Web page first frame after navigation | ${Math.round(visit.firstFrame)} ms |`);
  console.log(`| Web page CPU, all browser processes, the intro from its start | ${above(intro)} |`);
  console.log(`| Web page CPU, all browser processes, a running game | ${above(game)} |`);
  console.log(`| Web page CPU, all browser processes, waiting in the menu | ${above(menu)} |`);
  console.log(`| Web page 64-step fade of 15 ms steps (span of its presents) | ${fade === null ? 'not found' : Math.round(fade) + ' ms against 960 ms'} |`);
}

main().catch((e) => {
  console.error(e.stack);
  process.exit(1);
});
