// The recipients' side of areas/recipients.js: the outbox, the pages behind the mails' links and
// their answers in the records the program lists; withdrawn and unknown links; escaping; the
// mails, links and answers kept across a restart.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { startServer } from '../server.js';
import * as Y from 'yjs';
import { api, control, crew, crewService, ids } from './support.mjs';

const pdf = Buffer.from('%PDF-1.7\n1 0 obj <<>> endobj\n%%EOF\n');
const hostile = '<img src=x onerror=alert(1)>';
const DAY_MS = 24 * 3600 * 1000;
const dayAfter = (n) => new Date(Date.now() + n * DAY_MS).toISOString().slice(0, 10);

const page = async (url) => {
  const answer = await fetch(url);
  return { status: answer.status, html: await answer.text(), headers: answer.headers };
};
const post = async (url, fields) => {
  const answer = await fetch(url, {
    method: 'POST', redirect: 'manual', body: new URLSearchParams(fields).toString(),
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
  });
  return { status: answer.status, location: answer.headers.get('location'), html: await answer.text() };
};
const mails = async (port) => (await fetch(`http://127.0.0.1:${port}/__control/mails`)).json();
// The hostile text must arrive escaped, never as markup.
const escaped = (html, what = hostile) => {
  assert.ok(!html.includes(what), `unescaped ${what}`);
  assert.ok(html.includes(what.replaceAll('&', '&amp;').replaceAll('<', '&lt;').replaceAll('>', '&gt;').replaceAll('"', '&quot;')), `missing ${what}`);
};

async function sendout(base, kind, recipients, fields = {}) {
  const created = await api(base, 'ana', 'POST', '/api/sendouts', {
    kind, projectId: 'proj-1', title: `Fassung ${hostile}`, message: `Bitte lesen.\n${hostile}`, documentName: 'Fähre 3.pdf', recipients, ...fields,
  });
  assert.equal(created.status, 201);
  const uploaded = await api(base, 'ana', 'PUT', `/api/sendouts/${created.body.id}/document`, pdf, { 'Content-Type': 'application/pdf' });
  assert.equal(uploaded.status, 200);
  return created.body.id;
}
const listed = async (base, id) =>
  (await api(base, 'ana', 'GET', '/api/sendouts?projectId=proj-1&kinds=approval,callsheet,revision,coverage')).body.sendouts.find((s) => s.id === id);

