// The account area: the browser sign-in pages and the desktop account API.
//
//   GET  /desktop-login?port&state&challenge   the sign-in page: a browser that reaches it is
//        taken as signed in and sent back to http://127.0.0.1:<port>/callback with the state
//        and a one-time code (or without a code when the login mode is "cancel"); with the
//        sign-in form (--sign-in-form) it asks for a name and an e-mail address instead
//   POST /desktop-login   the form's answer (port, state, challenge, name, email): signs that
//        local account in and sends the browser back like the page above
//   GET  /desktop-login/done[?failed=1|?cancelled=1]   the closing page
//   POST /api/desktop/token   {"code","verifier"} -> 200 {"token","user"} | 401
//        the verifier must hash (SHA-256, base64url) to the challenge the page saw
//   GET  /api/desktop/me      Bearer -> 200 {"user"} | 401
//   POST /api/desktop/sign-out  Bearer -> 204 (an unknown token too)

import { createHash } from 'node:crypto';
import { bearerToken, parseJsonBody, readBody, sendEmpty, sendJson, sendText } from '../lib/http.js';
import { token } from '../lib/state.js';

const challengeOf = (verifier) => createHash('sha256').update(verifier, 'utf8').digest('base64url');

const escapeHtml = (text) =>
  String(text).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);

// The sign-in's own parameters, or null when one is missing.
function signInRequest(params) {
  const port = params.get('port');
  const loginState = params.get('state');
  const challenge = params.get('challenge');
  if (!/^\d+$/.test(port ?? '') || !loginState || !challenge) return null;
  return { port, loginState, challenge };
}

// Sends the browser back to the program's loopback callback, with a one-time code for `user`
// unless the login mode is "cancel".
function redirectToProgram(res, state, request, user) {
  const callback = new URL(`http://127.0.0.1:${request.port}/callback`);
  callback.searchParams.set('state', request.loginState);
  if (state.login === 'approve') {
    const code = token(16);
    state.codes.set(code, { challenge: request.challenge, user: { ...user }, used: false });
    callback.searchParams.set('code', code);
  }
  sendEmpty(res, 302, { Location: callback.toString(), 'Cache-Control': 'no-store' });
}

function formPage(request, values = { name: '', email: '' }, problem = '') {
  const hidden = Object.entries({ port: request.port, state: request.loginState, challenge: request.challenge })
    .map(([name, value]) => `<input type="hidden" name="${name}" value="${escapeHtml(value)}">`)
    .join('');
  return `<!doctype html><html lang="de"><meta charset="utf-8"><title>Anmelden</title>
<h1>Lokales Konto</h1>
<p>Dieser Dienst läuft nur auf diesem Rechner. Name und E-Mail-Adresse bleiben hier.</p>
${problem ? `<p role="alert">${escapeHtml(problem)}</p>` : ''}
<form method="post" action="desktop-login">${hidden}
<p><label>Name <input name="name" required value="${escapeHtml(values.name)}"></label></p>
<p><label>E-Mail <input name="email" type="email" required value="${escapeHtml(values.email)}"></label></p>
<p><button type="submit">Anmelden</button></p>
</form></html>`;
}

const emailPattern = /^[^\s@]+@[^\s@]+$/;

export function register(routes, state) {
  routes.add('GET', '/desktop-login', (req, res, url) => {
    const request = signInRequest(url.searchParams);
    if (!request) return sendText(res, 400, 'Anmeldelink unvollständig');
    if (state.signInForm) {
      return sendText(res, 200, formPage(request), 'text/html; charset=utf-8', { 'Cache-Control': 'no-store' });
    }
    redirectToProgram(res, state, request, state.user);
  });

  routes.add('POST', '/desktop-login', async (req, res) => {
    const form = new URLSearchParams((await readBody(req)).toString('utf8'));
    const request = signInRequest(form);
    if (!request) return sendText(res, 400, 'Anmeldelink unvollständig');
    const values = { name: (form.get('name') ?? '').trim(), email: (form.get('email') ?? '').trim() };
    const problem = !values.name ? 'Bitte gib einen Namen ein.'
      : !emailPattern.test(values.email) ? 'Bitte gib eine gültige E-Mail-Adresse ein.' : '';
    if (problem) {
      return sendText(res, 400, formPage(request, values, problem), 'text/html; charset=utf-8', { 'Cache-Control': 'no-store' });
    }
    const email = values.email.toLowerCase();
    const id = `local-${createHash('sha256').update(email, 'utf8').digest('hex').slice(0, 16)}`;
    state.user = { id, name: values.name, email: values.email };
    state.save();
    redirectToProgram(res, state, request, state.user);
  });

  routes.add('GET', '/desktop-login/done', (req, res, url) => {
    const outcome = url.searchParams.has('failed') ? 'failed' : url.searchParams.has('cancelled') ? 'cancelled' : 'ok';
    const text = { ok: 'Angemeldet. Du kannst zur App zurückkehren.', failed: 'Die Anmeldung hat nicht geklappt.',
      cancelled: 'Anmeldung abgebrochen.' }[outcome];
    sendText(res, 200, `<!doctype html><meta charset="utf-8"><title>${outcome}</title><p>${text}</p>`,
      'text/html; charset=utf-8');
  });

  routes.add('POST', '/api/desktop/token', async (req, res) => {
    const type = req.headers['content-type'] ?? '';
    if (!type.startsWith('application/json')) return sendJson(res, 415, { error: 'json_required' });
    const body = parseJsonBody(res, await readBody(req));
    if (!body) return;
    const entry = typeof body.code === 'string' ? state.codes.get(body.code) : undefined;
    if (!entry || entry.used || typeof body.verifier !== 'string' || challengeOf(body.verifier) !== entry.challenge) {
      return sendJson(res, 401, { error: 'invalid_grant' });
    }
    entry.used = true;
    const session = token();
    state.tokens.set(session, entry.user.id);
    state.save();
    sendJson(res, 200, { token: session, user: entry.user });
  });

  routes.add('GET', '/api/desktop/me', (req, res) => {
    const session = bearerToken(req);
    if (!session || !state.tokens.has(session)) return sendJson(res, 401, { error: 'unauthorized' });
    sendJson(res, 200, { user: state.user });
  });

  routes.add('POST', '/api/desktop/sign-out', (req, res) => {
    const session = bearerToken(req);
    if (session && state.tokens.delete(session)) state.save();
    sendEmpty(res, 204);
  });
}
