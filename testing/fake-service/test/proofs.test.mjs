// The writing proofs: stamps, proof pages, their public page with the check-file upload, the
// failure switch and what a restart keeps.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { startServer } from '../server.js';
import { api, control, crewService, sha256, startSeeded } from './support.mjs';

const script = { projectId: 'proj-1', documentId: 'doc_1' };
const query = (s = script) => `?projectId=${s.projectId}&documentId=${s.documentId}`;
const isoMs = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/;
const versionText = (n) => `{"version":${n},"text":"Szene ${n}"}`;
const stampBody = (n, s = script) => ({ ...s, hash: sha256(Buffer.from(versionText(n))), words: 10 * n, characters: 60 * n });

describe('proof API', () => {
  const service = crewService();
  const call = (tokenOf, method, path, body, headers) => api(service.base, tokenOf, method, path, body, headers);

  test('every route refuses a missing or unknown token with 401', async () => {
    for (const [method, path, body] of [
      ['POST', '/api/proof/stamps', stampBody(1)], ['GET', `/api/proof/stamps${query()}`],
      ['POST', '/api/proof/proofs', { ...script, title: null, showName: false }], ['GET', `/api/proof/proofs${query()}`],
      ['GET', '/api/proof/proofs/abc'], ['DELETE', '/api/proof/proofs/abc'],
    ]) {
      for (const bearer of [null, 'nobody']) {
        const answer = await call(bearer, method, path, body);
        assert.equal(answer.status, 401, `${method} ${path} with ${bearer}`);
        assert.deepEqual(answer.body, { error: 'unauthorized' });
      }
    }
    assert.deepEqual((await call('ana', 'GET', `/api/proof/stamps${query()}`)).body, { stamps: [] });
  });

  test('a stamp is answered with the receipt time and listed per script and account, oldest first', async () => {
    const before = Date.now();
    const first = await call('ana', 'POST', '/api/proof/stamps', stampBody(1));
    assert.equal(first.status, 201);
    const { id, receivedAt, ...rest } = first.body;
    assert.deepEqual(Object.keys(first.body), ['id', 'projectId', 'documentId', 'hash', 'words', 'characters', 'receivedAt']);
    assert.deepEqual(rest, stampBody(1));
    assert.match(receivedAt, isoMs);
    assert.ok(Date.parse(receivedAt) >= before - 1 && Date.parse(receivedAt) <= Date.now());
    assert.match(id, /^[A-Za-z0-9_-]{1,200}$/);
    const second = (await call('ana', 'POST', '/api/proof/stamps', stampBody(2))).body;
    await call('ana', 'POST', '/api/proof/stamps', stampBody(3, { ...script, documentId: 'other' }));
    await call('otto', 'POST', '/api/proof/stamps', stampBody(4));

    assert.deepEqual((await call('ana', 'GET', `/api/proof/stamps${query()}`)).body, { stamps: [first.body, second] });
    assert.deepEqual((await call('otto', 'GET', `/api/proof/stamps${query()}`)).body.stamps.map((s) => s.words), [40]);
  });

  test('bodies and queries of the wrong shape are refused with 400 and store nothing', async () => {
    const good = stampBody(1);
    const stamps = [
      ['not JSON', Buffer.from('{'), 'invalid_json'], ['an array', [good], 'invalid_input'],
      ['no hash', { ...good, hash: undefined }, 'invalid_input'],
      ['upper-case hash', { ...good, hash: good.hash.toUpperCase() }, 'invalid_input'],
      ['63 digits', { ...good, hash: good.hash.slice(1) }, 'invalid_input'],
      ['too many words', { ...good, words: 100_000_001 }, 'invalid_input'],
      ['negative characters', { ...good, characters: -1 }, 'invalid_input'],
      ['fractional words', { ...good, words: 1.5 }, 'invalid_input'],
      ['words as text', { ...good, words: '12' }, 'invalid_input'],
      ['project id with a blank', { ...good, projectId: 'a b' }, 'invalid_input'],
      ['document id of 101 characters', { ...good, documentId: 'd'.repeat(101) }, 'invalid_input'],
      ['empty project id', { ...good, projectId: '' }, 'invalid_input'],
    ];
    for (const [what, body, error] of stamps) {
      const answer = await call('ana', 'POST', '/api/proof/stamps', body, Buffer.isBuffer(body) ? { 'Content-Type': 'application/json' } : {});
      assert.deepEqual([answer.status, answer.body], [400, { error }], what);
    }
    const proof = { ...script, title: 'Der Fall', showName: true };
    const proofs = [
      ['showName as text', { ...proof, showName: 'true' }], ['showName missing', { ...proof, showName: undefined }],
      ['title a number', { ...proof, title: 5 }], ['title of blanks', { ...proof, title: '   ' }],
      ['title of 201 characters', { ...proof, title: 'ä'.repeat(201) }], ['document id with a dot', { ...proof, documentId: 'a.b' }],
    ];
    for (const [what, body] of proofs) {
      const answer = await call('ana', 'POST', '/api/proof/proofs', body);
      assert.deepEqual([answer.status, answer.body], [400, { error: 'invalid_input' }], what);
    }
    for (const path of ['/api/proof/stamps', '/api/proof/proofs']) {
      for (const q of ['', '?projectId=p', '?projectId=a%20b&documentId=d', `?projectId=p&documentId=${'d'.repeat(101)}`]) {
        assert.equal((await call('ana', 'GET', `${path}${q}`)).status, 400, `${path}${q}`);
      }
    }
    assert.equal((await call('ana', 'POST', '/api/proof/stamps', { ...good, words: 100_000_000, characters: 0 })).status, 201);
    assert.equal((await call('ana', 'POST', '/api/proof/proofs', { ...proof, title: 'ä'.repeat(200) })).status, 201);
    assert.equal((await call('ana', 'GET', `/api/proof/stamps${query()}`)).body.stamps.length, 1);
    assert.equal((await call('ana', 'GET', `/api/proof/proofs${query()}`)).body.proofs.length, 1);
  });

  test('a proof page holds the stamps so far, the name only when asked, and can be withdrawn', async () => {
    const early = (await call('ana', 'POST', '/api/proof/stamps', stampBody(1))).body;
    const created = await call('ana', 'POST', '/api/proof/proofs', { ...script, title: 'Der Fall', showName: true });
    assert.equal(created.status, 201);
    const proof = created.body;
    assert.deepEqual(Object.keys(proof), ['id', 'projectId', 'documentId', 'url', 'title', 'author', 'createdAt', 'stamps']);
    assert.deepEqual([proof.projectId, proof.documentId, proof.title, proof.author, proof.stamps], ['proj-1', 'doc_1', 'Der Fall', 'ANA', [early]]);
    assert.match(proof.createdAt, isoMs);
    assert.equal(proof.url, `http://127.0.0.1:${service.port}/proof/${proof.id}`);

    const late = (await call('ana', 'POST', '/api/proof/stamps', stampBody(2))).body;
    const anonymous = (await call('ana', 'POST', '/api/proof/proofs', { ...script, showName: false })).body;
    assert.deepEqual([anonymous.title, anonymous.author, anonymous.stamps], [null, null, [early, late]]);

    assert.deepEqual((await call('ana', 'GET', `/api/proof/proofs/${proof.id}`)).body, proof);
    const listed = (await call('ana', 'GET', `/api/proof/proofs${query()}`)).body.proofs;
    const summary = ({ stamps, ...rest }) => ({ ...rest, stampCount: stamps.length });
    assert.deepEqual(listed, [summary(proof), summary(anonymous)]);
    assert.deepEqual((await call('ana', 'GET', `/api/proof/proofs${query({ ...script, documentId: 'other' })}`)).body, { proofs: [] });

    // Another account neither sees nor withdraws it.
    assert.equal((await call('otto', 'GET', `/api/proof/proofs/${proof.id}`)).status, 404);
    assert.equal((await call('otto', 'DELETE', `/api/proof/proofs/${proof.id}`)).status, 404);
    assert.deepEqual((await call('otto', 'GET', `/api/proof/proofs${query()}`)).body, { proofs: [] });

    const withdrawn = await call('ana', 'DELETE', `/api/proof/proofs/${proof.id}`);
    assert.equal(withdrawn.status, 204);
    for (const method of ['GET', 'DELETE']) {
      const again = await call('ana', method, `/api/proof/proofs/${proof.id}`);
      assert.deepEqual([again.status, again.body], [404, { error: 'not_found' }], method);
    }
    assert.equal((await fetch(proof.url)).status, 404);
    assert.deepEqual((await call('ana', 'GET', `/api/proof/proofs${query()}`)).body.proofs.map((p) => p.id), [anonymous.id]);
    assert.equal((await call('ana', 'GET', `/api/proof/stamps${query()}`)).body.stamps.length, 2);
  });

  test('the public page lists the stamps escaped and checks an uploaded file by its SHA-256', async () => {
    await control(service.port, 'seed', { accounts: [{ id: 'ana', name: '<b>Ana & "Co"</b>' }] });
    const stamp = (await call('ana', 'POST', '/api/proof/stamps', stampBody(1))).body;
    const proof = (await call('ana', 'POST', '/api/proof/proofs', { ...script, title: '<script>alert(1)</script>', showName: true })).body;
    const later = (await call('ana', 'POST', '/api/proof/stamps', stampBody(2))).body;

    const shown = await fetch(proof.url);
    assert.equal(shown.status, 200);
    assert.match(shown.headers.get('content-type'), /^text\/html/);
    const html = await shown.text();
    assert.ok(!html.includes('<script>') && !html.includes('<b>'), 'peer text stays text');
    assert.ok(html.includes('&lt;script&gt;alert(1)&lt;/script&gt;') && html.includes('&lt;b&gt;Ana &amp; &quot;Co&quot;&lt;/b&gt;'));
    assert.ok(html.includes(stamp.hash) && html.includes(stamp.receivedAt));
    assert.ok(!html.includes(later.hash), 'the page lists the stamps up to its creation');
    assert.match(html, /enctype="multipart\/form-data"/);

    const upload = async (bytes, lang = 'de') => {
      const form = new FormData();
      form.append('file', new Blob([bytes]), 'Pruefdatei.json');
      const answer = await fetch(`${proof.url}?lang=${lang}`, { method: 'POST', body: form });
      return { status: answer.status, html: await answer.text() };
    };
    for (const [what, bytes, stampedAt] of [
      ['the stamped version', versionText(1), stamp.receivedAt],
      ['a version stamped after the page', versionText(2), later.receivedAt],
      ['a changed version', `${versionText(1)} `, null],
    ]) {
      const { status, html: checked } = await upload(bytes);
      assert.equal(status, 200, what);
      assert.ok(checked.includes(sha256(Buffer.from(bytes))), what);
      assert.match(checked, new RegExp(`data-stamped="${stampedAt !== null}"`), what);
      if (stampedAt) assert.ok(checked.includes(`<time>${stampedAt}</time>.`), what);
    }
    assert.match((await upload(versionText(1), 'en')).html, /The fingerprint of this file arrived on/);
    // The raw bytes without a form are checked as well.
    const raw = await fetch(proof.url, { method: 'POST', body: versionText(1), headers: { 'Content-Type': 'application/octet-stream' } });
    assert.match(await raw.text(), /data-stamped="true"/);
    const empty = new FormData();
    empty.append('note', 'no file');
    const missing = await fetch(proof.url, { method: 'POST', body: empty });
    assert.equal(missing.status, 400);
    assert.match(await missing.text(), /Bitte wähle eine Datei\./);
    assert.equal((await fetch(`http://127.0.0.1:${service.port}/proof/unknown`)).status, 404);
  });

  test('the control switch makes stamp creation answer 503 until it is turned off', async () => {
    await control(service.port, 'proof-stamps', { failing: true });
    const refused = await call('ana', 'POST', '/api/proof/stamps', stampBody(1));
    assert.deepEqual([refused.status, refused.body], [503, { error: 'unavailable' }]);
    assert.equal((await call('ana', 'GET', `/api/proof/stamps${query()}`)).status, 200);
    assert.equal((await call('ana', 'POST', '/api/proof/proofs', { ...script, showName: false })).status, 201);
    await control(service.port, 'proof-stamps', { failing: false });
    assert.equal((await call('ana', 'POST', '/api/proof/stamps', stampBody(1))).status, 201);
    await assert.rejects(control(service.port, 'proof-stamps', { failing: 'yes' }), /400/);
    // A reset turns it off as well.
    await control(service.port, 'proof-stamps', { failing: true });
    await control(service.port, 'reset', {});
    await control(service.port, 'seed', { accounts: [{ id: 'ana', tokens: ['ana'] }] });
    assert.equal((await call('ana', 'POST', '/api/proof/stamps', stampBody(1))).status, 201);
  });
});