describe('recipient pages', () => {
  const service = crewService();

  test('an approval: the outbox shows the mail, the recipient reads the PDF and answers, the list shows it', async () => {
    const id = await sendout(service.base, 'approval', [{ email: 'ada@example.org', name: `Ada ${hostile}` }, { email: 'ben@example.org', name: '' }]);
    const outbox = await page(`${service.base}/outbox`);
    assert.equal(outbox.status, 200);
    escaped(outbox.html, `Ada ${hostile}`);
    escaped(outbox.html, `Fassung ${hostile}`);
    const [ada, ben] = await mails(service.port);
    assert.ok(outbox.html.includes(`href="${ada.link}"`) && outbox.html.includes(`href="${ben.link}"`));
    assert.match(ada.text, /Bitte lesen\./);
    assert.match(ada.subject, /^ANA bittet um Freigabe: Fassung/);
    assert.ok(!('token' in ada), 'the control list keeps the tokens to itself');

    const shown = await page(ada.link);
    assert.equal(shown.status, 200);
    escaped(shown.html, `Fassung ${hostile}`);
    const pdfLink = /href="([^"]+\/pdf)"/.exec(shown.html)[1];
    const served = await fetch(new URL(pdfLink, ada.link));
    assert.equal(served.status, 200);
    assert.equal(served.headers.get('content-type'), 'application/pdf');
    assert.match(served.headers.get('content-disposition'), /^inline; filename="F_hre 3\.pdf"; filename\*=UTF-8''F%C3%A4hre%203\.pdf$/);
    assert.deepEqual(Buffer.from(await served.arrayBuffer()), pdf);

    assert.equal((await post(ada.link, { status: 'confirmed', note: '' })).status, 400, 'an approval is not confirmed');
    assert.equal((await post(ada.link, { status: 'approved', note: 'x'.repeat(2001) })).status, 400);
    const answered = await post(ada.link, { status: 'rejected', note: `Seite 3 ${hostile}\r\nfehlt` });
    assert.equal(answered.status, 303);
    const after = await page(new URL(answered.location, ada.link));
    assert.match(after.html, /role="status">Danke/);
    escaped(after.html, `Seite 3 ${hostile}`);
    const [first, second] = (await listed(service.base, id)).recipients;
    assert.equal(first.status, 'rejected');
    assert.equal(first.note, `Seite 3 ${hostile}\nfehlt`);
    assert.ok(Math.abs(Date.parse(first.answeredAt) - Date.now()) < 60_000);
    assert.equal(second.status, 'open');
    // A second answer replaces the first while the link works.
    await post(ada.link, { status: 'approved', note: '' });
    assert.equal((await listed(service.base, id)).recipients[0].status, 'approved');
  });

  test('a withdrawn or expired link is refused, an unknown one is not found', async () => {
    const id = await sendout(service.base, 'callsheet', [{ email: 'ada@example.org', name: 'Ada' }]);
    const [mail] = await mails(service.port);
    assert.equal((await post(mail.link, { status: 'confirmed', note: 'Bin da.' })).status, 303);
    assert.equal((await listed(service.base, id)).recipients[0].status, 'confirmed');
    assert.equal((await api(service.base, 'ana', 'DELETE', `/api/sendouts/${id}`)).status, 204);
    for (const answer of [await page(mail.link), await page(`${mail.link}/pdf`), await post(mail.link, { status: 'confirmed' })]) {
      assert.equal(answer.status, 410);
      assert.match(answer.html, /Dieser Link gilt nicht mehr\.[\s\S]*zurückgezogen/);
    }
    assert.equal((await listed(service.base, id)).recipients[0].note, 'Bin da.', 'the answer stays with the withdrawn send-out');
    assert.match((await page(`${service.base}/outbox`)).html, /\(zurückgezogen\)/);

    await sendout(service.base, 'revision', [{ email: 'ben@example.org', name: 'Ben' }]);
    const revision = (await mails(service.port)).at(-1);
    await control(service.port, 'clock', { advanceMs: 30 * DAY_MS + 1000 });
    assert.equal((await page(revision.link)).status, 410);
    assert.equal((await page(`${service.base}/s/nosuchtoken`)).status, 404);
    assert.equal((await page(`${service.base}/a/${revision.link.split('/').at(-1)}`)).status, 404, 'a send-out link is no availability link');
  });

  test('the coverage form is checked and handed in as the coverage record', async () => {
    const id = await sendout(service.base, 'coverage', [{ email: 'leser@example.org', name: 'Leser' }]);
    const [mail] = await mails(service.port);
    const shown = await page(`${mail.link}?lang=en`);
    for (const field of ['logline', 'synopsis', 'score-premise', 'score-originality', 'verdict', 'strengths', 'weaknesses', 'comment']) {
      assert.match(shown.html, new RegExp(`name="${field}"`), field);
    }
    const form = {
      status: 'reviewed', logline: `Eine Fähre ${hostile}`, synopsis: 'Zwei Fremde.\r\nEine Fahrt.', 'score-premise': '4',
      'score-characters': '', 'score-structure': '5', 'score-dialogue': '', 'score-originality': '1',
      verdict: 'consider', strengths: 'Ton', weaknesses: '', comment: 'Gern.', lang: 'en',
    };
    for (const [name, change, message] of [
      ['no verdict', { verdict: '' }, 'Please choose a verdict.'], ['a score of 7', { 'score-premise': '7' }, 'Scores go from 1 to 5.'],
      ['a long comment', { comment: 'c'.repeat(5001) }, 'A field is longer than 5000 characters.'],
    ]) {
      const refused = await post(mail.link, { ...form, ...change });
      assert.equal(refused.status, 400, name);
      assert.match(refused.html, new RegExp(`role="alert">${message}`), name);
      escaped(refused.html, `Eine Fähre ${hostile}`);
    }
    assert.equal((await listed(service.base, id)).recipients[0].status, 'open');
    assert.equal((await post(mail.link, form)).status, 303);
    const [reader] = (await listed(service.base, id)).recipients;
    assert.equal(reader.status, 'reviewed');
    assert.deepEqual(reader.coverage, {
      logline: `Eine Fähre ${hostile}`, synopsis: 'Zwei Fremde.\nEine Fahrt.',
      scores: { premise: 4, characters: null, structure: 5, dialogue: null, originality: 1 },
      verdict: 'consider', strengths: 'Ton', weaknesses: '', comment: 'Gern.',
    });
  });

  test('availability: the recipient answers per day, and only changed days get a new instant', async () => {
    const created = await api(service.base, 'ana', 'POST', '/api/availability', {
      projectId: 'proj-1', title: `Dreh ${hostile}`, message: '', firstDay: dayAfter(2), lastDay: dayAfter(4),
      shootingDays: [dayAfter(3)], recipients: [{ email: 'ada@example.org', name: 'Ada', contactId: 'c1' }],
    });
    assert.equal(created.status, 201);
    const [mail] = await mails(service.port);
    assert.equal(mail.kind, 'availability');
    const shown = await page(mail.link);
    escaped(shown.html, `Dreh ${hostile}`);
    for (const n of [2, 3, 4]) assert.equal(shown.html.split(`name="day-${dayAfter(n)}"`).length - 1, 4, `four choices on day ${n}`);
    assert.equal(shown.html.split('Drehtag').length - 1, 1);
    const recipient = async () => (await api(service.base, 'ana', 'GET', '/api/availability?projectId=proj-1')).body.requests[0].recipients[0];

    assert.equal((await post(mail.link, { [`day-${dayAfter(2)}`]: 'perhaps' })).status, 400);
    assert.equal((await post(mail.link, { [`day-${dayAfter(2)}`]: 'no', [`day-${dayAfter(3)}`]: 'maybe', [`day-${dayAfter(4)}`]: '', [`day-${dayAfter(9)}`]: 'yes', note: 'Ab Mittag.' })).status, 303);
    const first = await recipient();
    assert.deepEqual(Object.fromEntries(Object.entries(first.days).map(([d, v]) => [d, v.answer])), { [dayAfter(2)]: 'no', [dayAfter(3)]: 'maybe' });
    assert.equal(first.note, 'Ab Mittag.');
    assert.equal(first.noteAt, first.answeredAt);

    await control(service.port, 'clock', { advanceMs: 60_000 });
    await post(mail.link, { [`day-${dayAfter(2)}`]: 'no', [`day-${dayAfter(3)}`]: 'yes', [`day-${dayAfter(4)}`]: '', note: 'Ab Mittag.' });
    const second = await recipient();
    assert.equal(second.days[dayAfter(2)].at, first.days[dayAfter(2)].at, 'an unchanged day keeps its instant');
    assert.equal(second.days[dayAfter(3)].answer, 'yes');
    assert.ok(Date.parse(second.days[dayAfter(3)].at) > Date.parse(first.days[dayAfter(3)].at));
    assert.equal(second.noteAt, first.noteAt, 'an unchanged note keeps its instant');
    assert.match((await page(mail.link)).html, new RegExp(`name="day-${dayAfter(3)}" value="yes" checked`));

    assert.equal((await api(service.base, 'ana', 'DELETE', `/api/availability/${created.body.id}`)).status, 204);
    assert.equal((await post(mail.link, { [`day-${dayAfter(2)}`]: 'yes' })).status, 410);
    assert.equal((await recipient()).days[dayAfter(2)].answer, 'no');
  });

  test('a mention mails each known member once; its page says who mentioned whom where', async () => {
    await control(service.port, 'seed', { projects: [{ id: ids.film, title: `Die Fähre ${hostile}`, ownerId: 'ana', teamId: 'crew' }] });
    const sent = await api(service.base, 'ana', 'POST', `/api/projects/${ids.film}/mentions`,
      { documentId: ids.doc, commentId: 'c-1', userIds: ['will', 'will', 'stranger'] }, { 'Accept-Language': 'en' });
    assert.equal(sent.status, 204);
    const all = await mails(service.port);
    assert.deepEqual(all.map((m) => [m.kind, m.email, m.openedAt]), [['mention', 'will@example.org', null]]);
    assert.match(all[0].subject, /^ANA mentioned you: Die Fähre/);
    const shown = await page(`${all[0].link}?lang=en`);
    assert.equal(shown.status, 200);
    assert.match(shown.html, /ANA mentioned you in a comment on/);
    escaped(shown.html, `Die Fähre ${hostile}`);
    // The page names the script and the project, not their ids.
    assert.ok(!shown.html.includes(ids.doc) && !shown.html.includes('c-1'));
    assert.match(shown.html, /<th>Script<\/th><td>untitled<\/td>/);
    const opened = (await mails(service.port))[0].openedAt;
    assert.ok(opened);
    await page(all[0].link);
    assert.equal((await mails(service.port))[0].openedAt, opened, 'the first opening is kept');
    assert.equal((await api(service.base, 'ana', 'DELETE', `/api/projects/${ids.film}`)).status, 204);
    assert.equal((await page(all[0].link)).status, 410);
  });
});

