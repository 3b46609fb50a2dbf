// Availability requests: a period with its shooting days mailed to up to 50 people, each with
// a link of their own on which they say per day whether they can work. Every API route needs
// "Authorization: Bearer <token>" (401 {"error":"unauthorized"}); an account sees only its
// own requests (others' are 404).
//
//   POST   /api/availability  {"projectId", "title", "message", "firstDay", "lastDay",
//          "shootingDays": [day], "recipients": [{"email", "name", "contactId"}]}
//          201 the AvailabilityRequest, and a mail per recipient | 400 invalid_json,
//          invalid_input | 429 rate_limited once the account has mailed 100 people in 24 hours
//   GET    /api/availability?projectId   200 {"requests": [...]} oldest first, of that project;
//          a withdrawn one stays, with its answers
//   DELETE /api/availability/{id}   204 | 404 (also once withdrawn); its links stop working
//
// An AvailabilityRequest: {id, projectId, title, firstDay, lastDay, shootingDays, createdAt,
// expiresAt (the day after lastDay, at most 30 days on), withdrawn, recipients: [{email, name,
// contactId, days: {day: {answer, at}}, note, noteAt, answeredAt}]}. Requests are kept in the
// state file.
//
// Each recipient's mail (state.mails, shown on the outbox page) carries a link /a/<token> to the
// recipient's page (areas/recipients.js), whose answers go through answerAvailability below,
// like the control switch's.
//
// Test control (left out with --no-control):
//   POST /__control/availability-answer {id, email, days?: {day: "yes"|"maybe"|"no"|null},
//        note?, at?}   answers as that recipient would on their link: each given day gets the
//        answer with the instant `at` (default now), a given note gets noteAt; answeredAt
//        becomes `at`. 404 for an unknown request or recipient, 409 once withdrawn, 400 for a
//        day outside the period or an unknown answer.

import { bearerToken, parseJsonBody, readBody, refuse, sendJson, sendEmpty } from '../lib/http.js';
import { mailText, recipientLink } from '../lib/pages.js';
import { token } from '../lib/state.js';
import { DAILY_MAIL_LIMIT } from './sendouts.js';

export const MAX_RECIPIENTS = 50;
export const MAX_PERIOD_DAYS = 120;
export const ANSWERS = ['yes', 'maybe', 'no', null];
const DAY_MS = 24 * 60 * 60 * 1000;
const LIFETIME_MS = 30 * DAY_MS;
const serviceId = /^[A-Za-z0-9_-]{1,200}$/;
const plausibleEmail = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
const iso = (ms) => new Date(ms).toISOString();
const chars = (v) => [...v].length;

// Days since 1970 of a YYYY-MM-DD calendar day, or null.
export function dayNumber(text) {
  if (typeof text !== 'string' || !/^\d{4}-\d{2}-\d{2}$/.test(text)) return null;
  const ms = Date.parse(`${text}T00:00:00Z`);
  return Number.isNaN(ms) || iso(ms).slice(0, 10) !== text ? null : ms / DAY_MS;
}

function validCreate(body, today) {
  const { projectId, title, message, firstDay, lastDay, shootingDays, recipients } = body;
  if (typeof projectId !== 'string' || !serviceId.test(projectId)) return false;
  if (typeof title !== 'string' || title.trim().length < 1 || chars(title.trim()) > 200) return false;
  if (typeof message !== 'string' || chars(message) > 2000) return false;
  const first = dayNumber(firstDay), last = dayNumber(lastDay);
  if (first === null || last === null || last < first || last - first + 1 > MAX_PERIOD_DAYS || last < today - 1) return false;
  if (!Array.isArray(shootingDays) || shootingDays.length > MAX_PERIOD_DAYS) return false;
  if (!shootingDays.every((d) => { const n = dayNumber(d); return n !== null && n >= first && n <= last; })) return false;
  if (!Array.isArray(recipients) || recipients.length < 1 || recipients.length > MAX_RECIPIENTS) return false;
  return recipients.every((r) => r && typeof r.email === 'string' && plausibleEmail.test(r.email) && r.email.length <= 254
    && typeof r.name === 'string' && chars(r.name) <= 100 && typeof r.contactId === 'string' && serviceId.test(r.contactId));
}