test('without control the switch is absent', async () => {
  const service = await startSeeded({ control: false });
  try {
    assert.equal((await fetch(`http://127.0.0.1:${service.port}/__control/proof-stamps`, { method: 'POST', body: '{"failing":true}' })).status, 404);
  } finally {
    await service.close();
  }
});

test('stamps and proof pages outlive a restart; a withdrawn page stays withdrawn', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'qh-fake-proofs-'));
  const stateFile = join(dir, 'service.json');
  try {
    let service = await startSeeded({ stateFile });
    const stamp = (await api(service.base, 'ana', 'POST', '/api/proof/stamps', stampBody(1))).body;
    const kept = (await api(service.base, 'ana', 'POST', '/api/proof/proofs', { ...script, title: 'Bleibt', showName: true })).body;
    const gone = (await api(service.base, 'ana', 'POST', '/api/proof/proofs', { ...script, showName: false })).body;
    assert.equal((await api(service.base, 'ana', 'DELETE', `/api/proof/proofs/${gone.id}`)).status, 204);
    await service.close();

    service = await startServer({ stateFile });
    try {
      const port = service.port;
      const base = `http://127.0.0.1:${port}`;
      assert.deepEqual((await api(base, 'ana', 'GET', `/api/proof/stamps${query()}`)).body, { stamps: [stamp] });
      const loaded = (await api(base, 'ana', 'GET', `/api/proof/proofs/${kept.id}`)).body;
      assert.deepEqual(loaded, { ...kept, url: `${base}/proof/${kept.id}` });
      assert.equal((await api(base, 'ana', 'GET', `/api/proof/proofs/${gone.id}`)).status, 404);
    } finally {
      await service.close();
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

