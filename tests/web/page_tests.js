// The page as a player meets it, in headless Chromium: a won time that survives a reload at any
// moment, a phone keyboard that composes words, a hidden tab that pauses the game, Esc in full
// screen, the focus and Tab, the layout at desktop and phone sizes (sharp, in device pixels,
// nothing moving, every control large enough), the page's words in both languages, and a
// private window. The screens are compared pixel for pixel with tumbo-headless's.
'use strict';
const path = require('path');
const { spawnSync } = require('child_process');
const fs = require('fs');
const { play, press } = require('./journey');
const {
  check, headlessShots, differingPixels, journeyScript, shotDirs, twin, freshPage,
} = require('./harness');

// A game at difficulty 1 with its disc lifted, and the move that wins it.
const toGame = 'key Esc\nwait 3000\nkey Z\nwait 700\nkey 1\nwait 1500\nkey S\nwait 9000\n';
const lift = 'key Enter\nwait 200\n';
const winningMove = 'key Right\nwait 200\nkey Enter\n';
const toNameEntry = toGame + lift + winningMove + 'wait 3000\n';

async function settled(page) {
  await page.eval('tumboTest.settle()');
}

// A key with modifiers (1 Alt, 8 Shift), pressed and released.
async function chord(page, key, code, vk, modifiers) {
  await page.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', key, code, windowsVirtualKeyCode: vk, modifiers });
  await page.send('Input.dispatchKeyEvent', { type: 'keyUp', key, code, windowsVirtualKeyCode: vk, modifiers });
}

async function click(page, x, y) {
  const at = { x, y, button: 'left', clickCount: 1 };
  await page.send('Input.dispatchMouseEvent', { type: 'mousePressed', ...at });
  await page.send('Input.dispatchMouseEvent', { type: 'mouseReleased', ...at });
}

async function tapControl(page, key) {
  const box = await page.eval(`(function () {
    const b = document.querySelector('#controls button[data-key="${key}"]');
    if (!b) return null;
    const r = b.getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  })()`);
  check(`a control for ${key}`, box !== null, await page.eval('document.body.dataset.screen'));
  if (!box) return;
  await page.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [box] });
  await page.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
}

// ---- a won time survives a reload at every moment after the win ----

// The last entry the tab kept for the next start, noted as it is written; put back, it is what a
// tab leaves that ends after the entry reached the score file and before it heard so.
const keptEntries = `(function () {
  const set = Storage.prototype.setItem;
  Storage.prototype.setItem = function (key, value) {
    if (key.startsWith('tumbo-unsaved:')) window.tumboKept = [key, value];
    return set.call(this, key, value);
  };
})();`;

