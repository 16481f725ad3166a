// Runs inside the program's module before main: the score directory /scores is kept in
// IndexedDB, and only it (the pictures stay in memory). Where the browser keeps nothing
// (private windows, storage refused, no quota) the directory stays in memory for the visit:
// the game plays on, and the page says that its scores will not be kept.
//
// A won time that the table shows before it is saved is kept in localStorage, written at once,
// so that closing or reloading the tab at any moment leaves it. Each tab keeps it under its own
// name and holds a Web Lock of that name while it lives; a tab that starts takes over the
// entries of tabs whose lock is gone (they have ended), and hands them to its program.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  var prefix = 'tumbo-unsaved:';
  var run = Date.now().toString(36) + '-' + Math.random().toString(36).slice(2, 10);
  var own = { entry: null, taken: [] }; // this tab's entry, and those taken over from ended tabs
  var storage = null;
  try {
    storage = window.localStorage;
    storage.getItem(prefix); // throws where storage is refused
  } catch (e) {
    storage = null;
  }
  function save() {
    if (!storage) return;
    try {
      if (own.entry || own.taken.length > 0) storage.setItem(prefix + run, JSON.stringify(own));
      else storage.removeItem(prefix + run);
    } catch (e) { /* full or refused: the entry lives as long as the tab */ }
  }
  // An entry as kept; its replay's file name (once that is saved) tells the win apart from an
  // equal one already in the table.
  function entryOf(value) {
    if (!value || typeof value !== 'object') return null;
    var level = Number(value.level) | 0;
    if (level < 1 || typeof value.time !== 'string' || typeof value.name !== 'string') return null;
    return { level: level, time: value.time, name: value.name, replay: typeof value.replay === 'string' ? value.replay : '' };
  }
  // The entries that ended tabs left, moved over to this tab's own record.
  function takeOver(alive) {
    var keys = [];
    for (var i = 0; i < storage.length; ++i) keys.push(storage.key(i));
    keys.forEach(function (key) {
      if (!key || key.indexOf(prefix) !== 0 || key === prefix + run) return;
      if (alive(key.slice(prefix.length))) return;
      var left = null;
      try {
        left = JSON.parse(storage.getItem(key));
      } catch (e) { /* damaged: dropped */ }
      storage.removeItem(key);
      if (!left) return;
      var entry = entryOf(left.entry);
      if (entry) own.taken.push(entry);
      (Array.isArray(left.taken) ? left.taken : []).forEach(function (t) {
        var e = entryOf(t);
        if (e) own.taken.push(e);
      });
    });
    save();
  }
  Module.tumboScores = Module.tumboScores || {};
  Module.tumboScores.keepUnsaved = function (level, time, name, replay) {
    own.entry = level > 0 ? { level: level, time: time, name: name, replay: replay } : null;
    save();
  };
  Module.tumboScores.takeUnsaved = function () {
    var entry = own.taken.shift() || null;
    if (entry) save();
    return entry;
  };
  if (!storage) return;
  var locks = typeof navigator !== 'undefined' && navigator.locks;
  if (!locks) {
    // Without Web Locks no tab can tell whether another still lives: the entries of every other
    // tab are taken over, which at worst saves an open tab's entry twice.
    takeOver(function () { return false; });
    return;
  }
  addRunDependency('tumbo-unsaved');
  new Promise(function (held) {
    locks.request('tumbo-run:' + run, function () {
      held();
      // Held for as long as the tab lives, and let go as it unloads, so that the page that
      // follows it (a reload) finds its entry free to take.
      return new Promise(function (end) {
        addEventListener('pagehide', function (e) {
          if (!e.persisted) end();
        });
      });
    });
  }).then(function () {
    return locks.request('tumbo-unsaved', function () {
      return locks.query().then(function (state) {
        var names = {};
        (state.held || []).forEach(function (l) { names[l.name] = true; });
        takeOver(function (other) { return names['tumbo-run:' + other] === true; });
      });
    });
  }).catch(function () { /* nothing taken over */ }).then(function () {
    removeRunDependency('tumbo-unsaved');
  });
});
Module.preRun.push(function () {
  var page = Module.tumboPage;
  var dir = '/scores';
  FS.mkdir(dir);
  // A failed save is told on the page, never to the program: the score is still in memory
  // for this visit, and a write that failed would end the game.
  // Another tab of the game that saves its scores says so on this channel; this tab then reads
  // them in while its program waits and nothing of its own is being saved, so that its next
  // save keeps the other tab's scores.
  var channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel('tumbo-scores') : null;
  var saving = 0;
  // What this tab last saw saved of each path (its time stamp), from its reads and its saves.
  var seen = {};
  function seeSaved(mount, done) {
    IDBFS.getRemoteSet(mount, function (err, remote) {
      if (!err) {
        seen = {};
        Object.keys(remote.entries).forEach(function (k) { seen[k] = remote.entries[k].timestamp.getTime(); });
      }
      done(err);
    });
  }
  // A save sends only what this tab changed: a file newer here than saved, and the removal of
  // one this tab saw saved and has removed since. A file another tab saved later, or that only
  // another tab has, stays as it is: two tabs that save at once (the won time's replay, then the
  // score file under the lock) keep each other's files. (A whole copy of the directory, as
  // IndexedDB's file system makes by itself, would put this tab's older score file back over
  // the other tab's newer one.)
  function saveChanges(mount, done) {
    IDBFS.getLocalSet(mount, function (err, local) {
      if (err) return done(err);
      IDBFS.getRemoteSet(mount, function (err2, remote) {
        if (err2) return done(err2);
        var put = Object.keys(local.entries).filter(function (k) {
          var r = remote.entries[k];
          return !r || local.entries[k].timestamp.getTime() > r.timestamp.getTime();
        }).sort();
        var drop = Object.keys(remote.entries).filter(function (k) {
          return !local.entries[k] && seen[k] === remote.entries[k].timestamp.getTime();
        }).sort().reverse();
        if (put.length === 0 && drop.length === 0) return done(null);
        var transaction = remote.db.transaction([IDBFS.DB_STORE_NAME], 'readwrite');
        var store = transaction.objectStore(IDBFS.DB_STORE_NAME);
        var failed = null;
        var fail = function (e) { if (e && !failed) failed = e; };
        transaction.onerror = function (e) {
          e.preventDefault();
          fail(transaction.error || new Error('not saved'));
        };
        transaction.oncomplete = function () {
          if (failed) return done(failed);
          put.forEach(function (k) { seen[k] = local.entries[k].timestamp.getTime(); });
          drop.forEach(function (k) { delete seen[k]; });
          done(null);
        };
        put.forEach(function (k) {
          IDBFS.loadLocalEntry(k, function (e, entry) {
            if (e) return fail(e);
            IDBFS.storeRemoteEntry(store, k, entry, fail);
          });
        });
        drop.forEach(function (k) { IDBFS.removeRemoteEntry(store, k, fail); });
      });
    });
  }
  var kept = Object.assign({}, IDBFS, {
    syncfs: function (mount, populate, done) {
      if (!populate) saving++;
      var finish = function (err) {
        if (!populate) saving--;
        if (err) page.storageLost();
        else if (!populate) savedOnce();
        done(null);
      };
      try {
        if (populate) {
          IDBFS.syncfs(mount, true, function (err) {
            if (err) finish(err);
            else seeSaved(mount, finish);
          });
        } else {
          saveChanges(mount, finish);
        }
      } catch (e) {
        finish(e);
      }
    },
  });
  // After a save: the other tabs hear of it, and the first one asks the browser to keep the
  // scores even when its storage runs short (granted quietly, or asked of the player, once).
  var askedToPersist = false;
  function savedOnce() {
    if (window.tumboWorld) window.tumboWorld.saved();
    if (channel) channel.postMessage('saved');
    if (askedToPersist || typeof navigator === 'undefined' || !navigator.storage || !navigator.storage.persist) return;
    askedToPersist = true;
    navigator.storage.persist().catch(function () {});
  }
  // A private window keeps IndexedDB in memory only, and says so nowhere; a quota far below what
  // a disk gives is the one sign some browsers leave.
  function lookForPrivateWindow() {
    if (typeof navigator === 'undefined' || !navigator.storage || !navigator.storage.estimate) return;
    navigator.storage.estimate().then(function (e) {
      if (e && typeof e.quota === 'number' && e.quota < 120 * 1024 * 1024) page.privateWindow();
    }).catch(function () {});
  }
  function readOthersScores(done) {
    if (saving > 0) {
      setTimeout(function () { readOthersScores(done); }, 20);
      return;
    }
    try {
      kept.syncfs(FS.lookupPath(dir).node.mount, true, function () { done(); });
    } catch (e) {
      done();
    }
  }
  // Reads the score file in from IndexedDB when what is saved there is at least as new as this
  // tab's copy. Nothing else in the directory changes: a file this tab has just created and not
  // yet saved stays as it is.
  function readNewestFile(done) {
    if (saving > 0) {
      setTimeout(function () { readNewestFile(done); }, 20);
      return;
    }
    var path = dir + '/tumbo.tab';
    try {
      IDBFS.getDB(FS.lookupPath(dir).node.mount.mountpoint, function (err, db) {
        if (err) {
          done();
          return;
        }
        var request = db.transaction([IDBFS.DB_STORE_NAME], 'readonly').objectStore(IDBFS.DB_STORE_NAME).get(path);
        request.onsuccess = function () {
          var saved = request.result;
          var local = null;
          try {
            local = FS.stat(path);
          } catch (e) {}
          if (saved && (!local || saved.timestamp.getTime() >= local.mtime.getTime())) {
            seen[path] = saved.timestamp.getTime();
            IDBFS.storeLocalEntry(path, saved, function () { done(); });
          } else {
            done();
          }
        };
        request.onerror = function (e) {
          e.preventDefault();
          done();
        };
      });
    } catch (e) {
      done();
    }
  }
  // The program's lock on the score file: a Web Lock shared by every tab of the game, and, once
  // it is held, the newest saved directory read in, so that a write changes what the other tabs
  // saved and not this tab's older copy. The write's fsync saves it before the lock goes. Where
  // the browser has no Web Locks, or keeps no scores, the lock is granted at once.
  var keptMounted = false;
  var releaseLock = null;
  Module.tumboScores = Module.tumboScores || {};
  Object.assign(Module.tumboScores, {
    lock: function (exclusive, done) {
      if (!keptMounted || typeof navigator === 'undefined' || !navigator.locks) {
        done();
        return;
      }
      navigator.locks.request('tumbo-scores', { mode: exclusive ? 'exclusive' : 'shared' }, function () {
        return new Promise(function (release) {
          releaseLock = release;
          readNewestFile(done);
        });
      }).catch(function () {
        // A lock refused (a document no longer active) leaves the program as it was without one.
        if (!releaseLock) done();
      });
    },
    unlock: function () {
      var release = releaseLock;
      releaseLock = null;
      if (release) release();
    },
  });
  // The world table's sender (world.js, where the page has one) reads the replays where they are
  // kept, and hears of each save: the database, or null where the browser keeps nothing.
  function databaseSettled(database) {
    Module.tumboScores.database = database;
    if (window.tumboWorld) window.tumboWorld.scoresReady();
  }
  function inMemoryOnly() {
    page.storageLost();
    removeRunDependency('tumbo-scores');
    databaseSettled(null);
  }
  addRunDependency('tumbo-scores');
  // The database is opened once here first: a browser that refuses it refuses it here, before
  // the directory depends on it.
  var probe;
  try {
    probe = indexedDB.open(dir);
  } catch (e) {
    inMemoryOnly();
    return;
  }
  probe.onerror = function (e) {
    e.preventDefault();
    inMemoryOnly();
  };
  probe.onsuccess = function () {
    probe.result.close();
    try {
      FS.mount(kept, {}, dir);
    } catch (e) {
      inMemoryOnly();
      return;
    }
    kept.syncfs(FS.lookupPath(dir).node.mount, true, function () {
      keptMounted = true;
      lookForPrivateWindow();
      removeRunDependency('tumbo-scores');
      IDBFS.getDB(dir, function (err, db) { databaseSettled(err ? null : db); });
      if (channel) {
        channel.onmessage = function () {
          page.whileWaiting(readOthersScores);
        };
      }
    });
  };
});
