#!/usr/bin/env node
// A loopback stand-in for the online service. Listens on 127.0.0.1 only and prints
// "PORT=<n>" as its first line of output once it accepts connections. HTTP and the
// collaboration WebSocket (<prefix>/sync) share the one port. See README.md for the options.
//
// Each API area lives in areas/<name>.js and registers its routes; areas/control.js holds the
// test switches (left out with --no-control); lib/sync.js is the collaboration WebSocket.

import { createHash } from 'node:crypto';
import { existsSync, readdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { createState } from './lib/state.js';
import { createSync } from './lib/sync.js';
import { applyRule, matchRule } from './areas/control.js';
import { sendJson } from './lib/http.js';

// Larger request bodies are refused before they are read whole (413 "too_large").
export const MAX_REQUEST_BYTES = 16 * 1024 * 1024;

function parseArgs(argv) {
  const options = {
    ports: [], prefix: '', stateFile: null, signInForm: false, control: true, debounceMs: 2000,
    exitWithStdin: false, maxSeconds: 0, lockFile: null, runsDir: null,
  };
  const value = (i) => {
    if (i >= argv.length) throw new Error(`${argv[i - 1]} needs a value`);
    return argv[i];
  };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === '--port') options.ports.push(...value(++i).split(',').map(Number));
    else if (a === '--prefix') options.prefix = value(++i).replace(/\/+$/, '');
    else if (a === '--state-file') options.stateFile = value(++i);
    else if (a === '--sign-in-form') options.signInForm = true;
    else if (a === '--no-control') options.control = false;
    else if (a === '--debounce-ms') options.debounceMs = Number(value(++i));
    else if (a === '--exit-with-stdin') options.exitWithStdin = true;
    else if (a === '--max-seconds') options.maxSeconds = Number(value(++i));
    else if (a === '--lock-file') options.lockFile = value(++i);
    else if (a === '--runs-dir') options.runsDir = value(++i);
    else throw new Error(`unknown option ${a}`);
  }
  if (options.ports.some((p) => !Number.isInteger(p) || p < 0 || p > 65535)) throw new Error('--port needs port numbers');
  if (options.prefix && !options.prefix.startsWith('/')) throw new Error('--prefix must start with "/"');
  return options;
}

// Routes by method and path; a path may hold {name} segments, which match one path segment
// (no "/") and reach the handler as its fourth argument.
class Routes {
  constructor() { this.exact = new Map(); this.patterns = []; }
  add(method, path, handler) {
    if (!path.includes('{')) {
      this.exact.set(`${method} ${path}`, handler);
      return;
    }
    const names = [];
    const source = path.split(/(\{[a-z]+\})/i).map((part) => {
      const name = /^\{([a-z]+)\}$/i.exec(part);
      if (!name) return part.replace(/[.*+?^$()|[\]\\]/g, '\\$&');
      names.push(name[1]);
      return '([^/]+)';
    }).join('');
    this.patterns.push({ method, regex: new RegExp(`^${source}$`), names, handler });
  }
  find(method, path) {
    const handler = this.exact.get(`${method} ${path}`);
    if (handler) return { handler, params: {} };
    for (const route of this.patterns) {
      if (route.method !== method) continue;
      const match = route.regex.exec(path);
      if (!match) continue;
      const params = {};
      route.names.forEach((name, i) => { params[name] = match[i + 1]; });
      return { handler: route.handler, params };
    }
    return null;
  }
}

