// The account area: the browser sign-in pages and the desktop account API.
//
//   GET  /desktop-login?port&state&challenge   the sign-in page: a browser that reaches it is
//        taken as signed in and sent back to http://127.0.0.1:<port>/callback with the state
//        and a one-time code (or without a code when the login mode is "cancel")
//   GET  /desktop-login/done[?failed=1|?cancelled=1]   the closing page
//   POST /api/desktop/token   {"code","verifier"} -> 200 {"token","user"} | 401
//        the verifier must hash (SHA-256, base64url) to the challenge the page saw
//   GET  /api/desktop/me      Bearer -> 200 {"user"} | 401
//   POST /api/desktop/sign-out  Bearer -> 204 (an unknown token too)

import { createHash } from 'node:crypto';
import { bearerToken, parseJsonBody, readBody, sendEmpty, sendJson, sendText } from '../lib/http.js';
import { token } from '../lib/state.js';

const challengeOf = (verifier) => createHash('sha256').update(verifier, 'utf8').digest('base64url');

export function register(routes, state) {
  routes.add('GET', '/desktop-login', (req, res, url) => {
    const port = url.searchParams.get('port');
    const loginState = url.searchParams.get('state');
    const challenge = url.searchParams.get('challenge');
    if (!/^\d+$/.test(port ?? '') || !loginState || !challenge) {
      return sendText(res, 400, 'Anmeldelink unvollständig');
    }
    const callback = new URL(`http://127.0.0.1:${port}/callback`);
    callback.searchParams.set('state', loginState);
    if (state.login === 'approve') {
      const code = token(16);
      state.codes.set(code, { challenge, user: { ...state.user }, used: false });
      callback.searchParams.set('code', code);
    }
    sendEmpty(res, 302, { Location: callback.toString(), 'Cache-Control': 'no-store' });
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
