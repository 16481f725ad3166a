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
      removeRunDependency('tumbo-scores');
      if (channel) {
        channel.onmessage = function () {
          page.whileWaiting(readOthersScores);
        };
      }
    });
  };
});
