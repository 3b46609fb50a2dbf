// What the recipients of the service's mails meet: the outbox, where every mail the service
// would have sent can be read (this service sends none), and the pages behind the mails' links.
//
//   GET  /outbox          every mail, newest first: to whom, subject, text and link
//   GET  /s/{token}       a send-out's page: the PDF (GET /s/{token}/pdf, inline) and the answer:
//                         approve or reject with a note (approval), confirm (call sheet, changed
//                         pages) or the coverage form (coverage); POST the same path answers
//   GET  /a/{token}       an availability request's page: per day of the period "yes", "maybe",
//                         "no" or open, and a note; POST the same path answers
//   GET  /m/{token}       a mention: who mentioned the recipient where, the script and the
//                         project by the titles the project's structure document gives them now
//                         (the first opening is kept with the mail as openedAt)
//
// Answers go through answerSendout and answerAvailability, the same records the program lists.
// A link answers 404 when unknown and 410 once its send-out or request is withdrawn or expired
// (a mention after 30 days, or once its project is gone). Every text in a page is escaped.

import * as Y from 'yjs';
import { readBody, sendEmpty, sendText } from '../lib/http.js';
import { currentMail, escapeHtml, languageOf, mailText, recipientLink, sendPage } from '../lib/pages.js';
import { token } from '../lib/state.js';
import { answerAvailability, dayNumber } from './availability.js';
import { answerSendout, pdfOf } from './sendouts.js';

const DAY_MS = 24 * 60 * 60 * 1000;
const MENTION_LIFETIME_MS = 30 * DAY_MS;
export const MAX_NOTE = 2000;
export const MAX_COVERAGE_TEXT = 5000;
const SCORES = ['premise', 'characters', 'structure', 'dialogue', 'originality'];
const VERDICTS = ['pass', 'consider', 'recommend'];
const chars = (v) => [...v].length;

