// Replays on the page, in headless Chromium: a game won on the page leaves a replay that
// tumbo-headless proves at the time the page showed, and that the page, asked from its list of
// the table's replays, plays back screen for screen as tumbo-headless plays it, with the
// keyboard's keys and with a phone's buttons, writing nothing; replays from an address, dropped
// on the page and chosen, and those that cannot be watched, each with its reason; and the
// waits' contract on the web host, with keys through the browser's input.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');
const { serve } = require('./cdp');
const { play, press, shot } = require('./journey');
const { check, headlessShots, compareShot, journeyScript, shotDirs, freshPage, work } = require('./harness');

const build = process.env.TUMBO_BUILD_DIR;
const site = process.env.TUMBO_SITE_DIR;

async function settled(page) {
  await page.eval('tumboTest.settle()');
}

// A file of the page's program, from its copy of the directory IndexedDB keeps.
async function pageFile(page, file) {
  const text = await page.eval(`(function () {
    const bytes = FS.readFile(${JSON.stringify(file)});
    let t = '';
    for (let i = 0; i < bytes.length; i += 8192) t += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
    return btoa(t);
  })()`);
  return Buffer.from(text, 'base64');
}

async function savedReplays(page) {
  return (await page.eval('FS.readdir("/scores/replays")')).filter((n) => n.endsWith('.tumbo-replay')).sort();
}

// The middle of an element, for a click or a tap.
async function middleOf(page, selector) {
  return page.eval(`(function () {
    const e = document.querySelector(${JSON.stringify(selector)});
    if (!e || e.getClientRects().length === 0) return null;
    const r = e.getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  })()`);
}

async function tap(page, selector, { touch = false } = {}) {
  const at = await middleOf(page, selector);
  check(`a control ${selector}`, at !== null, await page.eval('document.body.dataset.screen'));
  if (!at) return;
  if (touch) {
    await page.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [at] });
    await page.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  } else {
    const click = { ...at, button: 'left', clickCount: 1 };
    await page.send('Input.dispatchMouseEvent', { type: 'mousePressed', ...click });
    await page.send('Input.dispatchMouseEvent', { type: 'mouseReleased', ...click });
  }
}

// What the page does next takes it to another document: the one it is on now is marked, so
// that arrived() waits for the next one, where the program waits (or the page shows why it does
// not run).
async function leaving(page) {
  await page.eval('window.tumboLeft = true');
}
async function arrived(page, condition) {
  await page.waitFor(`!window.tumboLeft && document.readyState === 'complete' && !!window.tumboTest && ${condition}`);
  await settled(page);
}

// The game's page again: its intro comes.
async function atTheGame(page) {
  if (await page.eval(`location.search.includes('replay=')`)) return false;
  await play(page, 'wait 4000\n');
  return page.eval('tumboTest.screen() === "intro"');
}
const watchingPage = 'location.search.includes("replay=")';
const gamePage = '!location.search.includes("replay=")';

// The watcher's script, the same for the page and for tumbo-headless --replay: the countdown,
// the game's clock running, then at twice the pace, paused for a second (nothing moves), going
// on to the disc lifted, and the table with the name typed in; Enter closes it.
const watcherScript = 'wait 3000\nshot countdown.png\nwait 4000\nshot game.png\nkey +\nwait 500\nshot faster.png\n' +
  'key p\nwait 1000\nshot paused.png\nkey p\nwait 100\nshot lifted.png\nwait 6000\nshot table.png\nkey Enter\nwait 2500\n';

// Plays the watcher's script, its keys typed or (on a phone) tapped on the page's buttons.
async function playWatcher(page, shotsDir, touch) {
  const names = { Enter: 'Enter', p: 'p', '+': '+' };
  for (const line of watcherScript.trim().split('\n')) {
    const key = /^key (.+)$/.exec(line);
    if (key && key[1] === 'Enter') await leaving(page); // the table closed, the page goes back
    if (line.startsWith('wait') && await page.eval('!!window.tumboLeft')) {
      // The program ends in this wait, and the page leaves with it.
      await play(page, line).catch(() => {});
    } else if (key && touch) {
      await tap(page, `#controls button[data-key="${names[key[1]]}"]`, { touch: true });
      await settled(page);
    } else {
      await play(page, line, { shotsDir });
    }
  }
}

