// The collaboration WebSocket at <prefix>/sync: one channel per Yjs document, named by the
// project id, "/" and the document name ("structure", "project", "document:<uuid>",
// "comments:<uuid>", "chat:<project id>" for team projects). Each channel is authorised by a
// ticket from POST /api/sync/ticket.
//
// Refusal reasons: "invalid-ticket" (unknown or expired; the client fetches a new one),
// "unknown-document" (no such project or name form), "forbidden" (the account cannot reach
// the project), "deleted" (the document was deleted). The scope is "readonly" when the
// storage the project counts against is full, or when the role may not write the document:
// comments need "comment", chat is open to every role, every other document needs "write".
// When an account's access changes (its role, its membership, the project's team, the payer's
// storage), its open
// channels that would now be authorised otherwise are closed alone and authorised anew.

import { atLeast, canonicalUuid } from './state.js';

const refusal = (reason) => ({ reason }); // no message, so the hook chain does not log it

// The parts of a channel name, or null for an unknown name form.
export function parseChannel(name) {
  const slash = name.indexOf('/');
  if (slash <= 0) return null;
  const projectId = name.slice(0, slash);
  const document = name.slice(slash + 1);
  if (document === 'structure' || document === 'project') return { projectId, kind: document };
  const match = /^(document|comments|chat):(.*)$/.exec(document);
  if (!match) return null;
  const [, kind, id] = match;
  if (kind === 'chat') return id === projectId ? { projectId, kind } : null;
  return canonicalUuid.test(id) ? { projectId, kind, id } : null;
}

export const mayWrite = (role, kind) =>
  kind === 'chat' ? true : kind === 'comments' ? atLeast(role, 'comment') : atLeast(role, 'write');

// What an account gets on a channel as things stand: a refusal reason, or whether it is read-only.
// `storageFull` may be a memo of the state's for a pass over many channels.
function scopeOf(state, documentName, accountId, storageFull = state.storageFull) {
  const channel = parseChannel(documentName);
  const project = channel && state.projects.get(channel.projectId);
  if (!project || (channel.kind === 'chat' && !project.teamId)) return { reason: 'unknown-document' };
  const role = state.projectRole(project, accountId);
  if (!role) return { reason: 'forbidden' };
  if (channel.id && project.deletedDocuments.includes(channel.id)) return { reason: 'deleted' };
  return { readOnly: storageFull(state.payerOf(project)) || !mayWrite(role, channel.kind) };
}

