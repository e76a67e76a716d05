// Boot's two reads (the settings, the recovery draft) leave before the editor's
// code has loaded, so the answers are in when boot reaches them; boot adopts
// them from here (editor/early-requests.ts).
(function () {
  var host = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.host;
  if (!host) return;
  function post(cmd) {
    var answer = host.postMessage({ cmd: cmd, args: {} });
    answer.catch(function () { /* boot reads the failure when it takes the answer */ });
    return answer;
  }
  window.__quillmarkEarly = { settings: post('get_settings'), recovery: post('recovery') };
})();