// Won on the page by its own keys, the replay the page saved (read back after a reload, from
// IndexedDB) proves on the scripted host the time the page's table showed; asked for from the
// page's list, it plays on the page as tumbo-headless --replay plays it, shot for shot, and the
// page is back at the game afterwards with its files as they were.
async function aWinOnThePage(browser, server) {
  const page = await freshPage(browser, server);
  await play(page, journeyScript('win'));
  await leaving(page);
  await page.send('Page.reload');
  await arrived(page, gamePage);
  const names = await savedReplays(page);
  check('a win on the page: one replay kept', names.length === 1, names.join(' '));
  if (names.length !== 1) return;
  const replay = await pageFile(page, `/scores/replays/${names[0]}`);
  const table = await pageFile(page, '/scores/tumbo.tab');
  await browser.closePage(page);
  const shown = table.subarray(16, 26).toString('latin1').replace(/\0[^]*$/, '');
  const dir = path.join(work, 'page-replay');
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, names[0]), replay);
  const proof = spawnSync(path.join(build, 'tumbo-headless'), ['--verify', path.join(dir, names[0])], { encoding: 'utf8' });
  check('a win on the page: tumbo-headless proves the time the page showed',
    proof.status === 0 && proof.stdout.trim().endsWith(`proves ${shown}`), `${shown}: ${proof.stdout}${proof.stderr}`);

  for (const [how, touch, size] of [['keys', false, [1280, 800, 1]], ['phone', true, [390, 844, 3]]]) {
    const { pageDir, headDir } = shotDirs(`watched-${how}`);
    if (how === 'keys') {
      headlessShots(watcherScript, headDir, 'sk',
        { args: ['--replay', 'watched.tumbo-replay'], put: { 'tumbo.tab': table, 'watched.tumbo-replay': replay } });
    } else {
      fs.cpSync(shotDirs('watched-keys').headDir, headDir, { recursive: true });
    }
    const watcher = await freshPage(browser, server, { touch, size, keepStorage: true });
    await tap(watcher, '#replays', { touch });
    await leaving(watcher);
    await tap(watcher, '#replay-list button', { touch });
    await arrived(watcher, watchingPage);
    const facts = await watcher.eval(`[location.search, tumboTest.screen(), [...document.querySelectorAll('#controls button')]
      .map((b) => b.dataset.key).join(' '), (document.getElementById('watch') || {}).textContent || '']`);
    check(`watched with ${how}: the entry of the list`, facts[0].endsWith('&replay=1:1') && facts[1] === 'watch', facts.join(' | '));
    if (touch) check('watched on a phone: the watcher\'s buttons', facts[2] === '- + p Escape', facts[2]);
    else check('watched with keys: the watcher\'s keys told', /^Záznam: Esc .*, p .*, − .*, \+ /.test(facts[3]), facts[3]);
    await playWatcher(watcher, pageDir, touch);
    for (const s of watcherScript.split('\n').filter((l) => l.startsWith('shot ')).map((l) => l.slice(5))) {
      compareShot(`watched with ${how}: ${s}`, path.join(headDir, s), path.join(pageDir, s));
    }
    await arrived(watcher, gamePage);
    check(`watched with ${how}: back at the game`, await atTheGame(watcher));
    const after = await savedReplays(watcher);
    const tableAfter = await pageFile(watcher, '/scores/tumbo.tab');
    check(`watched with ${how}: nothing written`, after.join() === names.join() && tableAfter.equals(table), after.join(' '));
    await browser.closePage(watcher);
  }
}

// ---- replays from elsewhere ----

