// The web page in headless Chromium: journeys played in the page and compared pixel for pixel
// with tumbo-headless's screens of the same scripts, the score file kept across reloads, a page
// without storage, the countdown's tones, touch controls, taps on the pegs, and a reload with the
// server gone; and the world table (world_tests.js).
'use strict';
const fs = require('fs');
const path = require('path');
const { launch, serve } = require('./cdp');
const { play, press, shot } = require('./journey');
const {
  tally, check, headlessShots, differingPixels, journeyScript, cleanUp, work, keep,
} = require('./harness');
const pageTests = require('./page_tests');
const replayTests = require('./replay_tests');
const worldTests = require('./world_tests');

const site = process.env.TUMBO_SITE_DIR;
const only = process.argv[2] || '';

// Plays a journey in the page and in tumbo-headless and compares every shot.
async function journey(browser, server, name, { real = false, keepOpen = false, lang = 'sk' } = {}) {
  const script = fs.readFileSync(path.join(__dirname, 'journeys', `${name}.script`), 'utf8');
  const headDir = path.join(work, 'headless', name);
  const pageDir = path.join(keep, name);
  fs.mkdirSync(pageDir, { recursive: true });
  headlessShots(script, headDir, lang);
  const page = await browser.newPage();
  await page.goto(`${server.url}?lang=${lang}${real ? '' : '&clock=test'}`);
  if (real) await page.waitFor('document.body.dataset.screen === "intro"');
  await play(page, script, { real, shotsDir: pageDir });
  const shots = script.split('\n').filter((l) => l.startsWith('shot ')).map((l) => l.slice(5).trim());
  for (const s of shots) {
    const ae = differingPixels(path.join(headDir, s), path.join(pageDir, s));
    check(`${name}: ${s}`, ae === '0', `${ae} pixels differ`);
  }
  if (!keepOpen) await browser.closePage(page);
  return page;
}

// The credits and the button to play again once the program has ended.
async function expectEnded(page, name) {
  const credits = await page.eval(`!document.getElementById("ended").hidden &&
    document.getElementById("credits").textContent`);
  check(`${name}: credits shown`, typeof credits === 'string' && credits.includes('Special thanks to:'), credits);
  const again = await page.eval('document.getElementById("again").textContent');
  check(`${name}: play again`, again === 'Hrať znova', again);
}

// A won game's score is in the table after a reload; the page said nothing about storage.
async function scoresKept(browser, server) {
  const page = await browser.newPage();
  await page.send('Storage.clearDataForOrigin', { origin: server.url.replace(/\/$/, ''), storageTypes: 'all' });
  await page.goto(`${server.url}?clock=test&lang=sk`);
  await play(page, journeyScript('win'));
  await page.goto(`${server.url}?clock=test&lang=sk`);
  const dir = path.join(keep, 'kept');
  fs.mkdirSync(dir, { recursive: true });
  await play(page, journeyScript('level-1-table'), { shotsDir: dir });
  const note = await page.eval('!!document.getElementById("storage")');
  check('scores kept: no storage note', !note);
  await browser.closePage(page);
  // The same table on the scripted host: the win and then the table in one run (the intro
  // skipped only once).
  const tail = journeyScript('level-1-table').split('wait 3000\n').slice(1).join('wait 3000\n');
  const headDir = path.join(work, 'headless', 'kept');
  headlessShots(journeyScript('win') + tail, headDir);
  const ae = differingPixels(path.join(headDir, 'table.png'), path.join(dir, 'table.png'));
  check('scores kept: the table after a reload', ae === '0', `${ae} pixels differ`);
}

// Whether the tab's own copy of the score file holds a name: once another tab's save has been
// read in, so that this tab's next save keeps it.
function scoreFileHolds(name) {
  return `Array.from(FS.readFile('/scores/tumbo.tab'), (c) => String.fromCharCode(c)).join('').includes(${JSON.stringify(name)})`;
}

