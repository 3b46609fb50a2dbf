// The writing proofs: time stamps for the fingerprints of script versions, and public proof
// pages listing a script's stamps. The API needs "Authorization: Bearer <token>" (401
// {"error":"unauthorized"}); an account sees only its own stamps and pages (others' are 404).
// Times are ISO 8601 with milliseconds.
//
//   POST   /api/proof/stamps  {"projectId", "documentId", "hash", "words", "characters"}
//          201 the stamp {id, projectId, documentId, hash, words, characters, receivedAt} |
//          400 invalid_json, invalid_input | 503 unavailable (switched on by the control area)
//   GET    /api/proof/stamps?projectId&documentId   200 {"stamps": [...]} oldest first | 400
//   POST   /api/proof/proofs  {"projectId", "documentId", "title": text|null, "showName"}
//          201 the page {id, projectId, documentId, url, title, author, createdAt, stamps}
//          with the script's stamps so far; author is the account's name when showName | 400
//   GET    /api/proof/proofs?projectId&documentId   200 {"proofs": [summary...]}, each the page
//          without stamps and with stampCount | 400
//   GET    /api/proof/proofs/{id}   200 the page | 404
//   DELETE /api/proof/proofs/{id}   204 | 404 (also once withdrawn)
//
// The public page, without sign-in (HTML, ?lang=en for English):
//   GET    /proof/{id}    the page's stamps and a check-file upload | 404
//   POST   /proof/{id}    the check file (multipart/form-data field "file", or the raw bytes):
//          the page again, saying whether and when the file's SHA-256 was stamped for the script;
//          a form without the file is 400

import { createHash } from 'node:crypto';
import { bearerToken, parseJsonBody, readBody, refuse, sendEmpty, sendJson } from '../lib/http.js';
import { escapeHtml, languageOf, sendPage } from '../lib/pages.js';
import { token } from '../lib/state.js';

export const MAX_COUNT = 100_000_000;
export const MAX_TITLE_CHARS = 200;
const scriptId = /^[A-Za-z0-9_-]{1,100}$/;
const fingerprint = /^[0-9a-f]{64}$/;
const count = (n) => Number.isInteger(n) && n >= 0 && n <= MAX_COUNT;
const iso = (ms) => new Date(ms).toISOString();

const TEXTS = {
  de: {
    heading: 'Schreibnachweis', script: 'Drehbuch', author: 'Autorin oder Autor', created: 'Erstellt',
    stamps: 'Zeitstempel', receivedAt: 'Eingegangen', words: 'Wörter', characters: 'Zeichen',
    hash: 'Fingerabdruck (SHA-256)', none: 'Noch keine Zeitstempel.', check: 'Prüfdatei prüfen',
    upload: 'Prüfen', stamped: 'Der Fingerabdruck dieser Datei ging ein am', notStamped:
      'Für den Fingerabdruck dieser Datei gibt es keinen Zeitstempel.', noFile: 'Bitte wähle eine Datei.',
    gone: 'Diesen Nachweis gibt es nicht (mehr).',
  },
  en: {
    heading: 'Writing record', script: 'Script', author: 'Author', created: 'Created',
    stamps: 'Time stamps', receivedAt: 'Received', words: 'Words', characters: 'Characters',
    hash: 'Fingerprint (SHA-256)', none: 'No time stamps yet.', check: 'Check a check file',
    upload: 'Check', stamped: 'The fingerprint of this file arrived on', notStamped:
      'There is no time stamp for the fingerprint of this file.', noFile: 'Please choose a file.',
    gone: 'This record does not exist (any more).',
  },
};

const stampRecord = (s) => ({
  id: s.id, projectId: s.projectId, documentId: s.documentId, hash: s.hash,
  words: s.words, characters: s.characters, receivedAt: iso(s.receivedAt),
});

// The bytes of the form field "file" of a multipart/form-data body, or null.
export function multipartFile(body, contentType) {
  const boundary = /boundary=(?:"([^"]+)"|([^;]+))/i.exec(contentType ?? '');
  if (!boundary) return null;
  const delimiter = Buffer.from(`--${boundary[1] ?? boundary[2]}`);
  let at = body.indexOf(delimiter);
  while (at !== -1) {
    const start = at + delimiter.length;
    const next = body.indexOf(delimiter, start);
    if (next === -1) break;
    const part = body.subarray(start, next);
    const headerEnd = part.indexOf('\r\n\r\n');
    if (headerEnd !== -1) {
      const headers = part.subarray(0, headerEnd).toString('utf8');
      if (/content-disposition:[^\r\n]*\bname="file"/i.test(headers)) {
        // The part ends with the line break before the next delimiter.
        return part.subarray(headerEnd + 4, part.length - 2);
      }
    }
    at = next;
  }
  return null;
}

