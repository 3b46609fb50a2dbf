// The cloud API of the stand-in: every endpoint's success and refusals, the repeated
// registration, and the overview as each account sees it.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { api, control, crewService, ids, sha256 } from './support.mjs';

const PNG = Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), Buffer.from('png body')]);
const JPEG = Buffer.concat([Buffer.from([0xff, 0xd8, 0xff, 0xe0]), Buffer.from('jpeg body')]);
const uuid = (n) => `00000000-0000-4000-8000-${String(n).padStart(12, '0')}`;

describe('the cloud API', () => {
  const service = crewService();
  const base = () => service.base;

  const create = (who, body) => api(base(), who, 'POST', '/api/projects', body);

  test('every request needs a known bearer token', async () => {
    const requests = [
      ['GET', '/api/projects'], ['POST', '/api/projects'], ['DELETE', `/api/projects/${ids.film}`],
      ['POST', `/api/projects/${ids.film}/team`], ['PUT', `/api/projects/${ids.film}/assets/${sha256(PNG)}`],
      ['GET', `/api/projects/${ids.film}/assets/${sha256(PNG)}`], ['DELETE', `/api/projects/${ids.film}/docs/document:${ids.doc}`],
      ['POST', '/api/sync/ticket'],
    ];
    for (const [method, path] of requests) {
      for (const token of [null, 'no-such-token']) {
        const answer = await api(base(), token, method, path);
        assert.equal(answer.status, 401, `${method} ${path} ${token}`);
        assert.deepEqual(answer.body, { error: 'unauthorized' });
      }
    }
  });

  test('registering a project: the refusals, 201 when new, 200 for the same owner, 409 for another', async () => {
    await control(service.port, 'account', { id: 'otto', limit: 0 });
    const refusals = [
      ['ana', { id: ids.film.toUpperCase(), title: 'Film' }, 400, 'invalid_id'],
      ['ana', { id: `{${ids.film}}`, title: 'Film' }, 400, 'invalid_id'],
      ['ana', { title: 'Film' }, 400, 'invalid_id'],
      ['ana', { id: ids.film, title: '  \t ' }, 400, 'invalid_title'],
      ['ana', { id: ids.film }, 400, 'invalid_title'],
      ['ana', { id: ids.film, title: 'Film', teamId: 7 }, 400, 'invalid_team'],
      ['ana', { id: ids.film, title: 'Film', teamId: 'nope' }, 404, 'team_not_found'],
      ['ana', { id: ids.film, title: 'Film', teamId: '' }, 404, 'team_not_found'],
      ['rita', { id: ids.film, title: 'Film', teamId: 'crew' }, 403, 'forbidden'],
      ['cora', { id: ids.film, title: 'Film', teamId: 'crew' }, 403, 'forbidden'],
      ['otto', { id: ids.film, title: 'Film', teamId: 'crew' }, 403, 'forbidden'],
      ['otto', { id: ids.film, title: 'Film' }, 403, 'limit_reached'],
    ];
    for (const [who, body, status, error] of refusals) {
      const answer = await create(who, body);
      assert.deepEqual([answer.status, answer.body], [status, { error }], `${who} ${JSON.stringify(body)}`);
    }
    const notJson = await api(base(), 'ana', 'POST', '/api/projects', Buffer.from('{"id":'), { 'Content-Type': 'application/json' });
    assert.equal(notJson.status, 400);

    assert.equal((await create('will', { id: ids.film, title: 'Film', teamId: 'crew' })).status, 201);
    assert.equal((await create('will', { id: ids.film, title: 'Anders' })).status, 200, 'the same owner again');
    const conflict = await create('adam', { id: ids.film, title: 'Film', teamId: 'crew' });
    assert.deepEqual([conflict.status, conflict.body], [409, { error: 'conflict' }]);
    const overview = (await api(base(), 'will', 'GET', '/api/projects')).body;
    assert.deepEqual(overview.projects.map((p) => [p.id, p.title, p.teamId]), [[ids.film, 'Film', 'crew']]);
  });

  test('the limit counts the projects of the payer: a team project counts against the team owner', async () => {
    await control(service.port, 'account', { id: 'ana', limit: 2 });
    assert.equal((await create('will', { id: uuid(1), title: 'Eins', teamId: 'crew' })).status, 201);
    assert.equal((await create('ana', { id: uuid(2), title: 'Zwei' })).status, 201);
    const third = await create('adam', { id: uuid(3), title: 'Drei', teamId: 'crew' });
    assert.deepEqual([third.status, third.body], [403, { error: 'limit_reached' }]);
    // Will's own space is not full: his own projects count against him.
    assert.equal((await create('will', { id: uuid(3), title: 'Drei' })).status, 201);
    // The same owner registering an existing project again is never refused for the limit.
    assert.equal((await create('will', { id: uuid(1), title: 'Eins', teamId: 'crew' })).status, 200);
  });

  test('overviews per account: roles, teams, counts and used bytes', async () => {
    await create('ana', { id: uuid(1), title: 'Privat' });
    await create('will', { id: uuid(2), title: 'Serie', teamId: 'crew' });
    await create('otto', { id: uuid(3), title: 'Ottos' });
    const put = await api(base(), 'will', 'PUT', `/api/projects/${uuid(2)}/assets/${sha256(PNG)}`, PNG, { 'Content-Type': 'image/png' });
    assert.equal(put.status, 204);
    const expected = {
      ana: { owned: 2, used: PNG.length, projects: [[uuid(1), null, null, 'owner'], [uuid(2), 'crew', 'Crew', 'owner']], teams: [['crew', 'owner']] },
      will: { owned: 0, used: 0, projects: [[uuid(2), 'crew', 'Crew', 'owner']], teams: [['crew', 'write']] },
      rita: { owned: 0, used: 0, projects: [[uuid(2), 'crew', 'Crew', 'read']], teams: [['crew', 'read']] },
      adam: { owned: 0, used: 0, projects: [[uuid(2), 'crew', 'Crew', 'admin']], teams: [['crew', 'admin']] },
      otto: { owned: 1, used: 0, projects: [[uuid(3), null, null, 'owner']], teams: [] },
    };
    for (const [who, want] of Object.entries(expected)) {
      const { status, body } = await api(base(), who, 'GET', '/api/projects');
      assert.equal(status, 200);
      assert.deepEqual(Object.keys(body), ['limit', 'owned', 'usedBytes', 'quotaBytes', 'projects', 'teams']);
      assert.deepEqual([body.owned, body.usedBytes], [want.owned, want.used], who);
      assert.deepEqual(body.projects.map((p) => [p.id, p.teamId, p.teamName, p.role]), want.projects, who);
      assert.deepEqual(body.teams.map((t) => [t.id, t.role]), want.teams, who);
      for (const p of body.projects) {
        for (const time of [p.createdAt, p.updatedAt]) assert.match(time, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
      }
    }
  });

  test('images: the checks of an upload, the repeated upload, the quota and the download', async () => {
    await create('ana', { id: ids.film, title: 'Film', teamId: 'crew' });
    const path = (id) => `/api/projects/${ids.film}/assets/${id}`;
    const put = (who, id, bytes, type) => api(base(), who, 'PUT', path(id), bytes, type ? { 'Content-Type': type } : {});
    const big = Buffer.alloc(12 * 1024 * 1024 + 1, 0);
    PNG.copy(big);
    const fits = Buffer.alloc(12 * 1024 * 1024, 0);
    PNG.copy(fits);
    const refusals = [
      ['rita', sha256(PNG), PNG, 'image/png', 403, 'forbidden'],
      ['cora', sha256(PNG), PNG, 'image/png', 403, 'forbidden'],
      ['otto', sha256(PNG), PNG, 'image/png', 404, 'not_found'],
      ['will', sha256(PNG).toUpperCase(), PNG, 'image/png', 400, 'invalid_id'],
      ['will', sha256(PNG).slice(1), PNG, 'image/png', 400, 'invalid_id'],
      ['will', sha256(PNG), PNG, 'image/png; charset=x', 400, 'invalid_type'],
      ['will', sha256(PNG), PNG, 'IMAGE/PNG', 400, 'invalid_type'],
      ['will', sha256(PNG), PNG, undefined, 400, 'invalid_type'],
      ['will', sha256(PNG), PNG, 'image/jpeg', 400, 'invalid_image'],
      ['will', sha256(JPEG), JPEG, 'image/png', 400, 'invalid_image'],
      ['will', sha256(JPEG), PNG, 'image/png', 400, 'hash_mismatch'],
      ['will', sha256(big), big, 'image/png', 413, 'image_too_large'],
    ];
    for (const [who, id, bytes, type, status, error] of refusals) {
      const answer = await put(who, id, bytes, type);
      assert.deepEqual([answer.status, answer.body], [status, { error }], `${who} ${id.slice(0, 8)} ${type}`);
    }
    assert.equal((await put('will', sha256(fits), fits, 'image/png')).status, 204, '12 MiB fit');
    assert.equal((await put('will', sha256(JPEG), JPEG, 'image/jpeg')).status, 204);

    const used = fits.length + JPEG.length;
    await control(service.port, 'account', { id: 'ana', quotaBytes: used + PNG.length - 1 });
    const full = await put('will', sha256(PNG), PNG, 'image/png');
    assert.deepEqual([full.status, full.body], [413, { error: 'quota_exceeded' }]);
    assert.equal((await put('will', sha256(JPEG), JPEG, 'image/jpeg')).status, 204, 'a known image is taken again');
    assert.equal((await api(base(), 'ana', 'GET', '/api/projects')).body.usedBytes, used, 'counted once');
    await control(service.port, 'account', { id: 'ana', quotaBytes: used + PNG.length });
    assert.equal((await put('will', sha256(PNG), PNG, 'image/png')).status, 204, 'exactly at the quota');

    for (const who of ['rita', 'ana']) {
      const answer = await api(base(), who, 'GET', path(sha256(JPEG)));
      assert.equal(answer.status, 200);
      assert.equal(answer.headers.get('content-type'), 'image/jpeg');
      assert.equal(sha256(answer.body), sha256(JPEG));
    }
    assert.equal((await api(base(), 'ana', 'GET', path('0'.repeat(64)))).status, 404);
    assert.equal((await api(base(), 'otto', 'GET', path(sha256(JPEG)))).status, 404);
  });

  test('deleting documents and projects, and moving projects between teams and the personal space', async () => {
    await create('will', { id: ids.film, title: 'Film', teamId: 'crew' });
    const docPath = (doc) => `/api/projects/${ids.film}/docs/document:${doc}`;
    const deletions = [
      ['rita', ids.doc, 403], ['cora', ids.doc, 403], ['otto', ids.doc, 404], ['will', ids.doc.toUpperCase(), 400],
      ['will', ids.doc, 204], ['adam', ids.doc, 404], ['will', ids.other, 204],
    ];
    for (const [who, doc, status] of deletions) assert.equal((await api(base(), who, 'DELETE', docPath(doc))).status, status, `${who} ${doc}`);
    assert.equal((await api(base(), 'will', 'DELETE', `/api/projects/${ids.film}/docs/structure`)).status, 404, 'only screenplays');

    await control(service.port, 'seed', { teams: [{ id: 'side', name: 'Side', ownerId: 'otto', members: { rita: 'write', will: 'read' } }] });
    await control(service.port, 'account', { id: 'adam', limit: 0 });
    const move = (who, teamId) => api(base(), who, 'POST', `/api/projects/${ids.film}/team`, { teamId });
    const moves = [
      ['will', 'side', 403, 'forbidden'],   // "write" in the project is below "admin"
      ['adam', 'side', 403, 'forbidden'],   // no role in the target team
      ['adam', 'nope', 404, 'team_not_found'],
      ['adam', 5, 400, 'invalid_team'],
      ['otto', null, 404, 'not_found'],
      ['adam', null, 403, 'limit_reached'],
    ];
    for (const [who, teamId, status, error] of moves) {
      const answer = await move(who, teamId);
      assert.deepEqual([answer.status, answer.body], [status, { error }], `${who} -> ${teamId}`);
    }
    assert.equal((await move('ana', null)).status, 204);
    let ana = (await api(base(), 'ana', 'GET', '/api/projects')).body;
    assert.deepEqual(ana.projects.map((p) => [p.teamId, p.role]), [[null, 'owner']]);
    assert.deepEqual((await api(base(), 'will', 'GET', '/api/projects')).body.projects, [], 'out of the team');
    await control(service.port, 'seed', { teams: [{ id: 'side', name: 'Side', ownerId: 'otto', members: { ana: 'write' } }] });
    assert.equal((await move('ana', 'side')).status, 204);
    assert.equal((await api(base(), 'otto', 'GET', '/api/projects')).body.owned, 1, 'counts against the team owner');

    const removals = [['otto', 204]];
    assert.equal((await api(base(), 'otto', 'DELETE', `/api/projects/${uuid(9)}`)).status, 404);
    await control(service.port, 'seed', { teams: [{ id: 'side', name: 'Side', ownerId: 'otto', members: { ana: 'write', will: 'admin', rita: 'write' } }] });
    assert.equal((await api(base(), 'rita', 'DELETE', `/api/projects/${ids.film}`)).status, 403);
    for (const [who, status] of removals) assert.equal((await api(base(), who, 'DELETE', `/api/projects/${ids.film}`)).status, status);
    assert.equal((await api(base(), 'ana', 'DELETE', `/api/projects/${ids.film}`)).status, 404, 'gone');
    ana = (await api(base(), 'ana', 'GET', '/api/projects')).body;
    assert.deepEqual(ana.projects, []);
  });

  test('tickets are opaque, differ per call and belong to the account', async () => {
    const first = await api(base(), 'ana', 'POST', '/api/sync/ticket');
    const second = await api(base(), 'ana', 'POST', '/api/sync/ticket');
    assert.equal(first.status, 200);
    assert.deepEqual(Object.keys(first.body), ['ticket']);
    assert.match(first.body.ticket, /^[A-Za-z0-9_-]{40,}$/);
    assert.notEqual(first.body.ticket, second.body.ticket);
    assert.equal(service.state.accountOfTicket(first.body.ticket).id, 'ana');
  });
});