// A structure document as the program writes it: the project's fields, documents and episodes as nested maps.
function structureState({ primaryDocumentId = null, documents = {}, episodes = {} }) {
  const doc = new Y.Doc();
  doc.transact(() => {
    doc.getMap('project').set('primaryDocumentId', primaryDocumentId);
    for (const [list, entries] of [['documents', documents], ['episodes', episodes]]) {
      for (const [id, fields] of Object.entries(entries)) {
        const entry = new Y.Map();
        for (const [key, value] of Object.entries(fields)) entry.set(key, value);
        doc.getMap(list).set(id, entry);
      }
    }
  });
  return Buffer.from(Y.encodeStateAsUpdate(doc)).toString('base64');
}

describe('the page of a mention names the script and the project as they are now', () => {
  const service = crewService();
  for (const [name, structure, script] of [
    ['a film’s script, renamed with its project', { primaryDocumentId: ids.doc, documents: { [ids.doc]: { title: 'Die Fähre' } } }, `Die Fähre 2 ${hostile}`],
    ['an episode’s script, after the episode was renamed', { documents: { [ids.doc]: { title: 'Pilot' } }, episodes: { e1: { documentId: ids.doc, title: `Pilot Night ${hostile}` } } }, `Pilot Night ${hostile}`],
    ['another script', { documents: { [ids.doc]: { title: `Notizen ${hostile}` } } }, `Notizen ${hostile}`],
  ]) {
    test(name, async () => {
      await control(service.port, 'seed', {
        projects: [{ id: ids.film, title: `Die Fähre 2 ${hostile}`, ownerId: 'ana', teamId: 'crew' }],
        documents: [{ name: `${ids.film}/structure`, state: structureState(structure) }],
      });
      const sent = await api(service.base, 'ana', 'POST', `/api/projects/${ids.film}/mentions`, { documentId: ids.doc, commentId: 'c-1', userIds: ['will'] });
      assert.equal(sent.status, 204);
      const [mail] = (await mails(service.port)).filter((m) => m.kind === 'mention').slice(-1);
      const shown = await page(`${mail.link}?lang=en`);
      assert.equal(shown.status, 200);
      const cells = [...shown.html.matchAll(/<th>([^<]*)<\/th><td>([^<]*)<\/td>/g)].map((match) => [match[1], match[2]]);
      const html = (text) => text.replaceAll('&', '&amp;').replaceAll('<', '&lt;').replaceAll('>', '&gt;').replaceAll('"', '&quot;');
      assert.deepEqual(cells, [['Script', html(script)], ['Project', html(`Die Fähre 2 ${hostile}`)]]);
      assert.ok(!shown.html.includes(ids.doc) && !shown.html.includes('c-1'));
    });
  }
});

