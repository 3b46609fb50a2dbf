// The browser pages: the sign-in's language and titles, the account pages for a browser
// signed in through the form, changing limit and storage there, teams by e-mail, and text
// from users shown as text.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { api, control, ids } from './support.mjs';
import { startServer } from '../server.js';

describe('account pages', () => {
  let service, base, cookie = '';
  before(async () => {
    service = await startServer({ prefix: '/svc', signInForm: true });
    base = `http://127.0.0.1:${service.port}/svc`;
  });
  after(() => service.close());

  const page = async (path, init = {}) => {
    const answer = await fetch(`${base}${path}`, {
      redirect: 'manual', ...init, headers: { ...(cookie ? { Cookie: cookie } : {}), ...(init.headers ?? {}) },
    });
    const setCookie = answer.headers.get('set-cookie');
    if (setCookie) cookie = setCookie.split(';')[0];
    return { status: answer.status, html: await answer.text(), location: answer.headers.get('location') };
  };
  const post = (path, fields) => page(path, {
    method: 'POST', body: new URLSearchParams(fields).toString(),
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
  });
  const title = (html) => /<title>(.*?)<\/title>/.exec(html)?.[1];

  test('the sign-in pages follow the asked language and have titles', async () => {
    const signIn = new URLSearchParams({ port: '45678', state: 's', challenge: 'c' });
    const cases = [
      [`/desktop-login?${signIn}`, {}, 'de', 'Anmelden', 'Lokales Konto'],
      [`/desktop-login?${signIn}`, { 'Accept-Language': 'en-GB,en;q=0.8' }, 'en', 'Sign in', 'Local account'],
      [`/desktop-login?${signIn}&lang=en`, { 'Accept-Language': 'de' }, 'en', 'Sign in', 'Local account'],
      ['/desktop-login/done', {}, 'de', 'Angemeldet', 'Angemeldet. Du kannst zur App zurückkehren.'],
      ['/desktop-login/done', { 'Accept-Language': 'en' }, 'en', 'Signed in', 'Signed in. You can go back to the app.'],
      ['/desktop-login/done?failed=1', {}, 'de', 'Anmeldung fehlgeschlagen', 'Die Anmeldung hat nicht geklappt.'],
      ['/desktop-login/done?cancelled=1', { 'Accept-Language': 'en-US' }, 'en', 'Sign-in cancelled', 'Sign-in cancelled.'],
    ];
    for (const [path, headers, lang, wantTitle, text] of cases) {
      const { status, html } = await page(path, { headers });
      assert.equal(status, 200, path);
      assert.ok(html.includes(`<html lang="${lang}">`), `${path} ${lang}`);
      assert.equal(title(html), wantTitle, path);
      assert.ok(html.includes(text), `${path}: ${text}`);
    }
  });

  test('without a signed-in browser the account pages ask for the local account first', async () => {
    for (const path of ['/account', '/account/teams']) {
      const { status, html } = await page(path);
      assert.equal(status, 200);
      assert.equal(title(html), 'Konto anlegen');
      assert.ok(html.includes(`name="next" value="${path}"`), path);
    }
    const refused = await post('/sign-up', { name: '', email: 'x@example.org', next: '/account' });
    assert.equal(refused.status, 400);
    assert.ok(refused.html.includes('Bitte gib einen Namen ein.'));
    assert.equal(cookie, '');
  });

  test('signing up signs the browser in; the account page shows and changes limit and storage', async () => {
    const signed = await post('/sign-up', { name: 'Mia', email: 'mia@example.org', next: 'https://elsewhere.example/' });
    assert.equal(signed.status, 303);
    assert.equal(signed.location, '/svc/account?lang=de', 'only account pages are places to come back to');
    assert.match(cookie, /^qh_account=/);
    const shown = await page('/account');
    assert.equal(title(shown.html), 'Konto: Mia');
    assert.ok(shown.html.includes('0 / 3'));

    const bad = await post('/account', { limit: '-1', quotaBytes: '10', usedBytes: '' });
    assert.equal(bad.status, 400);
    assert.ok(bad.html.includes('Bitte gib ganze Zahlen ab 0 ein.'));
    const saved = await post('/account', { limit: '5', quotaBytes: '1000', usedBytes: '1000' });
    assert.equal(saved.status, 200);
    const account = service.state.accounts.get(service.state.accountByEmail('mia@example.org').id);
    assert.deepEqual([account.limit, account.quotaBytes, account.usedBytes], [5, 1000, 1000]);
    assert.ok(service.state.storageFull(account.id));
    await post('/account', { limit: '5', quotaBytes: '1000', usedBytes: '' });
    assert.equal(service.state.usedBytes(account.id), 0, 'empty: measured again');
  });

  test('teams: create one, add members by e-mail, change and remove them; names show as text', async () => {
    cookie = '';
    await post('/sign-up', { name: 'Mia', email: 'mia@example.org', next: '/account/teams' });
    const created = await post('/account/teams', { action: 'create', name: '<script>alert(1)</script>' });
    assert.equal(created.status, 303);
    const [team] = [...service.state.teams.values()];
    assert.equal(team.name, '<script>alert(1)</script>');
    assert.equal((await post('/account/teams', { action: 'add', teamId: team.id, email: 'jo@example.org', role: 'write' })).status, 303);
    const jo = service.state.accountByEmail('jo@example.org');
    assert.equal(team.members[jo.id], 'write');

    const teams = await page('/account/teams');
    assert.ok(teams.html.includes('&lt;script&gt;alert(1)&lt;/script&gt;'));
    assert.ok(!teams.html.includes('<script>'));
    assert.ok(teams.html.includes('jo &lt;jo@example.org&gt;'));

    // Jo signs in with the same address later and reaches the team's projects.
    await control(service.port, 'seed', { accounts: [{ id: jo.id, tokens: ['jo-token'] }] });
    assert.equal((await api(base, 'jo-token', 'POST', '/api/projects', { id: ids.film, title: 'Team', teamId: team.id })).status, 201);
    const refusals = [
      [{ action: 'role', teamId: team.id, accountId: jo.id, role: 'owner' }, 'Bitte gib eine gültige E-Mail-Adresse und eine Rolle ein.'],
      [{ action: 'remove', teamId: team.id, accountId: team.ownerId }, 'Die Inhaberin oder der Inhaber bleibt im Team.'],
      [{ action: 'add', teamId: 'nope', email: 'a@b.c', role: 'read' }, 'Dieses Team gibt es nicht.'],
      [{ action: 'create', name: '  ' }, 'Bitte gib einen Namen für das Team ein.'],
    ];
    for (const [fields, problem] of refusals) {
      const answer = await post('/account/teams', fields);
      assert.equal(answer.status, 400, JSON.stringify(fields));
      assert.ok(answer.html.includes(problem), problem);
    }
    assert.equal((await post('/account/teams', { action: 'role', teamId: team.id, accountId: jo.id, role: 'read' })).status, 303);
    assert.equal(team.members[jo.id], 'read');
    // A reader may not manage the team.
    const mine = cookie;
    cookie = '';
    await post('/sign-up', { name: 'Jo', email: 'jo@example.org' });
    const denied = await post('/account/teams', { action: 'remove', teamId: team.id, accountId: jo.id });
    assert.equal(denied.status, 400);
    assert.ok(denied.html.includes('Das darf deine Rolle in diesem Team nicht.'));
    cookie = mine;
    assert.equal((await post('/account/teams', { action: 'remove', teamId: team.id, accountId: jo.id })).status, 303);
    assert.ok(!(jo.id in team.members));
    assert.deepEqual((await api(base, 'jo-token', 'GET', '/api/projects')).body.projects.map((p) => p.role), ['owner'],
      'Jo still owns the project he registered');
  });

  test('two accounts in one browser: each page names its account and switches to a program\'s account', async () => {
    await control(service.port, 'reset', {});
    await control(service.port, 'seed', { accounts: [
      { id: 'anna', name: 'Anna <Autorin>', email: 'anna@example.org', tokens: ['anna-token'] },
      { id: 'otto', name: 'Otto', email: 'otto@example.org' },
    ] });
    cookie = '';
    // Ben signed his program in through the form last, so the browser is his.
    await post('/sign-up', { name: 'Ben Berger', email: 'ben@example.org', next: '/account/teams' });
    await control(service.port, 'seed', { accounts: [{ id: service.state.accountByEmail('ben@example.org').id, tokens: ['ben-token'] }] });
    const bens = await page('/account/teams');
    assert.equal(title(bens.html), 'Teams: Ben Berger');
    assert.match(bens.html, /Diese Seite gilt für das Konto <strong>Ben Berger<\/strong> &lt;ben@example\.org&gt;/);
    assert.match(bens.html, /<button>Wechseln zu Anna &lt;Autorin&gt;<\/button>/);
    assert.ok(!bens.html.includes('Wechseln zu Ben'), 'no switch to the account the page acts for');
    assert.ok(!bens.html.includes('<Autorin>'));
    assert.match(bens.html, /<button>Abmelden<\/button>/);
    assert.match(bens.html, /href="\/svc\/sign-up\?lang=de&amp;next=%2Faccount%2Fteams">Mit einem anderen Konto anmelden/);
    assert.match(bens.html, /Neues Team \(Inhaber:in: Ben Berger\)/);

    // Anna, coming from her window, switches and makes the team under her own account.
    const switched = await post('/account/switch', { accountId: 'anna', next: '/account/teams' });
    assert.deepEqual([switched.status, switched.location], [303, '/svc/account/teams?lang=de']);
    assert.equal(title((await page('/account/teams')).html), 'Teams: Anna &lt;Autorin&gt;');
    await post('/account/teams', { action: 'create', name: 'Fähre' });
    assert.deepEqual([...service.state.teams.values()].map((team) => [team.name, team.ownerId]), [['Fähre', 'anna']]);
    assert.equal((await api(base, 'anna-token', 'GET', '/api/desktop/me')).body.user.id, 'anna');

    // Only the accounts a program is signed in with are offered; a signed-out browser sees them too.
    const refused = await post('/account/switch', { accountId: 'otto', next: '/account' });
    assert.equal(refused.status, 400);
    assert.match(refused.html, /Mit diesem Konto ist kein Programm auf diesem Rechner angemeldet\./);
    assert.equal(title((await page('/account')).html), 'Konto: Anna &lt;Autorin&gt;', 'a refused switch keeps the session');
    const out = await post('/account/sign-out', { next: '/account/teams', lang: 'en' });
    assert.deepEqual([out.status, out.location], [303, '/svc/sign-up?lang=en&next=%2Faccount%2Fteams']);
    const signedOut = await page('/account/teams?lang=en');
    assert.equal(title(signedOut.html), 'Create an account');
    assert.match(signedOut.html, /<button>Continue as Anna &lt;Autorin&gt;<\/button>[\s\S]*<button>Continue as Ben Berger<\/button>/);
    assert.equal((await post('/account/switch', { accountId: 'otto', next: '/account' })).status, 400);

    // Otto signs in through the form: his page says that no program holds his account.
    await post('/sign-up', { name: 'Otto', email: 'otto@example.org', next: '/account' });
    assert.match((await page('/account')).html, /role="alert">Mit diesem Konto ist gerade kein Programm auf diesem Rechner angemeldet\./);
  });
});
