// The page's picture worker: draws the pictures the page asks for with pictures.wasm (the game's
// own art code, src/host/web/pictures/main.cpp) and sends each file back as soon as it is
// drawn, in the order asked. A picture that cannot be drawn is sent back as failed.
'use strict';
var asked = null;
var ready = false;

function draw() {
  if (!ready || !asked) return;
  var job = asked;
  asked = null;
  job.names.forEach(function (name) {
    var ok = Module.ccall('tumbo_draw_picture', 'number', ['string', 'number', 'string'],
      [name, job.english ? 1 : 0, '/picture']);
    if (!ok) {
      self.postMessage({ name: name, failed: true });
      return;
    }
    var bytes = FS.readFile('/picture');
    self.postMessage({ name: name, bytes: bytes }, [bytes.buffer]);
  });
}

self.onmessage = function (e) {
  asked = e.data;
  draw();
};

var Module = {
  onRuntimeInitialized: function () {
    ready = true;
    draw();
  },
  print: function () {},
  printErr: function () {},
};
importScripts('pictures.js');
