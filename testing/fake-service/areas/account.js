// The account area: the browser sign-in pages and the desktop account API.
//
//   GET  /desktop-login?port&state&challenge   the sign-in page: a browser that reaches it is
//        taken as signed in and sent back to http://127.0.0.1:<port>/callback with the state
//        and a one-time code (or without a code when the login mode is "cancel"); with the
//        sign-in form (--sign-in-form) it asks for a name and an e-mail address instead;
//        &account=<id> signs a seeded account in instead of the default one (404 when unknown),
//        so that several devices under test can each hold their own account
//   POST /desktop-login   the form's answer (port, state, challenge, name, email): signs that
//        local account in and sends the browser back like the page above
//   GET  /desktop-login/done[?failed=1|?cancelled=1]   the closing page
//   The pages speak German, or English when asked (?lang=en or the browser's language); the
//   form's sign-in also signs the browser in for the account pages (areas/pages.js).
//   POST /api/desktop/token   {"code","verifier"} -> 200 {"token","user"} | 401
//        the verifier must hash (SHA-256, base64url) to the challenge the page saw
//   GET  /api/desktop/me      Bearer -> 200 {"user"} (the token's own account) | 401
//   POST /api/desktop/sign-out  Bearer -> 204 (an unknown token too)

import { createHash } from 'node:crypto';
import { bearerToken, parseJsonBody, readBody, sendEmpty, sendJson, sendText } from '../lib/http.js';
import { emailPattern, escapeHtml, languageOf, sendPage, sessionCookie } from '../lib/pages.js';
import { localAccountId, profileOf, token } from '../lib/state.js';

const challengeOf = (verifier) => createHash('sha256').update(verifier, 'utf8').digest('base64url');

export const TEXTS = {
  de: {
    incomplete: 'Anmeldelink unvollständig',
    unknownAccount: 'Dieses Konto gibt es hier nicht.',
    signIn: 'Anmelden',
    heading: 'Lokales Konto',
    intro: 'Dieser Dienst läuft nur auf diesem Rechner. Name und E-Mail-Adresse bleiben hier.',
    name: 'Name',
    email: 'E-Mail',
    noName: 'Bitte gib einen Namen ein.',
    noEmail: 'Bitte gib eine gültige E-Mail-Adresse ein.',
    done: { ok: ['Angemeldet', 'Angemeldet. Du kannst zur App zurückkehren.'],
      failed: ['Anmeldung fehlgeschlagen', 'Die Anmeldung hat nicht geklappt.'],
      cancelled: ['Anmeldung abgebrochen', 'Anmeldung abgebrochen.'] },
  },
  en: {
    incomplete: 'Sign-in link incomplete',
    unknownAccount: 'There is no such account here.',
    signIn: 'Sign in',
    heading: 'Local account',
    intro: 'This service runs on this computer only. Name and e-mail address stay here.',
    name: 'Name',
    email: 'E-mail',
    noName: 'Please enter a name.',
    noEmail: 'Please enter a valid e-mail address.',
    done: { ok: ['Signed in', 'Signed in. You can go back to the app.'],
      failed: ['Sign-in failed', 'Signing in did not work.'],
      cancelled: ['Sign-in cancelled', 'Sign-in cancelled.'] },
  },
};

// The sign-in's own parameters, or null when one is missing.
function signInRequest(params) {
  const port = params.get('port');
  const loginState = params.get('state');
  const challenge = params.get('challenge');
  if (!/^\d+$/.test(port ?? '') || !loginState || !challenge) return null;
  return { port, loginState, challenge };
}

// Sends the browser back to the program's loopback callback, with a one-time code for the
// account unless the login mode is "cancel".
function redirectToProgram(res, state, request, accountId, headers = {}) {
  const callback = new URL(`http://127.0.0.1:${request.port}/callback`);
  callback.searchParams.set('state', request.loginState);
  if (state.login === 'approve') {
    const code = token(16);
    state.codes.set(code, { challenge: request.challenge, accountId, used: false });
    callback.searchParams.set('code', code);
  }
  sendEmpty(res, 302, { Location: callback.toString(), 'Cache-Control': 'no-store', ...headers });
}

