// The page around the game: its words, the screen and its scaling, the keys and the focus, the
// speaker, the clock, the touch controls, the pictures, and the end of the program. The program
// (tumbo.js) calls in through Module.tumboPage; with ?clock=test the page runs on a clock that
// only window.tumboTest moves, so that a test can play a journey at exactly the moments a
// script gives.
'use strict';
(function () {
  var W = 640, H = 480;
  var params = new URLSearchParams(location.search);
  var testClock = params.get('clock') === 'test';
  // The words and pictures: ?lang=en or ?lang=sk, else English for a browser that asks for
  // English first, as the desktop game follows the locale; Slovak, the game's own, otherwise
  // (index.html has worked it out, and started drawing the pictures).
  var start = window.tumboStart || { speaks: 'sk', worker: null, received: [] };
  var speaks = start.speaks;
  var other = speaks === 'en' ? 'sk' : 'en';

  // ---- the page's own words ----

  var allWords = {
    sk: {
      game: 'Tumbo, hra', hint: 'Klikni sem alebo stlač kláves a hraj',
      fullScreen: 'Celá obrazovka', leaveFullScreen: 'Späť z celej obrazovky',
      again: 'Hrať znova', name: 'Meno', namePlaceholder: 'Tvoje meno',
      next: 'Ďalej', toMenu: 'Rovno do menu', start: 'Štart hry', table: 'Tabuľka výkonov',
      level: 'Zmena obtiažnosti', quit: 'Koniec hry', left: 'Doľava', right: 'Doprava',
      lift: 'Zdvihni / polož', pause: 'Pauza', giveUp: 'Vzdať hru', goOn: 'Pokračuj',
      erase: 'Zmaž', done: 'Hotovo', close: 'Zavri',
      soundLater: 'Zvuk začne tvojou prvou klávesou alebo dotykom.',
      noSound: 'Tento prehliadač neprehrá zvuk.',
      escLeaves: 'Esc tu len opustí celú obrazovku.',
      storageLost: 'Tento prehliadač si pre túto stránku nič neuchová: hrať sa dá, ale výsledky sa stratia, keď sa stránka zavrie.',
      privateWindow: 'Toto je asi súkromné okno: výsledky ostanú, len kým sa okno nezavrie.',
      missing: 'Obrázky hry po slovensky tu ešte nie sú: treba ich raz načítať so sieťou.',
      missingOther: 'Hrať po anglicky',
      stopped: 'Hra sa zastavila: ',
    },
    en: {
      game: 'Tumbo, the game', hint: 'Click here or press a key to play',
      fullScreen: 'Full screen', leaveFullScreen: 'Leave full screen',
      again: 'Play again', name: 'Name', namePlaceholder: 'Your name',
      next: 'Next', toMenu: 'Skip to the menu', start: 'Start game', table: 'Top times',
      level: 'Change difficulty', quit: 'Quit', left: 'Left', right: 'Right',
      lift: 'Lift / put', pause: 'Pause', giveUp: 'Give up', goOn: 'Go on',
      erase: 'Erase', done: 'Done', close: 'Close',
      soundLater: 'Sound starts with your first key or touch.',
      noSound: 'This browser plays no sound.',
      escLeaves: 'Here Esc only leaves full screen.',
      storageLost: 'This browser keeps no data for this page: the game plays, but its scores are lost when the page closes.',
      privateWindow: 'This looks like a private window: the scores are kept only until it closes.',
      missing: 'The English pictures of the game are not here yet: they need one visit online.',
      missingOther: 'Play in Slovak',
      stopped: 'The game stopped: ',
    },
  };
  var words = allWords[speaks];
  document.documentElement.lang = speaks;

  var canvas = document.getElementById('screen');
  // Desynchronized: the canvas goes to the screen without the page's own frame around it, which
  // halves what each change of the picture costs the browser.
  var context = canvas.getContext('2d', { alpha: false, desynchronized: true });
  var frame = document.getElementById('frame'); // the program's 640 x 480 frame itself
  var frameContext = frame.getContext('2d', { alpha: false });
  var play = document.getElementById('play');
  var side = document.getElementById('side');
  var controls = document.getElementById('controls');
  var naming = document.getElementById('naming');
  var nameField = document.getElementById('name');
  var hint = document.getElementById('hint');
  var notes = document.getElementById('notes');
  var fullscreenButton = document.getElementById('fullscreen');
  var touchDevice = navigator.maxTouchPoints > 0 || 'ontouchstart' in window;

  canvas.setAttribute('aria-label', words.game);
  hint.textContent = words.hint;
  nameField.setAttribute('aria-label', words.name);
  nameField.placeholder = words.namePlaceholder;
  document.getElementById('again').textContent = words.again;
  if (touchDevice) {
    document.body.classList.add('touch');
    side.hidden = false;
  }

  // ---- notes under the screen ----

  function note(id, text) {
    var el = document.getElementById(id);
    if (text === null) {
      if (el) el.remove();
      return;
    }
    if (!el) {
      el = document.createElement('span');
      el.id = id;
      notes.appendChild(el);
    }
    el.textContent = text;
  }

  // ---- the screen: the largest 4:3 that fits, in whole device pixels ----

  // The canvas has as many pixels as the device shows there, and the program scales its frame
  // to them (web_present.cpp), sharp between whole multiples: the browser shows the canvas as
  // it is, and never scales it.
  var screenImage = null; // the program's scaled pixels in its own memory
  var frameAt = 0; // where the program keeps its 640 x 480 frame as last presented
  var sizeGiven = ''; // the canvas's size as the program last heard of it
  var displayOpen = false;

  // Whether a length in CSS pixels is one the browser lays out as it is (in 1/64 of a pixel).
  function laidOutExactly(css) {
    return Math.abs(css * 64 - Math.round(css * 64)) < 1e-6;
  }

  // The CSS position nearest `ideal` that falls on a whole device pixel and is laid out as it is.
  function onDevicePixel(ideal, dpr) {
    var d = Math.round(ideal * dpr);
    for (var k = 0; k < 64; ++k) {
      if (laidOutExactly((d - k) / dpr)) return (d - k) / dpr;
      if (laidOutExactly((d + k) / dpr)) return (d + k) / dpr;
    }
    return d / dpr;
  }

  function fit() {
    var dpr = window.devicePixelRatio || 1;
    var r = play.getBoundingClientRect();
    var margin = 8;
    var most = Math.max(1, Math.min(Math.floor((r.width - 2 * margin) * dpr / 4),
      Math.floor((r.height - 2 * margin) * dpr / 3)));
    // 4m x 3m device pixels, m as large as fits with a size the browser lays out exactly (at a
    // display scale such as 3 or 1.25 not every size is).
    var m = most;
    for (var t = most; t > 0 && t > most - 64; --t) {
      if (laidOutExactly(4 * t / dpr) && laidOutExactly(3 * t / dpr)) {
        m = t;
        break;
      }
    }
    var w = 4 * m, h = 3 * m;
    canvas.style.left = onDevicePixel(r.left + (r.width - w / dpr) / 2, dpr) + 'px';
    // A standing phone shows the screen just above its controls, within the thumb's reach.
    var below = touchDevice && innerHeight > innerWidth ? r.height - margin - h / dpr : (r.height - h / dpr) / 2;
    canvas.style.top = onDevicePixel(r.top + below, dpr) + 'px';
    canvas.style.width = w / dpr + 'px';
    canvas.style.height = h / dpr + 'px';
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
    }
    var size = w + 'x' + h;
    var M = window.Module;
    if (displayOpen && size !== sizeGiven && M && M._tumbo_web_screen_size) {
      sizeGiven = size;
      M._tumbo_web_screen_size(w, h);
    }
  }
  addEventListener('resize', fit);
  if (typeof ResizeObserver === 'function') new ResizeObserver(fit).observe(play);

  // The rectangle (x, y, w, h) of the program's pixels (width x height, the canvas's size) onto
  // the canvas.
  function present(buffer, at, width, height, x, y, w, h) {
    if (width !== canvas.width || height !== canvas.height) return; // a new size is on its way
    if (!screenImage || screenImage.data.buffer !== buffer || screenImage.at !== at ||
        screenImage.width !== width || screenImage.height !== height) {
      screenImage = new ImageData(new Uint8ClampedArray(buffer, at, width * height * 4), width, height);
      screenImage.at = at;
    }
    context.putImageData(screenImage, 0, 0, x, y, w, h);
  }

  // The program's frame as last presented, 640 x 480, as a PNG's data address: what the tests
  // compare with the scripted host's shots.
  window.tumboFrame = function () {
    var M = window.Module;
    if (!frameAt || !M || !M.HEAPU8) return frame.toDataURL('image/png');
    frameContext.putImageData(new ImageData(new Uint8ClampedArray(M.HEAPU8.buffer, frameAt, W * H * 4), W, H), 0, 0);
    return frame.toDataURL('image/png');
  };

  // ---- the clock: the page's own, or the test's ----

  var clock = {
    now: 0, // test clock, ms
    nowMs: function () {
      return testClock ? clock.now : performance.now();
    },
    timeOfDayMs: function () {
      if (testClock) return 12 * 3600000 + clock.now;
      var d = new Date();
      return ((d.getHours() * 60 + d.getMinutes()) * 60 + d.getSeconds()) * 1000 + d.getMilliseconds();
    },
  };

  // The program's one wait at a time: its deadline, whether a key ends it, and how to end it.
  var sleeper = null;
  var settled = []; // test: resolvers waiting for the program to reach its next wait
  var ended = false;

  function reachedWait() {
    var waiting = settled;
    settled = [];
    waiting.forEach(function (resolve) { resolve(); });
  }

  // The program goes on from its wait; it comes back at its next wait, or when it has ended
  // (the end unwinds it with an ExitStatus). The page's build catches no C++ exception: one
  // thrown out of a replay being watched is the game going where the replay does not (the
  // window tells how), and ends the watch with a word on the page.
  function resume(s) {
    try {
      s.resume();
    } catch (e) {
      if (e && e.name === 'ExitStatus') return;
      if (!watching) throw e;
      text += words.diverged + '\n';
      exit(1);
    }
  }

  // Work on the program's files (another tab's scores read in) runs only while the program
  // waits, and the program goes on only once it is done.
  var holding = false;
  var heldWake = false;
  var chores = [];
  var choresDone = [];

  function runChores() {
    if (holding || chores.length === 0 || !sleeper || sleeper.pendingWake) return;
    holding = true;
    chores.shift()(function () {
      holding = false;
      if (chores.length > 0) {
        runChores();
        return;
      }
      var waiting = choresDone;
      choresDone = [];
      waiting.forEach(function (resolve) { resolve(); });
      if (heldWake) {
        heldWake = false;
        wake();
      }
    });
  }

  function whileWaiting(chore) {
    chores.push(chore);
    runChores();
  }

  function noChores() {
    return new Promise(function (resolve) {
      if (!holding && chores.length === 0) resolve();
      else choresDone.push(resolve);
    });
  }

  function wake() {
    if (holding) {
      heldWake = true;
      return;
    }
    var s = sleeper;
    if (!s) return;
    sleeper = null;
    if (s.timer !== undefined) clearTimeout(s.timer);
    resume(s);
  }

  function sleep(deadline, wakeOnKey, resume) {
    sleeper = { deadline: deadline, wakeOnKey: wakeOnKey, resume: resume };
    programWaits = true;
    if ((wakeOnKey && keys.length > 0 && !keysHeld) || quitUnseen()) {
      sleeper.pendingWake = true;
      Promise.resolve().then(wake);
      return;
    }
    if (testClock) {
      reachedWait();
    } else if (deadline >= 0) {
      sleeper.timer = setTimeout(wake, Math.max(0, deadline - performance.now()));
    }
    runChores();
  }

  // ---- keys ----

  var keys = []; // key names typed while the program was away
  var maxQueued = 64;
  // Tab and F6 move the focus as the browser does, and the browser keeps its own keys.
  var browserKeys = { Tab: true, F5: true, F6: true, F11: true, F12: true };
  var namedKeys = {
    Escape: 1, Enter: 1, Backspace: 1, ArrowUp: 1, ArrowDown: 1, ArrowLeft: 1,
    ArrowRight: 1, Home: 1, End: 1, PageUp: 1, PageDown: 1, Insert: 1, Delete: 1,
    F1: 1, F2: 1, F3: 1, F4: 1, F7: 1, F8: 1, F9: 1, F10: 1,
  };

  // A typed character goes to the program as it is: the program folds letters with
  // diacritics (one table for every host) and drops what has no key.
  function plainCharacter(text) {
    var one = text.normalize('NFC');
    return Array.from(one).length === 1 ? one : null;
  }

  function keyName(event) {
    if (event.key.length === 1 || event.key.normalize('NFC').length === 1) {
      return plainCharacter(event.key);
    }
    return namedKeys[event.key] ? event.key : null;
  }

  function typed(name) {
    if (ended || keys.length >= maxQueued) return;
    keys.push(name);
    if (sleeper && sleeper.wakeOnKey && !keysHeld) wake();
  }

  // Where the keys go to the game: the screen, or nothing in particular (the page's margin);
  // a button or the name field keeps the keys it takes.
  function keysForGame(target) {
    return target === canvas || target === document.body || target === document.documentElement ||
      target === play || target === null;
  }

  // The Esc with which the browser itself takes the page out of full screen may still come to
  // the page afterwards: such an Esc is the browser's too.
  var leftFullscreenAt = -Infinity;

  document.addEventListener('keydown', function (e) {
    if (ended) return;
    if (e.altKey && e.key === 'Enter') {
      e.preventDefault();
      toggleFullscreen();
      return;
    }
    if (e.key === 'Escape' && (document.fullscreenElement || e.timeStamp - leftFullscreenAt < 500)) {
      e.preventDefault();
      if (document.fullscreenElement) document.exitFullscreen().catch(function () {});
      return;
    }
    if (e.ctrlKey || e.metaKey || e.altKey || browserKeys[e.key]) return;
    if (!keysForGame(e.target)) return;
    var name = keyName(e);
    if (name === null) return;
    e.preventDefault();
    if (document.activeElement !== canvas) canvas.focus({ preventScroll: true });
    gesture();
    typed(name);
  });

  // A tap or a left click on the picture, in one of the screen's regions (a running game's peg
  // columns), is that region's key; x in the frame's own 640 columns however it is scaled. The
  // click that gives the screen the focus is only that.
  var regions = [];
  canvas.addEventListener('pointerdown', function (e) {
    var hadFocus = document.activeElement === canvas && document.hasFocus();
    e.preventDefault();
    canvas.focus({ preventScroll: true });
    if (!hadFocus || e.button !== 0 || regions.length === 0) return;
    var r = canvas.getBoundingClientRect();
    if (r.width <= 0 || r.height <= 0) return;
    var x = Math.floor((e.clientX - r.left) * W / r.width);
    var y = Math.floor((e.clientY - r.top) * H / r.height);
    if (x < 0 || x >= W || y < 0 || y >= H) return;
    for (var i = 0; i < regions.length; ++i) {
      if (x >= regions[i].left && x <= regions[i].right) {
        typed(regions[i].key);
        return;
      }
    }
  });
  // A click anywhere else in the play area gives the screen the focus.
  play.addEventListener('pointerdown', function (e) {
    if (e.target !== play || ended) return;
    e.preventDefault();
    canvas.focus({ preventScroll: true });
  });

  // ---- the focus, and the pause when the game loses it ----

  var screenName = 'none';
  var pausedForFocus = false; // a p sent for this running game already

  function hasKeys() {
    return !document.hidden && document.hasFocus() &&
      (document.activeElement === canvas || document.activeElement === nameField);
  }

  // A running game pauses as if p had been pressed when the page is hidden or loses the keys,
  // once for each time the game runs; the hint tells how to get them back.
  function focusChanged() {
    var keysHere = hasKeys();
    hint.hidden = keysHere || !displayOpen || ended || canvas.hidden;
    if (keysHere || screenName !== 'game' || pausedForFocus) return;
    pausedForFocus = true;
    typed('p');
  }
  document.addEventListener('visibilitychange', focusChanged);
  addEventListener('blur', focusChanged);
  addEventListener('focus', focusChanged);
  document.addEventListener('focusin', focusChanged);
  document.addEventListener('focusout', function () {
    // Where the focus goes is known once it has got there.
    setTimeout(focusChanged, 0);
  });

  // ---- full screen ----

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(function () {});
      return;
    }
    var el = document.documentElement;
    if (!el.requestFullscreen) return;
    el.requestFullscreen().then(function () {
      canvas.focus({ preventScroll: true });
    }).catch(function () {});
  }
  fullscreenButton.addEventListener('click', toggleFullscreen);
  function fullscreenChanged(e) {
    var full = !!document.fullscreenElement;
    if (!full && e) leftFullscreenAt = e.timeStamp;
    fullscreenButton.textContent = full ? words.leaveFullScreen : words.fullScreen;
    fullscreenButton.setAttribute('aria-pressed', String(full));
    note('leave', full ? words.escLeaves : null);
    fit();
  }
  document.addEventListener('fullscreenchange', fullscreenChanged);
  fullscreenButton.hidden = !document.documentElement.requestFullscreen;

  // ---- the speaker: a square wave, ramped on and off so that it never clicks ----

  var audio = null, wave = null, volume = null, pitch = 0, quiet = null;
  var loudness = 0.12;
  var ramp = 0.0005; // time constant of the gain: about 1.5 ms up or down

  // Browsers let sound start only from an input that counts as the player's (a key other than
  // Esc, a click, the end of a touch), so the speaker is made then and not before.
  function gesture() {
    if (audio) return;
    if (navigator.userActivation && !navigator.userActivation.isActive) return;
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    try {
      audio = new Context();
    } catch (e) {
      return;
    }
    wave = audio.createOscillator();
    wave.type = 'square';
    volume = audio.createGain();
    volume.gain.value = 0;
    wave.connect(volume);
    volume.connect(audio.destination);
    wave.start();
    var started = function () {
      if (audio.state === 'running') note('sound', null);
    };
    audio.addEventListener('statechange', started);
    started();
    sound(pitch);
  }
  ['pointerup', 'mousedown', 'touchend', 'click'].forEach(function (type) {
    document.addEventListener(type, gesture, true);
  });

  function sound(hz) {
    pitch = hz;
    if (!audio) return;
    var t = audio.currentTime;
    volume.gain.cancelScheduledValues(t);
    if (hz > 0) {
      if (quiet !== null) clearTimeout(quiet);
      quiet = null;
      if (audio.state === 'suspended') audio.resume().catch(function () {});
      wave.frequency.setValueAtTime(hz, t);
      volume.gain.setTargetAtTime(loudness, t, ramp);
    } else {
      volume.gain.setTargetAtTime(0, t, ramp);
      // A silent speaker costs the machine nothing: the audio stops a while after the tone.
      if (quiet === null) {
        quiet = setTimeout(function () {
          quiet = null;
          if (pitch === 0 && audio.state === 'running') audio.suspend();
        }, 2000);
      }
    }
  }

  // ---- touch controls: one button for each thing the screen that waits lets the player do ----

  // Each screen's buttons, by what they do: the role (the screen names the key that has it), the
  // word, and how it stands: wide (the whole row), apart (away from the rest: what ends a game
  // or the page), arrow (a sign for a word). A role the screen has twice (Enter and Space both
  // lift a disc) is one button.
  var layouts = {
    intro: [['next', 'next'], ['back', 'toMenu']],
    menu: [['start_game', 'start', 'wide'], ['show_table', 'table', 'wide'],
      ['change_level', 'level', 'wide'], ['quit', 'quit', 'apart']],
    level: [1, 2, 3, 4, 5, 6, 7, 8].map(function (d) { return ['level' + d, String(d)]; }),
    countdown: [['pause', 'pause'], ['give_up', 'giveUp', 'apart']],
    game: [['cursor_left', 'left', 'arrow', '\u2190'], ['cursor_right', 'right', 'arrow', '\u2192'],
      ['lift_or_put', 'lift', 'wide'], ['pause', 'pause'], ['give_up', 'giveUp', 'apart']],
    pause: [['next', 'goOn', 'wide']],
    name_entry: [['erase', 'erase', 'arrow', '\u232b'], ['confirm', 'done']],
    table: [['confirm', 'close', 'wide']],
    watch: [['slower', 'slower', 'arrow', '\u2212'], ['faster', 'faster', 'arrow', '+'], ['pause', 'pause', 'wide'],
      ['stop', 'stop', 'apart']],
  };

  function controlButton(word, name, how, sign) {
    var button = document.createElement('button');
    button.type = 'button';
    button.textContent = sign || words[word] || word;
    if (sign) button.setAttribute('aria-label', words[word]);
    if (how) button.className = how;
    button.dataset.key = name;
    button.addEventListener('pointerdown', function (e) {
      e.preventDefault(); // the focus stays where the keys go
      typed(name);
    });
    // A keyboard's Enter or Space on a focused button.
    button.addEventListener('click', function (e) {
      if (e.detail === 0) typed(name);
    });
    return button;
  }

  function showControls(screen, names, roles) {
    controls.textContent = '';
    controls.dataset.screen = screen;
    if (!touchDevice || ended) return;
    var layout = layouts[screen] || names.map(function (n, i) { return [roles[i], n]; });
    layout.forEach(function (entry) {
      var at = roles.indexOf(entry[0]);
      if (at >= 0) controls.appendChild(controlButton(entry[1], names[at], entry[2], entry[3]));
    });
  }

  // Name entry on a touch screen: a text field whose text the game's name follows, so that the
  // phone's own keyboard comes up. The field's text is compared with what the game has been
  // sent, and only the difference goes (Backspaces, then the new letters): a keyboard that
  // writes a word again as it grows (composition) or corrects one gives the word once. The
  // comparison is of the codes the program takes the characters as (its own folding, asked of
  // it), of as many as a name holds; the characters themselves go as typed.
  var sentName = [];
  function takenCharacters(text) {
    var M = window.Module;
    var taken = [];
    for (var ch of text.normalize('NFC')) {
      var cp = ch.codePointAt(0);
      var code = M && M._tumbo_web_typed_code ? M._tumbo_web_typed_code(cp) : (cp >= 32 && cp <= 126 ? cp : 0);
      if (code !== 0) taken.push({ text: ch, code: code });
      if (taken.length === 15) break;
    }
    return taken;
  }
  nameField.addEventListener('input', function () {
    var wanted = takenCharacters(nameField.value);
    var same = 0;
    while (same < sentName.length && same < wanted.length && sentName[same] === wanted[same].code) ++same;
    for (var i = sentName.length; i > same; --i) typed('Backspace');
    for (var j = same; j < wanted.length; ++j) typed(wanted[j].text);
    sentName = wanted.map(function (c) { return c.code; });
  });
  nameField.addEventListener('keydown', function (e) {
    if (e.key === 'Enter' && !e.isComposing) {
      e.preventDefault();
      typed('Enter');
    }
  });
  naming.addEventListener('submit', function (e) {
    e.preventDefault();
    typed('Enter');
  });

  function screen(name, names, pointerRegions, roles) {
    if (name !== screenName) pausedForFocus = false;
    screenName = name;
    regions = pointerRegions || [];
    document.body.dataset.screen = name;
    showControls(name, names, roles || []);
    var typing = name === 'name_entry' && touchDevice && !ended;
    if (typing && naming.hidden) {
      nameField.value = '';
      sentName = [];
    }
    naming.hidden = !typing;
    if (typing) {
      nameField.focus({ preventScroll: true });
    } else if (document.activeElement === nameField) {
      canvas.focus({ preventScroll: true });
    }
    // A game that starts in a hidden page pauses at once.
    if (name === 'game' && document.hidden) focusChanged();
    watchKeysNote(name, names, roles || []);
    if (window.tumboWorld) window.tumboWorld.screen(name);
  }

  // ---- the end of the program ----

  var text = '';

  function exit(status) {
    ended = true;
    sound(0);
    if (goesOnElsewhere(status)) return;
    note('sound', null);
    displayOpen = false;
    canvas.hidden = true;
    hint.hidden = true;
    side.hidden = true;
    document.body.classList.remove('touch');
    document.getElementById('credits').textContent = text;
    document.getElementById('ended').hidden = false;
    document.getElementById('again').focus();
    document.title = status === 0 ? 'Tumbo' : 'Tumbo: ended';
    reachedWait();
  }
  document.getElementById('again').addEventListener('click', function () {
    location.replace(gameAddress());
  });

  // ---- the pictures of the page's language ----

  // A worker draws them with the game's own art code (picture_worker.js, started by index.html)
  // while the program starts: its intro opens with a second of black before the first picture,
  // and the keys that could go straight to another one (or to the menu) wait until all six are
  // in its files, a few tenths of a second. On the test clock, where the intro comes to its
  // pictures at once, the program starts once they are all there. Where there are no workers,
  // or one cannot draw, the page fetches the pictures instead, all of them before the start.
  var pictureNames = ['pozadie.tmb', 'screen0.tmb', 'screen1.tmb', 'screen2.tmb', 'screen3.tmb', 'napoved.tmb'];
  var pictureDir = speaks === 'en' ? 'pictures/en/' : 'pictures/';
  var pictures = {
    files: {}, startWith: testClock ? pictureNames : [], failed: false, changed: function () {},
  };
  var keysHeld = !testClock && !!start.worker;

  function pictureArrived(name, bytes) {
    pictures.files[name] = bytes;
    pictures.changed();
    if (pictureNames.every(function (n) { return pictures.files[n]; })) releaseKeys();
  }

  function releaseKeys() {
    if (!keysHeld) return;
    keysHeld = false;
    if (sleeper && sleeper.wakeOnKey && keys.length > 0) wake();
  }

  function fetchPictures(names) {
    pictures.startWith = pictureNames;
    var left = names.length;
    names.forEach(function (n) {
      fetch(pictureDir + n, { priority: 'low' }).then(function (r) {
        if (!r.ok) throw new Error(r.status + ' for ' + n);
        return r.arrayBuffer();
      }).then(function (b) {
        pictureArrived(n, new Uint8Array(b));
        if (--left === 0) keepOffline(names.map(function (f) { return pictureDir + f; }));
      }, function () {
        pictures.failed = true;
        pictures.changed();
        releaseKeys();
      });
    });
  }

  function drawPictures(worker) {
    var pending = pictureNames.slice();
    var done = function (name) {
      pending = pending.filter(function (n) { return n !== name; });
      if (pending.length === 0) worker.terminate();
    };
    var received = function (e) {
      done(e.data.name);
      if (e.data.failed) fetchPictures([e.data.name]);
      else pictureArrived(e.data.name, e.data.bytes);
    };
    worker.onmessage = received;
    worker.onerror = function (e) {
      e.preventDefault();
      worker.terminate();
      fetchPictures(pending);
    };
    start.received.forEach(received);
  }

  if (start.worker) drawPictures(start.worker);
  else fetchPictures(pictureNames);

  // Offline in a language that was never visited: the game does not start without its
  // pictures; the page says why, and offers the other language where that is at hand.
  function picturesMissing() {
    canvas.hidden = true;
    side.hidden = true;
    document.getElementById('missing-text').textContent = words.missing;
    document.getElementById('missing').hidden = false;
    var link = document.getElementById('other-language');
    var there = typeof caches === 'undefined' ? Promise.resolve(false)
      : caches.match((other === 'en' ? 'pictures/en/' : 'pictures/') + pictureNames[1]).then(Boolean);
    there.then(function (found) {
      if (!found) return;
      var to = new URL(location.href);
      to.searchParams.set('lang', other);
      link.href = to.href;
      link.textContent = words.missingOther;
      link.lang = other;
      link.hidden = false;
    }).catch(function () {});
  }

  // ---- what the program calls ----

  window.Module = {
    // The pictures go into the program's files as they come; it starts once the first are there.
    preRun: [function () {
      var M = window.Module;
      var dir = '/' + pictureDir.replace(/\/$/, '');
      M.FS_createPath('/', dir.slice(1), true, true);
      var put = {};
      var waiting = true;
      M.addRunDependency('tumbo-pictures');
      pictures.changed = function () {
        Object.keys(pictures.files).forEach(function (n) {
          if (put[n]) return;
          put[n] = true;
          M.FS_createDataFile(dir, n, pictures.files[n], true, false, true);
        });
        if (!waiting) return;
        if (pictures.failed) {
          waiting = false;
          picturesMissing();
        } else if (pictures.startWith.every(function (n) { return put[n]; })) {
          waiting = false;
          M.removeRunDependency('tumbo-pictures');
        }
      };
      pictures.changed();
      replayIntoFiles(M);
    }],
    tumboPage: {
      openDisplay: function () {
        displayOpen = true;
        canvas.hidden = false;
        sizeGiven = '';
        fit();
        canvas.focus({ preventScroll: true });
        focusChanged();
      },
      closeDisplay: function () {
        displayOpen = false;
        canvas.hidden = true;
        focusChanged();
      },
      present: present,
      frameAt: function (at) {
        frameAt = at;
      },
      sleep: sleep,
      language: function () {
        return speaks;
      },
      nowMs: clock.nowMs,
      timeOfDayMs: clock.timeOfDayMs,
      takeKey: function () {
        return keys.length > 0 && !keysHeld ? keys.shift() : null;
      },
      sound: sound,
      writeText: function (t) {
        text += t;
      },
      exit: exit,
      screen: screen,
      whileWaiting: whileWaiting,
      notice: function (t) {
        note('notice', t);
      },
      storageLost: function () {
        note('storage', words.storageLost);
      },
      privateWindow: function () {
        if (!document.getElementById('storage')) note('storage', words.privateWindow);
      },
      quitRequested: function () {
        if (!quitUnseen()) return false;
        quitSeen = true;
        return true;
      },
      askToQuit: askToQuit,
      replayChosen: function () {
        return watched;
      },
    },
    print: function () {},
    printErr: function (t) {
      console.warn(t);
    },
    onAbort: function (what) {
      text += words.stopped + what + '\n';
      exit(1);
    },
  };

  if (!window.AudioContext && !window.webkitAudioContext) {
    note('sound', words.noSound);
  } else {
    note('sound', words.soundLater);
  }
  fullscreenChanged(null);
  canvas.hidden = true;

  // Offline: the service worker keeps the page (and fetched pictures, when the page has them).
  var offlineReady = null;
  if ('serviceWorker' in navigator && location.protocol !== 'file:' && !testClock) {
    offlineReady = navigator.serviceWorker.register('sw.js').then(function () {
      return navigator.serviceWorker.ready;
    });
    offlineReady.catch(function () {});
  }
  function keepOffline(files) {
    if (!offlineReady) return;
    offlineReady.then(function (registration) {
      registration.active.postMessage({ keep: files });
    }).catch(function () {});
  }

  // ---- replays: watching one ----

  // A page opened to watch a replay runs the program's watcher instead of the game (main.cpp):
  // ?replay=LEVEL:RANK names an entry of the player's table, ?replay=ADDRESS a replay file to
  // fetch from there (as data only: the program's reader reads it), and a file dropped on the
  // page or chosen is kept in the tab's session storage for the start that watches it. The page
  // asks the running program to end first, so that a won time the table shows is saved, and
  // goes back to the game when the watch is over.
  var replayWords = {
    sk: {
      replays: 'Záznamy', replaysTitle: 'Záznamy vyhratých hier', difficulty: 'Obtiažnosť ',
      noReplays: 'Zatiaľ tu nie je žiadny záznam: nechá ho každá vyhratá hra.',
      openFile: 'Otvoriť súbor so záznamom', dropFile: 'Súbor so záznamom sa dá aj pustiť na stránku.',
      stop: 'Koniec záznamu', slower: 'Pomalšie', faster: 'Rýchlejšie', watchKeys: 'Záznam: ',
      cannotWatch: 'Záznam sa nedá pozrieť.', toGame: 'Hrať', diverged: 'Hra sa s jeho klávesmi nedohrá do konca.', notKept: 'Tento súbor si prehliadač neuchová.',
      notFetched: 'Záznam sa nedá načítať z adresy ', answered: 'Server odpovedá ',
      otherSite: 'Záznam z inej stránky sa načíta, len ak to tá stránka dovolí (CORS).',
    },
    en: {
      replays: 'Replays', replaysTitle: 'Replays of won games', difficulty: 'Difficulty ',
      noReplays: 'No replays yet: every won game leaves one.',
      openFile: 'Open a replay file', dropFile: 'A replay file can also be dropped on the page.',
      stop: 'Stop watching', slower: 'Slower', faster: 'Faster', watchKeys: 'Replay: ',
      cannotWatch: 'The replay cannot be watched.', toGame: 'Play', diverged: 'Its game does not play to its end with its keys.', notKept: 'This browser cannot keep this file.',
      notFetched: 'The replay cannot be fetched from ', answered: 'The server answers ',
      otherSite: 'A replay from another site is fetched only where that site allows it (CORS).',
    },
  }[speaks];
  Object.assign(words, replayWords);
  var replayLimit = 1024 * 1024 + 1; // the program's reader refuses more than a megabyte
  var keptName = 'tumbo-watch-name', keptBytes = 'tumbo-watch';

  function takeKeptFile() {
    try {
      var name = sessionStorage.getItem(keptName), bytes = sessionStorage.getItem(keptBytes);
      sessionStorage.removeItem(keptName);
      sessionStorage.removeItem(keptBytes);
      if (name !== null && bytes !== null) return { what: name, bytes: bytes };
    } catch (e) { /* no session storage: nothing kept */ }
    return null;
  }
  var askedFor = params.get('replay');
  var watched = takeKeptFile() || (askedFor === null ? null : /^\d+:\d+$/.test(askedFor) ?
    { entry: true, what: askedFor } : { address: askedFor, what: askedFor });
  var watching = watched !== null;

  function gameAddress() {
    var to = new URL(location.href);
    to.searchParams.delete('replay');
    to.hash = '';
    return to.href;
  }

  // The page's own request that the program end: acted on at its next wait, like a closed
  // window's; `then` runs once it has ended.
  var programWaits = false, quitAsked = false, quitSeen = false, afterQuit = null;
  function quitUnseen() {
    return quitAsked && !quitSeen;
  }
  function askToQuit(then) {
    if (then) afterQuit = then;
    if (ended || !programWaits) {
      if (then) then();
      return;
    }
    quitAsked = true;
    if (sleeper && !sleeper.pendingWake) wake();
  }

  // The end of a run that leads elsewhere: to the replay asked for, or back to the game once a
  // replay has been watched. A watch that could not be told stays, with why, and the way back.
  function goesOnElsewhere(status) {
    var next = afterQuit || (watching && status === 0 ? function () { location.replace(gameAddress()); } : null);
    if (next) {
      reachedWait();
      next();
      return true;
    }
    if (watching) {
      text = words.cannotWatch + '\n\n' + text;
      document.getElementById('again').textContent = words.toGame;
    }
    return false;
  }

  function bytesOf(kept) {
    var bytes = new Uint8Array(kept.length);
    for (var i = 0; i < kept.length; ++i) bytes[i] = kept.charCodeAt(i);
    return bytes;
  }

  // At most replayLimit bytes of the response, however long it is.
  function readUpTo(response, limit) {
    var parts = [], size = 0;
    var joined = function () {
      var bytes = new Uint8Array(Math.min(size, limit)), at = 0;
      parts.forEach(function (p) {
        bytes.set(p.subarray(0, bytes.length - at), at);
        at += Math.min(p.length, bytes.length - at);
      });
      return bytes;
    };
    if (!response.body || !response.body.getReader) {
      return response.arrayBuffer().then(function (b) { parts.push(new Uint8Array(b)); size = b.byteLength; return joined(); });
    }
    var reader = response.body.getReader();
    var more = function () {
      return reader.read().then(function (r) {
        if (!r.done) {
          parts.push(r.value);
          size += r.value.length;
        }
        if (!r.done && size < limit) return more();
        if (!r.done) reader.cancel().catch(function () {});
        return joined();
      });
    };
    return more();
  }

  function fetchReplay(address) {
    var url = new URL(address, location.href);
    var why = function (reason) {
      var message = words.notFetched + address + ': ' + reason;
      if (url.origin !== location.origin) message += '\n' + words.otherSite;
      throw new Error(message);
    };
    return fetch(url.href, { credentials: 'omit', cache: 'no-store' }).catch(function (e) {
      why(e.message);
    }).then(function (response) {
      if (!response.ok) why(words.answered + response.status);
      return readUpTo(response, replayLimit);
    });
  }

  // Before the program starts: the replay file it is to watch, where main.cpp reads it.
  function replayIntoFiles(M) {
    if (!watched || watched.entry) return;
    var put = function (bytes) {
      M.FS_createDataFile('/', 'watched.tumbo-replay', bytes, true, false, true);
    };
    if (watched.bytes !== undefined) {
      put(bytesOf(watched.bytes));
      return;
    }
    M.addRunDependency('tumbo-replay');
    new Promise(function (fetched) { fetched(fetchReplay(watched.address)); }).then(function (bytes) {
      put(bytes);
      M.removeRunDependency('tumbo-replay');
    }).catch(function (e) {
      text = e.message + '\n';
      exit(2);
    });
  }

  function watchEntry(level, rank) {
    askToQuit(function () {
      var to = new URL(gameAddress());
      to.searchParams.set('replay', level + ':' + rank);
      location.assign(to.href.replace(/%3A(\d+)$/, ':$1'));
    });
  }

  function watchFile(file) {
    file.slice(0, replayLimit).arrayBuffer().then(function (buffer) {
      var bytes = new Uint8Array(buffer), kept = '';
      for (var i = 0; i < bytes.length; i += 8192) kept += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
      try {
        sessionStorage.setItem(keptName, file.name);
        sessionStorage.setItem(keptBytes, kept);
      } catch (e) {
        note('replay', words.notKept);
        return;
      }
      askToQuit(function () { location.replace(gameAddress()); });
    });
  }

  document.addEventListener('dragover', function (e) {
    if (e.dataTransfer && Array.prototype.indexOf.call(e.dataTransfer.types, 'Files') >= 0) e.preventDefault();
  });
  document.addEventListener('drop', function (e) {
    var file = e.dataTransfer && e.dataTransfer.files[0];
    if (!file) return;
    e.preventDefault();
    watchFile(file);
  });

  // The entries of the player's table that have a replay, found as the program finds one: a
  // saved replay with the entry's level, time and name.
  function fieldText(bytes, at, size) {
    var t = '';
    for (var i = at; i < at + size && i < bytes.length && bytes[i] !== 0; ++i) t += String.fromCharCode(bytes[i]);
    return t;
  }
  function replayHeader(bytes) {
    var lines = fieldText(bytes, 0, 256).split('\n');
    if (lines[0] !== 'tumbo-replay 1' || !/^level [1-8]$/.test(lines[2]) || !/^time /.test(lines[3]) ||
        !/^name /.test(lines[4])) return null;
    return { level: Number(lines[2].slice(6)), time: lines[3].slice(5),
      name: lines[4].slice(5).replace(/\\(\\|x7f)/g, function (m, c) { return c === '\\' ? '\\' : '\x7f'; }) };
  }
  function replaysOfTable() {
    var found = [], table, headers;
    try {
      table = window.FS.readFile('/scores/tumbo.tab');
      headers = window.FS.readdir('/scores/replays').filter(function (n) { return /\.tumbo-replay$/.test(n); })
        .map(function (n) { return replayHeader(window.FS.readFile('/scores/replays/' + n)); });
    } catch (e) {
      return found;
    }
    for (var level = 1; level <= 8 && table.length === 2080; ++level) {
      for (var rank = 1; rank <= 10; ++rank) {
        var at = ((level - 1) * 10 + rank - 1) * 26;
        var entry = { level: level, rank: rank, name: fieldText(table, at, 16), time: fieldText(table, at + 16, 10) };
        if (headers.some(function (h) { return h && h.level === level && h.time === entry.time && h.name === entry.name; })) {
          found.push(entry);
        }
      }
    }
    return found;
  }

  // The replays' list, from the page's bar: the table's entries, a file to choose, and a word
  // on dropping one (phones cannot drop).
  function element(tag, id, text) {
    var e = document.createElement(tag);
    if (id) e.id = id;
    if (text) e.textContent = text;
    if (tag === 'button') e.type = 'button';
    return e;
  }
  var replaysButton = element('button', 'replays', words.replays);
  replaysButton.setAttribute('aria-expanded', 'false');
  fullscreenButton.before(replaysButton);
  var panel = element('section', 'replay-panel');
  panel.hidden = true;
  panel.setAttribute('aria-labelledby', 'replay-title');
  var list = element('div', 'replay-list');
  var fileButton = element('button', 'replay-open', words.openFile);
  var fileInput = element('input', 'replay-file');
  fileInput.type = 'file';
  fileInput.hidden = true;
  var closeButton = element('button', 'replay-close', words.close);
  panel.append(element('h2', 'replay-title', words.replaysTitle), list, fileButton, fileInput);
  if (!touchDevice) panel.append(element('p', 'replay-drop', words.dropFile));
  panel.append(closeButton);
  play.append(panel);

  function showReplays(shown) {
    panel.hidden = !shown;
    replaysButton.setAttribute('aria-expanded', String(shown));
    if (!shown) {
      canvas.focus({ preventScroll: true });
      return;
    }
    list.textContent = '';
    replaysOfTable().forEach(function (e) {
      var b = element('button', null, words.difficulty + e.level + ' \u00b7 ' + e.rank + '. ' + e.name + ' \u00b7 ' + e.time);
      b.addEventListener('click', function () { watchEntry(e.level, e.rank); });
      list.append(b);
    });
    if (!list.firstChild) list.append(element('p', null, words.noReplays));
    (list.querySelector('button') || fileButton).focus();
  }
  replaysButton.addEventListener('click', function () { showReplays(panel.hidden); });
  closeButton.addEventListener('click', function () { showReplays(false); });
  panel.addEventListener('keydown', function (e) {
    if (e.key !== 'Escape') return;
    e.stopPropagation();
    showReplays(false);
  });
  fileButton.addEventListener('click', function () { fileInput.click(); });
  fileInput.addEventListener('change', function () {
    if (fileInput.files[0]) watchFile(fileInput.files[0]);
    fileInput.value = '';
  });

  // On a screen with a keyboard, what the watcher's keys do, from the watch screen's roles.
  function watchKeysNote(name, names, roles) {
    if (name !== 'watch' || touchDevice) {
      if (name !== 'none') note('watch', null);
      return;
    }
    note('watch', words.watchKeys + ['stop', 'pause', 'slower', 'faster'].filter(function (role) {
      return roles.indexOf(role) >= 0;
    }).map(function (role) {
      var key = names[roles.indexOf(role)];
      return (key === 'Escape' ? 'Esc' : key === '-' ? '\u2212' : key) + ' ' + words[role].toLowerCase();
    }).join(', '));
  }

  // ---- the world table, where the page's host names one ----

  // world.json beside the page ({"url": "https://..."}) names it, and only then are its view and
  // sender (world.js, world.css) fetched. The address is data: https, or plain http on this
  // machine, and nothing else.
  function worldAddress(named) {
    try {
      var u = new URL(named.url);
      var here = u.protocol === 'http:' && /^(127\.0\.0\.1|localhost|\[::1\])$/.test(u.hostname);
      if ((u.protocol !== 'https:' && !here) || u.username || u.password || u.search || u.hash) return null;
      return u.origin + u.pathname.replace(/\/?$/, '/');
    } catch (e) {
      return null;
    }
  }
  fetch('world.json', { cache: 'no-cache' }).then(function (r) {
    return r.ok ? r.json() : null;
  }).then(function (named) {
    var address = named && typeof named.url === 'string' ? worldAddress(named) : null;
    document.body.dataset.world = address ? 'on' : 'none';
    if (!address) return;
    var style = document.createElement('link');
    style.rel = 'stylesheet';
    style.href = 'world.css';
    document.head.appendChild(style);
    var script = document.createElement('script');
    script.src = 'world.js';
    script.dataset.world = address;
    document.head.appendChild(script);
  }).catch(function () {
    document.body.dataset.world = 'none';
  });

  // ---- the test clock's handle ----

  if (testClock) {
    var reached = function () {
      return new Promise(function (resolve) {
        if (ended || (sleeper && !sleeper.pendingWake)) resolve();
        else settled.push(resolve);
      });
    };
    window.tumboTest = {
      // Resolves once the program waits (or has ended).
      settle: function () {
        return reached().then(noChores);
      },
      // Moves the clock on by ms, running the program through every wait that ends meanwhile.
      advance: async function (ms) {
        var target = clock.now + ms;
        await reached();
        await noChores();
        while (!ended && sleeper && sleeper.deadline >= 0 && sleeper.deadline <= target) {
          clock.now = Math.max(clock.now, sleeper.deadline);
          var s = sleeper;
          var next = new Promise(function (resolve) { settled.push(resolve); });
          sleeper = null;
          resume(s);
          await next;
          await noChores();
        }
        clock.now = target;
      },
      now: function () {
        return clock.now;
      },
      screen: function () {
        return screenName;
      },
      ended: function () {
        return ended;
      },
      text: function () {
        return text;
      },
    };
  }
})();