// A replay from the scripted host's win, and files made from it that cannot be watched.
function replayFiles(dir) {
  const headDir = path.join(work, 'headless', 'replay-source');
  headlessShots(journeyScript('win'), headDir);
  const name = fs.readdirSync(path.join(headDir, 'replays')).find((n) => n.endsWith('.tumbo-replay'));
  const good = fs.readFileSync(path.join(headDir, 'replays', name), 'latin1');
  const lines = good.split('\n');
  const keys = Number(lines[5].slice(5));
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'good.tumbo-replay'), good, 'latin1');
  fs.writeFileSync(path.join(dir, 'bad.tumbo-replay'), good.replace('\nlevel 1\n', '\nlevel 9\n'), 'latin1');
  fs.writeFileSync(path.join(dir, 'big.tumbo-replay'), good + 'x'.repeat(1024 * 1024), 'latin1');
  // The last key gone: the game waits for a key the replay does not have.
  const short = [...lines.slice(0, 5), `keys ${keys - 1}`, lines[6].replace(/\d+E$/, ''), ...lines.slice(7)];
  fs.writeFileSync(path.join(dir, 'short.tumbo-replay'), short.join('\n'), 'latin1');
  return path.join(dir, 'good.tumbo-replay');
}

// Each way to a replay from a game's page: an address (?replay=), a file dropped on the page,
// a file chosen from the list; a replay that plays shows the watcher's screen with the
// replay's countdown, and Esc leads back to the game; one that cannot be watched says why (the
// line, the file's limit, the server's answer, CORS, a game that does not play to its end), and
// its button leads back to the game.
async function replaysFromElsewhere(browser, server) {
  const dir = path.join(work, 'replay-files');
  const good = replayFiles(dir);
  const { headDir } = shotDirs('replay-from-elsewhere');
  headlessShots('wait 3000\nshot countdown.png\nkey Esc\n', headDir, 'sk', { args: ['--replay', good] });
  const withCors = await serve(dir, 0, { cors: true });
  const withoutCors = await serve(dir);
  const address = (s, f) => `${server.url}?clock=test&lang=sk&replay=${encodeURIComponent(s.url + f)}`;
  const byAddress = (url) => async (page) => {
    await leaving(page);
    await page.send('Page.navigate', { url });
  };
  const dropped = async (page) => {
    await leaving(page);
    const at = await middleOf(page, '#screen');
    const data = { items: [], files: [good], dragOperationsMask: 1 };
    for (const type of ['dragEnter', 'dragOver', 'drop']) await page.send('Input.dispatchDragEvent', { type, ...at, data });
  };
  const chosen = async (page) => {
    await page.send('Page.setInterceptFileChooserDialog', { enabled: true });
    const opened = new Promise((resolve) => page.on('Page.fileChooserOpened', resolve));
    await tap(page, '#replays');
    await tap(page, '#replay-open');
    const { backendNodeId } = await opened;
    await leaving(page);
    await page.send('DOM.setFileInputFiles', { files: [good], backendNodeId });
  };
  const cases = [
    ['an address that allows the page (CORS)', byAddress(address(withCors, 'good.tumbo-replay')), null],
    ['a file dropped on the page', dropped, null],
    ['a file chosen', chosen, null],
    ['an address of another site that does not allow it', byAddress(address(withoutCors, 'good.tumbo-replay')), /CORS/],
    ['an address with nothing there', byAddress(address(withCors, 'none.tumbo-replay')), /Server odpovedá 404/],
    ['a file that is not a replay', byAddress(address(withCors, 'bad.tumbo-replay')), /bad\.tumbo-replay, line 3: a level from 1 to 8/],
    ['a file over a megabyte', byAddress(address(withCors, 'big.tumbo-replay')), /big\.tumbo-replay, line \d+: larger than 1 MB/],
    ['a replay whose keys end before its game', byAddress(address(withCors, 'short.tumbo-replay')), /nedohrá do konca/],
    ['an entry of the table with no replay', async (page) => {
      await play(page, 'wait 4000\nkey Esc\nwait 3000\nkey T\nwait 2500\n'); // the table made
      await byAddress(`${server.url}?clock=test&lang=sk&replay=3:1`)(page);
    }, /entry 1 of level 3 \( B R I X, 9:59:59\.9\) has no replay/],
  ];
  for (const [what, ask, says] of cases) {
    const page = await freshPage(browser, server);
    await ask(page);
    if (!says) {
      await arrived(page, 'true');
      check(`${what}: watched`, await page.eval('tumboTest.screen()') === 'watch');
      const { pageDir } = shotDirs('replay-from-elsewhere');
      await play(page, 'wait 3000\n');
      const file = `${what.replace(/[^a-z]+/g, '-')}.png`;
      await shot(page, path.join(pageDir, file));
      compareShot(`${what}: its countdown`, path.join(headDir, 'countdown.png'), path.join(pageDir, file));
      await leaving(page);
      await press(page, 'Escape');
      await arrived(page, gamePage);
      check(`${what}: Esc goes back to the game`, await atTheGame(page));
    } else {
      await arrived(page, 'true');
      await play(page, 'wait 20000\n'); // as long as a game that goes elsewhere takes to show it
      const told = await page.waitFor(`!document.getElementById('ended').hidden &&
        [document.getElementById('credits').textContent, document.getElementById('again').textContent]`, 20000).catch(() => null);
      check(`${what}: the page says why`, told !== null && says.test(told[0]) && /^Záznam sa nedá pozrieť/.test(told[0]),
        JSON.stringify(told));
      await leaving(page);
      await tap(page, '#again');
      await arrived(page, gamePage);
      check(`${what}: its button goes back to the game`, told !== null && told[1] === 'Hrať' && await atTheGame(page));
    }
    await browser.closePage(page);
  }
  await withCors.close();
  await withoutCors.close();
}

