// The control switches: failure rules with dropped connections and padded bodies, the request
// log of binary bodies, the default account and its sessions, tokens per account.
import assert from 'node:assert/strict';
import { request } from 'node:http';
import { describe, test } from 'node:test';
import { api, control, crewService, ids, sha256 } from './support.mjs';

describe('control switches', () => {
  const service = crewService();
  const base = () => service.base;

  test('rules answer padded text or raw bytes of an exact length', async () => {
    const png = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    const rules = [
      [{ body: '{"error":"limit_reached"}', length: 10485761, status: 403 }, 10485761, Buffer.from('{"error":"limit_reached"}'), 0x20],
      [{ bodyBase64: png.toString('base64'), length: 13 * 1024 * 1024 + 1, padByte: 0, status: 200, contentType: 'image/png' },
        13 * 1024 * 1024 + 1, png, 0],
      [{ body: 'kurz', status: 500, contentType: 'text/plain' }, 4, Buffer.from('kurz'), null],
    ];
    for (const [rule, length, head, pad] of rules) {
      await control(service.port, 'fail', { path: '/api/projects', method: 'GET', times: 1, ...rule });
      const answer = await api(base(), 'ana', 'GET', '/api/projects');
      const body = answer.raw;
      assert.equal(answer.status, rule.status);
      assert.equal(body.length, length);
      assert.deepEqual(body.subarray(0, head.length), head);
      if (pad !== null) assert.ok(body.subarray(head.length).every((b) => b === pad));
    }
    assert.equal((await api(base(), 'ana', 'GET', '/api/projects')).status, 200, 'times: 1');
  });

  test('"skip" lets matching requests through before the rule fires', async () => {
    await control(service.port, 'fail', { path: '/api/projects', method: 'GET', status: 503, body: '{"error":"unavailable"}', skip: 2, times: 1 });
    const statuses = [];
    for (let n = 0; n < 4; n += 1) statuses.push((await api(base(), 'ana', 'GET', '/api/projects')).status);
    assert.deepEqual(statuses, [200, 200, 503, 200]);
  });

  test('"drop" closes the connection without an answer', async () => {
    await control(service.port, 'fail', { path: '/api/sync/ticket', drop: true });
    const outcome = await new Promise((resolve) => {
      const req = request({ host: '127.0.0.1', port: service.port, path: '/api/sync/ticket', method: 'POST',
        headers: { Authorization: 'Bearer ana' } }, (res) => resolve(`status ${res.statusCode}`));
      req.on('error', (e) => resolve(e.code));
      req.end();
    });
    assert.equal(outcome, 'ECONNRESET');
  });

  test('the request log keeps text bodies and the length and SHA-256 of every body', async () => {
    await api(base(), 'ana', 'POST', '/api/projects', { id: ids.film, title: 'Film' });
    const image = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0xff, 0x00, 0xfe]);
    await api(base(), 'ana', 'PUT', `/api/projects/${ids.film}/assets/${sha256(image)}`, image, { 'Content-Type': 'image/png' });
    const [post, put] = await control(service.port, 'requests');
    assert.equal(post.body, JSON.stringify({ id: ids.film, title: 'Film' }));
    assert.equal(put.body, null);
    assert.deepEqual([put.bodyLength, put.bodySha256], [image.length, sha256(image)]);
    assert.equal(put.path, `/api/projects/${ids.film}/assets/${sha256(image)}`);
  });

  test('each token answers its own account; /__control/user changes the default account and its sessions', async () => {
    for (const who of ['ana', 'otto']) {
      assert.deepEqual((await api(base(), who, 'GET', '/api/desktop/me')).body,
        { user: { id: who, name: who.toUpperCase(), email: `${who}@example.org` } });
    }
    const defaultToken = service.state.issueToken(service.state.defaultAccountId);
    await control(service.port, 'user', { id: 'user-1', name: 'Alex Neu', email: 'neu@example.invalid' });
    assert.equal((await api(base(), defaultToken, 'GET', '/api/desktop/me')).body.user.name, 'Alex Neu');
    await control(service.port, 'user', { id: 'user-2', name: 'Bea', email: 'bea@example.invalid' });
    assert.deepEqual((await api(base(), defaultToken, 'GET', '/api/desktop/me')).body.user,
      { id: 'user-2', name: 'Bea', email: 'bea@example.invalid' });
    assert.equal((await api(base(), 'ana', 'GET', '/api/desktop/me')).body.user.id, 'ana', 'other accounts stay');
    await control(service.port, 'revoke', { accountId: 'otto' });
    assert.equal((await api(base(), 'otto', 'GET', '/api/desktop/me')).status, 401);
    assert.equal((await api(base(), 'ana', 'GET', '/api/desktop/me')).status, 200, 'another account keeps its tokens');
    await control(service.port, 'revoke', {});
    assert.equal((await api(base(), 'ana', 'GET', '/api/desktop/me')).status, 401);
  });
});
