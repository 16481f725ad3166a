// Runs inside the program's module before main: the score directory /scores is kept in
// IndexedDB, and only it (the pictures stay in memory). Where the browser keeps nothing
// (private windows, storage refused, no quota) the directory stays in memory for the visit:
// the game plays on, and the page says that its scores will not be kept.
Module.preRun = Module.preRun || [];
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
  var kept = Object.assign({}, IDBFS, {
    syncfs: function (mount, populate, done) {
      if (!populate) saving++;
      var finish = function (err) {
        if (!populate) saving--;
        if (err) page.storageLost();
        else if (!populate && channel) channel.postMessage('saved');
        done(null);
      };
      try {
        IDBFS.syncfs(mount, populate, finish);
      } catch (e) {
        finish(e);
      }
    },
  });
  function readOthersScores(done) {
    if (saving > 0) {
      setTimeout(function () { readOthersScores(done); }, 20);
      return;
    }
    try {
      IDBFS.syncfs(FS.lookupPath(dir).node.mount, true, function () { done(); });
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
  Module.tumboScores = {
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
  };
  function inMemoryOnly() {
    page.storageLost();
    removeRunDependency('tumbo-scores');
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
      removeRunDependency('tumbo-scores');
      if (channel) {
        channel.onmessage = function () {
          page.whileWaiting(readOthersScores);
        };
      }
    });
  };
});