// Reloaded at each moment from the winning move to the table, and after the save but before the
// tab heard that it was done, the next start saves the entry (with the name as far as it was
// typed) unless the file holds it already: the table of difficulty 1 shows it once, as the
// scripted host's does after the same name is entered there, also after a second reload, and
// nothing is left over to be saved again.
async function reloadAtEveryMoment(browser, server) {
  const moments = [
    ['winning-move', toGame + lift + winningMove + 'wait 100\n', ''],
    ['name-entry', toNameEntry, ''],
    ['name-typed', toNameEntry + 'type Bo\nwait 100\n', 'Bo'],
    ['table', toNameEntry + 'type Bob\nkey Enter\nwait 600\n', 'Bob'],
    ['saved-unheard', toNameEntry + 'type Bob\nkey Enter\nwait 600\nkey Esc\nwait 2500\n', 'Bob'],
  ];
  const table = journeyScript('level-1-table');
  const tail = table.split('wait 3000\n').slice(1).join('wait 3000\n');
  for (const [moment, before, name] of moments) {
    const { pageDir, headDir } = shotDirs(`reload-${moment}`);
    headlessShots(`${toNameEntry}${name ? `type ${name}\n` : ''}key Enter\nwait 600\nkey Esc\nwait 2500\n${tail}`, headDir);
    const page = await freshPage(browser, server, { beforeLoad: keptEntries });
    await play(page, before);
    if (moment === 'saved-unheard') {
      const kept = await page.eval('window.tumboKept && JSON.parse(window.tumboKept[1]).entry');
      check('saved, unheard: the entry kept names its replay', kept && /^1-\d+-[0-9a-f]{8}\.tumbo-replay$/.test(kept.replay),
        JSON.stringify(kept));
      await page.eval('localStorage.setItem(...window.tumboKept)');
    }
    for (const round of ['reload', 'second reload']) {
      await page.send('Page.reload');
      await page.waitFor('document.readyState === "complete" && !!window.tumboTest');
      await settled(page);
      await play(page, table, { shotsDir: pageDir });
      const ae = differingPixels(path.join(headDir, 'table.png'), path.join(pageDir, 'table.png'));
      check(`reload at the ${moment}: the table after the ${round}`, ae === '0', `${ae} pixels differ`);
    }
    const left = await page.eval(`Object.keys(localStorage).filter((k) => k.startsWith('tumbo-unsaved:') &&
      JSON.parse(localStorage.getItem(k)).entry !== null).length`);
    check(`reload at the ${moment}: nothing left to save again`, left === 0, `${left} entries kept`);
    await browser.closePage(page);
  }
}

// ---- a phone keyboard that composes ----

// A keyboard that sends each word again as it grows (composition), and then corrects it: the
// game gets "Anna" once, and then the correction; a letter the program folds (Ł) and a sign it
// drops keep the field and the game's name in step.
async function composingKeyboard(browser, server) {
  const page = await freshPage(browser, server, { touch: true, size: [390, 844, 3] });
  await twin(page, 'composing', [
    toNameEntry,
    {
      page: async (p) => {
        const field = await p.eval('document.activeElement.id');
        check('composing: the name field has the focus', field === 'name', field);
        for (const text of ['A', 'An', 'Ann', 'Anna']) {
          await p.send('Input.imeSetComposition', { text, selectionStart: text.length, selectionEnd: text.length });
          await settled(p);
        }
        await p.send('Input.insertText', { text: 'Anna' });
      },
    },
    { headless: 'type Anna' },
    'wait 400\nshot composed.png\n',
    {
      page: async (p) => {
        await p.eval('document.getElementById("name").select()');
        await p.send('Input.insertText', { text: 'Anne' });
      },
    },
    { headless: 'key Backspace\ntype e' },
    'wait 400\nshot corrected.png\n',
    // A letter the program folds and a sign it drops: the field and the game still agree.
    {
      page: async (p) => {
        await p.eval('document.getElementById("name").select()');
        await p.send('Input.insertText', { text: '\u0141uk\u{1F600}' });
        await settled(p);
        await p.eval('document.getElementById("name").select()');
        await p.send('Input.insertText', { text: '\u0141uka' });
      },
    },
    { headless: 'key Backspace\nkey Backspace\nkey Backspace\nkey Backspace\ntype Luka' },
    'wait 400\nshot folded.png\n',
    { page: (p) => tapControl(p, 'Enter') },
    { headless: 'key Enter' },
    'wait 600\nshot table.png\n',
  ]);
  await browser.closePage(page);
}

// ---- the clock stops when the page is hidden ----

// Another tab in front for nine seconds: the game paused as p would have paused it, and it goes
// on from there with a key.
async function hiddenPagePauses(browser, server) {
  const page = await freshPage(browser, server);
  let other = null;
  await twin(page, 'hidden-pause', [
    toGame + lift,
    {
      page: async (p) => {
        other = await browser.newPage();
        await browser.send('Target.activateTarget', { targetId: other.targetId });
        await p.send('Emulation.setFocusEmulationEnabled', { enabled: false });
        await p.waitFor('document.hidden');
      },
    },
    { headless: 'key p' },
    'wait 9000\n',
    {
      page: async (p) => {
        await browser.closePage(other);
        await browser.send('Target.activateTarget', { targetId: p.targetId });
        await p.send('Emulation.setFocusEmulationEnabled', { enabled: true });
        await p.waitFor('!document.hidden');
      },
    },
    'shot paused.png\nkey Space\nwait 1500\nshot going-on.png\n',
  ]);
  await browser.closePage(page);
}