// Records a recipient's answers, as on their link: each day of `days` (inside the period) gets
// its answer with the instant `at` (default now), a text `note` gets noteAt; answeredAt becomes
// `at`. The recipient is the one at `index`, or the first with `email`. Answers {recipient} or
// {status, error}: 404 unknown, 409 withdrawn, 400 a day outside the period or an unknown answer.
export function answerAvailability(state, id, { index, email, days = {}, note, at }) {
  const entry = state.availability.get(id);
  const recipients = entry?.record.recipients ?? [];
  const recipient = Number.isInteger(index) ? recipients[index] : recipients.find((r) => r.email === email);
  if (!recipient) return { status: 404, error: 'unknown request or recipient' };
  if (entry.record.withdrawn) return { status: 409, error: 'withdrawn' };
  const first = dayNumber(entry.record.firstDay), last = dayNumber(entry.record.lastDay);
  for (const [day, answer] of Object.entries(days)) {
    const n = dayNumber(day);
    if (n === null || n < first || n > last) return { status: 400, error: `day ${day}` };
    if (!ANSWERS.includes(answer)) return { status: 400, error: `answer ${answer}` };
  }
  const when = typeof at === 'string' ? at : iso(state.now());
  for (const [day, answer] of Object.entries(days)) recipient.days[day] = { answer, at: when };
  if (typeof note === 'string') {
    recipient.note = note;
    recipient.noteAt = when;
  }
  recipient.answeredAt = when;
  state.save();
  return { recipient };
}

export function register(routes, state) {
  const authorise = (req, res) => {
    const account = state.accountOfToken(bearerToken(req));
    if (!account) refuse(res, 401, 'unauthorized');
    return account;
  };
  const mailedToday = (accountId) => state.mails.filter((m) => m.ownerId === accountId && m.sentAt > state.now() - DAY_MS).length;

  routes.add('POST', '/api/availability', async (req, res) => {
    const account = authorise(req, res);
    if (!account) return;
    const body = parseJsonBody(res, await readBody(req));
    if (body === undefined) return;
    const now = state.now();
    if (!validCreate(body, Math.floor(now / DAY_MS))) return refuse(res, 400, 'invalid_input');
    if (mailedToday(account.id) + body.recipients.length > DAILY_MAIL_LIMIT) return refuse(res, 429, 'rate_limited');
    const id = token(12);
    const record = {
      id, projectId: body.projectId, title: body.title.trim(), firstDay: body.firstDay, lastDay: body.lastDay,
      shootingDays: [...body.shootingDays], createdAt: iso(now),
      expiresAt: iso(Math.min(now + LIFETIME_MS, (dayNumber(body.lastDay) + 1) * DAY_MS)),
      withdrawn: false,
      recipients: body.recipients.map((r) => ({
        email: r.email, name: r.name, contactId: r.contactId, days: {}, note: '', noteAt: null, answeredAt: null,
      })),
    };
    state.availability.set(id, { ownerId: account.id, message: body.message, language: req.headers['accept-language'] ?? null, record });
    const lang = (req.headers['accept-language'] ?? '').trim() === 'en' ? 'en' : 'de';
    record.recipients.forEach((r, index) => {
      const recipientToken = token(16);
      const link = recipientLink(state, req, 'a', recipientToken);
      state.mails.push({
        ownerId: account.id, availabilityId: id, index, email: r.email, name: r.name, title: record.title,
        link, token: recipientToken, sentAt: now, kind: 'availability',
        ...mailText(lang, 'availability', { sender: account.name, title: record.title, message: body.message, link, until: record.expiresAt }),
      });
    });
    state.save();
    sendJson(res, 201, record);
  });

  routes.add('GET', '/api/availability', (req, res, url) => {
    const account = authorise(req, res);
    if (!account) return;
    const projectId = url.searchParams.get('projectId') ?? '';
    if (!serviceId.test(projectId)) return refuse(res, 400, 'invalid_input');
    const requests = [...state.availability.values()]
      .filter((e) => e.ownerId === account.id && e.record.projectId === projectId)
      .map((e) => e.record);
    sendJson(res, 200, { requests });
  });

  routes.add('DELETE', '/api/availability/{id}', (req, res, url, params) => {
    const account = authorise(req, res);
    if (!account) return;
    const entry = state.availability.get(params.id);
    if (!entry || entry.ownerId !== account.id || entry.record.withdrawn) return refuse(res, 404, 'not_found');
    entry.record.withdrawn = true;
    state.save();
    sendEmpty(res, 204);
  });

  routes.add('POST', '/__control/availability-answer', async (req, res) => {
    const body = parseJsonBody(res, await readBody(req));
    if (body === undefined) return;
    const { status, error, recipient } = answerAvailability(state, body.id, {
      email: body.email, days: body.days ?? {}, note: body.note, at: body.at,
    });
    if (error) return sendJson(res, status, { error });
    sendJson(res, 200, recipient);
  });
}
