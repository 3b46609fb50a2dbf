// Send-outs: a PDF mailed to up to 50 people, each with a link of their own, and the answers
// that come back. Every API route needs "Authorization: Bearer <token>" (401
// {"error":"unauthorized"}); an account sees only its own send-outs (others' are 404).
//
//   POST   /api/sendouts  {"kind", "projectId": text|null, "title", "message", "documentName",
//          "recipients": [{"email", "name"}]}   201 {"id"} | 400 invalid_json, invalid_input |
//          429 rate_limited once the account has mailed 100 recipients in 24 hours
//   PUT    /api/sendouts/{id}/document   the PDF bytes: 200 the Sendout, and the mails go out |
//          413 too_large above 10 MiB | 400 not_a_pdf unless it begins with "%PDF-" | 404
//   GET    /api/sendouts?projectId&kinds=a,b   200 {"sendouts": [...]} oldest first, of that
//          project and those kinds; a withdrawn one stays (withdrawn true) until it expires
//   DELETE /api/sendouts/{id}   204 | 404 (also once withdrawn); its PDF is deleted
//
// A Sendout: {id, kind, projectId, title, createdAt, expiresAt (30 days on), withdrawn,
// recipients: [{email, name, status, note, answeredAt, coverage?}]}.
//
// Each recipient's mail (state.mails, shown on the outbox page) carries a link /s/<token> to the
// recipient's page (areas/recipients.js), where they read the PDF and answer; the answers go
// through answerSendout below, like the control switch's. Send-outs, mails and PDFs are kept in
// the state file (the PDFs in the data folder beside the images).
//
// Test control (left out with --no-control):
//   GET  /__control/mails                the mails so far, oldest first
//   GET  /__control/sendout-pdf?id=<id>  {"base64"} of the stored PDF, or null
//   POST /__control/sendout-answer {id, email, status, note?, answeredAt?, coverage?}
//        sets that recipient's answer (answeredAt defaults to now)

import { bearerToken, parseJsonBody, readBody, refuse, sendJson, sendEmpty } from '../lib/http.js';
import { currentMail, languageOf, mailText, recipientLink } from '../lib/pages.js';
import { token } from '../lib/state.js';

export const KINDS = ['approval', 'callsheet', 'revision', 'coverage'];
export const STATUSES = ['open', 'approved', 'rejected', 'confirmed', 'reviewed'];
export const MAX_RECIPIENTS = 50;
export const MAX_PDF_BYTES = 10 * 1024 * 1024;
export const DAILY_MAIL_LIMIT = 100;
export const LIFETIME_MS = 30 * 24 * 60 * 60 * 1000;
const DAY_MS = 24 * 60 * 60 * 1000;
const serviceId = /^[A-Za-z0-9_-]{1,200}$/;
const plausibleEmail = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
const iso = (ms) => new Date(ms).toISOString();

const text = (v, max) => typeof v === 'string' && v.trim().length >= 1 && [...v.trim()].length <= max;

function validCreate(body) {
  const { kind, projectId, title, message, documentName, recipients } = body;
  if (!KINDS.includes(kind)) return false;
  if (projectId !== null && projectId !== undefined && !(typeof projectId === 'string' && serviceId.test(projectId))) return false;
  if (!text(title, 200) || !text(documentName, 200)) return false;
  if (typeof message !== 'string' || [...message].length > 2000) return false;
  if (!Array.isArray(recipients) || recipients.length < 1 || recipients.length > MAX_RECIPIENTS) return false;
  return recipients.every((r) => r && typeof r.email === 'string' && plausibleEmail.test(r.email) && r.email.length <= 254
    && typeof r.name === 'string' && [...r.name].length <= 100);
}

// The stored PDF of a send-out, or null (none uploaded, or withdrawn).
export const pdfOf = (state, entry) => (entry?.pdfId ? state.store.loadImage(entry.pdfId) : null);

function dropPdf(state, entry) {
  const id = entry.pdfId;
  entry.pdfId = null;
  // Identical PDFs (one call sheet to several people) share one stored file.
  if (id && ![...state.sendouts.values()].some((e) => e.pdfId === id)) state.store.removeImage(id);
}

// Records a recipient's answer: `status` one of STATUSES, `note` text, `answeredAt` the instant
// (default now), `coverage` a form or undefined. The recipient is the one at `index`, or the
// first with `email`. Answers {recipient} or {status, error}.
export function answerSendout(state, id, { index, email, status, note, answeredAt, coverage }) {
  const entry = state.sendouts.get(id);
  const recipients = entry?.record.recipients ?? [];
  const recipient = Number.isInteger(index) ? recipients[index] : recipients.find((r) => r.email === email);
  if (!recipient) return { status: 400, error: 'unknown send-out or recipient' };
  if (!STATUSES.includes(status)) return { status: 400, error: 'status' };
  recipient.status = status;
  recipient.note = typeof note === 'string' ? note : '';
  recipient.answeredAt = answeredAt === undefined ? iso(state.now()) : answeredAt;
  if (coverage === undefined) delete recipient.coverage;
  else recipient.coverage = coverage;
  state.save();
  return { recipient };
}