test('mails, links, PDFs and answers outlive a restart', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'qh-recipients-'));
  const stateFile = join(dir, 'state.json');
  try {
    let service = await startServer({ stateFile });
    await control(service.port, 'seed', crew());
    const base = () => `http://127.0.0.1:${service.port}`;
    const id = await sendout(base(), 'approval', [{ email: 'ada@example.org', name: 'Ada' }]);
    const before = (await mails(service.port))[0].link;
    await service.close();

    // On another port, as after a restart that found 8787 taken: the links follow it.
    service = await startServer({ stateFile });
    const [mail] = await mails(service.port);
    assert.equal(mail.link, before.replace(/:\d+\//, `:${service.port}/`));
    assert.match(mail.text, new RegExp(`:${service.port}/s/`));
    const served = await fetch(`${mail.link}/pdf`);
    assert.equal(served.status, 200);
    assert.deepEqual(Buffer.from(await served.arrayBuffer()), pdf);
    assert.equal((await post(mail.link, { status: 'approved', note: 'Gut.' })).status, 303);
    await service.close();

    service = await startServer({ stateFile });
    assert.deepEqual((await listed(base(), id)).recipients[0].note, 'Gut.');
    assert.match((await page(`${base()}/outbox`)).html, /ANA bittet um Freigabe/);
    assert.equal((await api(base(), 'ana', 'DELETE', `/api/sendouts/${id}`)).status, 204);
    await service.close();
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('under the run command (no control switches) the outbox and the recipients\' pages still answer', async () => {
  const service = await startServer({ control: false, signInForm: true });
  try {
    const base = `http://127.0.0.1:${service.port}`;
    const bearer = service.state.issueToken(service.state.defaultAccount().id);
    const created = await api(base, bearer, 'POST', '/api/sendouts', {
      kind: 'approval', projectId: 'p1', title: 'Fassung', message: '', documentName: 'f.pdf', recipients: [{ email: 'ada@example.org', name: 'Ada' }],
    });
    await api(base, bearer, 'PUT', `/api/sendouts/${created.body.id}/document`, pdf, { 'Content-Type': 'application/pdf' });
    assert.equal((await fetch(`${base}/__control/mails`)).status, 404);
    const outbox = await page(`${base}/outbox`);
    const link = /<a href="(http:[^"]+\/s\/[^"]+)"/.exec(outbox.html)[1];
    assert.equal((await post(link, { status: 'approved', note: '' })).status, 303);
    const listed = await api(base, bearer, 'GET', '/api/sendouts?projectId=p1&kinds=approval');
    assert.equal(listed.body.sendouts[0].recipients[0].status, 'approved');
  } finally {
    await service.close();
  }
});