// Two tabs of the game open at once, each winning a game: neither score is lost, when one saves
// after the other and when both save at the same moment (the name's Enter pressed in both
// together, while each tab's copy of the file holds only the first two entries).
async function twoTabs(browser, server) {
  const first = await browser.newPage();
  await first.send('Storage.clearDataForOrigin', { origin: server.url.replace(/\/$/, ''), storageTypes: 'all' });
  const second = await browser.newPage();
  await first.goto(`${server.url}?clock=test&lang=sk`);
  await second.goto(`${server.url}?clock=test&lang=sk`);
  await second.eval('tumboTest.settle()');
  const asAda = journeyScript('win').replace('type Bob', 'type Ada');
  await play(first, asAda);
  await second.waitFor(scoreFileHolds('Ada')); // the other tab has heard of the save
  await play(second, journeyScript('win'));
  await first.waitFor(scoreFileHolds('Bob'));
  // From the menu, a win up to the typed name, then the Enter that saves it and the rest.
  const again = journeyScript('win').split('wait 3000\n').slice(1).join('wait 3000\n');
  const againAs = (name) => again.replace('type Bob', `type ${name}`);
  const [upToName, saving] = again.split(/(?<=type Bob\n)(?=key Enter\n)/);
  await play(first, upToName.replace('type Bob', 'type Cyd'));
  await play(second, upToName.replace('type Bob', 'type Dee'));
  await Promise.all([play(first, saving), play(second, saving)]);
  await browser.closePage(first);
  await second.goto(`${server.url}?clock=test&lang=sk`);
  const dir = path.join(keep, 'two-tabs');
  fs.mkdirSync(dir, { recursive: true });
  await play(second, journeyScript('level-1-table'), { shotsDir: dir });
  await browser.closePage(second);
  // The two that saved together may have done so in either order.
  const tail = journeyScript('level-1-table').split('wait 3000\n').slice(1).join('wait 3000\n');
  const differences = [['Cyd', 'Dee'], ['Dee', 'Cyd']].map(([a, b]) => {
    const headDir = path.join(work, 'headless', `two-tabs-${a}`);
    headlessShots(asAda + again + againAs(a) + againAs(b) + tail, headDir);
    return differingPixels(path.join(headDir, 'table.png'), path.join(dir, 'table.png'));
  });
  check('two tabs: all four scores in the table', differences.includes('0'), `${differences.join(' or ')} pixels differ`);
}

// Without IndexedDB the game still plays, and the page says that its scores are not kept.
async function noStorage(browser, server) {
  const refuse = `IDBFactory.prototype.open = function () {
    throw new DOMException('refused for the test', 'SecurityError'); };`;
  const page = await browser.newPage({ beforeLoad: refuse });
  await page.goto(`${server.url}?clock=test&lang=sk`);
  await play(page, journeyScript('win'));
  const note = await page.eval('(document.getElementById("storage") || {}).textContent || ""');
  check('no storage: the page says so', /výsledky sa stratia/.test(note), note);
  const screen = await page.eval('document.body.dataset.screen');
  check('no storage: the game goes on to the menu', screen === 'menu', screen);
  await browser.closePage(page);
}

// Taps whatever the page plays into an analyser and keeps, every 20 ms, the loudness and the
// strongest frequency.
const soundTap = `(function () {
  const connect = AudioNode.prototype.connect;
  window.tumboTones = [];
  AudioNode.prototype.connect = function (target, ...rest) {
    if (target instanceof AudioDestinationNode) {
      const a = this.context.createAnalyser();
      a.fftSize = 16384;
      a.smoothingTimeConstant = 0;
      connect.call(this, a);
      const wave = new Float32Array(2048);
      const spectrum = new Float32Array(a.frequencyBinCount);
      const rate = this.context.sampleRate;
      setInterval(function () {
        a.getFloatTimeDomainData(wave);
        let sum = 0;
        for (const v of wave) sum += v * v;
        a.getFloatFrequencyData(spectrum);
        let best = 1;
        for (let i = 1; i < spectrum.length; i++) if (spectrum[i] > spectrum[best]) best = i;
        window.tumboTones.push([performance.now(), Math.sqrt(sum / wave.length), best * rate / a.fftSize]);
      }, 20);
    }
    return connect.call(this, target, ...rest);
  };
})();`;