export function register(routes, state) {
  const authorise = (req, res) => {
    const account = state.accountOfToken(bearerToken(req));
    if (!account) refuse(res, 401, 'unauthorized');
    return account;
  };

  // The script of a query, or null after answering 400.
  const scriptOfQuery = (res, url) => {
    const projectId = url.searchParams.get('projectId');
    const documentId = url.searchParams.get('documentId');
    if (!scriptId.test(projectId ?? '') || !scriptId.test(documentId ?? '')) {
      refuse(res, 400, 'invalid_input');
      return null;
    }
    return { projectId, documentId };
  };

  const stampsOf = (ownerId, projectId, documentId) =>
    state.stamps.filter((s) => s.ownerId === ownerId && s.projectId === projectId && s.documentId === documentId);

  const ownProof = (res, id, account) => {
    const proof = state.proofs.get(id);
    if (!proof || proof.ownerId !== account.id) {
      refuse(res, 404, 'not_found');
      return null;
    }
    return proof;
  };

  // The public address, on the port the request came in on (never taken from the Host header).
  const urlOf = (req, id) => `http://127.0.0.1:${req.socket.localPort}${state.prefix || ''}/proof/${id}`;

  const summary = (req, p) => ({
    id: p.id, projectId: p.projectId, documentId: p.documentId, url: urlOf(req, p.id),
    title: p.title, author: p.author, createdAt: iso(p.createdAt),
  });
  const stampsOfProof = (p) => p.stampIds.map((id) => state.stamps.find((s) => s.id === id)).filter(Boolean);
  const page = (req, p) => ({ ...summary(req, p), stamps: stampsOfProof(p).map(stampRecord) });

  routes.add('POST', '/api/proof/stamps', async (req, res) => {
    const account = authorise(req, res);
    if (!account) return;
    if (state.stampsFailing) return refuse(res, 503, 'unavailable');
    const body = parseJsonBody(res, await readBody(req));
    if (body === undefined) return;
    const { projectId, documentId, hash, words, characters } = body;
    if (typeof projectId !== 'string' || !scriptId.test(projectId) || typeof documentId !== 'string'
      || !scriptId.test(documentId) || typeof hash !== 'string' || !fingerprint.test(hash)
      || !count(words) || !count(characters)) {
      return refuse(res, 400, 'invalid_input');
    }
    const stamp = {
      id: token(12), ownerId: account.id, projectId, documentId, hash, words, characters, receivedAt: Date.now(),
    };
    state.stamps.push(stamp);
    state.save();
    sendJson(res, 201, stampRecord(stamp));
  });

  routes.add('GET', '/api/proof/stamps', (req, res, url) => {
    const account = authorise(req, res);
    if (!account) return;
    const script = scriptOfQuery(res, url);
    if (!script) return;
    sendJson(res, 200, { stamps: stampsOf(account.id, script.projectId, script.documentId).map(stampRecord) });
  });

  routes.add('POST', '/api/proof/proofs', async (req, res) => {
    const account = authorise(req, res);
    if (!account) return;
    const body = parseJsonBody(res, await readBody(req));
    if (body === undefined) return;
    const { projectId, documentId, showName } = body;
    const title = body.title ?? null;
    if (typeof projectId !== 'string' || !scriptId.test(projectId) || typeof documentId !== 'string'
      || !scriptId.test(documentId) || typeof showName !== 'boolean'
      || (title !== null && (typeof title !== 'string' || !title.trim() || [...title].length > MAX_TITLE_CHARS))) {
      return refuse(res, 400, 'invalid_input');
    }
    const proof = {
      id: token(12), ownerId: account.id, projectId, documentId, title,
      author: showName ? account.name : null, createdAt: Date.now(),
      stampIds: stampsOf(account.id, projectId, documentId).map((s) => s.id),
    };
    state.proofs.set(proof.id, proof);
    state.save();
    sendJson(res, 201, page(req, proof));
  });

  routes.add('GET', '/api/proof/proofs', (req, res, url) => {
    const account = authorise(req, res);
    if (!account) return;
    const script = scriptOfQuery(res, url);
    if (!script) return;
    const proofs = [...state.proofs.values()]
      .filter((p) => p.ownerId === account.id && p.projectId === script.projectId && p.documentId === script.documentId)
      .map((p) => ({ ...summary(req, p), stampCount: stampsOfProof(p).length }));
    sendJson(res, 200, { proofs });
  });

  routes.add('GET', '/api/proof/proofs/{id}', (req, res, url, { id }) => {
    const account = authorise(req, res);
    if (!account) return;
    const proof = ownProof(res, id, account);
    if (proof) sendJson(res, 200, page(req, proof));
  });

  routes.add('DELETE', '/api/proof/proofs/{id}', (req, res, url, { id }) => {
    const account = authorise(req, res);
    if (!account) return;
    if (!ownProof(res, id, account)) return;
    // The stamps stay: only the page goes.
    state.proofs.delete(id);
    state.save();
    sendEmpty(res, 204);
  });

  // The public page; `check` is the outcome of a check-file upload, when there was one.
  function publicPage(req, res, url, id, check) {
    const lang = languageOf(req, url.searchParams);
    const t = TEXTS[lang];
    const proof = state.proofs.get(id);
    if (!proof) return sendPage(res, 404, lang, t.heading, `<h1>${t.heading}</h1>\n<p role="alert">${t.gone}</p>`);
    const stamps = stampsOfProof(proof);
    const facts = [
      proof.title !== null ? `<p>${t.script}: <strong>${escapeHtml(proof.title)}</strong></p>` : '',
      proof.author !== null ? `<p>${t.author}: ${escapeHtml(proof.author)}</p>` : '',
      `<p>${t.created}: <time>${iso(proof.createdAt)}</time></p>`,
    ].join('');
    const rows = stamps.map((s) => `<tr><td><time>${iso(s.receivedAt)}</time></td><td>${s.words}</td>`
      + `<td>${s.characters}</td><td><code>${escapeHtml(s.hash)}</code></td></tr>`).join('\n');
    const table = stamps.length
      ? `<table><thead><tr><th>${t.receivedAt}</th><th>${t.words}</th><th>${t.characters}</th><th>${t.hash}</th></tr></thead>\n<tbody>\n${rows}\n</tbody></table>`
      : `<p>${t.none}</p>`;
    let outcome = '';
    if (check === null) outcome = `<p role="alert">${t.noFile}</p>`;
    else if (check) {
      outcome = check.stamp
        ? `<p role="status" data-stamped="true">${t.stamped} <time>${iso(check.stamp.receivedAt)}</time>.<br><code>${check.hash}</code></p>`
        : `<p role="status" data-stamped="false">${t.notStamped}<br><code>${check.hash}</code></p>`;
    }
    const action = escapeHtml(`${state.prefix || ''}/proof/${id}?lang=${lang}`);
    sendPage(res, check === null ? 400 : 200, lang, t.heading, `<h1>${t.heading}</h1>\n${facts}\n<h2>${t.stamps}</h2>\n${table}
<h2>${t.check}</h2>
<form method="post" enctype="multipart/form-data" action="${action}">
<input type="file" name="file" required> <button type="submit">${t.upload}</button>
</form>\n${outcome}`);
  }

  routes.add('GET', '/proof/{id}', (req, res, url, { id }) => publicPage(req, res, url, id, undefined));

  routes.add('POST', '/proof/{id}', async (req, res, url, { id }) => {
    const body = await readBody(req);
    const type = req.headers['content-type'] ?? '';
    const file = /^multipart\/form-data/i.test(type) ? multipartFile(body, type) : body;
    const proof = state.proofs.get(id);
    if (!proof || file === null) return publicPage(req, res, url, id, proof ? null : undefined);
    const hash = createHash('sha256').update(file).digest('hex');
    // Any stamp of the page's script counts, also one made after the page.
    const stamp = stampsOf(proof.ownerId, proof.projectId, proof.documentId).find((s) => s.hash === hash) ?? null;
    publicPage(req, res, url, id, { hash, stamp });
  });
}
