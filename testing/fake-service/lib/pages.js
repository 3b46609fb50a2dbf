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

// The account of the browser's session, or null.
export function browserAccount(state, req) {
  for (const part of (req.headers.cookie ?? '').split(';')) {
    const [name, value] = part.trim().split('=');
    if (name === COOKIE && state.webSessions.has(value)) return state.accounts.get(state.webSessions.get(value)) ?? null;
  }
  return null;
}

export const emailPattern = /^[^\s@]+@[^\s@]+$/;