// ---- Esc in full screen ----

// Alt+Enter, then Esc: the page leaves full screen and the game goes on as if nothing was
// pressed.
async function escLeavesFullScreen(browser, server) {
  const page = await freshPage(browser, server);
  await twin(page, 'full-screen-esc', [
    toGame + lift,
    {
      page: async (p) => {
        await chord(p, 'Enter', 'Enter', 13, 1);
        const full = await p.waitFor('!!document.fullscreenElement', 5000).catch(() => false);
        check('full screen: Alt+Enter enters it', full);
        const note = await p.waitFor('(document.getElementById("leave") || {}).textContent', 5000).catch(() => '');
        check('full screen: the page says what Esc does', /Esc/.test(note), note);
        await press(p, 'Escape');
        const left = await p.waitFor('!document.fullscreenElement', 5000).catch(() => false);
        check('full screen: Esc leaves it', left);
      },
    },
    'wait 300\nshot after-esc.png\n' + winningMove + 'wait 3000\nshot won.png\n',
  ]);
  await browser.closePage(page);
}

// ---- the focus ----

// Tab leaves the screen for the page's button (the game pauses, the hint tells what to do), F6
// is the browser's; a click on the screen gives it the keys back without moving a disc, and a
// click on the dark margin does the same.
async function focusAndTab(browser, server) {
  const page = await freshPage(browser, server);
  await page.eval(`window.keyLog = [];
    addEventListener('keydown', (e) => keyLog.push(e.key + (e.defaultPrevented ? ' taken' : ' left')));`);
  const screenPoint = (column) => page.eval(`(function () {
    const r = document.getElementById('screen').getBoundingClientRect();
    return [r.left + (${column} + 0.5) * r.width / 640, r.top + r.height * 0.6];
  })()`);
  const facts = () => page.eval(`[document.activeElement.id, document.getElementById('hint').hidden]`);
  await twin(page, 'focus', [
    toGame + lift,
    {
      page: async (p) => {
        await p.eval('keyLog.length = 0');
        await chord(p, 'Tab', 'Tab', 9, 0);
        let [focused, hintHidden] = await facts();
        check('focus: Tab reaches the page\'s first button', focused === 'replays', focused);
        check('focus: the hint shows without the keys', !hintHidden);
        await chord(p, 'F6', 'F6', 117, 0);
        const log = await p.eval('keyLog.join(", ")');
        check('focus: Tab and F6 left to the browser', log === 'Tab left, F6 left', log);
        const [x, y] = await screenPoint(510);
        await click(p, x, y);
        [focused, hintHidden] = await facts();
        check('focus: a click gives the screen the keys back', focused === 'screen' && hintHidden, focused);
      },
    },
    { headless: 'key p' },
    'wait 500\nshot paused.png\nkey Space\nwait 300\nshot not-moved.png\nwait 100\n',
    {
      page: async (p) => {
        await chord(p, 'Tab', 'Tab', 9, 0);
        await click(p, 4, 300);
        const [focused, hintHidden] = await facts();
        check('focus: a click on the margin gives the screen the keys', focused === 'screen' && hintHidden, focused);
      },
    },
    { headless: 'key p' },
    'key Space\nwait 300\n' + winningMove + 'wait 3000\nshot won.png\n',
  ]);
  await browser.closePage(page);
}

// ---- the layout ----