// The countdown on the page's own clock: four short beeps and a long one at 1000 Hz, silence
// between them.
async function countdownTones(browser, server) {
  const page = await browser.newPage({ beforeLoad: soundTap });
  await page.goto(`${server.url}?lang=sk`);
  await page.waitFor('document.body.dataset.screen === "intro"');
  await press(page, 'Escape');
  await page.waitFor('document.body.dataset.screen === "menu"');
  await press(page, 'S');
  await page.waitFor('document.body.dataset.screen === "game"', 20000);
  // The tap has heard the countdown end: a tenth of a second of silence in the running game.
  await page.waitFor('window.tumboTones.length >= 5 && window.tumboTones.slice(-5).every((s) => s[1] <= 0.01)');
  const samples = await page.eval('window.tumboTones');
  await browser.closePage(page);
  const tones = [];
  let current = null;
  for (const [t, rms, hz] of samples) {
    if (rms > 0.01) {
      if (!current) tones.push((current = { start: t, end: t, hz: [] }));
      current.end = t;
      // The spectrum of a window that also holds silence is blurred: only whole tone windows.
      current.hz.push(hz);
    } else {
      current = null;
    }
  }
  const lengths = tones.map((t) => Math.round(t.end - t.start));
  check('countdown: five tones', tones.length === 5, `tones of ${lengths.join(', ')} ms`);
  tones.forEach((t, i) => {
    const hz = t.hz.slice(2, -2).sort((a, b) => a - b);
    const median = hz.length > 0 ? hz[Math.floor(hz.length / 2)] : 0;
    check(`countdown: tone ${i + 1} at 1000 Hz`, Math.abs(median - 1000) <= 10, `${median} Hz`);
  });
  if (tones.length === 5) {
    check('countdown: the long tone last', lengths[4] > 800 && lengths.slice(0, 4).every((l) => l < 400),
      lengths.join(', '));
  }
}

// A game won and a name typed with the on-screen controls alone, on a touch screen; the
// screens are those of the same keys on the scripted host.
async function touchGame(browser, server) {
  const steps = [
    ['wait', 4000], ['tap', 'Escape'], ['wait', 3000], ['tap', 'Z'], ['wait', 700], ['tap', '1'],
    ['wait', 1500], ['tap', 'S'], ['wait', 9000], ['tap', 'Enter'], ['wait', 200],
    ['tap', 'ArrowRight'], ['wait', 200], ['tap', 'Enter'], ['wait', 3000], ['text', 'Eve'],
    ['wait', 400], ['shot', 'name-typed.png'], ['tap', 'Enter'], ['wait', 600],
    ['shot', 'table.png'], ['tap', 'Enter'], ['wait', 2500], ['shot', 'menu.png'],
  ];
  const scriptNames = { Escape: 'Esc', ArrowRight: 'Right', Enter: 'Enter' };
  const script = steps.map(([what, arg]) => {
    if (what === 'tap') return `key ${scriptNames[arg] || arg}`;
    if (what === 'text') return `type ${arg}`;
    return `${what} ${arg}`;
  }).join('\n') + '\n';
  const headDir = path.join(work, 'headless', 'touch');
  headlessShots(script, headDir);
  const dir = path.join(keep, 'touch');
  fs.mkdirSync(dir, { recursive: true });

  const page = await browser.newPage({ touch: true });
  await page.send('Storage.clearDataForOrigin', { origin: server.url.replace(/\/$/, ''), storageTypes: 'all' });
  await page.goto(`${server.url}?clock=test&lang=sk`);
  await page.eval('tumboTest.settle()');
  for (const [what, arg] of steps) {
    if (what === 'wait') {
      await page.eval(`tumboTest.advance(${arg})`);
    } else if (what === 'tap') {
      const box = await page.eval(`(function () {
        const b = document.querySelector('#controls:not([hidden]) button[data-key="${arg}"]');
        if (!b) return null;
        const r = b.getBoundingClientRect();
        return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
      })()`);
      check(`touch: a button for ${arg}`, box !== null, await page.eval('document.body.dataset.screen'));
      if (!box) break;
      const point = [{ x: box.x, y: box.y }];
      await page.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: point });
      await page.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
      await page.eval('tumboTest.settle()');
    } else if (what === 'text') {
      const field = await page.eval('!document.getElementById("name").hidden && document.activeElement.id');
      check('touch: the name field is focused', field === 'name', String(field));
      for (const ch of arg) {
        await page.send('Input.insertText', { text: ch });
        await page.eval('tumboTest.settle()');
      }
    } else {
      await shot(page, path.join(dir, arg));
      const ae = differingPixels(path.join(headDir, arg), path.join(dir, arg));
      check(`touch: ${arg}`, ae === '0', `${ae} pixels differ`);
    }
  }
  await browser.closePage(page);
}

