// Test control: failure switches, the request log, the signed-in account.
//
//   POST /__control/reset                      forget everything
//   POST /__control/fail   {rule}              add a failure rule (see below)
//   POST /__control/user   {id, name, email}   the account the sign-in page signs in; an
//                                              existing session sees the new profile at once
//   POST /__control/login  {"mode": "approve"|"cancel"}
//   POST /__control/revoke                     every issued token answers 401 from now on
//   GET  /__control/requests                   the log of API requests (not control ones)
//
// A rule: { "path": "/api/desktop/me", "method": "GET", "status": 500, "body": "text",
//           "contentType": "...", "delayMs": 0, "hang": false, "times": 1 }
// matches by path (and method when given); answers `status` with `body` as raw text after
// `delayMs`; "hang": true accepts the request and never answers; "times" limits how often
// the rule fires (absent: always). Rules are checked before the API areas.

import { parseJsonBody, readBody, sendJson } from '../lib/http.js';

export function matchRule(state, method, path) {
  for (const rule of state.rules) {
    if (rule.path !== path) continue;
    if (rule.method && rule.method.toUpperCase() !== method) continue;
    if (rule.times !== undefined) {
      if (rule.times <= 0) continue;
      rule.times -= 1;
    }
    return rule;
  }
  return null;
}

export function applyRule(rule, res) {
  if (rule.hang) return; // keep the connection open; the server closes it on shutdown
  const send = () => {
    const body = rule.body ?? '';
    res.writeHead(rule.status ?? 500, {
      'Content-Type': rule.contentType ?? 'application/json; charset=utf-8',
      'Content-Length': Buffer.byteLength(body),
    });
    res.end(body);
  };
  if (rule.delayMs) setTimeout(send, rule.delayMs);
  else send();
}

export function register(routes, state) {
  routes.add('POST', '/__control/reset', (req, res) => {
    state.reset();
    sendJson(res, 200, { ok: true });
  });
  routes.add('POST', '/__control/fail', async (req, res) => {
    const rule = parseJsonBody(res, await readBody(req));
    if (!rule) return;
    if (typeof rule.path !== 'string') return sendJson(res, 400, { error: 'path required' });
    state.rules.push(rule);
    sendJson(res, 200, { ok: true });
  });
  routes.add('POST', '/__control/user', async (req, res) => {
    const user = parseJsonBody(res, await readBody(req));
    if (!user) return;
    state.user = user;
    state.save();
    sendJson(res, 200, { ok: true });
  });
  routes.add('POST', '/__control/login', async (req, res) => {
    const body = parseJsonBody(res, await readBody(req));
    if (!body) return;
    state.login = body.mode === 'cancel' ? 'cancel' : 'approve';
    sendJson(res, 200, { ok: true });
  });
  routes.add('POST', '/__control/revoke', (req, res) => {
    state.tokens.clear();
    state.save();
    sendJson(res, 200, { ok: true });
  });
  routes.add('GET', '/__control/requests', (req, res) => {
    sendJson(res, 200, state.requests);
  });
}