// Where the screen and the controls stand, in CSS pixels, and the canvas's own size.
const layoutFacts = `(function () {
  const c = document.getElementById('screen');
  const r = c.getBoundingClientRect();
  const controls = [...document.querySelectorAll('button, input, a')].filter((e) => e.offsetParent !== null)
    .map((e) => { const b = e.getBoundingClientRect();
      return { name: e.dataset.key || e.id || e.textContent, x: b.x, y: b.y, w: b.width, h: b.height }; });
  return { screen: document.body.dataset.screen, x: r.x, y: r.y, w: r.width, h: r.height,
    cw: c.width, ch: c.height, dpr: devicePixelRatio, vw: innerWidth, vh: innerHeight, controls };
})()`;

// Each of the screen's pixels against the frame: a pixel within one frame pixel shows it, and
// one across the edge of two (or four) shows them mixed by how much of it each covers. The
// number of pixels more than `tolerance` off in any colour.
const sharpnessMisses = `(function (tolerance) {
  const c = document.getElementById('screen');
  const sw = c.width, sh = c.height;
  const shown = c.getContext('2d').getImageData(0, 0, sw, sh).data;
  tumboFrame();
  const frame = document.getElementById('frame').getContext('2d').getImageData(0, 0, 640, 480).data;
  const cover = (i, n, size) => {
    const a = i * size / n, b = (i + 1) * size / n, s = Math.floor(a);
    if (s + 1 >= b || s + 1 >= size) return [[s, 1]];
    return [[s, (s + 1 - a) / (b - a)], [s + 1, (b - s - 1) / (b - a)]];
  };
  const columns = [], rows = [];
  for (let x = 0; x < sw; x++) columns.push(cover(x, sw, 640));
  for (let y = 0; y < sh; y++) rows.push(cover(y, sh, 480));
  let misses = 0;
  for (let y = 0; y < sh; y++) {
    for (let x = 0; x < sw; x++) {
      for (let k = 0; k < 3; k++) {
        let want = 0;
        for (const [fy, wy] of rows[y]) for (const [fx, wx] of columns[x]) want += wy * wx * frame[(fy * 640 + fx) * 4 + k];
        if (Math.abs(shown[(y * sw + x) * 4 + k] - want) > tolerance) { misses++; break; }
      }
    }
  }
  return misses;
})`;

// The screen as the browser shows it (a screenshot of its place) against the canvas itself:
// the same pixels, when nothing scales it on the way.
async function shownAsDrawn(page, name, facts) {
  const { pageDir } = shotDirs('layout');
  const slug = name.replace(/[^a-z0-9]+/gi, '-');
  const { data } = await page.send('Page.captureScreenshot', {
    format: 'png', clip: { x: facts.x, y: facts.y, width: facts.w, height: facts.h, scale: 1 },
  });
  const shotFile = path.join(pageDir, `${slug}-shown.png`);
  fs.writeFileSync(shotFile, Buffer.from(data, 'base64'));
  const drawn = await page.eval('document.getElementById("screen").toDataURL("image/png")');
  const drawnFile = path.join(pageDir, `${slug}-drawn.png`);
  fs.writeFileSync(drawnFile, Buffer.from(drawn.slice(drawn.indexOf(',') + 1), 'base64'));
  const size = spawnSync('identify', ['-format', '%wx%h', shotFile], { encoding: 'utf8' }).stdout;
  check(`${name}: the screenshot has the canvas's pixels`, size === `${facts.cw}x${facts.ch}`, size);
  const ae = differingPixels(shotFile, drawnFile);
  check(`${name}: shown as drawn`, ae === '0', `${ae} pixels differ`);
}

