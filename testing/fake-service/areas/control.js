// Test control, always at /__control/ (never below the prefix); --no-control leaves it out.
//
//   POST /__control/reset                      forget everything
//   POST /__control/fail   {rule}              add a failure rule (see below)
//   POST /__control/user   {id, name, email}   the default account, which the sign-in page
//                                              signs in without the form; its sessions see the
//                                              new profile at once (also under a new id)
//   POST /__control/login  {"mode": "approve"|"cancel"}
//   POST /__control/revoke {"accountId"?}      every issued token (or that account's) answers 401 from now on
//   GET  /__control/requests                   the log of API requests (not control ones)
//   POST /__control/seed   {accounts, teams, projects, documents, images}   see README.md
//   POST /__control/account {id, limit?, quotaBytes?, usedBytes?}   usedBytes null measures
//   GET  /__control/document?name=<project>/<document>   {"state": base64} of its Yjs state
//   POST /__control/clock  {"advanceMs": n}    moves the ticket clock
//   POST /__control/close-channel  {"channel"} closes that channel alone
//   POST /__control/refuse-channel {"channel", "reason", "times"?}   refuses its authorisation
//   GET  /__control/channels                   {authorisations, open, peak}
//   POST /__control/proof-stamps {"failing": true|false}   stamp creation answers 503
//
// A rule: { "path": "/api/desktop/me", "method": "GET", "status": 500, "body": "text",
//           "bodyBase64": "...", "length": n, "padByte": 32, "contentType": "...",
//           "headers": {}, "delayMs": 0, "hang": false, "drop": false, "skip": 0, "times": 1 }
// matches by path (and method when given) and answers `status` with the body (the text, or
// the bytes of `bodyBase64`), padded with `padByte` (default a space) up to `length` bytes,
// after `delayMs`; "hang": true accepts the request and never answers; "drop": true closes
// the connection without an answer; "skip" lets that many matching requests through first;
// "times" limits how often the rule fires (absent: always). Rules are checked before the API
// areas.

import { parseJsonBody, readBody, refuse, sendJson } from '../lib/http.js';
import { isRole, profileOf } from '../lib/state.js';

export function matchRule(state, method, path) {
  for (const rule of state.rules) {
    if (rule.path !== path) continue;
    if (rule.method && rule.method.toUpperCase() !== method) continue;
    if (rule.skip > 0) {
      rule.skip -= 1;
      continue;
    }
    if (rule.times !== undefined) {
      if (rule.times <= 0) continue;
      rule.times -= 1;
    }
    return rule;
  }
  return null;
}

function ruleBody(rule) {
  const head = rule.bodyBase64 !== undefined ? Buffer.from(rule.bodyBase64, 'base64') : Buffer.from(rule.body ?? '', 'utf8');
  if (!Number.isInteger(rule.length) || rule.length <= head.length) return head;
  const body = Buffer.alloc(rule.length, rule.padByte ?? 0x20);
  head.copy(body);
  return body;
}

export function applyRule(rule, req, res) {
  if (rule.hang) return; // keep the connection open; the server closes it on shutdown
  const send = () => {
    if (rule.drop) return req.socket.destroy();
    const body = ruleBody(rule);
    res.writeHead(rule.status ?? 500, {
      'Content-Type': rule.contentType ?? 'application/json; charset=utf-8',
      'Content-Length': body.length,
      ...(rule.headers ?? {}),
    });
    res.end(body);
  };
  if (rule.delayMs) setTimeout(send, rule.delayMs);
  else send();
}

// Seeds accounts (with tokens), teams, projects, documents (Yjs states in Base64) and images.
function seed(state, body, Y) {
  for (const fields of body.accounts ?? []) {
    if (typeof fields.id !== 'string') throw new Error('account id required');
    const account = state.upsertAccount(fields);
    for (const t of fields.tokens ?? []) state.tokens.set(String(t), account.id);
  }
  for (const team of body.teams ?? []) {
    if (typeof team.id !== 'string' || !state.accounts.has(team.ownerId)) throw new Error('team needs id and a known ownerId');
    const members = {};
    for (const [id, role] of Object.entries(team.members ?? {})) {
      if (!isRole(role) || role === 'owner') throw new Error(`role ${role}`);
      members[id] = role;
    }
    state.teams.set(team.id, { id: team.id, name: String(team.name ?? team.id), ownerId: team.ownerId, members });
  }
  for (const p of body.projects ?? []) {
    if (typeof p.id !== 'string' || !state.accounts.has(p.ownerId)) throw new Error('project needs id and a known ownerId');
    const now = Date.now();
    state.projects.set(p.id, {
      id: p.id, title: String(p.title ?? 'Projekt'), ownerId: p.ownerId, teamId: p.teamId ?? null,
      createdAt: Date.parse(p.createdAt ?? '') || now, updatedAt: Date.parse(p.updatedAt ?? '') || now,
      deletedDocuments: [...(p.deletedDocuments ?? [])], assets: {},
    });
  }
  for (const d of body.documents ?? []) {
    const doc = new Y.Doc();
    Y.applyUpdate(doc, Buffer.from(d.state, 'base64'));
    state.store.storeDocument(d.name, Y.encodeStateAsUpdate(doc));
  }
  for (const image of body.images ?? []) {
    const project = state.projects.get(image.project);
    if (!project) throw new Error(`unknown project ${image.project}`);
    const bytes = Buffer.from(image.base64, 'base64');
    const id = state.store.storeImage(bytes);
    project.assets[id] = { mime: image.mime, size: bytes.length };
  }
}

