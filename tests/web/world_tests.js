// The world table on the page, with a real tumbo-server (SQLite, a free port, the page's origin
// allowed): a won game is sent after the player's yes, the server lists it and the page's view
// shows it; offline the replay waits and goes once the page is online again, or at its next
// start; a refusal is said once and never sent again; an assisted game is shown so, its name as
// text; and a page whose host names no world
// table (or a bad one) fetches nothing for it. The view's shots at desktop and phone sizes in
// both languages are kept in build/web-journeys/world/.
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const { serve } = require('./cdp');
const { play } = require('./journey');
const { check, journeyScript, freshPage, keep } = require('./harness');

const site = process.env.TUMBO_SITE_DIR;
const build = process.env.TUMBO_BUILD_DIR;
const shots = path.join(keep, 'world');

// A win as `name` from the intro, and from the menu for a page that has played already.
const win = (name) => journeyScript('win').replace('type Bob', `type ${name}`);
const winAgain = (name) => win(name).split('wait 3000\n').slice(1).join('wait 3000\n');

// tumbo-server on a free port (or `port`) over an SQLite file in `dir`, up once it says where.
function startServer(dir, origin, port = 0) {
  const proc = spawn(path.join(build, 'tumbo-server'), ['--listen', `127.0.0.1:${port}`,
    '--database', path.join(dir, 'world.sqlite'), '--allow-origin', origin], { stdio: ['ignore', 'pipe', 'pipe'] });
  return new Promise((resolve, reject) => {
    let said = '';
    const heard = (d) => {
      said += d;
      const m = /serving (http:\/\/127\.0\.0\.1:\d+\/)/.exec(said);
      if (m) {
        resolve({
          url: m[1],
          stop: () => new Promise((done) => {
            if (proc.exitCode !== null) done();
            proc.on('exit', done);
            proc.kill('SIGTERM');
          }),
        });
      }
    };
    proc.stdout.on('data', heard);
    proc.stderr.on('data', heard);
    proc.on('exit', (code) => reject(new Error(`tumbo-server ended with ${code}: ${said}`)));
  });
}

function getJson(url) {
  return new Promise((resolve, reject) => {
    http.get(url, (res) => {
      let text = '';
      res.on('data', (d) => { text += d; });
      res.on('end', () => resolve(JSON.parse(text)));
    }).on('error', reject);
  });
}

// The server's list of difficulty 1, waited for until `name` is in it (or not, after a look).
async function listedOnServer(server, name, { wait = true } = {}) {
  for (;;) {
    const list = await getJson(`${server.url}api/v1/tables/1?limit=100`);
    const entry = list.entries.find((e) => e.name === name);
    if (entry || !wait) return entry || null;
    await new Promise((r) => setTimeout(r, 100));
  }
}

// The requests a page makes, from before its first one.
function watchRequests(page) {
  const seen = [];
  page.on('Network.requestWillBeSent', (p) => seen.push({ url: p.request.url, method: p.request.method }));
  return seen;
}

async function clickOn(page, selector) {
  const at = await page.eval(`(function () {
    const b = document.querySelector(${JSON.stringify(selector)});
    if (!b || b.offsetParent === null) return null;
    const r = b.getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  })()`);
  check(`world: ${selector} is there to press`, at !== null);
  if (!at) return;
  const click = { x: at.x, y: at.y, button: 'left', clickCount: 1 };
  await page.send('Input.dispatchMouseEvent', { type: 'mousePressed', ...click });
  await page.send('Input.dispatchMouseEvent', { type: 'mouseReleased', ...click });
}

async function tapOn(page, selector) {
  const at = await page.eval(`(function () {
    const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  })()`);
  await page.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [at] });
  await page.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
}

async function look(page, name) {
  fs.mkdirSync(shots, { recursive: true });
  const { data } = await page.send('Page.captureScreenshot', { format: 'png' });
  fs.writeFileSync(path.join(shots, `${name}.png`), Buffer.from(data, 'base64'));
}

// The rows of the view's list: [rank, name, time, date], and whether each is one of this page's.
const viewRows = `[...document.querySelectorAll('#world tbody tr')].map((r) => [r.cells[0].textContent,
  r.querySelector('.name').textContent, r.cells[2].textContent, r.querySelector('.date').textContent,
  r.className === 'mine'])`;
