// The page's side of the waits' contract's driver (web_contract.cpp): at the moment a case asks
// for, a key is asked of the test through the binding it gives the page (window.tumboContract,
// a DevTools binding), and a quit of the page, as the page itself asks for one before it goes
// to a replay. The report lines go to the test the same way.
mergeInto(LibraryManager.library, {
  // Runs `then` once the page's clock has reached `ms` (a timer's delay counts whole
  // milliseconds, and the clock does not).
  $contractAt: function (ms, then) {
    var left = ms - Module.tumboPage.nowMs();
    if (left > 0) setTimeout(function () { contractAt(ms, then); }, Math.ceil(left));
    else then();
  },
  contract_type_enter_at__deps: ['$contractAt'],
  contract_type_enter_at: function (ms) {
    contractAt(ms, function () {
      window.tumboContract(JSON.stringify({ key: 'Enter' }));
    });
  },
  contract_quit_at__deps: ['$contractAt'],
  contract_quit_at: function (ms) {
    contractAt(ms, function () {
      Module.tumboPage.askToQuit();
    });
  },
  contract_report: function (line) {
    window.tumboContract(JSON.stringify({ report: UTF8ToString(line) }));
  },
});
