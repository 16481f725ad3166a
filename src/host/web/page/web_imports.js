// The functions the browser host (web_host.cpp) imports: each hands its work to the page's
// object, Module.tumboPage (page.js), or to the score directory's, Module.tumboScores
// (score_store.js). Only tumbo_page_wait and tumbo_page_lock_scores suspend the program.
mergeInto(LibraryManager.library, {
  tumbo_page_open_display: function () {
    Module.tumboPage.openDisplay();
  },
  tumbo_page_close_display: function () {
    Module.tumboPage.closeDisplay();
  },
  tumbo_page_present: function (pixels, width, height, left, top, w, h) {
    Module.tumboPage.present(HEAPU8.buffer, pixels, width, height, left, top, w, h);
  },
  tumbo_page_frame: function (rgba) {
    Module.tumboPage.frameAt(rgba);
  },
  tumbo_page_wait: function (deadline, wakeOnKey) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.tumboPage.sleep(deadline, wakeOnKey !== 0, function () {
        wakeUp(0);
      });
    });
  },
  tumbo_page_lock_scores: function (exclusive) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.tumboScores.lock(exclusive !== 0, function () {
        wakeUp(0);
      });
    });
  },
  tumbo_page_unlock_scores: function () {
    Module.tumboScores.unlock();
  },
  tumbo_page_keep_unsaved: function (level, time, name, replay) {
    Module.tumboScores.keepUnsaved(level, UTF8ToString(time), UTF8ToString(name), UTF8ToString(replay));
  },
  tumbo_page_take_unsaved: function (time, timeSize, name, nameSize, replay, replaySize) {
    var entry = Module.tumboScores.takeUnsaved();
    if (!entry) return 0;
    stringToUTF8(entry.time, time, timeSize);
    stringToUTF8(entry.name, name, nameSize);
    stringToUTF8(entry.replay, replay, replaySize);
    return entry.level;
  },
  tumbo_page_quit_requested: function () {
    return Module.tumboPage.quitRequested() ? 1 : 0;
  },
  tumbo_page_replay_chosen: function (out, size) {
    var chosen = Module.tumboPage.replayChosen();
    if (!chosen) return 0;
    stringToUTF8(chosen.what, out, size);
    return chosen.entry ? 1 : 2;
  },
  tumbo_page_language: function (out, size) {
    stringToUTF8(Module.tumboPage.language(), out, size);
  },
  tumbo_page_now_ms: function () {
    return Module.tumboPage.nowMs();
  },
  tumbo_page_time_of_day_ms: function () {
    return Module.tumboPage.timeOfDayMs();
  },
  tumbo_page_take_key: function (out, size) {
    var name = Module.tumboPage.takeKey();
    if (name === null) return 0;
    stringToUTF8(name, out, size);
    return 1;
  },
  tumbo_page_sound: function (hz) {
    Module.tumboPage.sound(hz);
  },
  tumbo_page_write_text: function (text) {
    Module.tumboPage.writeText(UTF8ToString(text));
  },
  tumbo_page_notice: function (text) {
    Module.tumboPage.notice(UTF8ToString(text));
  },
  tumbo_page_exit: function (status) {
    Module.tumboPage.exit(status);
  },
  tumbo_page_screen: function (screen, keyNames, regions, keyRoles) {
    Module.tumboPage.screen(UTF8ToString(screen), UTF8ToString(keyNames).split('\n').filter(Boolean),
      UTF8ToString(regions).split('\n').filter(Boolean).map(function (line) {
        var parts = line.split(' ');
        return { left: Number(parts[0]), right: Number(parts[1]), key: parts[2] };
      }), UTF8ToString(keyRoles).split('\n').filter(Boolean));
  },
});