const waitingText = `document.querySelector('#world .waiting').textContent`;

async function setOffline(page, offline) {
  await page.send('Network.emulateNetworkConditions', { offline, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
  await page.waitFor(`navigator.onLine === ${!offline}`);
}

async function worldTable(browser) {
  const world = { json: null };
  const pages = await serve(site, 0, { worldJson: () => world.json });
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tumbo-world-'));
  let server = await startServer(dir, pages.url.replace(/\/$/, ''));
  world.json = JSON.stringify({ url: server.url });
  try {
    // The desktop: a win, and at the menu the question, which says what goes; the yes sends it,
    // the server lists it, and the view beside the screen shows it as this page's.
    let page = await freshPage(browser, pages, { size: [1280, 800, 1] });
    await page.waitFor('document.body.dataset.world === "on" && !!document.getElementById("world")');
    await play(page, win('Bob'));
    const question = await page.waitFor(`!document.querySelector('#world .ask').hidden &&
      document.querySelector('#world .ask').textContent`);
    check('world: the question names the table and what is sent',
      question.includes(new URL(server.url).host) && /meno/.test(question) && /klávesy/.test(question) && /Nič iné/.test(question),
      question);
    await look(page, 'desktop-question-sk');
    await clickOn(page, '#world .ask button');
    check('world: a press in the view leaves the keys with the game',
      await page.eval('document.activeElement.id') === 'screen', await page.eval('document.activeElement.id'));
    const bob = await listedOnServer(server, 'Bob');
    const rows = await page.waitFor(`(function () { const r = ${viewRows};
      return r.some((row) => row[1] === 'Bob' && row[4]) && r; })()`);
    const row = rows.find((r) => r[1] === 'Bob');
    check('world: the view shows the listed game as the server has it',
      row[0] === String(bob.rank) && row[2] === bob.time && row[3] !== '', JSON.stringify(rows));
    const places = await page.eval(`(function () {
      const s = document.getElementById('screen').getBoundingClientRect();
      const w = document.getElementById('world').getBoundingClientRect();
      return { overlap: s.right > w.left && s.left < w.right && s.bottom > w.top && s.top < w.bottom,
        w: s.width, h: s.height };
    })()`);
    check('world: on a desktop the view stands beside the screen', !places.overlap, JSON.stringify(places));
    check('world: the screen stays at least 960 × 720 beside it', places.w >= 960 && places.h >= 720, JSON.stringify(places));
    await look(page, 'desktop-sk');

    // Offline the next win waits; online again, it goes.
    await page.send('Network.enable');
    await setOffline(page, true);
    await play(page, winAgain('Ada'));
    const waiting = await page.waitFor(`/ 1\\./.test(${waitingText}) && ${waitingText}`);
    check('world: offline the view says a game waits', /Bez siete/.test(waiting), waiting);
    check('world: offline nothing reached the server', await listedOnServer(server, 'Ada', { wait: false }) === null);
    check('world: the question is asked once', await page.eval(`document.querySelector('#world .ask').hidden`));
    await setOffline(page, false);
    await listedOnServer(server, 'Ada');
    await page.waitFor(`${waitingText} === ''`);

    // With the server down the next win waits for the page's next start.
    await server.stop();
    await play(page, winAgain('Cyd'));
    await page.waitFor(`/ 1\\./.test(${waitingText})`);
    await browser.closePage(page);
    server = await startServer(dir, pages.url.replace(/\/$/, ''), new URL(server.url).port);
    page = await freshPage(browser, pages, { size: [1280, 800, 1], keepStorage: true });
    await listedOnServer(server, 'Cyd');

    // A replay the server refuses (its time is not what its keys give) is said once and never
    // sent again.
    await page.eval(`new Promise((done) => {
      const open = indexedDB.open('/scores');
      open.onsuccess = () => {
        const files = open.result.transaction(['FILE_DATA'], 'readwrite').objectStore('FILE_DATA');
        const replays = files.getAllKeys(IDBKeyRange.bound('/scores/replays/', '/scores/replays/\\uffff'));
        replays.onsuccess = () => {
          const one = replays.result.find((k) => k.endsWith('.tumbo-replay'));
          const got = files.get(one);
          got.onsuccess = () => {
            const text = new TextDecoder().decode(got.result.contents).replace(/^time .*$/m, 'time 0:00:01.0');
            files.put({ ...got.result, timestamp: new Date(), contents: new TextEncoder().encode(text) },
              '/scores/replays/1-0000010-00000000.tumbo-replay');
            files.transaction.oncomplete = () => { open.result.close(); done(); };
          };
        };
      };
    })`);
    let requests = watchRequests(page);
    await page.send('Network.enable');
    await page.send('Page.reload');
    const refusal = await page.waitFor(`(document.getElementById('world-note') || {}).textContent`);
    check('world: a refusal is said, with the server\'s reason',
      /odmietla hru na obtiažnosti 1 s časom 0:00:01\.0: the game gives/.test(refusal), refusal);
    await look(page, 'desktop-refused-sk');
    check('world: the refused replay was sent once', requests.filter((r) => r.method === 'POST').length === 1,
      JSON.stringify(requests.filter((r) => r.method === 'POST')));
    await page.waitFor(`${waitingText} === ''`);
    requests = watchRequests(page);
    await page.send('Page.reload');
    await page.waitFor('document.body.dataset.world === "on" && !!window.tumboWorld');
    await page.waitFor(`document.querySelector('#world tbody tr') !== null`);
    check('world: a refused replay is not sent again', requests.every((r) => r.method !== 'POST'),
      JSON.stringify(requests.filter((r) => r.method === 'POST')));
    check('world: a refusal is said only once', await page.eval(`!document.getElementById('world-note')`));

    // A game with keys faster than a person's, by a name that looks like markup: listed apart
    // as assisted, and the view shows it so, the name as the text it is.
    const quick = 'key Right\nkey Left\nwait 40\n'.repeat(12);
    await play(page, win('<b>Eve</b>').replace('key Enter\nwait 200\nkey Right', `${quick}key Enter\nwait 200\nkey Right`));
    const assisted = await getJson(`${server.url}api/v1/tables/1?assisted=true`);
    const eve = await page.waitFor(`(function () { const r = ${viewRows};
      return r.find((row) => row[1] === '<b>Eve</b>' && row[4]); })()`);
    check('world: the assisted game is listed apart', assisted.entries.some((e) => e.name === '<b>Eve</b>'),
      JSON.stringify(assisted));
    check('world: the view marks it assisted', await page.eval(`!!document.querySelector('#world tr.mine .assisted')`),
      JSON.stringify(eve));
    check('world: a name is shown as text', await page.eval(`!document.querySelector('#world tbody b')`));
    await look(page, 'desktop-assisted-sk');
    await browser.closePage(page);

    // Looked at: the view beside the screen in English, and on a phone, opened from the bar
    // and closed again, in both languages.
    page = await freshPage(browser, pages, { size: [1280, 800, 1], keepStorage: true, lang: 'en' });
    await play(page, 'wait 4000\nkey Esc\nwait 3000\n');
    await page.waitFor(`document.querySelectorAll('#world tbody tr').length === 3`);
    await look(page, 'desktop-en');
    await browser.closePage(page);
    // Where the view is not shown from the start the question shows it by itself: beside the
    // screen on a desktop, over the play area on a phone. A no hides it again, and nothing is sent.
    const askers = [
      ['a desktop of 1024 × 768', 'Fay', { size: [1024, 768, 1] }],
      ['a phone', 'Gus', { touch: true, size: [390, 844, 3] }],
    ];
    for (const [where, name, how] of askers) {
      page = await freshPage(browser, pages, { ...how, keepStorage: true });
      await page.eval(`localStorage.removeItem('tumbo-world-send:${server.url}')`);
      await page.waitFor('!!document.getElementById("world-button")');
      const closed = await page.eval(`getComputedStyle(document.getElementById('world')).display`);
      check(`world on ${where}: hidden until asked for`, closed === 'none', closed);
      await play(page, win(name));
      await page.waitFor(`getComputedStyle(document.getElementById('world')).display !== 'none' &&
        !document.querySelector('#world .ask').hidden`);
      const covers = await page.eval(`(function () {
        const s = document.getElementById('screen').getBoundingClientRect();
        const w = document.getElementById('world').getBoundingClientRect();
        return s.right > w.left && s.left < w.right && s.bottom > w.top && s.top < w.bottom;
      })()`);
      check(`world on ${where}: the question ${how.touch ? 'over the play area' : 'beside the screen'}`, covers === !!how.touch);
      await look(page, `${how.touch ? 'phone' : 'desktop-1024'}-question-sk`);
      if (how.touch) await tapOn(page, '#world .ask button + button');
      else await clickOn(page, '#world .ask button + button');
      const answered = await page.waitFor(`getComputedStyle(document.getElementById('world')).display === 'none' &&
        [localStorage.getItem('tumbo-world-send:${server.url}'), document.activeElement.id]`);
      check(`world on ${where}: a no hides the view and leaves the keys with the game`,
        answered[0] === 'no' && answered[1] === 'screen', JSON.stringify(answered));
      check(`world on ${where}: after a no nothing is sent`, await listedOnServer(server, name, { wait: false }) === null);
      await browser.closePage(page);
    }
    for (const lang of ['sk', 'en']) {
      page = await freshPage(browser, pages, { touch: true, size: [390, 844, 3], keepStorage: true, lang });
      await play(page, 'key Esc\nwait 3000\n');
      await page.waitFor('!!document.getElementById("world-button")');
      await tapOn(page, '#world-button');
      await page.waitFor(`document.querySelectorAll('#world tbody tr').length === 3`);
      await look(page, `phone-${lang}`);
      await tapOn(page, '#world header button');
      const after = await page.waitFor(`getComputedStyle(document.getElementById('world')).display === 'none' &&
        document.activeElement.id`);
      check(`world on a phone (${lang}): closed, the screen has the keys again`, after === 'screen', after);
      await browser.closePage(page);
    }
    // On a phone the sheet and the list of replays share the play area: the one asked for last
    // is the one in front.
    page = await freshPage(browser, pages, { touch: true, size: [390, 844, 3], keepStorage: true });
    await page.waitFor('!!document.getElementById("world-button")');
    const front = `[getComputedStyle(document.getElementById('world')).display !== 'none',
      !document.getElementById('replay-panel').hidden]`;
    for (const [button, want] of [['#world-button', [true, false]], ['#replays', [false, true]],
      ['#world-button', [true, false]]]) {
      await tapOn(page, button);
      await page.waitFor(`(function () { const f = ${front}; return f[0] !== f[1]; })()`);
      const got = await page.eval(front);
      check(`world on a phone: after ${button} the ${want[0] ? 'sheet' : 'replays'} in front`,
        got[0] === want[0] && got[1] === want[1], JSON.stringify(got));
    }
    await browser.closePage(page);
  } finally {
    await server.stop();
    await pages.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// No world.json, or one that names no address the page may call: the page has no world table,
// fetches nothing for one, and plays as ever.
async function noWorldTable(browser) {
  const cases = [
    ['none', null],
    ['not JSON', 'https://world.example.org/'],
    ['no url', '{"address": "https://world.example.org/"}'],
    ['another scheme', '{"url": "ftp://127.0.0.1:8650/"}'],
    ['plain http elsewhere', '{"url": "http://world.example.org/"}'],
    ['a script', '{"url": "javascript:alert(1)"}'],
    ['a password', '{"url": "https://player:secret@world.example.org/"}'],
  ];
  for (const [name, json] of cases) {
    const pages = await serve(site, 0, { worldJson: json });
    const page = await browser.newPage();
    const requests = watchRequests(page);
    await page.send('Network.enable');
    await page.send('Storage.clearDataForOrigin', { origin: pages.url.replace(/\/$/, ''), storageTypes: 'all' });
    await page.goto(`${pages.url}?clock=test&lang=sk`);
    await page.waitFor('document.body.dataset.world === "none"');
    if (json === null) await play(page, win('Bob'));
    const elsewhere = requests.filter((r) => !r.url.startsWith(pages.url) && !/^(data|blob):/.test(r.url));
    const world = requests.filter((r) => /\/world\.(js|css)$/.test(r.url));
    check(`no world table (${name}): nothing fetched for one`, elsewhere.length === 0 && world.length === 0,
      JSON.stringify(elsewhere.concat(world)));
    check(`no world table (${name}): nothing shown`,
      await page.eval('!document.getElementById("world") && !document.getElementById("world-button")'));
    if (json === null) check('no world table: the won game goes on to the menu', await page.eval('tumboTest.screen()') === 'menu');
    await browser.closePage(page);
    await pages.close();
  }
}

module.exports = { groups: { world: worldTable, 'no-world': noWorldTable } };
