// The browser pages' common parts: the language, HTML escaping, the page frame and the
// browser session of the account pages (a cookie set by the sign-in form and /sign-up).

import { sendText } from './http.js';
import { token } from './state.js';

export const escapeHtml = (text) =>
  String(text).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);

// "en" when the page is asked for in English (?lang=en, or English first in the browser's
// Accept-Language), else "de".
export function languageOf(req, params) {
  const asked = params?.get('lang');
  if (asked === 'en' || asked === 'de') return asked;
  const first = (req.headers['accept-language'] ?? '').split(',')[0].trim().toLowerCase();
  return first === 'en' || first.startsWith('en-') ? 'en' : 'de';
}

const style = 'body{font-family:sans-serif;max-width:44rem;margin:2rem auto;padding:0 1rem;line-height:1.4}'
  + 'table{border-collapse:collapse}td,th{padding:.2rem .6rem;text-align:left}[role=alert]{color:#a00}';

// A whole page; `title` is text, `body` is markup whose texts the caller escaped.
export function sendPage(res, status, lang, title, body, headers = {}) {
  const html = `<!doctype html><html lang="${lang}"><head><meta charset="utf-8">`
    + `<meta name="viewport" content="width=device-width"><title>${escapeHtml(title)}</title>`
    + `<style>${style}</style></head><body>\n${body}\n</body></html>`;
  sendText(res, status, html, 'text/html; charset=utf-8', { 'Cache-Control': 'no-store', ...headers });
}

const COOKIE = 'qh_account';

export function sessionCookie(state, accountId) {
  const session = token();
  state.webSessions.set(session, accountId);
  state.save();
  return `${COOKIE}=${session}; Path=${state.prefix || ''}/; HttpOnly; SameSite=Lax`;
}

// The browser's session cookie value, or null.
function sessionOf(state, req) {
  for (const part of (req.headers.cookie ?? '').split(';')) {
    const [name, value] = part.trim().split('=');
    if (name === COOKIE && state.webSessions.has(value)) return value;
  }
  return null;
}

// The account of the browser's session, or null.
export function browserAccount(state, req) {
  const session = sessionOf(state, req);
  return session === null ? null : state.accounts.get(state.webSessions.get(session)) ?? null;
}

// Ends the browser's session; answers the header that clears its cookie.
export function endSession(state, req) {
  const session = sessionOf(state, req);
  if (session !== null) {
    state.webSessions.delete(session);
    state.save();
  }
  return `${COOKIE}=; Path=${state.prefix || ''}/; HttpOnly; SameSite=Lax; Max-Age=0`;
}

// The accounts a program on this computer is signed in with (an issued desktop token), by name.
export function desktopAccounts(state) {
  const ids = new Set(state.tokens.values());
  return [...ids].map((id) => state.accounts.get(id)).filter(Boolean)
    .sort((a, b) => a.name.localeCompare(b.name) || a.email.localeCompare(b.email));
}

export const emailPattern = /^[^\s@]+@[^\s@]+$/;

// The address of a recipient's page: the service's own origin, its prefix, `area` and the token.
export const recipientLink = (state, req, area, recipientToken) =>
  `http://127.0.0.1:${req.socket.localPort}${state.prefix || ''}/${area}/${recipientToken}`;

const MAILS = {
  de: {
    approval: (f) => [`${f.sender} bittet um Freigabe: ${f.title}`, 'Bitte lies das PDF und gib es frei oder lehne es ab.'],
    callsheet: (f) => [`Dispo: ${f.title}`, 'Bitte lies die Dispo und bestätige sie.'],
    revision: (f) => [`Geänderte Seiten: ${f.title}`, 'Bitte lies die geänderten Seiten und bestätige sie.'],
    coverage: (f) => [`Coverage-Anfrage: ${f.title}`, 'Bitte lies das Drehbuch und fülle den Bogen aus.'],
    availability: (f) => [`Verfügbarkeit: ${f.title}`, 'Bitte sag für jeden Tag, ob du kannst.'],
    mention: (f) => [`${f.sender} hat dich erwähnt: ${f.title}`, 'Du wurdest in einem Kommentar erwähnt.'],
    link: 'Dein Link', until: 'gilt bis', from: 'Von',
  },
  en: {
    approval: (f) => [`${f.sender} asks for approval: ${f.title}`, 'Please read the PDF and approve or reject it.'],
    callsheet: (f) => [`Call sheet: ${f.title}`, 'Please read the call sheet and confirm it.'],
    revision: (f) => [`Changed pages: ${f.title}`, 'Please read the changed pages and confirm them.'],
    coverage: (f) => [`Coverage request: ${f.title}`, 'Please read the script and fill in the form.'],
    availability: (f) => [`Availability: ${f.title}`, 'Please say for each day whether you can come.'],
    mention: (f) => [`${f.sender} mentioned you: ${f.title}`, 'You were mentioned in a comment.'],
    link: 'Your link', until: 'works until', from: 'From',
  },
};

// The subject and plain text of a mail the service would send (shown on the outbox page).
export function mailText(lang, kind, { sender, title, message = '', link, until }) {
  const t = MAILS[lang === 'en' ? 'en' : 'de'];
  const [subject, ask] = t[kind]({ sender, title });
  const lines = [`${t.from}: ${sender}`, '', ask];
  if (message.trim()) lines.push('', message);
  lines.push('', `${t.link}: ${link}`);
  if (until) lines.push(`(${t.until} ${until.slice(0, 10)})`);
  return { subject, text: lines.join('\n') };
}

// A stored mail as seen now: its link and text point at the port the service listens on now
// (a restart may have moved it from 8787 to 8788).
export function currentMail(req, mail) {
  const origin = `http://127.0.0.1:${req.socket.localPort}`;
  const before = /^http:\/\/127\.0\.0\.1:\d+/.exec(mail.link)?.[0];
  if (!before || before === origin) return mail;
  return { ...mail, link: origin + mail.link.slice(before.length), text: (mail.text ?? '').replaceAll(before, origin) };
}