// Games won by taps on the pegs' columns of the canvas alone, on a touch screen and with a
// mouse; the screens are those of the same taps on the scripted host.
async function pegTaps(browser, server, { touch, level, taps }) {
  const name = touch ? 'peg-taps-touch' : 'peg-taps-mouse';
  const steps = [
    ['wait', 4000], ['key', 'Esc'], ['wait', 3000], ['key', 'Z'], ['wait', 700],
    ['key', String(level)], ['wait', 1500], ['key', 'S'], ['wait', 9000],
  ];
  taps.forEach((x, i) => {
    steps.push(['tap', x], ['wait', 200]);
    if (i === 0) steps.push(['shot', 'lifted.png']);
  });
  steps.push(['wait', 3000], ['shot', 'won.png']);
  const script = steps.map(([what, arg]) => `${what} ${arg}`).join('\n') + '\n';
  const headDir = path.join(work, 'headless', name);
  headlessShots(script, headDir);
  const dir = path.join(keep, name);
  fs.mkdirSync(dir, { recursive: true });

  const page = await browser.newPage({ touch });
  await page.send('Storage.clearDataForOrigin', { origin: server.url.replace(/\/$/, ''), storageTypes: 'all' });
  await page.goto(`${server.url}?clock=test&lang=sk`);
  await page.eval('tumboTest.settle()');
  const keyNames = { Esc: 'Escape' };
  for (const [what, arg] of steps) {
    if (what === 'wait') {
      await page.eval(`tumboTest.advance(${arg})`);
    } else if (what === 'key') {
      await press(page, keyNames[arg] || arg);
      await page.eval('tumboTest.settle()');
    } else if (what === 'tap') {
      // The middle of frame column x, well down the picture, in the page's coordinates.
      const at = await page.eval(`(function () {
        const r = document.getElementById('screen').getBoundingClientRect();
        return { x: r.left + (${arg} + 0.5) * r.width / 640, y: r.top + 300 * r.height / 480 };
      })()`);
      if (touch) {
        await page.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [at] });
        await page.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
      } else {
        const click = { x: at.x, y: at.y, button: 'left', clickCount: 1 };
        await page.send('Input.dispatchMouseEvent', { type: 'mousePressed', ...click });
        await page.send('Input.dispatchMouseEvent', { type: 'mouseReleased', ...click });
      }
      await page.eval('tumboTest.settle()');
    } else {
      await shot(page, path.join(dir, arg));
      const ae = differingPixels(path.join(headDir, arg), path.join(dir, arg));
      check(`${name}: ${arg}`, ae === '0', `${ae} pixels differ`);
    }
  }
  check(`${name}: the game won leads to the name entry`,
    await page.eval('tumboTest.screen()') === 'name_entry', await page.eval('tumboTest.screen()'));
  await browser.closePage(page);
}

