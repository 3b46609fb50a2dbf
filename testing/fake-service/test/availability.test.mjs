// Availability requests: every route and the answering switch of areas/availability.js, and
// the requests kept across a restart with a state file.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { startServer } from '../server.js';
import { api, control, crew, crewService } from './support.mjs';

const DAY_MS = 24 * 3600 * 1000;
const dayAfter = (n) => new Date(Date.now() + n * DAY_MS).toISOString().slice(0, 10);
const recipients = (n) => Array.from({ length: n }, (_, i) => ({ email: `r${i}@example.org`, name: `R ${i}`, contactId: `c${i}` }));
const ask = (fields = {}) => ({
  projectId: 'proj-1', title: ' Dreh ', message: 'Bitte eintragen.', firstDay: dayAfter(2), lastDay: dayAfter(10),
  shootingDays: [dayAfter(3), dayAfter(4)], recipients: recipients(1), ...fields,
});
const getJson = async (port, what) => (await fetch(`http://127.0.0.1:${port}/__control/${what}`)).json();

describe('availability API', () => {
  const service = crewService();
  const call = (tokenOf, method, path, body, headers) => api(service.base, tokenOf, method, path, body, headers);
  const create = async (tokenOf, fields) => {
    const created = await call(tokenOf, 'POST', '/api/availability', ask(fields));
    assert.equal(created.status, 201, JSON.stringify(created.body));
    return created.body;
  };
  const list = async (bearer = 'ana', project = 'proj-1') =>
    (await call(bearer, 'GET', `/api/availability?projectId=${encodeURIComponent(project)}`)).body.requests;

  test('every route refuses a missing or unknown token with 401', async () => {
    for (const [method, path, body] of [
      ['POST', '/api/availability', ask()], ['GET', '/api/availability?projectId=p'], ['DELETE', '/api/availability/x'],
    ]) {
      for (const bearer of [null, 'nobody']) {
        const answer = await call(bearer, method, path, body);
        assert.equal(answer.status, 401, `${method} ${path} with ${bearer}`);
        assert.deepEqual(answer.body, { error: 'unauthorized' });
      }
    }
  });

  test('a request is created with open recipients and a mail for each', async () => {
    const request = await create('ana', { recipients: recipients(2) });
    assert.deepEqual(Object.keys(request),
      ['id', 'projectId', 'title', 'firstDay', 'lastDay', 'shootingDays', 'createdAt', 'expiresAt', 'withdrawn', 'recipients']);
    assert.equal(request.title, 'Dreh');
    assert.equal(request.withdrawn, false);
    // The links end with the period, but never later than 30 days on.
    assert.equal(request.expiresAt, `${dayAfter(11)}T00:00:00.000Z`);
    assert.deepEqual(request.recipients[1],
      { email: 'r1@example.org', name: 'R 1', contactId: 'c1', days: {}, note: '', noteAt: null, answeredAt: null });
    const mails = (await getJson(service.port, 'mails')).filter((m) => m.availabilityId === request.id);
    assert.deepEqual(mails.map((m) => [m.email, m.title]), [['r0@example.org', 'Dreh'], ['r1@example.org', 'Dreh']]);
    assert.notEqual(mails[0].link, mails[1].link);
  });

  test('bad bodies are refused and mail nobody', async () => {
    const cases = [
      ['no recipient', ask({ recipients: [] })], ['51 recipients', ask({ recipients: recipients(51) })],
      ['an address without a dot', ask({ recipients: [{ email: 'a@b', name: '', contactId: 'c' }] })],
      ['a contact id with a slash', ask({ recipients: [{ email: 'a@b.de', name: '', contactId: 'c/1' }] })],
      ['a project id with a dot', ask({ projectId: 'p.1' })], ['a title of blanks', ask({ title: '  ' })],
      ['a message of 2001', ask({ message: 'm'.repeat(2001) })],
      ['29 February 2025', ask({ firstDay: '2025-02-29' })], ['a one-digit month', ask({ lastDay: '2030-5-10' })],
      ['121 days', ask({ firstDay: dayAfter(1), lastDay: dayAfter(121), shootingDays: [] })],
      ['ended two days ago', ask({ firstDay: dayAfter(-5), lastDay: dayAfter(-2), shootingDays: [] })],
      ['a shooting day after the period', ask({ shootingDays: [dayAfter(11)] })],
    ];
    for (const [name, body] of cases) assert.equal((await call('ana', 'POST', '/api/availability', body)).status, 400, name);
    assert.equal((await call('ana', 'POST', '/api/availability', Buffer.from('{'), { 'Content-Type': 'application/json' })).status, 400);
    assert.deepEqual(await getJson(service.port, 'mails'), []);
    // A period that ended yesterday is still taken.
    await create('ana', { firstDay: dayAfter(-3), lastDay: dayAfter(-1), shootingDays: [] });
  });

  test('the list holds the own requests of the project; a withdrawn one stays with its answers', async () => {
    const a = await create('ana');
    const b = await create('ana');
    await create('ana', { projectId: 'proj-2' });
    await create('otto');
    assert.deepEqual((await list()).map((r) => r.id), [a.id, b.id]);
    assert.deepEqual(await list('rita'), []);
    assert.equal((await call('ana', 'GET', '/api/availability?projectId=p.1')).status, 400);

    await control(service.port, 'availability-answer', { id: a.id, email: 'r0@example.org', days: { [dayAfter(3)]: 'no' }, at: '2030-01-01T08:00:00Z' });
    assert.equal((await call('otto', 'DELETE', `/api/availability/${a.id}`)).status, 404);
    assert.equal((await call('ana', 'DELETE', `/api/availability/${a.id}`)).status, 204);
    assert.equal((await call('ana', 'DELETE', `/api/availability/${a.id}`)).status, 404);
    assert.equal((await call('ana', 'DELETE', '/api/availability/unknown')).status, 404);
    const [withdrawn, open] = await list();
    assert.equal(withdrawn.withdrawn, true);
    assert.deepEqual(withdrawn.recipients[0].days, { [dayAfter(3)]: { answer: 'no', at: '2030-01-01T08:00:00Z' } });
    assert.equal(open.withdrawn, false);
  });

  test('the switch answers as the recipient would, and refuses what the link would not take', async () => {
    const request = await create('ana', { recipients: recipients(2) });
    const answer = (body) => fetch(`http://127.0.0.1:${service.port}/__control/availability-answer`, {
      method: 'POST', body: JSON.stringify({ id: request.id, email: 'r1@example.org', ...body }),
    });
    assert.equal((await answer({ days: { [dayAfter(3)]: 'yes', [dayAfter(4)]: 'maybe' }, note: 'nur vormittags', at: '2030-02-01T10:00:00Z' })).status, 200);
    assert.equal((await answer({ days: { [dayAfter(4)]: null } })).status, 200);
    const recipient = (await list())[0].recipients[1];
    assert.equal(recipient.days[dayAfter(3)].answer, 'yes');
    assert.equal(recipient.days[dayAfter(4)].answer, null);
    assert.equal(recipient.note, 'nur vormittags');
    assert.equal(recipient.noteAt, '2030-02-01T10:00:00Z');
    // Without `at` the answer is stamped now.
    assert.ok(Math.abs(Date.parse(recipient.answeredAt) - Date.now()) < 60_000, recipient.answeredAt);
    assert.equal((await list())[0].recipients[0].answeredAt, null);
    for (const [name, body, status] of [
      ['a day outside the period', { days: { [dayAfter(12)]: 'no' } }, 400],
      ['an unknown answer', { days: { [dayAfter(3)]: 'perhaps' } }, 400],
      ['an unknown recipient', { email: 'x@example.org' }, 404],
    ]) assert.equal((await answer(body)).status, status, name);
    await call('ana', 'DELETE', `/api/availability/${request.id}`);
    assert.equal((await answer({ days: { [dayAfter(3)]: 'no' } })).status, 409);
  });

  test('the failure rules and the request log cover the area', async () => {
    await control(service.port, 'fail', { path: '/api/availability', method: 'GET', status: 503, body: '{"error":"busy"}', times: 1 });
    assert.equal((await call('ana', 'GET', '/api/availability?projectId=proj-1')).status, 503);
    assert.equal((await call('ana', 'GET', '/api/availability?projectId=proj-1')).status, 200);
    const log = await getJson(service.port, 'requests');
    assert.deepEqual(log.slice(-2).map((r) => [r.method, r.path, r.query]),
      [['GET', '/api/availability', '?projectId=proj-1'], ['GET', '/api/availability', '?projectId=proj-1']]);
  });

  test('an account that mailed 100 people in a day is refused with 429', async () => {
    for (let i = 0; i < 2; i++) await create('ana', { recipients: recipients(50) });
    assert.equal((await call('ana', 'POST', '/api/availability', ask())).status, 429);
    assert.equal((await call('otto', 'POST', '/api/availability', ask())).status, 201);
  });
});

describe('availability across a restart', () => {
  test('requests and their answers are read back from the state file', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'qh-fake-availability-'));
    const stateFile = join(dir, 'service.json');
    try {
      let service = await startServer({ stateFile });
      await control(service.port, 'seed', crew());
      const base = () => `http://127.0.0.1:${service.port}`;
      const created = (await api(base(), 'ana', 'POST', '/api/availability', ask())).body;
      await control(service.port, 'availability-answer', { id: created.id, email: 'r0@example.org', days: { [dayAfter(3)]: 'maybe' }, note: 'x' });
      const before = (await api(base(), 'ana', 'GET', '/api/availability?projectId=proj-1')).body;
      await service.close();
      service = await startServer({ stateFile });
      try {
        assert.deepEqual((await api(base(), 'ana', 'GET', '/api/availability?projectId=proj-1')).body, before);
        assert.equal((await api(base(), 'ana', 'DELETE', `/api/availability/${created.id}`)).status, 204);
      } finally {
        await service.close();
      }
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});