const TEXTS = {
  de: {
    outbox: 'Postausgang', outboxIntro: 'Dieser Dienst läuft nur auf diesem Rechner und verschickt keine Mails. Hier steht jede Mail, die er verschickt hätte, mit ihrem Link.',
    noMails: 'Noch keine Mails.', to: 'An', sent: 'Verschickt', toAccount: 'Zum Konto',
    linkState: { valid: 'Link gilt', withdrawn: 'zurückgezogen', expired: 'abgelaufen' },
    unknown: ['Unbekannter Link', 'Diesen Link gibt es nicht.'],
    gone: ['Link gilt nicht mehr', 'Dieser Link gilt nicht mehr.'],
    withdrawn: 'Der Versand wurde zurückgezogen.', expired: 'Der Link ist abgelaufen.', projectGone: 'Das Projekt gibt es nicht mehr.',
    from: 'Von', readPdf: 'PDF lesen', note: 'Notiz', noteHint: 'höchstens 2000 Zeichen',
    approve: 'Freigeben', reject: 'Ablehnen', confirm: 'Bestätigen', handIn: 'Bogen abgeben', answer: 'Antwort senden',
    yourAnswer: 'Deine Antwort', thanks: 'Danke, deine Antwort ist angekommen. Du kannst sie hier ändern, solange der Link gilt.',
    statuses: { approved: 'freigegeben', rejected: 'abgelehnt', confirmed: 'bestätigt', reviewed: 'Bogen abgegeben' },
    badAnswer: 'Diese Antwort passt nicht zu diesem Versand.', longNote: 'Die Notiz ist länger als 2000 Zeichen.',
    coverage: { logline: 'Logline', synopsis: 'Synopse', scores: 'Noten (1 bis 5)', verdict: 'Gesamturteil', strengths: 'Stärken', weaknesses: 'Schwächen', comment: 'Kommentar' },
    scoreNames: { premise: 'Prämisse', characters: 'Figuren', structure: 'Struktur', dialogue: 'Dialog', originality: 'Originalität' },
    verdicts: { pass: 'Absage', consider: 'Prüfen', recommend: 'Empfehlung' }, noScore: '–',
    noVerdict: 'Bitte wähl ein Gesamturteil.', badScore: 'Noten gehen von 1 bis 5.', longText: 'Ein Feld ist länger als 5000 Zeichen.',
    period: 'Zeitraum', day: 'Tag', shooting: 'Drehtag', answers: { yes: 'Kann', maybe: 'Vielleicht', no: 'Kann nicht', '': 'offen' },
    badDay: 'Bitte für jeden Tag eine der Antworten.',
    mentioned: (who, where) => `${who} hat dich in einem Kommentar zu „${where}“ erwähnt.`,
    openInApp: 'Öffne das Projekt in Quillhaven, um den Kommentar zu lesen.', document: 'Drehbuch', projectLabel: 'Projekt', untitled: 'ohne Titel',
    someone: 'Jemand', project: 'einem Projekt',
  },
  en: {
    outbox: 'Outbox', outboxIntro: 'This service runs on this computer only and sends no mail. Here is every mail it would have sent, with its link.',
    noMails: 'No mails yet.', to: 'To', sent: 'Sent', toAccount: 'To the account',
    linkState: { valid: 'link works', withdrawn: 'withdrawn', expired: 'expired' },
    unknown: ['Unknown link', 'There is no such link.'],
    gone: ['Link no longer works', 'This link no longer works.'],
    withdrawn: 'The sendout was withdrawn.', expired: 'The link has expired.', projectGone: 'The project no longer exists.',
    from: 'From', readPdf: 'Read the PDF', note: 'Note', noteHint: 'at most 2000 characters',
    approve: 'Approve', reject: 'Reject', confirm: 'Confirm', handIn: 'Hand in', answer: 'Send answer',
    yourAnswer: 'Your answer', thanks: 'Thank you, your answer has arrived. You can change it here while the link works.',
    statuses: { approved: 'approved', rejected: 'rejected', confirmed: 'confirmed', reviewed: 'coverage handed in' },
    badAnswer: 'This answer does not fit this sendout.', longNote: 'The note is longer than 2000 characters.',
    coverage: { logline: 'Logline', synopsis: 'Synopsis', scores: 'Scores (1 to 5)', verdict: 'Verdict', strengths: 'Strengths', weaknesses: 'Weaknesses', comment: 'Comment' },
    scoreNames: { premise: 'Premise', characters: 'Characters', structure: 'Structure', dialogue: 'Dialogue', originality: 'Originality' },
    verdicts: { pass: 'Pass', consider: 'Consider', recommend: 'Recommend' }, noScore: '–',
    noVerdict: 'Please choose a verdict.', badScore: 'Scores go from 1 to 5.', longText: 'A field is longer than 5000 characters.',
    period: 'Period', day: 'Day', shooting: 'Shooting day', answers: { yes: 'Can', maybe: 'Maybe', no: 'Cannot', '': 'open' },
    badDay: 'Please give one of the answers for each day.',
    mentioned: (who, where) => `${who} mentioned you in a comment on “${where}”.`,
    openInApp: 'Open the project in Quillhaven to read the comment.', document: 'Script', projectLabel: 'Project', untitled: 'untitled',
    someone: 'Someone', project: 'a project',
  },
};

const formOf = async (req) => new URLSearchParams((await readBody(req)).toString('utf8'));
const alert = (text) => (text ? `<p role="alert">${escapeHtml(text)}</p>` : '');
const paragraph = (text) => `<p style="white-space:pre-wrap">${escapeHtml(text)}</p>`;
const hiddenLang = (lang) => `<input type="hidden" name="lang" value="${lang}">`;
const textArea = (name, label, value, max) =>
  `<p><label>${escapeHtml(label)}<br><textarea name="${name}" rows="4" cols="60" maxlength="${max}">${escapeHtml(value)}</textarea></label></p>`;

// The title the project's structure document gives a script now (its episode's for an
// episode's script), or '' when the document names none. The document is what members wrote:
// anything in it is read with care.
function scriptTitle(state, projectId, documentId) {
  const name = `${projectId}/structure`;
  const bytes = state.syncDocument?.(name) ?? state.store.loadDocument(name);
  if (!bytes) return '';
  const doc = new Y.Doc();
  try {
    Y.applyUpdate(doc, bytes);
  } catch {
    return '';
  }
  const text = (entry) => (entry instanceof Y.Map && typeof entry.get('title') === 'string' ? entry.get('title').trim().slice(0, 200) : '');
  // The main script of a film goes by the project's title.
  const project = state.projects.get(projectId);
  if (project?.title && doc.getMap('project').get('primaryDocumentId') === documentId) return project.title;
  for (const episode of doc.getMap('episodes').values()) {
    if (episode instanceof Y.Map && episode.get('documentId') === documentId && text(episode) !== '') return text(episode);
  }
  return text(doc.getMap('documents').get(documentId));
}

