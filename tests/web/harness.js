// What the web tests share: the tally of checks, tumbo-headless's shots of a script, the pixel
// comparison, and a page played beside the scripted host step by step.
'use strict';
const { spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { play, shot } = require('./journey');

const build = process.env.TUMBO_BUILD_DIR;
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tumbo-web-'));
const keep = path.join(build, 'web-journeys');
const tally = { passed: 0, failed: 0 };

function check(name, ok, detail = '') {
  if (ok) {
    tally.passed++;
  } else {
    tally.failed++;
    console.log(`FAIL [${name}] ${detail}`);
  }
}

// The scripted host's screens of a script, in a fresh directory with the game's pictures (and
// the files of `put`, by name); `args` go before the script's name (--replay FILE).
function headlessShots(script, dir, lang = 'sk', { args = [], put = {} } = {}) {
  for (const sub of ['', 'en']) {
    fs.mkdirSync(path.join(dir, sub), { recursive: true });
    for (const f of fs.readdirSync(path.join(build, 'play', sub))) {
      if (f.endsWith('.tmb')) fs.copyFileSync(path.join(build, 'play', sub, f), path.join(dir, sub, f));
    }
  }
  for (const [name, bytes] of Object.entries(put)) fs.writeFileSync(path.join(dir, name), bytes);
  fs.writeFileSync(path.join(dir, 'script'), script);
  spawnSync(path.join(build, 'tumbo-headless'), ['--lang', lang, ...args, 'script'], { cwd: dir, timeout: 120000 });
}

function differingPixels(a, b) {
  const r = spawnSync('compare', ['-metric', 'AE', a, b, 'null:'], { encoding: 'utf8' });
  return r.stderr.trim();
}

function journeyScript(name) {
  return fs.readFileSync(path.join(__dirname, 'journeys', `${name}.script`), 'utf8');
}

// Where a test keeps the page's shots (build/web-journeys/NAME) and the scripted host's.
function shotDirs(name) {
  const pageDir = path.join(keep, name);
  const headDir = path.join(work, 'headless', name);
  fs.mkdirSync(pageDir, { recursive: true });
  return { pageDir, headDir };
}

// Plays `steps` in the page and the scripted host side by side and compares every shot. A step
// is script text for both, { page: async (page) => ... } for the page alone (what the scripted
// host has no command for: a hidden tab, a click, a reload), or { headless: 'text' } for the
// scripted host alone (the key the page is to give itself).
async function twin(page, name, steps, { lang = 'sk' } = {}) {
  const { pageDir, headDir } = shotDirs(name);
  let script = '';
  for (const step of steps) {
    if (typeof step === 'string') {
      await play(page, step, { shotsDir: pageDir });
      script += step.endsWith('\n') ? step : step + '\n';
    } else if (step.page) {
      await step.page(page);
      await page.eval('tumboTest.settle()');
    } else {
      script += step.headless.endsWith('\n') ? step.headless : step.headless + '\n';
    }
  }
  headlessShots(script, headDir, lang);
  const shots = script.split('\n').filter((l) => l.startsWith('shot ')).map((l) => l.slice(5).trim());
  for (const s of shots) compareShot(`${name}: ${s}`, path.join(headDir, s), path.join(pageDir, s));
}

// The page's shot against the scripted host's; on a difference the scripted host's is kept
// beside the page's (NAME.expected.png) to look at.
function compareShot(what, expected, got) {
  const ae = differingPixels(expected, got);
  check(what, ae === '0', `${ae} pixels differ`);
  if (ae !== '0' && fs.existsSync(expected)) fs.copyFileSync(expected, got.replace(/\.png$/, '.expected.png'));
}

// A page on the test clock with this origin's storage cleared first, at a given size (CSS width,
// height and device scale) and as a touch screen or not, settled at the program's first wait.
async function freshPage(browser, server, { lang = 'sk', touch = false, size = null, beforeLoad = null, keepStorage = false } = {}) {
  const page = await browser.newPage({ touch, beforeLoad });
  if (!keepStorage) {
    await page.send('Storage.clearDataForOrigin', { origin: server.url.replace(/\/$/, ''), storageTypes: 'all' });
  }
  if (size) {
    await page.send('Emulation.setDeviceMetricsOverride', {
      width: size[0], height: size[1], deviceScaleFactor: size[2] || 1, mobile: touch,
    });
  }
  await page.goto(`${server.url}?clock=test&lang=${lang}`);
  await page.eval('tumboTest.settle()');
  return page;
}

function cleanUp() {
  fs.rmSync(work, { recursive: true, force: true });
}

module.exports = {
  tally, check, headlessShots, differingPixels, compareShot, journeyScript, shotDirs, twin, freshPage, cleanUp,
  shot, work, keep,
};
