// Plays a tumbo-headless script in the page: `wait`, `key`, `type` and `shot` as the scripted
// host reads them, on the page's test clock (or, with real, on the page's own clock, the waits
// then being real waits).
'use strict';
const fs = require('fs');
const { sleep } = require('./cdp');

const scriptKeyNames = {
  Esc: 'Escape', Enter: 'Enter', Space: ' ', Backspace: 'Backspace', Tab: 'Tab', Up: 'ArrowUp',
  Down: 'ArrowDown', Left: 'ArrowLeft', Right: 'ArrowRight', Home: 'Home', End: 'End',
  PgUp: 'PageUp', PgDn: 'PageDown', Ins: 'Insert', Del: 'Delete',
};
const virtualKeys = {
  Escape: 27, Enter: 13, ' ': 32, Backspace: 8, Tab: 9, ArrowLeft: 37, ArrowUp: 38,
  ArrowRight: 39, ArrowDown: 40, Home: 36, End: 35, PageUp: 33, PageDown: 34, Insert: 45,
  Delete: 46,
};

function pageKeyName(scriptName) {
  if (scriptKeyNames[scriptName]) return scriptKeyNames[scriptName];
  if (/^F([1-9]|1[0-2])$/.test(scriptName)) return scriptName;
  if (scriptName.length === 1) return scriptName;
  throw new Error(`no page key for ${scriptName}`);
}

// A key pressed and released on the focused canvas, as the keyboard would.
async function press(page, name) {
  const vk = virtualKeys[name] || (/^F\d+$/.test(name) ? 111 + Number(name.slice(1)) : name.toUpperCase().charCodeAt(0));
  const down = { type: 'keyDown', key: name, windowsVirtualKeyCode: vk };
  if (name.length === 1) down.text = name;
  await page.send('Input.dispatchKeyEvent', down);
  await page.send('Input.dispatchKeyEvent', { type: 'keyUp', key: name, windowsVirtualKeyCode: vk });
}

// The program's frame as the page received it, 640 x 480, whatever the size it is shown at.
async function shot(page, file) {
  const url = await page.eval('tumboFrame()');
  fs.writeFileSync(file, Buffer.from(url.slice(url.indexOf(',') + 1), 'base64'));
}

async function play(page, scriptText, { real = false, shotsDir = '.' } = {}) {
  if (!real) await page.eval('tumboTest.settle()');
  for (const raw of scriptText.split('\n')) {
    const line = raw.trim();
    if (line === '' || line.startsWith('#')) continue;
    const space = line.indexOf(' ');
    const command = space < 0 ? line : line.slice(0, space);
    const arg = space < 0 ? '' : line.slice(space + 1);
    if (command === 'wait') {
      if (real) await sleep(Number(arg));
      else await page.eval(`tumboTest.advance(${Number(arg)})`);
    } else if (command === 'key') {
      await press(page, pageKeyName(arg));
      if (!real) await page.eval('tumboTest.settle()');
    } else if (command === 'type') {
      for (const ch of arg) {
        await press(page, ch);
        if (!real) await page.eval('tumboTest.settle()');
      }
    } else if (command === 'shot') {
      await shot(page, `${shotsDir}/${arg}`);
    } else {
      throw new Error(`the page plays no '${command}'`);
    }
  }
}

module.exports = { play, press, shot };
