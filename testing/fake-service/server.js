#!/usr/bin/env node
// A loopback stand-in for the online service. Listens on 127.0.0.1 only and prints
// "PORT=<n>" as its first line of output once it accepts connections.
//
//   node server.js [--port N] [--prefix /path] [--state-file F] [--sign-in-form]
//                  [--exit-with-stdin] [--max-seconds S]
//
// --prefix mounts every path below a prefix (QUILLHAVEN_API=http://127.0.0.1:N/path);
// --state-file keeps the account and the issued tokens across restarts;
// --sign-in-form makes the sign-in page ask for a name and an e-mail address and sign that
// local account in (otherwise whoever reaches it is signed in as the current account);
// --exit-with-stdin ends the server when its standard input closes (the test that started it
// ended); --max-seconds ends it after S seconds at the latest. Each API area lives in
// areas/<name>.js and registers its routes; areas/control.js holds the test switches.

import { createServer } from 'node:http';
import { readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { createState } from './lib/state.js';
import { applyRule, matchRule } from './areas/control.js';
import { readBody, sendJson } from './lib/http.js';

function parseArgs(argv) {
  const options = { port: 0, prefix: '', stateFile: null, signInForm: false, exitWithStdin: false, maxSeconds: 0 };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === '--port') options.port = Number(argv[++i]);
    else if (a === '--prefix') options.prefix = argv[++i].replace(/\/+$/, '');
    else if (a === '--state-file') options.stateFile = argv[++i];
    else if (a === '--sign-in-form') options.signInForm = true;
    else if (a === '--exit-with-stdin') options.exitWithStdin = true;
    else if (a === '--max-seconds') options.maxSeconds = Number(argv[++i]);
    else throw new Error(`unknown option ${a}`);
  }
  return options;
}

class Routes {
  constructor() { this.table = new Map(); }
  add(method, path, handler) { this.table.set(`${method} ${path}`, handler); }
  find(method, path) { return this.table.get(`${method} ${path}`); }
}

export async function startServer(options = {}) {
  const { port = 0, prefix = '', stateFile = null, signInForm = false } = options;
  const state = createState(stateFile);
  state.signInForm = signInForm;
  const routes = new Routes();
  const here = dirname(fileURLToPath(import.meta.url));
  for (const file of readdirSync(join(here, 'areas')).filter((f) => f.endsWith('.js')).sort()) {
    const area = await import(pathToFileURL(join(here, 'areas', file)).href);
    area.register(routes, state);
  }

  const sockets = new Set();
  const server = createServer(async (req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    let path = url.pathname;
    if (!path.startsWith('/__control/')) {
      if (prefix && !(path === prefix || path.startsWith(prefix + '/'))) return sendJson(res, 404, { error: 'not_found' });
      path = path.slice(prefix.length) || '/';
    }
    const control = path.startsWith('/__control/');
    try {
      if (!control) {
        // Log the request with its body; the handlers read the kept body.
        req.bodyBuffer = await readBody(req);
        state.requests.push({ method: req.method, path, query: url.search, headers: req.headers,
          body: req.bodyBuffer.toString('utf8') });
        const rule = matchRule(state, req.method, path);
        if (rule) return applyRule(rule, res);
      }
      const handler = routes.find(req.method, path);
      if (!handler) return sendJson(res, 404, { error: 'not_found' });
      await handler(req, res, url);
    } catch (e) {
      sendJson(res, 500, { error: String(e) });
    }
  });
  server.on('connection', (s) => { sockets.add(s); s.on('close', () => sockets.delete(s)); });
  await new Promise((resolve) => server.listen(port, '127.0.0.1', resolve));
  const close = () => new Promise((resolve) => {
    for (const s of sockets) s.destroy();
    server.close(() => resolve());
  });
  return { port: server.address().port, state, close };
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const options = parseArgs(process.argv.slice(2));
  const { port, close } = await startServer(options);
  process.stdout.write(`PORT=${port}\n`);
  const stop = () => close().then(() => process.exit(0));
  if (options.exitWithStdin) {
    process.stdin.on('end', stop);
    process.stdin.on('close', stop);
    process.stdin.resume();
  }
  if (options.maxSeconds > 0) setTimeout(stop, options.maxSeconds * 1000).unref();
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
}