// ---- the waits' contract ----

// The contract's program on the web host, served with the page's own files around it, on the
// page's own clock: each case's Enter is pressed through the browser's input when the page asks
// for it, and the report lines come back the same way.
async function waitContract(browser) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tumbo-contract-'));
  fs.cpSync(site, dir, { recursive: true });
  for (const f of ['tumbo.js', 'tumbo.wasm']) fs.copyFileSync(path.join(process.env.TUMBO_WEB_CONTRACT_DIR, f), path.join(dir, f));
  const server = await serve(dir);
  const page = await browser.newPage();
  const lines = [];
  const over = new Promise((resolve) => {
    page.on('Runtime.bindingCalled', async ({ name, payload }) => {
      if (name !== 'tumboContract') return;
      const asked = JSON.parse(payload);
      if (asked.key) await press(page, asked.key);
      if (asked.report === undefined) return;
      lines.push(asked.report);
      if (asked.report === 'contract: page open') await press(page, ' ');
      else if (asked.report.startsWith('contract: ')) resolve();
    });
  });
  await page.send('Runtime.addBinding', { name: 'tumboContract' });
  await page.goto(`${server.url}?lang=sk`);
  const ended = await Promise.race([over.then(() => true), new Promise((r) => setTimeout(r, 90000, false))]);
  check('the waits\' contract on the page: every case ran', ended, lines.join('\n'));
  for (const line of lines.filter((l) => l.startsWith('case '))) check(`the waits' contract on the page: ${line}`, /: passed$/.test(line));
  check('the waits\' contract on the page: contract: all passed', lines[lines.length - 1] === 'contract: all passed', lines.join('\n'));
  const end = await page.waitFor(`!document.getElementById('ended').hidden && document.title`, 10000).catch(() => null);
  check('the waits\' contract on the page: the quit ends the program', end === 'Tumbo', String(end));
  await browser.closePage(page);
  await server.close();
  fs.rmSync(dir, { recursive: true, force: true });
}

module.exports = {
  groups: {
    replays: async (browser, server) => {
      await aWinOnThePage(browser, server);
      await replaysFromElsewhere(browser, server);
    },
    contract: waitContract,
  },
};