// At desktop sizes (and display scales) and on a phone either way up, through every screen from
// the intro to the table: the screen keeps one place, on whole device pixels, as large as the
// area allows (at least 960 x 720 on the desktop's 1280 x 800), sharp, and shown as drawn; every
// control is at least 44 x 44 and on the page.
async function layouts(browser, server) {
  const cases = [
    ['desktop 1280 × 800', [1280, 800, 1], false],
    ['desktop 1280 × 800 at 125 %', [1280, 800, 1.25], false],
    ['desktop 1280 × 800 at 150 %', [1280, 800, 1.5], false],
    ['phone 390 × 844', [390, 844, 3], true],
    ['phone 844 × 390', [844, 390, 3], true],
  ];
  const screens = [
    ['intro', 'wait 4000\n'], ['menu', 'key Esc\nwait 3000\n'], ['level', 'key Z\nwait 700\n'],
    ['game', 'key 1\nwait 1500\nkey S\nwait 9000\n' + lift], ['name_entry', winningMove + 'wait 3000\n'],
    ['table', 'type Bob\nkey Enter\nwait 600\n'],
  ];
  for (const [name, size, touch] of cases) {
    const page = await freshPage(browser, server, { touch, size });
    let first = null;
    for (const [screen, steps] of screens) {
      await play(page, steps);
      const f = await page.eval(layoutFacts);
      const where = `${name}, ${screen}`;
      check(`${where}: the screen`, f.screen === screen, f.screen);
      if (!first) first = f;
      check(`${where}: the screen stays in its place`, f.x === first.x && f.y === first.y && f.w === first.w && f.h === first.h,
        `${f.x},${f.y} ${f.w}x${f.h} against ${first.x},${first.y} ${first.w}x${first.h}`);
      check(`${where}: the screen within the page`, f.x >= 0 && f.y >= 0 && f.x + f.w <= f.vw + 0.01 && f.y + f.h <= f.vh + 0.01,
        `${f.x},${f.y} ${f.w}x${f.h} in ${f.vw}x${f.vh}`);
      for (const c of f.controls) {
        check(`${where}: ${c.name} at least 44 × 44`, c.w >= 44 && c.h >= 44, `${c.w}x${c.h}`);
        check(`${where}: ${c.name} within the page`, c.x >= 0 && c.y >= 0 && c.x + c.w <= f.vw + 0.01 && c.y + c.h <= f.vh + 0.01,
          `${c.x},${c.y} ${c.w}x${c.h} in ${f.vw}x${f.vh}`);
      }
    }
    const f = first;
    const whole = (v) => Math.abs(v * f.dpr - Math.round(v * f.dpr)) < 0.02;
    check(`${name}: the canvas has the device's pixels`, f.cw === Math.round(f.w * f.dpr) && f.ch === Math.round(f.h * f.dpr),
      `${f.cw}x${f.ch} for ${f.w}x${f.h} at ${f.dpr}`);
    check(`${name}: on the device's pixel grid`, whole(f.x) && whole(f.y), `${f.x},${f.y} at ${f.dpr}`);
    check(`${name}: 4:3`, f.cw * 3 === f.ch * 4, `${f.cw}x${f.ch}`);
    if (!touch) check(`${name}: at least 960 × 720`, f.w >= 960 && f.h >= 720, `${f.w}x${f.h}`);
    const misses = await page.eval(`${sharpnessMisses}(3)`);
    check(`${name}: sharp`, misses === 0, `${misses} of ${f.cw * f.ch} pixels off`);
    await shownAsDrawn(page, name, f);
    await browser.closePage(page);
  }
}

// ---- the page's words ----

// Every word of the page, by where it stands, on each screen a phone shows.
const pageWords = `(function () {
  const words = {};
  const add = (where, text) => { if (text) words[where] = text; };
  const controls = [...document.querySelectorAll('#controls button')];
  document.querySelectorAll('button, input, canvas, #hint, #notes span').forEach((e) => {
    const at = controls.indexOf(e);
    const where = (document.body.dataset.screen || '') + ' ' + (at >= 0 ? 'control ' + at : e.id);
    add(where, e.textContent.trim());
    add(where + ' label', e.getAttribute('aria-label'));
    add(where + ' placeholder', e.getAttribute('placeholder'));
  });
  return { lang: document.documentElement.lang, words };
})()`;

