// The page's side of the waits' contract's driver (web_contract.cpp): at the moment a case asks
// for, a key is asked of the test through the binding it gives the page (window.tumboContract,
// a DevTools binding), and a quit of the page, as the page itself asks for one before it goes
// to a replay. The report lines go to the test the same way.
mergeInto(LibraryManager.library, {
  contract_type_enter_at: function (ms) {
    setTimeout(function () {
      window.tumboContract(JSON.stringify({ key: 'Enter' }));
    }, Math.max(0, ms - Module.tumboPage.nowMs()));
  },
  contract_quit_at: function (ms) {
    setTimeout(function () {
      Module.tumboPage.askToQuit();
    }, Math.max(0, ms - Module.tumboPage.nowMs()));
  },
  contract_report: function (line) {
    window.tumboContract(JSON.stringify({ report: UTF8ToString(line) }));
  },
});
