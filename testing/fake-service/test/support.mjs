// Shared pieces of the stand-in's tests: a started service with seeded accounts, API calls
// with a bearer token, and real collaboration clients (Yjs + the Hocuspocus provider over ws).
import { HocuspocusProvider, HocuspocusProviderWebsocket } from '@hocuspocus/provider';
import { createHash } from 'node:crypto';
import { WebSocket } from 'ws';
import * as Y from 'yjs';
import { after, before, beforeEach } from 'node:test';
import { startServer } from '../server.js';

export const ids = {
  film: '0f0e0d0c-0b0a-4908-8706-050403020100',
  series: '11111111-2222-4333-8444-555555555555',
  doc: 'aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee',
  other: 'bbbbbbbb-cccc-4ddd-8eee-ffffffffffff',
};

// A service with the accounts "ana" (owner of team "crew") and the members "rita" (read),
// "cora" (comment), "will" (write) and "adam" (admin) of that team, and "otto" in no team.
// Each account's token is its id.
export const crew = () => ({
  accounts: ['ana', 'rita', 'cora', 'will', 'adam', 'otto'].map((id) => ({
    id, name: id.toUpperCase(), email: `${id}@example.org`, tokens: [id],
  })),
  teams: [{ id: 'crew', name: 'Crew', ownerId: 'ana', members: { rita: 'read', cora: 'comment', will: 'write', adam: 'admin' } }],
});

export async function startSeeded(options = {}) {
  const service = await startServer(options);
  const base = `http://127.0.0.1:${service.port}${options.prefix ?? ''}`;
  if (options.control !== false) await control(service.port, 'seed', crew());
  return { ...service, base, syncUrl: `ws://127.0.0.1:${service.port}${options.prefix ?? ''}/sync` };
}

// For a describe block: one seeded service for its tests, reset and seeded again before each.
// The returned object gets the service's fields (port, base, syncUrl, state) once it runs.
export function crewService(options = {}) {
  const service = {};
  before(async () => { Object.assign(service, await startSeeded(options)); });
  after(() => service.close());
  beforeEach(async () => {
    await control(service.port, 'reset', {});
    await control(service.port, 'seed', crew());
  });
  return service;
}

export async function control(port, what, body) {
  const answer = await fetch(`http://127.0.0.1:${port}/__control/${what}`, {
    method: body === undefined ? 'GET' : 'POST',
    ...(body === undefined ? {} : { body: JSON.stringify(body), headers: { 'Content-Type': 'application/json' } }),
  });
  const value = await answer.json();
  if (!answer.ok) throw new Error(`control ${what}: ${answer.status} ${JSON.stringify(value)}`);
  return value;
}

// One API call; answers { status, body (parsed JSON or the raw buffer), headers }.
export async function api(base, token, method, path, body, headers = {}) {
  const init = { method, headers: { ...(token ? { Authorization: `Bearer ${token}` } : {}), ...headers } };
  if (body !== undefined) {
    init.body = Buffer.isBuffer(body) ? body : JSON.stringify(body);
    if (!Buffer.isBuffer(body)) init.headers['Content-Type'] = 'application/json; charset=utf-8';
  }
  let answer;
  try {
    answer = await fetch(`${base}${path}`, init);
  } catch (e) {
    throw new Error(`${method} ${path}: ${e.message} (${e.cause?.code ?? e.cause?.message ?? 'no cause'})`);
  }
  const raw = Buffer.from(await answer.arrayBuffer());
  const type = answer.headers.get('content-type') ?? '';
  return { status: answer.status, body: type.startsWith('application/json') ? JSON.parse(raw.toString('utf8')) : raw, raw, headers: answer.headers };
}

export const ticketOf = async (base, token) => (await api(base, token, 'POST', '/api/sync/ticket')).body.ticket;

export const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

export function waitFor(check, what, ms = 5000) {
  const end = Date.now() + ms;
  return new Promise((resolve, reject) => {
    const poll = () => {
      let value;
      try { value = check(); } catch (e) { return reject(e); }
      if (value) return resolve(value);
      if (Date.now() > end) return reject(new Error(`timed out waiting for ${what}`));
      setTimeout(poll, 20);
    };
    poll();
  });
}

// One shared connection with channels on it; each channel records its events.
export function connect(syncUrl) {
  const socket = new HocuspocusProviderWebsocket({ url: syncUrl, WebSocketPolyfill: WebSocket, delay: 100, minDelay: 100, maxAttempts: 3 });
  const channels = [];
  return {
    socket,
    // Opens a channel; resolves once it is authorised (with its scope) or refused (with the reason).
    open(name, ticket, { doc = new Y.Doc(), awareness = false } = {}) {
      const events = { closed: 0, synced: false, scope: null, refused: null };
      const provider = new HocuspocusProvider({
        websocketProvider: socket, name, document: doc, token: () => ticket, sessionAwareness: true,
        ...(awareness ? {} : { awareness: null }),
      });
      provider.on('close', () => { events.closed += 1; });
      provider.on('synced', () => { events.synced = true; });
      const settled = new Promise((resolve) => {
        provider.on('authenticated', ({ scope }) => { events.scope = scope; resolve(events); });
        provider.on('authenticationFailed', ({ reason }) => { events.refused = reason; resolve(events); });
      });
      provider.attach();
      const channel = { name, doc, provider, events, settled };
      channels.push(channel);
      return channel;
    },
    destroy() {
      for (const c of channels) c.provider.destroy();
      socket.destroy();
    },
  };
}

export const text = (doc) => doc.getText('t').toString();

export function stateOf(base64) {
  const doc = new Y.Doc();
  Y.applyUpdate(doc, Buffer.from(base64, 'base64'));
  return doc;
}