export function register(routes, state) {
  const withBody = (handler) => async (req, res, url) => {
    const raw = await readBody(req);
    const body = raw.length ? parseJsonBody(res, raw) : {};
    if (body === undefined) return;
    try {
      const answer = await handler(body, url);
      if (answer !== undefined) sendJson(res, 200, answer);
      else sendJson(res, 200, { ok: true });
    } catch (e) {
      sendJson(res, 400, { error: e.message });
    }
  };

  routes.add('POST', '/__control/reset', withBody(() => state.reset()));
  routes.add('POST', '/__control/fail', withBody((rule) => {
    if (typeof rule.path !== 'string') throw new Error('path required');
    state.rules.push(rule);
  }));
  routes.add('POST', '/__control/user', withBody((user) => {
    if (typeof user.id !== 'string') throw new Error('id required');
    const previous = state.defaultAccountId;
    state.upsertAccount(user);
    state.defaultAccountId = user.id;
    // The sessions of the default account follow it to its new id.
    if (previous !== user.id) for (const [t, id] of state.tokens) if (id === previous) state.tokens.set(t, user.id);
    state.save();
  }));
  routes.add('POST', '/__control/login', withBody((body) => {
    state.login = body.mode === 'cancel' ? 'cancel' : 'approve';
  }));
  routes.add('POST', '/__control/revoke', withBody((body) => {
    if (typeof body?.accountId === 'string') {
      for (const [token, id] of state.tokens) if (id === body.accountId) state.tokens.delete(token);
    } else state.tokens.clear();
    state.save();
  }));
  routes.add('GET', '/__control/requests', (req, res) => sendJson(res, 200, state.requests));

  routes.add('POST', '/__control/seed', withBody(async (body) => {
    // Documents are checked as Yjs states before anything is changed.
    const Y = body.documents?.length ? await import('yjs') : null;
    for (const d of body.documents ?? []) Y.applyUpdate(new Y.Doc(), Buffer.from(String(d.state), 'base64'));
    state.changeAccess(() => seed(state, body, Y));
    state.save();
  }));
  routes.add('POST', '/__control/account', withBody((fields) => {
    if (!state.accounts.has(fields.id)) throw new Error('unknown account');
    const account = state.changeAccess(() => state.upsertAccount(fields));
    state.save();
    return { ...profileOf(account), limit: account.limit, quotaBytes: account.quotaBytes, usedBytes: state.usedBytes(account.id) };
  }));
  routes.add('GET', '/__control/document', (req, res, url) => {
    const name = url.searchParams.get('name') ?? '';
    const loaded = state.syncDocument?.(name);
    const bytes = loaded ?? state.store.loadDocument(name);
    if (!bytes) return refuse(res, 404, 'not_found');
    sendJson(res, 200, { state: Buffer.from(bytes).toString('base64') });
  });
  routes.add('POST', '/__control/clock', withBody((body) => {
    if (!Number.isFinite(body.advanceMs)) throw new Error('advanceMs required');
    state.clockOffsetMs += body.advanceMs;
  }));
  routes.add('POST', '/__control/close-channel', withBody((body) => {
    state.closeChannels((name) => name === body.channel);
  }));
  routes.add('POST', '/__control/refuse-channel', withBody((body) => {
    if (typeof body.channel !== 'string' || typeof body.reason !== 'string') throw new Error('channel and reason required');
    state.refusals.push({ channel: body.channel, reason: body.reason, times: body.times });
  }));
  routes.add('POST', '/__control/proof-stamps', withBody((body) => {
    if (typeof body.failing !== 'boolean') throw new Error('failing must be true or false');
    state.stampsFailing = body.failing;
  }));
  routes.add('GET', '/__control/channels', (req, res) => sendJson(res, 200, state.channelLog));
}

