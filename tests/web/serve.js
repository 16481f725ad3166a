// A static host for the built page, as a real one would serve it: gzip for a browser that asks
// for it (all but the PNG icons, which are compressed already), validators so that a second
// request of an unchanged file costs a 304, and a count of the bytes it sent. `make web-run`
// runs it from the command line; the web tests and the budgets start it in their own process.
// A test may say what world.json holds (worldJson: its text, null for none, or a function that
// gives either), whatever DIR has.
//   node tests/web/serve.js DIR [PORT]
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');
const zlib = require('zlib');

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.data': 'application/octet-stream', '.png': 'image/png',
  '.webmanifest': 'application/manifest+json', '.json': 'application/json',
};
const compressed = new Set(['.png']);

// Serves `dir` on 127.0.0.1 at `port` (0: a free one); with `cors`, to pages of any origin.
// Resolves to { url, port, close, sent }, where sent() tells the bytes sent so far (headers and
// bodies) and by file name.
function serve(dir, port = 0, { cors = false, worldJson } = {}) {
  const root = path.resolve(dir);
  const gzipped = new Map(); // file -> { tag, body }
  const sent = { bytes: 0, files: {} };

  const tagOf = (stat, gzip) => `"${stat.size.toString(36)}-${Math.floor(stat.mtimeMs).toString(36)}${gzip ? '-gz' : ''}"`;

  function gzipOf(file, tag) {
    const kept = gzipped.get(file);
    if (kept && kept.tag === tag) return kept.body;
    const body = zlib.gzipSync(fs.readFileSync(file), { level: 9 });
    gzipped.set(file, { tag, body });
    return body;
  }

  function respond(req, res, status, headers, body, name) {
    res.writeHead(status, headers);
    res.end(req.method === 'HEAD' ? undefined : body);
    let n = Buffer.byteLength(`HTTP/1.1 ${status}\r\n`) + 2;
    for (const [k, v] of Object.entries(headers)) n += Buffer.byteLength(`${k}: ${v}\r\n`);
    if (body && req.method !== 'HEAD') n += body.length;
    sent.bytes += n;
    sent.files[name] = (sent.files[name] || 0) + n;
  }

  const server = http.createServer((req, res) => {
    let name;
    try {
      name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    } catch (e) {
      name = '/';
    }
    if (name.endsWith('/')) name += 'index.html';
    if (name === '/world.json' && worldJson !== undefined) {
      const text = typeof worldJson === 'function' ? worldJson() : worldJson;
      if (text === null) respond(req, res, 404, { 'Content-Length': 0 }, Buffer.alloc(0), name);
      else respond(req, res, 200, { 'Content-Type': types['.json'], 'Cache-Control': 'no-cache' }, Buffer.from(text), name);
      return;
    }
    const file = path.join(root, path.normalize(name));
    let stat = null;
    try {
      stat = fs.statSync(file);
    } catch (e) { /* missing */ }
    if (!file.startsWith(root + path.sep) || !stat || !stat.isFile()) {
      respond(req, res, 404, cors ? { 'Content-Length': 0, 'Access-Control-Allow-Origin': '*' } : { 'Content-Length': 0 },
        Buffer.alloc(0), name);
      return;
    }
    const ext = path.extname(file);
    const gzip = !compressed.has(ext) && /\bgzip\b/.test(req.headers['accept-encoding'] || '');
    const tag = tagOf(stat, gzip);
    const headers = {
      'Content-Type': types[ext] || 'application/octet-stream',
      'Cache-Control': 'no-cache',
      ETag: tag,
      Vary: 'Accept-Encoding',
    };
    if (cors) headers['Access-Control-Allow-Origin'] = '*';
    if (req.headers['if-none-match'] === tag) {
      respond(req, res, 304, headers, null, name);
      return;
    }
    const body = gzip ? gzipOf(file, tag) : fs.readFileSync(file);
    if (gzip) headers['Content-Encoding'] = 'gzip';
    headers['Content-Length'] = body.length;
    respond(req, res, 200, headers, body, name);
  });

  // Everything compressed before the first request, as a host that keeps gzipped copies does, so
  // that no first visit waits for the compression.
  const prepare = (d) => {
    for (const entry of fs.readdirSync(d, { withFileTypes: true })) {
      const file = path.join(d, entry.name);
      if (entry.isDirectory()) {
        prepare(file);
      } else if (!compressed.has(path.extname(file))) {
        gzipOf(file, tagOf(fs.statSync(file), true));
      }
    }
  };
  prepare(root);

  return new Promise((resolve, reject) => {
    server.on('error', reject);
    server.listen(port, '127.0.0.1', () => {
      const sockets = new Set();
      server.on('connection', (s) => { sockets.add(s); s.on('close', () => sockets.delete(s)); });
      resolve({
        url: `http://127.0.0.1:${server.address().port}/`,
        port: server.address().port,
        sent: () => ({ bytes: sent.bytes, files: { ...sent.files } }),
        close: () => new Promise((done) => { sockets.forEach((s) => s.destroy()); server.close(done); }),
      });
    });
  });
}

module.exports = { serve };

if (require.main === module) {
  const [dir, port = '8640'] = process.argv.slice(2);
  if (!dir || !fs.existsSync(path.join(dir, 'index.html'))) {
    console.error('usage: serve.js DIR [PORT] (DIR holds the built page: make web)');
    process.exit(2);
  }
  serve(dir, Number(port)).then((s) => {
    console.log(`Tumbo is at ${s.url} (Ctrl+C stops the server)`);
  }, (e) => {
    console.error(`serve.js: ${e.message}`);
    process.exit(1);
  });
}
