// The page around the game: the canvas and its scaling, the keys, the speaker, the clock, the
// touch controls, and the end of the program. The program (tumbo.js) calls in through
// Module.tumboPage; with ?clock=test the page runs on a clock that only window.tumboTest moves,
// so that a test can play a journey at exactly the moments a script gives.
'use strict';
(function () {
  var W = 640, H = 480;
  var params = new URLSearchParams(location.search);
  var testClock = params.get('clock') === 'test';
  // The words and pictures: ?lang=en or ?lang=sk, else English for a browser that asks for
  // English first, as the desktop game follows the locale; Slovak, the game's own, otherwise.
  var asked = params.get('lang');
  var speaks = asked === 'en' || asked === 'sk' ? asked
    : /^en\b/i.test(navigator.language || '') ? 'en' : 'sk';

  var canvas = document.getElementById('screen');
  var context = canvas.getContext('2d', { alpha: false });
  var image = context.createImageData(W, H);
  var stage = document.getElementById('stage');
  var controls = document.getElementById('controls');
  var nameField = document.getElementById('name');
  var notes = document.getElementById('notes');
  var touchDevice = navigator.maxTouchPoints > 0 || 'ontouchstart' in window;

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

  // ---- scaling: whole steps where they fit, else the largest 4:3 that fits ----

  function fit() {
    var bar = document.getElementById('bar').offsetHeight;
    var shown = !controls.hidden;
    var beside = shown && getComputedStyle(stage).flexDirection === 'row';
    var availW = innerWidth - 16 - (beside ? controls.offsetWidth + 16 : 0);
    var availH = innerHeight - bar - 16 - (shown && !beside ? controls.offsetHeight + 16 : 0);
    var scale = Math.min(availW / W, availH / H);
    if (scale >= 1) scale = Math.floor(scale);
    scale = Math.max(scale, 0.25);
    canvas.style.width = W * scale + 'px';
    canvas.style.height = H * scale + 'px';
  }
  addEventListener('resize', fit);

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
  // (the end unwinds it with an ExitStatus).
  function resume(s) {
    try {
      s.resume();
    } catch (e) {
      if (!e || e.name !== 'ExitStatus') throw e;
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
    if (wakeOnKey && keys.length > 0) {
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
  var browserKeys = { F5: true, F11: true, F12: true };
  var namedKeys = {
    Escape: 1, Enter: 1, Backspace: 1, Tab: 1, ArrowUp: 1, ArrowDown: 1, ArrowLeft: 1,
    ArrowRight: 1, Home: 1, End: 1, PageUp: 1, PageDown: 1, Insert: 1, Delete: 1,
    F1: 1, F2: 1, F3: 1, F4: 1, F6: 1, F7: 1, F8: 1, F9: 1, F10: 1,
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
    gesture();
    if (ended || keys.length >= maxQueued) return;
    keys.push(name);
    if (sleeper && sleeper.wakeOnKey) wake();
  }

  function typeText(text) {
    for (var ch of text) {
      var c = plainCharacter(ch);
      if (c !== null) typed(c);
    }
  }

  canvas.addEventListener('keydown', function (e) {
    if (e.altKey && e.key === 'Enter') {
      e.preventDefault();
      toggleFullscreen();
      return;
    }
    if (e.ctrlKey || e.metaKey || e.altKey || browserKeys[e.key]) return;
    var name = keyName(e);
    if (name === null) return;
    e.preventDefault();
    typed(name);
  });
  // A tap or a left click on the picture, in one of the screen's regions (a running game's peg
  // columns), is that region's key; x in the frame's own 640 columns however it is scaled.
  var regions = [];
  canvas.addEventListener('pointerdown', function (e) {
    gesture();
    canvas.focus();
    if (e.button !== 0 || regions.length === 0) return;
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

  // ---- full screen ----

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
      return;
    }
    var el = document.documentElement;
    if (!el.requestFullscreen) return;
    el.requestFullscreen().then(function () {
      canvas.focus();
      if (navigator.keyboard && navigator.keyboard.lock) {
        navigator.keyboard.lock(['Escape']).catch(function () {});
      } else {
        note('leave', 'Esc goes to the browser in full screen here: leave it with F11 or Alt+Enter.');
      }
    }).catch(function () {});
  }
  document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);
  document.addEventListener('fullscreenchange', function () {
    if (!document.fullscreenElement) note('leave', null);
    fit();
  });

  // ---- the speaker: a square wave, ramped on and off so that it never clicks ----

  var audio = null, wave = null, volume = null, pitch = 0, quiet = null;
  var loudness = 0.12;
  var ramp = 0.0005; // time constant of the gain: about 1.5 ms up or down

  function gesture() {
    if (audio) return;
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
    note('sound', null);
    sound(pitch);
  }

  function sound(hz) {
    pitch = hz;
    if (!audio) return;
    var t = audio.currentTime;
    volume.gain.cancelScheduledValues(t);
    if (hz > 0) {
      if (quiet !== null) clearTimeout(quiet);
      quiet = null;
      if (audio.state === 'suspended') audio.resume();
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

  // ---- touch controls: the keys of the screen that waits ----

  var labels = {
    ArrowLeft: '\u2190', ArrowRight: '\u2192', Escape: 'Esc', Backspace: '\u232b',
    p: 'Pause', ' ': 'Go on',
  };
  var screenName = 'none';

  function label(screen, name) {
    if (screen === 'game' && name === 'Enter') return 'Lift / put';
    if (screen === 'game' && name === ' ') return null; // the same as Enter
    if (screen === 'intro' && name === ' ') return 'Go on';
    if (name === 'Enter') return screen === 'table' ? 'Close' : 'Enter';
    return labels[name] || name;
  }

  function showControls(screen, names) {
    controls.textContent = '';
    names.forEach(function (name) {
      var text = label(screen, name);
      if (text === null) return;
      var button = document.createElement('button');
      button.type = 'button';
      button.textContent = text;
      button.dataset.key = name;
      button.addEventListener('pointerdown', function (e) {
        e.preventDefault();
        typed(name);
      });
      controls.appendChild(button);
    });
    controls.hidden = !touchDevice || ended || names.length === 0;
    fit();
  }

  // Name entry on a phone: a text field whose typing goes to the game, so that the phone's own
  // keyboard comes up.
  nameField.addEventListener('input', function () {
    typeText(nameField.value);
    nameField.value = '';
  });
  nameField.addEventListener('keydown', function (e) {
    if (e.key === 'Enter' || e.key === 'Backspace') {
      e.preventDefault();
      typed(e.key);
    }
  });

  function screen(name, names, pointerRegions) {
    screenName = name;
    regions = pointerRegions || [];
    document.body.dataset.screen = name;
    showControls(name, names);
    var naming = name === 'name_entry' && touchDevice;
    nameField.hidden = !naming;
    if (naming) {
      nameField.focus();
    } else if (document.activeElement === nameField) {
      canvas.focus();
    }
  }

  // ---- the end of the program ----

  var text = '';

  function exit(status) {
    ended = true;
    sound(0);
    canvas.hidden = true;
    controls.hidden = true;
    nameField.hidden = true;
    document.getElementById('credits').textContent = text;
    document.getElementById('ended').hidden = false;
    document.getElementById('again').focus();
    document.title = status === 0 ? 'Tumbo' : 'Tumbo: ended';
    reachedWait();
  }
  document.getElementById('again').addEventListener('click', function () {
    location.reload();
  });

  // ---- what the program calls ----

  window.Module = {
    tumboPage: {
      openDisplay: function () {
        canvas.hidden = false;
        fit();
        canvas.focus();
      },
      closeDisplay: function () {
        canvas.hidden = true;
      },
      present: function (rgba) {
        image.data.set(rgba);
        context.putImageData(image, 0, 0);
      },
      sleep: sleep,
      language: function () {
        return speaks;
      },
      nowMs: clock.nowMs,
      runAheadMs: function () {
        return testClock ? 0 : 25;
      },
      timeOfDayMs: clock.timeOfDayMs,
      takeKey: function () {
        return keys.length > 0 ? keys.shift() : null;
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
        note('storage', 'This browser keeps no data for this page: the game plays, but its scores are lost when the page closes.');
      },
    },
    print: function () {},
    printErr: function (t) {
      console.warn(t);
    },
    onAbort: function (what) {
      text += 'The game stopped: ' + what + '\n';
      exit(1);
    },
  };

  if (!window.AudioContext && !window.webkitAudioContext) {
    note('sound', 'This browser plays no sound.');
  } else {
    note('sound', 'Sound starts with your first key or touch.');
  }
  fit();
  canvas.focus();

  // The pictures of the page's language, then the program.
  ['tumbo-' + speaks + '.js', 'tumbo.js'].forEach(function (src) {
    var script = document.createElement('script');
    script.src = src;
    script.async = false;
    document.body.appendChild(script);
  });

  // Offline: the service worker keeps the page and the pictures of this language.
  if ('serviceWorker' in navigator && location.protocol !== 'file:' && !testClock) {
    navigator.serviceWorker.register('sw.js').then(function () {
      return navigator.serviceWorker.ready;
    }).then(function (registration) {
      registration.active.postMessage({ keep: ['tumbo-' + speaks + '.js', 'tumbo-' + speaks + '.data'] });
    }).catch(function () {});
  }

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
