// The sign-in form of the local service: it asks for a name and an e-mail address, refuses an
// incomplete answer without signing anyone in, and signs the typed account in through the
// same code and PKCE exchange the program uses.
import assert from 'node:assert/strict';
import { createHash, randomBytes } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { startServer } from '../server.js';

const verifier = randomBytes(32).toString('base64url');
const challenge = createHash('sha256').update(verifier).digest('base64url');
const signIn = { port: '45678', state: 'st-1', challenge };

async function postForm(base, fields) {
  return fetch(`${base}/desktop-login`, {
    method: 'POST',
    redirect: 'manual',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams(fields).toString(),
  });
}

describe('with the sign-in form', () => {
  let server, base, dir, stateFile;
  before(async () => {
    dir = mkdtempSync(join(tmpdir(), 'qh-fake-form-'));
    stateFile = join(dir, 'state.json');
    server = await startServer({ prefix: '/svc', stateFile, signInForm: true });
    base = `http://127.0.0.1:${server.port}/svc`;
  });
  after(async () => {
    await server.close();
    rmSync(dir, { recursive: true, force: true });
  });

  test('the page asks for a name and an e-mail address and keeps the sign-in parameters', async () => {
    const page = await fetch(`${base}/desktop-login?${new URLSearchParams(signIn)}`, { redirect: 'manual' });
    assert.equal(page.status, 200);
    const html = await page.text();
    assert.match(html, /<input name="name"/);
    assert.match(html, /<input name="email" type="email"/);
    assert.match(html, /<form method="post" action="desktop-login">/);
    for (const [name, value] of Object.entries(signIn)) {
      assert.ok(html.includes(`name="${name}" value="${value}"`), `hidden ${name}`);
    }
  });

  test('incomplete answers are refused, shown back escaped, and sign nobody in', async () => {
    const cases = [
      { fields: { name: '', email: 'a@b.example' }, problem: 'Bitte gib einen Namen ein.' },
      { fields: { name: '   ', email: 'a@b.example' }, problem: 'Bitte gib einen Namen ein.' },
      { fields: { name: 'Mia', email: 'kein-at-zeichen' }, problem: 'Bitte gib eine gültige E-Mail-Adresse ein.' },
      { fields: { name: '<b>Mia</b>', email: '' }, problem: 'Bitte gib eine gültige E-Mail-Adresse ein.',
        shown: '&lt;b&gt;Mia&lt;/b&gt;' },
    ];
    for (const { fields, problem, shown } of cases) {
      const answer = await postForm(base, { ...signIn, ...fields });
      assert.equal(answer.status, 400, JSON.stringify(fields));
      const html = await answer.text();
      assert.ok(html.includes(problem), `${JSON.stringify(fields)}: ${html}`);
      if (shown) assert.ok(html.includes(shown) && !html.includes(fields.name), html);
    }
    assert.equal(server.state.codes.size, 0);
    const missing = await postForm(base, { name: 'Mia', email: 'mia@example.org', state: 'x', challenge });
    assert.equal(missing.status, 400);
  });

  test('a complete answer signs that account in through the code exchange', async () => {
    const answer = await postForm(base, { ...signIn, name: ' Mia Sommer ', email: 'Mia@Example.org' });
    assert.equal(answer.status, 302);
    const callback = new URL(answer.headers.get('location'));
    assert.equal(`${callback.origin}${callback.pathname}`, 'http://127.0.0.1:45678/callback');
    assert.equal(callback.searchParams.get('state'), 'st-1');
    const code = callback.searchParams.get('code');
    assert.ok(code);

    const wrong = await fetch(`${base}/api/desktop/token`, {
      method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ code, verifier: 'not-the-verifier' }),
    });
    assert.equal(wrong.status, 401);
    const exchanged = await fetch(`${base}/api/desktop/token`, {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ code, verifier }),
    });
    assert.equal(exchanged.status, 200);
    const { token, user } = await exchanged.json();
    assert.equal(user.name, 'Mia Sommer');
    assert.equal(user.email, 'Mia@Example.org');
    assert.match(user.id, /^local-[0-9a-f]{16}$/);

    const me = await fetch(`${base}/api/desktop/me`, { headers: { Authorization: `Bearer ${token}` } });
    assert.deepEqual((await me.json()).user, user);
    const saved = JSON.parse(readFileSync(stateFile, 'utf8'));
    assert.deepEqual(saved.accounts.filter((a) => a.id === user.id).map(({ id, name, email }) => ({ id, name, email })), [user]);
    assert.deepEqual(saved.tokens, [[token, user.id]]);

    // The same address (any case) is the same local account after a restart.
    const again = await startServer({ stateFile, signInForm: true });
    try {
      const second = await postForm(`http://127.0.0.1:${again.port}`, { ...signIn, name: 'Mia', email: 'mia@example.org' });
      assert.equal(second.status, 302);
      const code = new URL(second.headers.get('location')).searchParams.get('code');
      assert.equal(again.state.codes.get(code).accountId, user.id);
      assert.equal(again.state.tokens.get(token), user.id, 'the earlier session survives the restart');
    } finally {
      await again.close();
    }
  });
});

test('without the form the page signs the current account in at once', async () => {
  const server = await startServer();
  try {
    const page = await fetch(`http://127.0.0.1:${server.port}/desktop-login?${new URLSearchParams(signIn)}`,
      { redirect: 'manual' });
    assert.equal(page.status, 302);
    assert.ok(new URL(page.headers.get('location')).searchParams.get('code'));
  } finally {
    await server.close();
  }
});

test('an account parameter signs that seeded account in, and an unknown one nobody', async () => {
  const server = await startServer({ signInForm: true });
  const base = `http://127.0.0.1:${server.port}`;
  try {
    server.state.upsertAccount({ id: 'rita', name: 'Rita', email: 'rita@example.org' });
    const signInAs = (account) =>
      fetch(`${base}/desktop-login?${new URLSearchParams({ ...signIn, account })}`, { redirect: 'manual' });
    const unknown = await signInAs('nobody');
    assert.equal(unknown.status, 404);
    assert.equal(await unknown.text(), 'Dieses Konto gibt es hier nicht.');
    assert.equal(server.state.codes.size, 0);

    // Even with the form switched on, the parameter skips it.
    const page = await signInAs('rita');
    assert.equal(page.status, 302);
    const code = new URL(page.headers.get('location')).searchParams.get('code');
    const exchanged = await fetch(`${base}/api/desktop/token`, {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ code, verifier }),
    });
    assert.equal(exchanged.status, 200);
    const { user } = await exchanged.json();
    assert.equal(user.id, 'rita');
    assert.notEqual(server.state.defaultAccount().id, 'rita');
  } finally {
    await server.close();
  }
});