// The name and e-mail fields of a form page, with `problem` shown above them.
export function accountFields(t, values, problem) {
  return `${problem ? `<p role="alert">${escapeHtml(problem)}</p>` : ''}
<p><label>${t.name} <input name="name" required value="${escapeHtml(values.name)}"></label></p>
<p><label>${t.email} <input name="email" type="email" required value="${escapeHtml(values.email)}"></label></p>`;
}

// Checks a form's name and e-mail; answers the problem text or ''.
export const formProblem = (t, values) =>
  !values.name ? t.noName : !emailPattern.test(values.email) ? t.noEmail : '';

// The local account of a form's name and e-mail address (created on first use).
export function formAccount(state, values) {
  return state.upsertAccount({ id: localAccountId(values.email), name: values.name, email: values.email });
}

function sendForm(res, status, lang, request, values = { name: '', email: '' }, problem = '') {
  const t = TEXTS[lang];
  const hidden = Object.entries({ port: request.port, state: request.loginState, challenge: request.challenge, lang })
    .map(([name, value]) => `<input type="hidden" name="${name}" value="${escapeHtml(value)}">`)
    .join('');
  sendPage(res, status, lang, t.signIn, `<h1>${t.heading}</h1>
<p>${t.intro}</p>
<form method="post" action="desktop-login">${hidden}
${accountFields(t, values, problem)}
<p><button type="submit">${t.signIn}</button></p>
</form>`);
}

export function register(routes, state) {
  routes.add('GET', '/desktop-login', (req, res, url) => {
    const lang = languageOf(req, url.searchParams);
    const request = signInRequest(url.searchParams);
    if (!request) return sendText(res, 400, TEXTS[lang].incomplete);
    const wanted = url.searchParams.get('account');
    if (wanted !== null) {
      if (!state.accounts.has(wanted)) return sendText(res, 404, TEXTS[lang].unknownAccount);
      return redirectToProgram(res, state, request, wanted);
    }
    if (state.signInForm) return sendForm(res, 200, lang, request);
    redirectToProgram(res, state, request, state.defaultAccount().id);
  });

  routes.add('POST', '/desktop-login', async (req, res) => {
    const form = new URLSearchParams((await readBody(req)).toString('utf8'));
    const lang = languageOf(req, form);
    const request = signInRequest(form);
    if (!request) return sendText(res, 400, TEXTS[lang].incomplete);
    const values = { name: (form.get('name') ?? '').trim(), email: (form.get('email') ?? '').trim() };
    const problem = formProblem(TEXTS[lang], values);
    if (problem) return sendForm(res, 400, lang, request, values, problem);
    const account = formAccount(state, values);
    state.save();
    redirectToProgram(res, state, request, account.id, { 'Set-Cookie': sessionCookie(state, account.id) });
  });

  routes.add('GET', '/desktop-login/done', (req, res, url) => {
    const lang = languageOf(req, url.searchParams);
    const outcome = url.searchParams.has('failed') ? 'failed' : url.searchParams.has('cancelled') ? 'cancelled' : 'ok';
    const [title, text] = TEXTS[lang].done[outcome];
    sendPage(res, 200, lang, title, `<p>${text}</p>`);
  });

  routes.add('POST', '/api/desktop/token', async (req, res) => {
    const type = req.headers['content-type'] ?? '';
    if (!type.startsWith('application/json')) return sendJson(res, 415, { error: 'json_required' });
    const body = parseJsonBody(res, await readBody(req));
    if (body === undefined) return;
    const entry = typeof body.code === 'string' ? state.codes.get(body.code) : undefined;
    const account = entry && state.accounts.get(entry.accountId);
    if (!entry || !account || entry.used || typeof body.verifier !== 'string' || challengeOf(body.verifier) !== entry.challenge) {
      return sendJson(res, 401, { error: 'invalid_grant' });
    }
    entry.used = true;
    sendJson(res, 200, { token: state.issueToken(account.id), user: profileOf(account) });
  });

  routes.add('GET', '/api/desktop/me', (req, res) => {
    const account = state.accountOfToken(bearerToken(req));
    if (!account) return sendJson(res, 401, { error: 'unauthorized' });
    sendJson(res, 200, { user: profileOf(account) });
  });

  routes.add('POST', '/api/desktop/sign-out', (req, res) => {
    const session = bearerToken(req);
    if (session && state.tokens.delete(session)) state.save();
    sendEmpty(res, 204);
  });
}