// The collaboration packages load on the first WebSocket, so a service that serves HTTP only
// (most tests) starts as fast as before.
export function createSync(state, { prefix = '', debounceMs = 2000 } = {}) {
  const { store } = state;
  const log = () => state.channelLog;
  let live = null; // { hocuspocus, sockets, ping, Y } once loaded
  let loading = null;

  function storeDocument(name, document) {
    const channel = parseChannel(name);
    const project = channel && state.projects.get(channel.projectId);
    if (!project) return; // removed meanwhile: nothing of it is kept
    state.changeAccess(() => store.storeDocument(name, live.Y.encodeStateAsUpdate(document)));
    project.updatedAt = Date.now();
    state.save();
  }

  const load = () => loading ??= (async () => {
    const [{ Hocuspocus }, { WebSocketServer }, Y] = await Promise.all([
      import('@hocuspocus/server'), import('ws'), import('yjs'),
    ]);
    const hocuspocus = new Hocuspocus({
      quiet: true,
      debounce: debounceMs,
      maxDebounce: debounceMs * 5,

      async onAuthenticate({ token, documentName, connectionConfig, context }) {
        const entry = { channel: documentName, outcome: 'refused' };
        log().authorisations.push(entry);
        const refuse = (reason) => {
          entry.reason = reason;
          return refusal(reason);
        };
        const forced = state.refusals.find((r) => r.channel === documentName && (r.times === undefined || r.times > 0));
        if (forced) {
          if (forced.times !== undefined) forced.times -= 1;
          throw refuse(forced.reason);
        }
        const account = state.accountOfTicket(token);
        if (!account) throw refuse('invalid-ticket');
        const scope = scopeOf(state, documentName, account.id);
        if (scope.reason) throw refuse(scope.reason);
        connectionConfig.readOnly = scope.readOnly;
        Object.assign(entry, { outcome: 'authorised', scope: connectionConfig.readOnly ? 'readonly' : 'read-write' });
        context.accountId = account.id;
      },

      async connected() {
        const channels = log();
        channels.open += 1;
        channels.peak = Math.max(channels.peak, channels.open);
      },

      async onDisconnect() {
        log().open = Math.max(0, log().open - 1);
      },

      async onLoadDocument({ documentName }) {
        return store.loadDocument(documentName) ?? undefined;
      },

      async onStoreDocument({ documentName, document }) {
        storeDocument(documentName, document);
      },
    });
    const sockets = new WebSocketServer({ noServer: true });
    const ping = setInterval(() => { for (const ws of sockets.clients) ws.ping(); }, 15000);
    ping.unref();
    live = { hocuspocus, sockets, ping, Y };
    return live;
  })();

  // Writes every loaded document now (before the process ends).
  function storeAll() {
    if (!live) return;
    for (const [name, document] of live.hocuspocus.documents) if (!document.isLoading) storeDocument(name, document);
  }

  // The live state of a loaded document, or null.
  state.syncDocument = (name) => {
    const document = live?.hocuspocus.documents.get(name);
    return document ? live.Y.encodeStateAsUpdate(document) : null;
  };

  // Closes, alone, every open channel whose name passes `test`; the sockets stay up.
  state.closeChannels = (test) => {
    if (!live) return;
    for (const name of [...live.hocuspocus.documents.keys()]) if (test(name)) live.hocuspocus.closeConnections(name);
  };

  // Closes, alone, each open channel whose account would now be authorised otherwise (another
  // scope, or refused: a changed role, a member removed from the team, a project moved out of
  // the team or into another, a payer's storage filled or freed), so that its client asks again
  // and gets what the account may now do. Changes already received stay; later ones from a
  // channel that lost its write scope are dropped by the new read-only authorisation.
  state.accessChanged = () => {
    if (!live) return;
    const full = new Map();
    const storageFull = (id) => {
      if (!full.has(id)) full.set(id, state.storageFull(id));
      return full.get(id);
    };
    for (const document of live.hocuspocus.documents.values()) {
      for (const connection of document.getConnections()) {
        const { accountId } = connection.context ?? {};
        if (accountId === undefined) continue;
        const scope = scopeOf(state, document.name, accountId, storageFull);
        if (scope.reason || scope.readOnly !== connection.readOnly) connection.close();
      }
    }
  };

  function attach(server) {
    server.on('upgrade', (req, socket, head) => {
      const url = new URL(req.url, 'http://127.0.0.1');
      if (url.pathname !== `${prefix}/sync`) {
        socket.end('HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n');
        return;
      }
      load().then(({ hocuspocus, sockets }) => sockets.handleUpgrade(req, socket, head, (ws) => {
        const headers = new Headers();
        for (const [key, value] of Object.entries(req.headers)) {
          for (const v of Array.isArray(value) ? value : [value]) headers.append(key, v);
        }
        const connection = hocuspocus.handleConnection(ws, new Request(`http://127.0.0.1${req.url}`, { headers }));
        ws.on('message', (data) => connection.handleMessage(new Uint8Array(data)));
        ws.on('pong', () => connection.touch());
        ws.on('close', (code, reason) => connection.handleClose({ code, reason: reason.toString() }));
        ws.on('error', () => ws.terminate());
      }), () => socket.destroy());
    });
  }

  function close() {
    if (!live) return;
    clearInterval(live.ping);
    for (const ws of live.sockets.clients) ws.terminate();
    live.sockets.close();
  }

  return { attach, storeAll, close };
}