// The body up to `limit` bytes, or null when it is longer (the rest is not kept).
function readLimitedBody(req, limit) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let length = 0;
    req.on('data', (chunk) => {
      length += chunk.length;
      if (length > limit) {
        chunks.length = 0;
        return;
      }
      chunks.push(chunk);
    });
    req.on('end', () => resolve(length > limit ? null : Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

const isBinary = (type = '') => !/^(application\/(json|x-www-form-urlencoded)|text\/)/i.test(type) && type !== '';

function listen(server, port) {
  return new Promise((resolve, reject) => {
    const failed = (error) => { server.off('listening', done); reject(error); };
    const done = () => { server.off('error', failed); resolve(); };
    server.once('error', failed);
    server.once('listening', done);
    server.listen(port, '127.0.0.1');
  });
}

export async function startServer(options = {}) {
  const {
    port = 0, ports = [port], prefix = '', stateFile = null, signInForm = false, control = true, debounceMs = 2000,
  } = options;
  const state = createState(stateFile);
  state.signInForm = signInForm;
  state.prefix = prefix;
  const routes = new Routes();
  const here = dirname(fileURLToPath(import.meta.url));
  for (const file of readdirSync(join(here, 'areas')).filter((f) => f.endsWith('.js')).sort()) {
    if (file === 'control.js' && !control) continue;
    const area = await import(pathToFileURL(join(here, 'areas', file)).href);
    area.register(routes, state);
  }
  const sync = createSync(state, { prefix, debounceMs });

  const sockets = new Set();
  const server = createServer(async (req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    let path = url.pathname;
    const controlPath = path.startsWith('/__control/');
    if (!controlPath) {
      if (prefix && !(path === prefix || path.startsWith(prefix + '/'))) return sendJson(res, 404, { error: 'not_found' });
      path = path.slice(prefix.length) || '/';
      if (path.startsWith('/__control/')) return sendJson(res, 404, { error: 'not_found' });
    }
    try {
      const body = await readLimitedBody(req, MAX_REQUEST_BYTES);
      if (body === null) return sendJson(res, 413, { error: 'too_large' });
      req.bodyBuffer = body;
      if (!controlPath) {
        // The log keeps text bodies as text, and the length and SHA-256 of every body.
        state.requests.push({
          method: req.method, path, query: url.search, headers: req.headers,
          body: isBinary(req.headers['content-type']) ? null : body.toString('utf8'),
          bodyLength: body.length, bodySha256: createHash('sha256').update(body).digest('hex'),
        });
        const rule = control ? matchRule(state, req.method, path) : null;
        if (rule) return applyRule(rule, req, res);
      }
      const found = controlPath && !control ? null : routes.find(req.method, path);
      if (!found) return sendJson(res, 404, { error: 'not_found' });
      await found.handler(req, res, url, found.params);
    } catch (e) {
      if (!res.headersSent) sendJson(res, 500, { error: String(e) });
    }
  });
  // Idle keep-alive connections stay a minute: with the default few seconds, a busy event
  // loop (large uploads, a test in the same process) could close one just as a client reuses it.
  server.keepAliveTimeout = 60_000;
  server.headersTimeout = 65_000;
  server.on('connection', (s) => { sockets.add(s); s.on('close', () => sockets.delete(s)); });
  sync.attach(server);

  let bound = false;
  for (const candidate of ports) {
    try {
      await listen(server, candidate);
      bound = true;
      break;
    } catch (error) {
      if (error.code !== 'EADDRINUSE' || candidate === ports[ports.length - 1]) {
        sync.close();
        throw error;
      }
    }
  }
  if (!bound) throw new Error('no port');

  let closed = null;
  // Stores every open document and the index, then ends every connection.
  const close = () => {
    closed ??= new Promise((resolve) => {
      sync.storeAll();
      state.save();
      sync.close();
      for (const s of sockets) s.destroy();
      server.close(() => resolve());
    });
    return closed;
  };
  return { port: server.address().port, state, sync, close };
}

// Ends when no process named in the files of `dir` lives any more (each file: the pids of one
// run, replaced whole by the run; a file being written counts as alive).
function watchRuns(dir, stop) {
  const alive = (pid) => {
    try { process.kill(pid, 0); return true; } catch (e) { return e.code === 'EPERM'; }
  };
  const timer = setInterval(() => {
    let live = 0;
    for (const file of existsSync(dir) ? readdirSync(dir) : []) {
      if (file.endsWith('.tmp')) continue; // being written
      const path = join(dir, file);
      let pids = [];
      try { pids = readFileSync(path, 'utf8').split(/\s+/).filter(Boolean).map(Number); } catch { continue; }
      if (pids.length === 0 || pids.some((pid) => Number.isInteger(pid) && pid > 0 && alive(pid))) live += 1;
      else rmSync(path, { force: true });
    }
    if (live === 0) stop();
  }, 1000);
  timer.unref();
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  let options;
  try {
    options = parseArgs(process.argv.slice(2));
  } catch (e) {
    process.stderr.write(`fake-service: ${e.message}\n`);
    process.exit(2);
  }
  if (options.ports.length === 0) options.ports = [0];
  let started;
  try {
    started = await startServer(options);
  } catch (e) {
    if (e.code !== 'EADDRINUSE') throw e;
    process.stderr.write(`fake-service: port ${options.ports.join(' and ')} ${options.ports.length > 1 ? 'are' : 'is'} in use\n`);
    process.exit(3);
  }
  const { port, close } = started;
  const lockText = `${process.pid} ${port}\n`;
  const stop = () => close().then(() => {
    if (options.lockFile) {
      try { if (readFileSync(options.lockFile, 'utf8') === lockText) rmSync(options.lockFile); } catch { /* gone */ }
    }
    process.exit(0);
  });
  // Installed before the port is announced, so a signal right after it still stores.
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
  if (options.lockFile) {
    writeFileSync(`${options.lockFile}.tmp-${process.pid}`, lockText);
    renameSync(`${options.lockFile}.tmp-${process.pid}`, options.lockFile);
  }
  process.stdout.write(`PORT=${port}\n`);
  if (options.exitWithStdin) {
    process.stdin.on('end', stop);
    process.stdin.on('close', stop);
    process.stdin.resume();
  }
  if (options.runsDir) watchRuns(options.runsDir, stop);
  if (options.maxSeconds > 0) setTimeout(stop, options.maxSeconds * 1000).unref();
}