// After one visit the page plays with its server gone: the service worker has kept its files,
// and the pictures of both languages are drawn in the page. A browser without workers fetches
// the pictures; offline in a language it never fetched, the page says so and offers the one it
// has.
async function offline(browser) {
  const server = await serve(site, 0, { worldJson: null });
  const noWorkers = 'delete window.Worker;';
  const fetching = await browser.newPage({ beforeLoad: noWorkers });
  await fetching.goto(`${server.url}?lang=en`);
  await fetching.waitFor(`caches.open('tumbo-page').then((c) => c.keys()).then((k) => k.length >= 18)`, 30000);
  await browser.closePage(fetching);
  const page = await browser.newPage();
  await page.goto(`${server.url}?lang=en`);
  await page.waitFor('navigator.serviceWorker.controller !== null');
  await server.close();
  for (const lang of ['en', 'sk']) {
    await page.goto(`${server.url}?lang=${lang}`);
    await page.waitFor('document.body.dataset.screen === "intro"', 20000);
    await press(page, 'Escape');
    const menu = await page.waitFor('document.body.dataset.screen === "menu"', 10000).catch(() => false);
    check(`offline: the page plays in ${lang} with the server gone`, menu);
  }
  await browser.closePage(page);
  const missing = await browser.newPage({ beforeLoad: noWorkers });
  await missing.goto(`${server.url}?lang=sk`);
  const said = await missing.waitFor(`!document.getElementById('missing').hidden &&
    !document.getElementById('other-language').hidden &&
    [document.getElementById('missing-text').textContent, document.getElementById('other-language').href]`, 10000)
    .catch(() => null);
  check('offline without workers: pictures never fetched are said to need one visit online',
    said !== null && /raz načítať so sieťou/.test(said[0]), JSON.stringify(said));
  check('offline without workers: the language at hand is offered', said !== null && /lang=en/.test(said[1]),
    JSON.stringify(said));
  await browser.closePage(missing);
}

async function main() {
  // The page as a host serves it that names no world table, whatever build-web holds.
  const server = await serve(site, 0, { worldJson: null });
  const browser = await launch();
  try {
    if (!only || only === 'journeys') {
      const page = await journey(browser, server, 'game', { keepOpen: true });
      await expectEnded(page, 'game');
      await browser.closePage(page);
      await journey(browser, server, 'real-clock', { real: true });
      await journey(browser, server, 'english', { lang: 'en' });
    }
    if (!only || only === 'sound') await countdownTones(browser, server);
    if (!only || only === 'touch') await touchGame(browser, server);
    if (!only || only === 'taps') {
      await pegTaps(browser, server, { touch: true, level: 2, taps: [130, 320, 10, 639, 320, 416] });
      await pegTaps(browser, server, { touch: false, level: 1, taps: [130, 510] });
    }
    if (!only || only === 'storage') {
      await scoresKept(browser, server);
      await twoTabs(browser, server);
      await noStorage(browser, server);
    }
    if (!only || only === 'offline') await offline(browser);
    const groups = { ...pageTests.groups, ...replayTests.groups, ...worldTests.groups };
    for (const [group, run] of Object.entries(groups)) {
      if (!only || only === group) await run(browser, server);
    }
  } finally {
    await browser.close();
    await server.close();
    cleanUp();
  }
  console.log(`web: ${tally.passed} passed, ${tally.failed} failed`);
  process.exit(tally.failed === 0 ? 0 : 1);
}

main().catch((e) => {
  console.log(`FAIL ${e.stack}`);
  process.exit(1);
});
