// Send-outs, team members and mentions: every route and switch of areas/sendouts.js and
// areas/teams.js.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { api, control, crewService } from './support.mjs';

const pdf = Buffer.from('%PDF-1.7\n%%EOF\n');
const recipients = (n) => Array.from({ length: n }, (_, i) => ({ email: `r${i}@example.org`, name: `R ${i}` }));
const create = (fields = {}) => ({
  kind: 'approval', projectId: 'proj-1', title: ' Fassung 3 ', message: '', documentName: 'f.pdf',
  recipients: recipients(1), ...fields,
});
const getJson = async (port, what) => (await fetch(`http://127.0.0.1:${port}/__control/${what}`)).json();

describe('send-out API', () => {
  const service = crewService();
  const call = (tokenOf, method, path, body, headers) => api(service.base, tokenOf, method, path, body, headers);
  const send = async (tokenOf, fields) => {
    const created = await call(tokenOf, 'POST', '/api/sendouts', create(fields));
    assert.equal(created.status, 201);
    const uploaded = await call(tokenOf, 'PUT', `/api/sendouts/${created.body.id}/document`, pdf,
      { 'Content-Type': 'application/pdf' });
    assert.equal(uploaded.status, 200);
    return uploaded.body;
  };

  test('every route refuses a missing or unknown token with 401', async () => {
    for (const [method, path, body] of [
      ['POST', '/api/sendouts', create()], ['PUT', '/api/sendouts/x/document', pdf],
      ['GET', '/api/sendouts?projectId=p&kinds=approval'], ['DELETE', '/api/sendouts/x'],
      ['GET', '/api/teams/crew/members'], ['POST', '/api/projects/p/mentions', { documentId: 'd', commentId: 'c', userIds: ['u'] }],
    ]) {
      for (const bearer of [null, 'nobody']) {
        const answer = await call(bearer, method, path, body);
        assert.equal(answer.status, 401, `${method} ${path} with ${bearer}`);
        assert.deepEqual(answer.body, { error: 'unauthorized' });
      }
    }
  });

  test('a send-out is created, its PDF stored and a mail per recipient written', async () => {
    const sendout = await send('ana', { recipients: recipients(2) });
    assert.deepEqual(Object.keys(sendout), ['id', 'kind', 'projectId', 'title', 'createdAt', 'expiresAt', 'withdrawn', 'recipients']);
    assert.equal(sendout.title, 'Fassung 3');
    assert.equal(Date.parse(sendout.expiresAt) - Date.parse(sendout.createdAt), 30 * 24 * 3600 * 1000);
    assert.deepEqual(sendout.recipients[0], { email: 'r0@example.org', name: 'R 0', status: 'open', note: '', answeredAt: null });
    const mails = await getJson(service.port, 'mails');
    assert.deepEqual(mails.map((m) => [m.email, m.title, m.sendoutId]), [['r0@example.org', 'Fassung 3', sendout.id], ['r1@example.org', 'Fassung 3', sendout.id]]);
    assert.notEqual(mails[0].link, mails[1].link);
    assert.equal(Buffer.from((await getJson(service.port, `sendout-pdf?id=${sendout.id}`)).base64, 'base64').toString(), pdf.toString());
  });

  test('bad bodies and documents are refused', async () => {
    const cases = [
      ['kind newsletter', create({ kind: 'newsletter' })], ['51 recipients', create({ recipients: recipients(51) })],
      ['no recipient', create({ recipients: [] })], ['an address without a dot', create({ recipients: [{ email: 'a@b', name: '' }] })],
      ['a title of blanks', create({ title: '   ' })], ['a project id with a dot', create({ projectId: 'p.1' })],
      ['a message of 2001', create({ message: 'm'.repeat(2001) })],
    ];
    for (const [name, body] of cases) assert.equal((await call('ana', 'POST', '/api/sendouts', body)).status, 400, name);
    const { id } = (await call('ana', 'POST', '/api/sendouts', create())).body;
    const put = (bytes, bearer = 'ana') => call(bearer, 'PUT', `/api/sendouts/${id}/document`, bytes, { 'Content-Type': 'application/pdf' });
    assert.equal((await put(Buffer.from('%PDF'))).status, 400);
    assert.equal((await put(Buffer.concat([Buffer.from('\xEF\xBB\xBF', 'latin1'), pdf]))).status, 400);
    const largest = Buffer.alloc(10 * 1024 * 1024, 0x20);
    pdf.copy(largest);
    assert.equal((await put(Buffer.concat([largest, Buffer.from(' ')]))).status, 413);
    assert.equal((await put(pdf, 'otto')).status, 404);
    assert.equal((await call('ana', 'PUT', '/api/sendouts/unknown/document', pdf, { 'Content-Type': 'application/pdf' })).status, 404);
    assert.deepEqual(await getJson(service.port, 'mails'), []);
    assert.equal((await put(largest)).status, 200);
  });

  test('the list is filtered by project and kinds and keeps withdrawn send-outs until they expire', async () => {
    const a = await send('ana', { kind: 'approval' });
    const c = await send('ana', { kind: 'callsheet' });
    await send('ana', { kind: 'coverage', projectId: 'proj-2' });
    await send('otto', { kind: 'approval' });
    const list = async (kinds, bearer = 'ana') => (await call(bearer, 'GET', `/api/sendouts?projectId=proj-1&kinds=${encodeURIComponent(kinds)}`)).body;
    assert.deepEqual((await list('approval,callsheet,revision,coverage')).sendouts.map((s) => s.id), [a.id, c.id]);
    assert.deepEqual((await list('callsheet')).sendouts.map((s) => s.id), [c.id]);
    assert.equal((await call('ana', 'GET', '/api/sendouts?projectId=proj-1&kinds=newsletter')).status, 400);
    assert.equal((await call('ana', 'DELETE', `/api/sendouts/${a.id}`)).status, 204);
    assert.equal((await call('ana', 'DELETE', `/api/sendouts/${a.id}`)).status, 404);
    assert.equal((await call('otto', 'DELETE', `/api/sendouts/${c.id}`)).status, 404);
    assert.equal((await getJson(service.port, `sendout-pdf?id=${a.id}`)).base64, null);
    assert.deepEqual((await list('approval,callsheet')).sendouts.map((s) => [s.id, s.withdrawn]), [[a.id, true], [c.id, false]]);
    await control(service.port, 'clock', { advanceMs: 30 * 24 * 3600 * 1000 + 1 });
    assert.deepEqual((await list('approval,callsheet')).sendouts, []);
  });

  test('an answer set by the switch is reported, with its coverage form', async () => {
    const s = await send('ana', { kind: 'coverage', recipients: recipients(2) });
    const coverage = { logline: 'L', synopsis: 'S', scores: { premise: 4 }, verdict: 'consider', strengths: 'a', weaknesses: 'b', comment: '<b>c</b>' };
    await control(service.port, 'sendout-answer', { id: s.id, email: 'r1@example.org', status: 'reviewed', note: 'gut', answeredAt: '2026-05-01T10:00:00Z', coverage });
    const [listed] = (await call('ana', 'GET', '/api/sendouts?projectId=proj-1&kinds=coverage')).body.sendouts;
    assert.deepEqual(listed.recipients[1], { email: 'r1@example.org', name: 'R 1', status: 'reviewed', note: 'gut', answeredAt: '2026-05-01T10:00:00Z', coverage });
    assert.equal(listed.recipients[0].status, 'open');
    await assert.rejects(control(service.port, 'sendout-answer', { id: s.id, email: 'r1@example.org', status: 'expired' }));
  });

  test('an account that mailed 100 recipients in a day is refused with 429', async () => {
    for (let i = 0; i < 2; i++) await send('ana', { recipients: recipients(50) });
    assert.equal((await call('ana', 'POST', '/api/sendouts', create())).status, 429);
    assert.equal((await call('otto', 'POST', '/api/sendouts', create())).status, 201);
    await control(service.port, 'clock', { advanceMs: 24 * 3600 * 1000 + 1 });
    assert.equal((await call('ana', 'POST', '/api/sendouts', create())).status, 201);
  });
});