export function register(routes, state) {
  const authorise = (req, res) => {
    const account = state.accountOfToken(bearerToken(req));
    if (!account) refuse(res, 401, 'unauthorized');
    return account;
  };
  const own = (res, id, account) => {
    const entry = state.sendouts.get(id);
    if (!entry || entry.ownerId !== account.id || entry.record.withdrawn) {
      refuse(res, 404, 'not_found');
      return null;
    }
    return entry;
  };
  const mailedToday = (accountId) => state.mails.filter((m) => m.ownerId === accountId && m.sentAt > state.now() - DAY_MS).length;

  routes.add('POST', '/api/sendouts', async (req, res) => {
    const account = authorise(req, res);
    if (!account) return;
    const body = parseJsonBody(res, await readBody(req));
    if (body === undefined) return;
    if (!validCreate(body)) return refuse(res, 400, 'invalid_input');
    if (mailedToday(account.id) >= DAILY_MAIL_LIMIT) return refuse(res, 429, 'rate_limited');
    const id = token(12);
    const now = state.now();
    const record = {
      id, kind: body.kind, projectId: body.projectId ?? null, title: body.title.trim(), createdAt: iso(now),
      expiresAt: iso(now + LIFETIME_MS), withdrawn: false,
      recipients: body.recipients.map((r) => ({ email: r.email, name: r.name, status: 'open', note: '', answeredAt: null })),
    };
    state.sendouts.set(id, {
      ownerId: account.id, pdfId: null, record, message: body.message, documentName: body.documentName.trim(),
      language: languageOf(req),
    });
    state.save();
    sendJson(res, 201, { id });
  });

  routes.add('PUT', '/api/sendouts/{id}/document', async (req, res, url, params) => {
    const account = authorise(req, res);
    if (!account) return;
    const entry = own(res, params.id, account);
    if (!entry) return;
    const pdf = await readBody(req);
    if (pdf.length > MAX_PDF_BYTES) return refuse(res, 413, 'too_large');
    if (!pdf.subarray(0, 5).equals(Buffer.from('%PDF-'))) return refuse(res, 400, 'not_a_pdf');
    const first = entry.pdfId === null;
    const previous = entry.pdfId;
    entry.pdfId = state.store.storeImage(pdf);
    if (previous && previous !== entry.pdfId) dropPdf(state, { pdfId: previous });
    if (first) {
      entry.record.recipients.forEach((r, index) => {
        const recipientToken = token(16);
        const link = recipientLink(state, req, 's', recipientToken);
        state.mails.push({
          ownerId: account.id, sendoutId: entry.record.id, index, email: r.email, name: r.name, title: entry.record.title,
          link, token: recipientToken, sentAt: state.now(), kind: entry.record.kind,
          ...mailText(entry.language, entry.record.kind, {
            sender: account.name, title: entry.record.title, message: entry.message, link, until: entry.record.expiresAt,
          }),
        });
      });
    }
    state.save();
    sendJson(res, 200, entry.record);
  });

  routes.add('GET', '/api/sendouts', (req, res, url) => {
    const account = authorise(req, res);
    if (!account) return;
    const projectId = url.searchParams.get('projectId');
    const kinds = (url.searchParams.get('kinds') ?? '').split(',');
    if (!serviceId.test(projectId ?? '') || !kinds.every((k) => KINDS.includes(k))) return refuse(res, 400, 'invalid_input');
    const now = state.now();
    const sendouts = [...state.sendouts.values()]
      .filter((e) => e.ownerId === account.id && e.record.projectId === projectId && kinds.includes(e.record.kind))
      .filter((e) => Date.parse(e.record.expiresAt) > now)
      .map((e) => e.record);
    sendJson(res, 200, { sendouts });
  });

  routes.add('DELETE', '/api/sendouts/{id}', (req, res, url, params) => {
    const account = authorise(req, res);
    if (!account) return;
    const entry = own(res, params.id, account);
    if (!entry) return;
    entry.record.withdrawn = true;
    dropPdf(state, entry);
    state.save();
    sendEmpty(res, 204);
  });

  routes.add('GET', '/__control/mails', (req, res) => {
    sendJson(res, 200, state.mails.map((m) => currentMail(req, m)).map(({ ownerId, sentAt, token: _, ...mail }) => ({ ...mail, sentAt: iso(sentAt) })));
  });
  routes.add('GET', '/__control/sendout-pdf', (req, res, url) => {
    const entry = state.sendouts.get(url.searchParams.get('id') ?? '');
    const pdf = pdfOf(state, entry);
    sendJson(res, 200, { base64: pdf ? pdf.toString('base64') : null });
  });
  routes.add('POST', '/__control/sendout-answer', async (req, res) => {
    const body = parseJsonBody(res, await readBody(req));
    if (body === undefined) return;
    const { status, error } = answerSendout(state, body.id, { ...body, index: undefined });
    if (error) return sendJson(res, status, { error });
    sendJson(res, 200, { ok: true });
  });
}