// In Slovak and in English, on a phone: the page's lang says which, and every word of the page
// differs between the two (nothing left in one language), digits and signs aside.
async function pageLanguages(browser, server) {
  const seen = {};
  for (const lang of ['sk', 'en']) {
    const page = await freshPage(browser, server, { touch: true, size: [844, 390, 2], lang });
    const words = {};
    const steps = ['wait 4000\n', 'key Esc\nwait 3000\n', `key ${lang === 'en' ? 'C' : 'Z'}\nwait 700\n`,
      'key 1\nwait 1500\nkey S\nwait 9000\n', winningMove + 'wait 3000\n', 'type Bob\nkey Enter\nwait 600\n'];
    for (const step of steps) {
      await play(page, step);
      await page.eval('document.getElementById("screen").blur()'); // the hint shows too
      const found = await page.eval(pageWords);
      check(`words in ${lang}: the page's lang`, found.lang === lang, found.lang);
      Object.assign(words, found.words);
    }
    seen[lang] = words;
    await browser.closePage(page);
  }
  for (const [where, sk] of Object.entries(seen.sk)) {
    if (/^[0-9\u2190-\u23ff]*$/.test(sk)) continue;
    check(`words: "${where}" in both languages`, seen.en[where] !== undefined && seen.en[where] !== sk,
      `${sk} / ${seen.en[where]}`);
  }
}

// ---- a private window ----

// A browser that gives the page far less room than a disk would (a private window's sign in
// some browsers): the page says that the scores last only as long as the window.
async function privateWindow(browser, server) {
  const small = `navigator.storage.estimate = () => Promise.resolve({ quota: 100 * 1024 * 1024, usage: 0 });`;
  const page = await freshPage(browser, server, { beforeLoad: small });
  const note = await page.waitFor('(document.getElementById("storage") || {}).textContent', 10000).catch(() => '');
  check('private window: the page says so', /súkromné okno/.test(note), note);
  await browser.closePage(page);
}

// ---- the pictures drawn in the page ----

// The pictures the page's worker draws are the build's own, byte for byte, in both languages.
async function drawnPictures(browser, server) {
  const names = ['pozadie.tmb', 'screen0.tmb', 'screen1.tmb', 'screen2.tmb', 'screen3.tmb', 'napoved.tmb'];
  for (const lang of ['sk', 'en']) {
    const page = await freshPage(browser, server, { lang });
    const dir = lang === 'en' ? '/pictures/en' : '/pictures';
    for (const name of names) {
      const drawn = await page.eval(`(function () {
        const bytes = FS.readFile('${dir}/${name}');
        let text = '';
        for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
        return btoa(text);
      })()`);
      const built = fs.readFileSync(path.join(process.env.TUMBO_BUILD_DIR, 'play', lang === 'en' ? 'en' : '', name));
      check(`pictures in ${lang}: ${name} as the build draws it`, Buffer.from(drawn, 'base64').equals(built));
    }
    await browser.closePage(page);
  }
}

// ---- the first input and the sound ----

// Esc is no input a browser lets sound start from: after it the page still says that sound
// starts with a key, and makes no audio; the next key starts it and the note goes.
async function firstInput(browser, server) {
  const page = await freshPage(browser, server);
  await play(page, 'key Esc\nwait 3000\n');
  const noteAfterEsc = await page.eval('!!document.getElementById("sound")');
  check('first input: after Esc the sound note stays', noteAfterEsc);
  await play(page, 'key T\nwait 2500\n');
  const gone = await page.waitFor('!document.getElementById("sound")', 5000).catch(() => false);
  check('first input: a key starts the sound and the note goes', gone);
  await browser.closePage(page);
}

module.exports = {
  groups: {
    pictures: drawnPictures,
    'first-input': firstInput,
    reload: reloadAtEveryMoment,
    typing: composingKeyboard,
    pause: hiddenPagePauses,
    fullscreen: escLeavesFullScreen,
    focus: focusAndTab,
    layout: layouts,
    words: pageLanguages,
    private: privateWindow,
  },
};
