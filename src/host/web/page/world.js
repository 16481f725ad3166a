// The world table on the page (docs/world-table.md), loaded only where the page's host names one
// in world.json (page.js reads it and checks the address): a view of its lists beside the game,
// and the won games sent to it once the player has said yes. The replays are read where the game
// keeps them, in the score directory's IndexedDB, and the names of those sent (or refused for
// good) are kept beside them in replays/world-sent, as the desktop game keeps them. All of it is
// the page's own work between the program's waits: nothing here holds a wait, takes a key while
// the game has the keys, or sends while a game is being played.
'use strict';
(function () {
  var address = document.currentScript.dataset.world; // "https://host/path/"
  var host = new URL(address).host;
  var speaks = document.documentElement.lang === 'en' ? 'en' : 'sk';

  var allWords = {
    sk: {
      title: 'Svetová tabuľka', hide: 'Skry', level: 'Obtiažnosť ', lower: 'Nižšia obtiažnosť',
      higher: 'Vyššia obtiažnosť', rank: 'Poradie', name: 'Meno', time: 'Čas', date: 'Dátum',
      assisted: 's pomocou', assistedList: 'Hry s pomocou',
      assistedWhy: 'Hry, v ktorých prišlo 20 a viac kláves za sekundu, rýchlejšie, než stláča človek.',
      more: 'Ďalšie', loading: 'Načítava sa…', empty: 'Zatiaľ tu nie je žiadny čas.',
      silent: 'Svetová tabuľka teraz neodpovedá.',
      ask: 'Posielať tvoje vyhraté hry do svetovej tabuľky na ' + host + '?',
      what: 'Pošle sa len meno, ktoré si napísal, a klávesy, ktoré si stlačil, s ich časmi: z nich ' +
        'tabuľka zahrá hru znova a overí jej čas. Nič iné.',
      yes: 'Áno, posielať', no: 'Nie',
      sending: 'Tvoje vyhraté hry sa posielajú do tejto tabuľky.', notSending: 'Tvoje vyhraté hry sa neposielajú.',
      start: 'Posielať', stop: 'Neposielať',
      waiting: 'Na odoslanie čaká hier: ', offline: ' Bez siete: pôjdu, keď bude sieť.',
      later: ' Tabuľka teraz neodpovedá: pôjdu neskôr.', noStorage: 'Tento prehliadač hry neuchová, takže sa nedajú poslať.',
      listed: function (level, time, rank, assisted) {
        return 'Zapísané: ' + time + ' na obtiažnosti ' + level + ', ' + rank + '. miesto' +
          (assisted ? ' medzi hrami s pomocou.' : '.');
      },
      refused: function (level, time, reason) {
        return 'Svetová tabuľka odmietla hru na obtiažnosti ' + level + ' s časom ' + time + ': ' + reason;
      },
    },
    en: {
      title: 'World table', hide: 'Hide', level: 'Difficulty ', lower: 'Lower difficulty',
      higher: 'Higher difficulty', rank: 'Rank', name: 'Name', time: 'Time', date: 'Date',
      assisted: 'assisted', assistedList: 'Assisted games',
      assistedWhy: 'Games in which 20 or more keys came within a second, faster than a person presses keys.',
      more: 'More', loading: 'Loading…', empty: 'No times here yet.',
      silent: 'The world table does not answer just now.',
      ask: 'Send your won games to the world table at ' + host + '?',
      what: 'Only the name you typed and the keys you pressed, with their moments, are sent: from them ' +
        'the table plays the game again and proves its time. Nothing else.',
      yes: 'Yes, send them', no: 'No',
      sending: 'Your won games are sent to this table.', notSending: 'Your won games are not sent.',
      start: 'Send them', stop: 'Stop sending',
      waiting: 'Games waiting to be sent: ', offline: ' No network: they go when there is one.',
      later: ' The table does not answer just now: they go later.', noStorage: 'This browser keeps no games, so none can be sent.',
      listed: function (level, time, rank, assisted) {
        return 'Listed: ' + time + ' at difficulty ' + level + ', place ' + rank +
          (assisted ? ' among the assisted games.' : '.');
      },
      refused: function (level, time, reason) {
        return 'The world table refused the game at difficulty ' + level + ' in ' + time + ': ' + reason;
      },
    },
  };
  var words = allWords[speaks];
  var body = document.body;

  function api(path) {
    return new URL(path, address).href;
  }

  // What the player chose, in localStorage, or for this visit where the browser keeps none.
  var keptHere = {};
  function kept(key) {
    try {
      return localStorage.getItem(key);
    } catch (e) {
      return keptHere[key] || null;
    }
  }
  function keep(key, value) {
    keptHere[key] = value;
    try {
      if (value === null) localStorage.removeItem(key);
      else localStorage.setItem(key, value);
    } catch (e) { /* kept for this visit */ }
  }

  // Requests to the table carry nothing of the page's: no cookies, no referrer.
  function call(path, options) {
    var o = Object.assign({ credentials: 'omit', referrerPolicy: 'no-referrer', cache: 'no-store' }, options);
    if (typeof AbortSignal.timeout === 'function') o.signal = AbortSignal.timeout(30000);
    return fetch(api(path), o);
  }

  // ---- the view ----

  function make(tag, className, text) {
    var e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  // A press on the view's buttons leaves the focus where it is, so the game keeps its keys. It
  // counts when the pointer that went down on the button comes up on it (a touch that scrolls
  // the view is cancelled instead); a keyboard's Enter or Space on a focused button clicks it.
  function button(text, press, className) {
    var b = make('button', className, text);
    b.type = 'button';
    var down = null;
    b.addEventListener('pointerdown', function (e) {
      e.preventDefault();
      down = e.button === 0 ? e.pointerId : null;
    });
    b.addEventListener('pointerup', function (e) {
      if (e.pointerId !== down || b.disabled) return;
      down = null;
      press();
    });
    var forget = function () { down = null; };
    b.addEventListener('pointercancel', forget);
    b.addEventListener('pointerleave', forget);
    b.addEventListener('click', function (e) {
      if (e.detail === 0) press();
    });
    return b;
  }

  var view = make('aside');
  view.id = 'world';
  view.setAttribute('aria-labelledby', 'world-title');
  view.lang = speaks;
  var head = make('header');
  var title = make('h2', '', words.title);
  title.id = 'world-title';
  head.append(title, button(words.hide, function () { showByPlayer(false); }));
  var where = make('p', 'where', host);

  var question = make('section', 'ask');
  question.hidden = true;
  question.append(make('p', 'question', words.ask), make('p', '', words.what),
    make('div', 'row'));
  question.lastChild.append(button(words.yes, function () { answer('yes'); }),
    button(words.no, function () { answer('no'); }));

  var levels = make('div', 'levels');
  var lower = button('\u2039', function () { choose(shown.level - 1); });
  var higher = button('\u203a', function () { choose(shown.level + 1); });
  lower.setAttribute('aria-label', words.lower);
  higher.setAttribute('aria-label', words.higher);
  var levelName = make('span');
  levels.append(lower, levelName, higher);
  var assistedButton = button(words.assistedList, function () {
    shown.assisted = !shown.assisted;
    load(false);
  }, 'assisted-list');
  var assistedWhy = make('p', 'why', words.assistedWhy);

  var table = make('table');
  var header = table.createTHead().insertRow();
  [['#', words.rank], [words.name], [words.time]].forEach(function (h) {
    var th = make('th', '', h[0]);
    th.scope = 'col';
    if (h[1]) th.setAttribute('aria-label', h[1]);
    header.appendChild(th);
  });
  var rows = table.createTBody();
  var tableState = make('p', 'state');
  tableState.setAttribute('aria-live', 'polite');
  var moreButton = button(words.more, function () { load(true); });

  var sending = make('section', 'sending');
  var sendingState = make('p');
  var sendingButton = button('', function () { answer(answered() === 'yes' ? 'no' : 'yes'); });
  var sendingWait = make('p', 'waiting');
  var sendingResult = make('p', 'result');
  sendingResult.setAttribute('aria-live', 'polite');
  sending.append(sendingState, sendingButton, sendingWait, sendingResult);

  view.append(head, where, question, levels, assistedButton, assistedWhy, table, tableState, moreButton, sending);
  view.addEventListener('keydown', function (e) {
    if (e.key === 'Escape' && over()) showByPlayer(false);
  });
  body.appendChild(view);

  var opener = button(words.title, function () { showByPlayer(!isShown()); });
  opener.id = 'world-button';
  opener.setAttribute('aria-controls', 'world');
  document.getElementById('bar').insertBefore(opener, document.getElementById('fullscreen'));
  body.classList.add('world');

  // On a desktop the view stands beside the screen, never over it: shown from the start where
  // the window is wide enough for both (a 4:3 screen leaves it that room), otherwise when the
  // player asks for it, who may hide or show it for good. On a touch screen, or in a window too
  // small for both, it is a sheet over the play area, closed until asked for.
  var wideWindow = matchMedia('(min-width: 1000px) and (min-aspect-ratio: 3/2)');
  var smallWindow = matchMedia('(max-width: 699px)');
  var besideKey = 'tumbo-world-beside';
  var sheetOpen = false;
  var openedToAsk = false; // shown for the question only: hidden again by the answer, or a game
  function over() {
    return body.classList.contains('touch') || smallWindow.matches;
  }
  function isShown() {
    if (openedToAsk) return true;
    if (over()) return sheetOpen;
    var chosen = kept(besideKey);
    return chosen ? chosen === 'yes' : wideWindow.matches;
  }
  function place() {
    var now = isShown();
    body.classList.toggle('world-open', now && over());
    body.classList.toggle('world-beside', now && !over());
    opener.setAttribute('aria-expanded', String(now));
    if (now && !shown.loaded) load(false);
  }
  // Over the play area the keys follow the player: to the view when it opens, back to the
  // screen when it closes.
  function showByPlayer(yes) {
    openedToAsk = false;
    if (over() && yes && !replayPanel.hidden) replayClose.click();
    if (over()) sheetOpen = yes;
    else keep(besideKey, yes ? 'yes' : 'no');
    place();
    if (!over()) return;
    var to = yes ? view.querySelector('button') : document.getElementById('screen');
    if (to && !to.hidden) to.focus({ preventScroll: true });
  }
  wideWindow.addEventListener('change', place);
  smallWindow.addEventListener('change', place);
  // Over the play area the sheet and the page's list of replays take turns, the latest asked for
  // in front.
  var replayPanel = document.getElementById('replay-panel') || { hidden: true };
  var replayClose = document.getElementById('replay-close');
  var replaysButton = document.getElementById('replays');
  if (replaysButton) {
    replaysButton.addEventListener('click', function () {
      if (!over() || !isShown()) return;
      openedToAsk = sheetOpen = false;
      place();
    });
  }

  // ---- a list of the table ----

  var shown = { level: 1, assisted: false, offset: 0, loaded: false, serial: 0 };
  var mine = new Set(); // the ids of the games this page has had listed

  function choose(level) {
    shown.level = Math.min(8, Math.max(1, level));
    load(false);
  }

  function dateOf(text) {
    var d = new Date(text);
    if (typeof text !== 'string' || isNaN(d.getTime())) return '';
    return d.toLocaleDateString(speaks === 'en' ? 'en-GB' : 'sk-SK',
      { timeZone: 'UTC', day: 'numeric', month: 'numeric', year: 'numeric' });
  }

  // Names are the players' own text: they only ever go in as text.
  function addRow(entry, assistedList) {
    if (!entry || typeof entry.name !== 'string' || typeof entry.time !== 'string') return;
    var row = rows.insertRow();
    row.insertCell().textContent = String(Number(entry.rank) || '');
    var name = row.insertCell();
    name.appendChild(make('span', 'name', entry.name));
    name.title = entry.name;
    var date = make('span', 'date', dateOf(entry.date));
    date.setAttribute('aria-label', words.date + ' ' + date.textContent);
    name.appendChild(date);
    if (assistedList || entry.assisted === true) name.appendChild(make('span', 'assisted', words.assisted));
    row.insertCell().textContent = entry.time;
    if (mine.has(entry.id)) row.className = 'mine';
  }

  var pageSize = 20;
  function load(further) {
    var serial = ++shown.serial;
    shown.loaded = true;
    shown.offset = further ? shown.offset + pageSize : 0;
    levelName.textContent = words.level + shown.level;
    lower.disabled = shown.level === 1;
    higher.disabled = shown.level === 8;
    assistedButton.setAttribute('aria-pressed', String(shown.assisted));
    assistedWhy.hidden = !shown.assisted;
    if (!further) rows.textContent = '';
    moreButton.hidden = true;
    tableState.textContent = words.loading;
    call('api/v1/tables/' + shown.level + '?limit=' + pageSize + '&offset=' + shown.offset +
      (shown.assisted ? '&assisted=true' : ''), {}).then(function (r) {
      return r.ok ? r.json() : Promise.reject(new Error('status ' + r.status));
    }).then(function (list) {
      if (serial !== shown.serial) return;
      (Array.isArray(list.entries) ? list.entries : []).forEach(function (e) { addRow(e, list.assisted === true); });
      moreButton.hidden = list.more !== true;
      tableState.textContent = rows.rows.length === 0 ? words.empty : '';
    }).catch(function () {
      if (serial !== shown.serial) return;
      shown.loaded = false; // tried again when next shown
      tableState.textContent = words.silent;
    });
  }

  // ---- the player's answer, kept for this table ----

  var answerKey = 'tumbo-world-send:' + address;
  function answered() {
    return kept(answerKey);
  }
  function answer(yes) {
    keep(answerKey, yes);
    question.hidden = true;
    closeAfterAsking();
    tellSending();
    if (yes === 'yes') sendSoon();
  }
  addEventListener('storage', function (e) {
    if (e.key !== answerKey) return;
    if (answered()) question.hidden = true;
    tellSending();
    sendSoon();
  });

  // Asked once a won game has left a new replay, when the player is back in the menu.
  var wantToAsk = false;
  function askWhenFree() {
    if (!wantToAsk || answered() || screenName !== 'menu') return;
    wantToAsk = false;
    question.hidden = false;
    if (isShown()) return;
    openedToAsk = true;
    place();
  }

  function closeAfterAsking() {
    if (!openedToAsk) return;
    openedToAsk = false;
    place();
  }

  // ---- the replays, where the game keeps them ----

  var db; // the score directory's database: undefined until it is read in, null where there is none
  var store = 'FILE_DATA'; // IndexedDB's file system keeps every file under its path in this store
  var dir = '/scores/replays/';
  var sentList = dir + 'world-sent';
  var fileMode = 33188; // a regular file, rw-r--r--

  function textOf(entry) {
    return entry && entry.contents ? new TextDecoder().decode(entry.contents) : '';
  }

  function transaction(mode) {
    return db.transaction([store], mode).objectStore(store);
  }

  // The replays kept, and those of them not sent yet (none where the database cannot be read,
  // as when it is closing).
  function replays() {
    return new Promise(function (done) {
      var none = { all: [], waiting: [] };
      try {
        var files = transaction('readonly');
        var names = files.getAllKeys(IDBKeyRange.bound(dir, dir + '\uffff'));
        var sent = files.get(sentList);
        files.transaction.onabort = function () { done(none); };
        sent.onsuccess = function () {
          var gone = new Set(textOf(sent.result).split('\n'));
          var all = names.result.map(function (k) { return k.slice(dir.length); })
            .filter(function (n) { return /^[^/]+\.tumbo-replay$/.test(n); }).sort();
          done({ all: all, waiting: all.filter(function (n) { return !gone.has(n); }) });
        };
      } catch (e) {
        done(none);
      }
    });
  }

  function replayBytes(name) {
    return new Promise(function (done) {
      try {
        var got = transaction('readonly').get(dir + name);
        got.onsuccess = function () { done(got.result && got.result.contents ? got.result.contents : null); };
        got.transaction.onabort = function () { done(null); };
      } catch (e) {
        done(null);
      }
    });
  }

  // The name goes onto the sent list in one transaction, so that two tabs never lose each
  // other's names. The list is a file of the directory: the game's saves leave it as it is.
  function noteSent(name) {
    return new Promise(function (done) {
      try {
        var list = transaction('readwrite');
        var got = list.get(sentList);
        got.onsuccess = function () {
          var text = textOf(got.result) + name + '\n';
          list.put({ timestamp: new Date(), mode: fileMode, contents: new TextEncoder().encode(text) }, sentList);
        };
        list.transaction.oncomplete = done;
        list.transaction.onabort = done;
      } catch (e) {
        done();
      }
    });
  }

  // ---- sending ----

  var sender = { running: false, again: false, held: false, timer: null, pause: 30, trouble: '' };
  var known = null; // the replays seen so far this visit

  function playing() {
    return screenName === 'countdown' || screenName === 'game';
  }

  function tellSending(found) {
    var yes = answered() === 'yes';
    sending.hidden = db === undefined;
    if (db === null) {
      sendingState.textContent = words.noStorage;
      sendingButton.hidden = true;
      return;
    }
    sendingState.textContent = yes ? words.sending : words.notSending;
    sendingButton.textContent = yes ? words.stop : words.start;
    if (!found) return;
    var waiting = yes ? found.waiting.length : 0;
    sendingWait.textContent = waiting === 0 ? '' : words.waiting + waiting + '.' +
      (sender.trouble === 'offline' ? words.offline : sender.trouble === 'later' ? words.later : '');
  }

  // One round: every replay not yet sent, in name order, until all are or the table cannot
  // take one now. One tab of the game sends at a time.
  function sendSoon() {
    if (answered() !== 'yes' || !db) return;
    if (playing()) {
      sender.held = true;
      return;
    }
    if (sender.running) {
      sender.again = true;
      return;
    }
    sender.running = true;
    var round = navigator.locks
      ? navigator.locks.request('tumbo-world-send', { ifAvailable: true }, function (lock) { return lock && sendAll(); })
      : sendAll();
    Promise.resolve(round).catch(function () {}).then(function () {
      sender.running = false;
      if (sender.again) {
        sender.again = false;
        sendSoon();
      }
    });
  }

  function post(bytes) {
    return call('api/v1/replays', { method: 'POST', body: bytes, headers: { 'Content-Type': 'text/plain' } })
      .then(function (r) {
        return r.json().catch(function () { return {}; }).then(function (answerBody) {
          return { status: r.status, body: answerBody, retryAfter: Number(r.headers.get('Retry-After')) || 0 };
        });
      }, function () { return { status: 0, body: {} }; });
  }

  async function sendAll() {
    var found = await replays();
    for (var i = 0; i < found.waiting.length; ++i) {
      if (answered() !== 'yes') break;
      if (playing()) {
        sender.held = true;
        break;
      }
      if (!navigator.onLine) {
        sender.trouble = 'offline';
        break;
      }
      var bytes = await replayBytes(found.waiting[i]);
      if (!bytes) continue; // removed meanwhile
      var got = await post(bytes);
      if (got.status === 0 || got.status === 429 || got.status >= 500) {
        tryAgainLater(got);
        break;
      }
      sender.trouble = '';
      sender.pause = 30;
      await noteSent(found.waiting[i]);
      if (got.status === 200 || got.status === 201) listed(got.body);
      else refused(bytes, got);
    }
    tellSending(await replays());
  }

  // No answer, the server busy or limiting: the replays wait for the next try (after the time
  // the server asks for, or half a minute, then twice as long each time up to an hour), for the
  // network to come back, or for the next start.
  function tryAgainLater(got) {
    sender.trouble = navigator.onLine ? 'later' : 'offline';
    clearTimeout(sender.timer);
    var seconds = got.status === 429 && got.retryAfter > 0 ? got.retryAfter : sender.pause;
    if (got.status !== 429) sender.pause = Math.min(sender.pause * 2, 3600);
    sender.timer = setTimeout(sendSoon, seconds * 1000);
  }

  function listed(entry) {
    if (!entry || typeof entry.id !== 'string') return;
    mine.add(entry.id);
    var level = Number(entry.difficulty) | 0;
    sendingResult.textContent = words.listed(level, String(entry.time), Number(entry.rank) | 0, entry.assisted === true);
    if (level >= 1 && level <= 8) {
      shown.level = level;
      shown.assisted = entry.assisted === true;
    }
    if (isShown()) load(false);
    else shown.loaded = false;
  }

  // Said once, in the view and under the screen, and never sent again.
  function refused(bytes, got) {
    var text = new TextDecoder().decode(bytes);
    var level = (/^level (\d+)$/m.exec(text) || [])[1] || '?';
    var time = (/^time (\S+)$/m.exec(text) || [])[1] || '?';
    var reason = typeof got.body.reason === 'string' ? got.body.reason : 'status ' + got.status;
    var said = words.refused(level, time, reason);
    sendingResult.textContent = said;
    var note = document.getElementById('world-note') || make('span');
    note.id = 'world-note';
    note.textContent = said;
    document.getElementById('notes').appendChild(note);
  }

  // A save of the game's files: a replay that was not there before is a won game.
  function saved() {
    if (!db || !known) return;
    replays().then(function (found) {
      var fresh = found.all.filter(function (n) { return !known.has(n); });
      known = new Set(found.all);
      tellSending(found);
      if (fresh.length === 0) return;
      wantToAsk = !answered();
      askWhenFree();
      sendSoon();
    });
  }

  function scoresReady() {
    if (db !== undefined || !window.Module || !Module.tumboScores || Module.tumboScores.database === undefined) return;
    db = Module.tumboScores.database;
    tellSending();
    if (!db) return;
    replays().then(function (found) {
      known = new Set(found.all);
      tellSending(found);
      sendSoon();
    });
  }

  addEventListener('online', function () {
    sender.trouble = '';
    if (!shown.loaded && isShown()) load(false);
    sendSoon();
  });
  addEventListener('offline', function () {
    if (db) replays().then(tellSending);
  });

  // ---- what the page tells it ----

  var screenName = body.dataset.screen || 'none';
  window.tumboWorld = {
    screen: function (name) {
      screenName = name;
      if (playing()) closeAfterAsking();
      if (!playing() && sender.held) {
        sender.held = false;
        sendSoon();
      }
      askWhenFree();
    },
    saved: saved,
    scoresReady: scoresReady,
  };

  place();
  tellSending();
  scoresReady();
})();