describe('team members and mentions', () => {
  const service = crewService();
  const call = (tokenOf, method, path, body, headers) => api(service.base, tokenOf, method, path, body, headers);
  const mention = { documentId: 'doc-1', commentId: 'c-1', userIds: ['rita', 'will'] };

  test('members are listed for a member, refused for others and unknown teams', async () => {
    const expected = { members: ['ana', 'rita', 'cora', 'will', 'adam'].map((id) => ({ id, name: id.toUpperCase() })) };
    for (const bearer of ['ana', 'rita']) assert.deepEqual((await call(bearer, 'GET', '/api/teams/crew/members')).body, expected);
    assert.equal((await call('otto', 'GET', '/api/teams/crew/members')).status, 403);
    assert.equal((await call('ana', 'GET', '/api/teams/nope/members')).status, 404);
  });

  test('a mention is kept with its language and answered 204', async () => {
    await control(service.port, 'seed', { projects: [{ id: 'proj-1', ownerId: 'ana', teamId: 'crew' }] });
    const answer = await call('cora', 'POST', '/api/projects/proj-1/mentions', mention, { 'Accept-Language': 'en' });
    assert.equal(answer.status, 204);
    assert.deepEqual(await getJson(service.port, 'mentions'),
      [{ accountId: 'cora', projectId: 'proj-1', ...mention, language: 'en' }]);
    for (const [name, bearer, project, body, status] of [
      ['no user', 'ana', 'proj-1', { ...mention, userIds: [] }, 400],
      ['a bad comment id', 'ana', 'proj-1', { ...mention, commentId: 'c.1' }, 400],
      ['an unknown project', 'ana', 'proj-9', mention, 404],
      ['an outsider', 'otto', 'proj-1', mention, 404],
    ]) {
      assert.equal((await call(bearer, 'POST', `/api/projects/${project}/mentions`, body)).status, status, name);
    }
    assert.equal((await getJson(service.port, 'mentions')).length, 1);
  });
});