// Mails of mentions: one per mentioned account the service knows, with a link of its own.
export function mailMention(state, req, mention, sender) {
  const project = state.projects.get(mention.projectId);
  const lang = (mention.language ?? '').trim() === 'en' ? 'en' : 'de';
  const index = state.mentions.indexOf(mention);
  for (const userId of new Set(mention.userIds)) {
    const account = state.accounts.get(userId);
    if (!account?.email) continue;
    const recipientToken = token(16);
    const link = recipientLink(state, req, 'm', recipientToken);
    const title = project?.title ?? mention.projectId;
    state.mails.push({
      ownerId: sender.id, mention: index, email: account.email, name: account.name, title, link, token: recipientToken,
      sentAt: state.now(), kind: 'mention', openedAt: null, ...mailText(lang, 'mention', { sender: sender.name, title, link }),
    });
  }
}

export function register(routes, state) {
  const path = (p) => `${state.prefix || ''}${p}`;
  const mailOf = (recipientToken) => state.mails.find((m) => m.token === recipientToken) ?? null;
  const expired = (isoText) => Date.parse(isoText) <= state.now();

  // Why a mail's link no longer works ('withdrawn', 'expired', 'projectGone'), or null.
  function linkProblem(mail) {
    if (mail.sendoutId) {
      const entry = state.sendouts.get(mail.sendoutId);
      return !entry ? 'expired' : entry.record.withdrawn ? 'withdrawn' : expired(entry.record.expiresAt) ? 'expired' : null;
    }
    if (mail.availabilityId) {
      const entry = state.availability.get(mail.availabilityId);
      return !entry ? 'expired' : entry.record.withdrawn ? 'withdrawn' : expired(entry.record.expiresAt) ? 'expired' : null;
    }
    const mention = state.mentions[mail.mention];
    if (!mention || !state.projects.has(mention.projectId)) return 'projectGone';
    return mail.sentAt + MENTION_LIFETIME_MS <= state.now() ? 'expired' : null;
  }

  // The mail of a link that works, or null after answering 404 or 410.
  function usable(req, res, url, recipientToken, kind) {
    const lang = languageOf(req, url.searchParams);
    const t = TEXTS[lang];
    const mail = mailOf(recipientToken);
    if (!mail || (kind === 'sendout' ? !mail.sendoutId : kind === 'availability' ? !mail.availabilityId : mail.mention === undefined)) {
      sendPage(res, 404, lang, t.unknown[0], `<h1>${t.unknown[0]}</h1><p>${t.unknown[1]}</p>`);
      return null;
    }
    const problem = linkProblem(mail);
    if (problem) {
      sendPage(res, 410, lang, t.gone[0], `<h1>${t.gone[0]}</h1><p>${t.gone[1]}</p><p>${t[problem]}</p>`);
      return null;
    }
    return mail;
  }

  const senderOf = (ownerId) => state.accounts.get(ownerId)?.name ?? '';
  const answeredLine = (t, status, at) => `<p>${t.yourAnswer}: ${escapeHtml(t.statuses[status] ?? status)}`
    + `${at ? ` (${escapeHtml(String(at).replace('T', ' ').slice(0, 16))})` : ''}</p>`;

  routes.add('GET', '/outbox', (req, res, url) => {
    const lang = languageOf(req, url.searchParams);
    const t = TEXTS[lang];
    const items = [...state.mails].reverse().map((stored) => {
      const mail = currentMail(req, stored);
      const problem = linkProblem(mail);
      const linkState = problem === null ? t.linkState.valid : problem === 'withdrawn' ? t.linkState.withdrawn : t.linkState.expired;
      const to = mail.name ? `${mail.name} <${mail.email}>` : mail.email;
      return `<article><h2>${escapeHtml(mail.subject ?? mail.title)}</h2>
<p>${t.to}: ${escapeHtml(to)} · ${t.sent} ${escapeHtml(new Date(mail.sentAt).toISOString().replace('T', ' ').slice(0, 16))} UTC</p>
<pre style="white-space:pre-wrap">${escapeHtml(mail.text ?? '')}</pre>
<p><a href="${escapeHtml(mail.link)}">${escapeHtml(mail.link)}</a> (${escapeHtml(linkState)})</p></article>`;
    });
    sendPage(res, 200, lang, t.outbox, `<h1>${t.outbox}</h1><p>${t.outboxIntro}</p>
${items.length ? items.join('\n<hr>\n') : `<p>${t.noMails}</p>`}
<p><a href="${escapeHtml(path('/account'))}?lang=${lang}">${t.toAccount}</a></p>`);
  });

  // --- Send-outs -------------------------------------------------------------------------

  function coverageFields(t, values) {
    const scoreSelect = (name) => `<label>${escapeHtml(t.scoreNames[name])} <select name="score-${name}">`
      + ['', '1', '2', '3', '4', '5'].map((v) => `<option value="${v}"${String(values.scores?.[name] ?? '') === v ? ' selected' : ''}>${v || t.noScore}</option>`).join('')
      + '</select></label>';
    const verdicts = VERDICTS.map((v) => `<label><input type="radio" name="verdict" value="${v}"${values.verdict === v ? ' checked' : ''}> ${escapeHtml(t.verdicts[v])}</label>`).join(' ');
    return `<p><label>${t.coverage.logline}<br><input name="logline" size="60" maxlength="${MAX_COVERAGE_TEXT}" value="${escapeHtml(values.logline ?? '')}"></label></p>
${textArea('synopsis', t.coverage.synopsis, values.synopsis ?? '', MAX_COVERAGE_TEXT)}
<fieldset><legend>${t.coverage.scores}</legend>${SCORES.map(scoreSelect).join(' ')}</fieldset>
<fieldset><legend>${t.coverage.verdict}</legend>${verdicts}</fieldset>
${['strengths', 'weaknesses', 'comment'].map((name) => textArea(name, t.coverage[name], values[name] ?? '', MAX_COVERAGE_TEXT)).join('\n')}`;
  }

  function sendoutPage(res, status, lang, mail, { notice = '', problem = '', values = null } = {}) {
    const t = TEXTS[lang];
    const entry = state.sendouts.get(mail.sendoutId);
    const { record } = entry;
    const recipient = record.recipients[mail.index];
    const action = escapeHtml(path(`/s/${mail.token}`));
    const current = values ?? { note: recipient.note, ...(recipient.coverage ?? {}) };
    let form;
    if (record.kind === 'coverage') {
      form = `${coverageFields(t, current)}<p><button name="status" value="reviewed">${t.handIn}</button></p>`;
    } else {
      const buttons = record.kind === 'approval'
        ? `<button name="status" value="approved">${t.approve}</button> <button name="status" value="rejected">${t.reject}</button>`
        : `<button name="status" value="confirmed">${t.confirm}</button>`;
      form = `${textArea('note', `${t.note} (${t.noteHint})`, current.note ?? '', MAX_NOTE)}<p>${buttons}</p>`;
    }
    sendPage(res, status, lang, record.title, `<h1>${escapeHtml(record.title)}</h1>
<p>${t.from}: ${escapeHtml(senderOf(entry.ownerId))}</p>
${entry.message.trim() ? paragraph(entry.message) : ''}
<p><a href="${escapeHtml(path(`/s/${mail.token}/pdf`))}">${t.readPdf}: ${escapeHtml(entry.documentName)}</a></p>
${notice ? `<p role="status">${escapeHtml(notice)}</p>` : ''}${alert(problem)}
${recipient.status !== 'open' ? answeredLine(t, recipient.status, recipient.answeredAt) : ''}
<form method="post" action="${action}">${hiddenLang(lang)}
${form}
</form>`);
  }

  routes.add('GET', '/s/{token}', (req, res, url, params) => {
    const mail = usable(req, res, url, params.token, 'sendout');
    if (!mail) return;
    const lang = languageOf(req, url.searchParams);
    sendoutPage(res, 200, lang, mail, { notice: url.searchParams.has('done') ? TEXTS[lang].thanks : '' });
  });

  routes.add('GET', '/s/{token}/pdf', (req, res, url, params) => {
    const mail = usable(req, res, url, params.token, 'sendout');
    if (!mail) return;
    const entry = state.sendouts.get(mail.sendoutId);
    const pdf = pdfOf(state, entry);
    if (!pdf) return sendText(res, 404, 'no PDF');
    const ascii = entry.documentName.replace(/[^ -~]|["\\]/g, '_');
    res.writeHead(200, {
      'Content-Type': 'application/pdf', 'Content-Length': pdf.length, 'Cache-Control': 'no-store',
      'Content-Disposition': `inline; filename="${ascii}"; filename*=UTF-8''${encodeURIComponent(entry.documentName)}`,
      'X-Content-Type-Options': 'nosniff',
    });
    res.end(pdf);
  });

  routes.add('POST', '/s/{token}', async (req, res, url, params) => {
    const form = await formOf(req);
    const mail = usable(req, res, { searchParams: form }, params.token, 'sendout');
    if (!mail) return;
    const lang = languageOf(req, form);
    const t = TEXTS[lang];
    const { record } = state.sendouts.get(mail.sendoutId);
    const status = form.get('status');
    const allowed = { approval: ['approved', 'rejected'], callsheet: ['confirmed'], revision: ['confirmed'], coverage: ['reviewed'] }[record.kind];
    const note = form.get('note') ?? '';
    const refuse = (problem, values) => sendoutPage(res, 400, lang, mail, { problem, values });
    if (!allowed.includes(status)) return refuse(t.badAnswer, { note });
    let coverage;
    if (record.kind === 'coverage') {
      const text = (name) => (form.get(name) ?? '').replace(/\r\n?/g, '\n');
      const scores = Object.fromEntries(SCORES.map((name) => [name, form.get(`score-${name}`) ?? '']));
      const values = {
        logline: text('logline'), synopsis: text('synopsis'), scores, verdict: form.get('verdict'),
        strengths: text('strengths'), weaknesses: text('weaknesses'), comment: text('comment'),
      };
      if (!VERDICTS.includes(values.verdict)) return refuse(t.noVerdict, values);
      if (!Object.values(scores).every((v) => /^[1-5]?$/.test(v))) return refuse(t.badScore, values);
      if (['logline', 'synopsis', 'strengths', 'weaknesses', 'comment'].some((name) => chars(values[name]) > MAX_COVERAGE_TEXT)) {
        return refuse(t.longText, values);
      }
      coverage = {
        logline: values.logline, synopsis: values.synopsis,
        scores: Object.fromEntries(SCORES.map((name) => [name, scores[name] === '' ? null : Number(scores[name])])),
        verdict: values.verdict, strengths: values.strengths, weaknesses: values.weaknesses, comment: values.comment,
      };
    } else if (chars(note) > MAX_NOTE) {
      return refuse(t.longNote, { note });
    }
    answerSendout(state, mail.sendoutId, { index: mail.index, status, note: record.kind === 'coverage' ? '' : note.replace(/\r\n?/g, '\n'), coverage });
    sendEmpty(res, 303, { Location: `${path(`/s/${mail.token}`)}?lang=${lang}&done=1` });
  });

  // --- Availability ----------------------------------------------------------------------

  const periodDays = (record) => {
    const days = [];
    for (let n = dayNumber(record.firstDay); n <= dayNumber(record.lastDay); n += 1) days.push(new Date(n * DAY_MS).toISOString().slice(0, 10));
    return days;
  };

  function availabilityPage(res, status, lang, mail, { notice = '', problem = '', values = null } = {}) {
    const t = TEXTS[lang];
    const entry = state.availability.get(mail.availabilityId);
    const { record } = entry;
    const recipient = record.recipients[mail.index];
    const locale = lang === 'en' ? 'en-US' : 'de-DE';
    const label = (day) => new Date(`${day}T12:00:00Z`).toLocaleDateString(locale, { weekday: 'short', day: 'numeric', month: 'short', year: 'numeric', timeZone: 'UTC' });
    const rows = periodDays(record).map((day) => {
      const chosen = values ? values.days[day] ?? '' : recipient.days[day]?.answer ?? '';
      const radios = ['yes', 'maybe', 'no', ''].map((answer) => `<label><input type="radio" name="day-${day}" value="${answer}"`
        + `${chosen === answer ? ' checked' : ''}> ${t.answers[answer]}</label>`).join(' ');
      const shooting = record.shootingDays.includes(day) ? ` <strong>${t.shooting}</strong>` : '';
      return `<tr><th scope="row">${escapeHtml(label(day))}${shooting}</th><td><fieldset><legend>${escapeHtml(day)}</legend>${radios}</fieldset></td></tr>`;
    }).join('\n');
    sendPage(res, status, lang, record.title, `<h1>${escapeHtml(record.title)}</h1>
<p>${t.from}: ${escapeHtml(senderOf(entry.ownerId))} · ${t.period}: ${escapeHtml(record.firstDay)} – ${escapeHtml(record.lastDay)}</p>
${entry.message.trim() ? paragraph(entry.message) : ''}
${notice ? `<p role="status">${escapeHtml(notice)}</p>` : ''}${alert(problem)}
<form method="post" action="${escapeHtml(path(`/a/${mail.token}`))}">${hiddenLang(lang)}
<table><tr><th>${t.day}</th><th></th></tr>
${rows}</table>
${textArea('note', `${t.note} (${t.noteHint})`, values ? values.note : recipient.note, MAX_NOTE)}
<p><button>${t.answer}</button></p>
</form>`);
  }

  routes.add('GET', '/a/{token}', (req, res, url, params) => {
    const mail = usable(req, res, url, params.token, 'availability');
    if (!mail) return;
    const lang = languageOf(req, url.searchParams);
    availabilityPage(res, 200, lang, mail, { notice: url.searchParams.has('done') ? TEXTS[lang].thanks : '' });
  });

  routes.add('POST', '/a/{token}', async (req, res, url, params) => {
    const form = await formOf(req);
    const mail = usable(req, res, { searchParams: form }, params.token, 'availability');
    if (!mail) return;
    const lang = languageOf(req, form);
    const t = TEXTS[lang];
    const { record } = state.availability.get(mail.availabilityId);
    const recipient = record.recipients[mail.index];
    const submitted = {};
    for (const day of periodDays(record)) {
      const answer = form.get(`day-${day}`);
      if (answer !== null) submitted[day] = answer;
    }
    const note = form.has('note') ? form.get('note').replace(/\r\n?/g, '\n') : recipient.note;
    const values = { days: submitted, note };
    if (!Object.values(submitted).every((a) => ['yes', 'maybe', 'no', ''].includes(a))) {
      return availabilityPage(res, 400, lang, mail, { problem: t.badDay, values });
    }
    if (chars(note) > MAX_NOTE) return availabilityPage(res, 400, lang, mail, { problem: t.longNote, values });
    // Only what changed gets a new instant, so an unchanged day keeps the time it was answered.
    const days = Object.fromEntries(Object.entries(submitted)
      .map(([day, a]) => [day, a === '' ? null : a])
      .filter(([day, a]) => (recipient.days[day]?.answer ?? null) !== a));
    const noteChanged = note !== recipient.note;
    if (Object.keys(days).length || noteChanged) {
      answerAvailability(state, mail.availabilityId, { index: mail.index, days, note: noteChanged ? note : undefined });
    }
    sendEmpty(res, 303, { Location: `${path(`/a/${mail.token}`)}?lang=${lang}&done=1` });
  });

  // --- Mentions --------------------------------------------------------------------------

  routes.add('GET', '/m/{token}', (req, res, url, params) => {
    const mail = usable(req, res, url, params.token, 'mention');
    if (!mail) return;
    const lang = languageOf(req, url.searchParams);
    const t = TEXTS[lang];
    const mention = state.mentions[mail.mention];
    const project = state.projects.get(mention.projectId);
    if (mail.openedAt === null || mail.openedAt === undefined) {
      mail.openedAt = new Date(state.now()).toISOString();
      state.save();
    }
    const who = senderOf(mention.accountId) || t.someone;
    const script = scriptTitle(state, mention.projectId, mention.documentId) || t.untitled;
    sendPage(res, 200, lang, mail.subject, `<h1>${escapeHtml(t.mentioned(who, project?.title || t.project))}</h1>
<p>${t.openInApp}</p>
<table><tr><th>${t.document}</th><td>${escapeHtml(script)}</td></tr>
<tr><th>${t.projectLabel}</th><td>${escapeHtml(project?.title || t.project)}</td></tr></table>`);
  });
}
