// The collaboration WebSocket of the stand-in with real Hocuspocus provider clients: edits
// and presence between two clients, the refusal reasons, the read-only scope, channels closed
// alone while the socket and the other channels stay up, and a member's channels following a
// changed role or a removal from the team.
import assert from 'node:assert/strict';
import { after, beforeEach, describe, test } from 'node:test';
import * as Y from 'yjs';
import { localAccountId } from '../lib/state.js';
import { api, connect, control, crewService, ids, stateOf, text, ticketOf, waitFor } from './support.mjs';

const film = ids.film;
const settle = (ms = 150) => new Promise((resolve) => setTimeout(resolve, ms));

describe('the collaboration WebSocket', () => {
  const service = crewService({ debounceMs: 50 });
  const base = () => service.base;
  const clients = [];
  const client = () => {
    const c = connect(service.syncUrl);
    clients.push(c);
    return c;
  };
  const storedText = async (name) => {
    const answer = await fetch(`http://127.0.0.1:${service.port}/__control/document?name=${encodeURIComponent(name)}`);
    return answer.status === 404 ? null : text(stateOf((await answer.json()).state));
  };

  after(() => { for (const c of clients) c.destroy(); });
  beforeEach(async () => {
    for (const c of clients.splice(0)) c.destroy();
    assert.equal((await api(base(), 'will', 'POST', '/api/projects', { id: film, title: 'Film', teamId: 'crew' })).status, 201);
    assert.equal((await api(base(), 'otto', 'POST', '/api/projects', { id: ids.series, title: 'Privat' })).status, 201);
  });

  test('an edit and the presence of one client reach the other, and the edit is stored', async () => {
    const [a, b] = [client(), client()];
    const one = a.open(`${film}/structure`, await ticketOf(base(), 'ana'), { awareness: true });
    const two = b.open(`${film}/structure`, await ticketOf(base(), 'will'), { awareness: true });
    assert.equal((await one.settled).scope, 'read-write');
    assert.equal((await two.settled).scope, 'read-write');
    await waitFor(() => one.events.synced && two.events.synced, 'both in step');
    one.doc.getText('t').insert(0, 'INT. KÜCHE – NACHT');
    await waitFor(() => text(two.doc) === 'INT. KÜCHE – NACHT', 'the edit at the other client');
    one.provider.awareness.setLocalStateField('user', { id: 'ana', name: 'Ana' });
    await waitFor(() => [...two.provider.awareness.getStates().values()].some((s) => s.user?.id === 'ana'), 'the presence');
    await waitFor(async () => (await storedText(`${film}/structure`)) === 'INT. KÜCHE – NACHT', 'the stored state');
  });

  test('refusals: unknown-document, forbidden, deleted and invalid-ticket (unknown or expired)', async () => {
    await api(base(), 'will', 'DELETE', `/api/projects/${film}/docs/document:${ids.doc}`);
    const ana = await ticketOf(base(), 'ana');
    const otto = await ticketOf(base(), 'otto');
    const cases = [
      [`${ids.other}/structure`, ana, 'unknown-document'],
      [`${film}`, ana, 'unknown-document'],
      [`${film}/Project`, ana, 'unknown-document'],
      [`${film}/document:${ids.doc.toUpperCase()}`, ana, 'unknown-document'],
      [`${film}/document:`, ana, 'unknown-document'],
      [`${film}/chat:${ids.series}`, ana, 'unknown-document'],
      [`${ids.series}/chat:${ids.series}`, otto, 'unknown-document'], // a personal project has no chat
      [`${film}/structure`, otto, 'forbidden'],
      [`${film}/chat:${film}`, otto, 'forbidden'],
      [`${film}/document:${ids.doc}`, ana, 'deleted'],
      [`${film}/comments:${ids.doc}`, ana, 'deleted'],
      [`${film}/project`, 'no-such-ticket', 'invalid-ticket'],
    ];
    const c = client();
    const channels = cases.map(([name, ticket]) => c.open(name, ticket));
    for (const [i, [name, , reason]] of cases.entries()) {
      const events = await channels[i].settled;
      assert.deepEqual([events.refused, events.scope], [reason, null], name);
    }
    // The socket stays usable after refusals.
    assert.equal((await c.open(`${film}/document:${ids.other}`, ana).settled).scope, 'read-write');

    await control(service.port, 'clock', { advanceMs: 5 * 60 * 1000 + 1 });
    const expired = await client().open(`${film}/project`, ana).settled;
    assert.equal(expired.refused, 'invalid-ticket');
    assert.equal((await client().open(`${film}/project`, await ticketOf(base(), 'ana')).settled).scope, 'read-write');

    const log = await control(service.port, 'channels');
    assert.equal(log.authorisations.filter((a) => a.outcome === 'refused').length, cases.length + 1);
    assert.deepEqual(log.authorisations.at(-1), { channel: `${film}/project`, outcome: 'authorised', scope: 'read-write' });
  });

  test('the scope follows the role per document and the storage of the payer', async () => {
    const scopes = [
      ['rita', 'structure', 'readonly'], ['rita', `document:${ids.doc}`, 'readonly'], ['rita', `comments:${ids.doc}`, 'readonly'],
      ['rita', `chat:${film}`, 'read-write'],
      ['cora', 'project', 'readonly'], ['cora', `comments:${ids.doc}`, 'read-write'],
      ['will', `document:${ids.doc}`, 'read-write'], ['adam', 'structure', 'read-write'], ['ana', 'project', 'read-write'],
    ];
    const c = client();
    for (const [who, doc, scope] of scopes) {
      assert.equal((await c.open(`${film}/${doc}`, await ticketOf(base(), who)).settled).scope, scope, `${who} ${doc}`);
    }
    // Storage full for the team's owner: every channel of the project is read-only, for every
    // role; Otto's own project is not affected.
    await control(service.port, 'account', { id: 'ana', usedBytes: 209715200 });
    for (const [who, doc] of [['will', 'structure'], ['ana', `chat:${film}`]]) {
      assert.equal((await c.open(`${film}/${doc}`, await ticketOf(base(), who)).settled).scope, 'readonly', `${who} ${doc}`);
    }
    assert.equal((await c.open(`${ids.series}/project`, await ticketOf(base(), 'otto')).settled).scope, 'read-write');
  });

  // A read-only client's change reaches neither the other client nor the service's state.
  for (const [what, reader, full] of [['the role "read"', 'rita', false], ['a full account', 'will', true]]) {
    test(`read-only for ${what}: its write goes nowhere`, async () => {
      const seeded = new Y.Doc();
      seeded.getText('t').insert(0, 'vorher');
      const state = Buffer.from(Y.encodeStateAsUpdate(seeded)).toString('base64');
      await control(service.port, 'seed', { documents: [{ name: `${film}/project`, state }] });
      if (full) await control(service.port, 'account', { id: 'ana', usedBytes: 209715200 });
      const watcher = client().open(`${film}/project`, await ticketOf(base(), 'adam'));
      assert.equal((await watcher.settled).scope, full ? 'readonly' : 'read-write');
      await waitFor(() => text(watcher.doc) === 'vorher', 'the watcher gets the document');

      const readOnly = client().open(`${film}/project`, await ticketOf(base(), reader));
      assert.equal((await readOnly.settled).scope, 'readonly');
      await waitFor(() => text(readOnly.doc) === 'vorher', 'the reader gets the document');
      readOnly.doc.getText('t').insert(0, 'NEIN ');
      await settle(400);
      assert.equal(text(watcher.doc), 'vorher');
      assert.equal(await storedText(`${film}/project`), 'vorher');
    });
  }

  test('filling the storage closes the project\'s channels alone; they come back read-only', async () => {
    const c = client();
    const mine = c.open(`${ids.series}/project`, await ticketOf(base(), 'otto'));
    const team = c.open(`${film}/structure`, await ticketOf(base(), 'will'));
    await Promise.all([mine.settled, team.settled]);
    await waitFor(() => mine.events.synced && team.events.synced, 'in step');
    await control(service.port, 'account', { id: 'ana', usedBytes: 209715200 });
    await waitFor(() => team.events.closed === 1, 'the team project channel closed');
    assert.equal(mine.events.closed, 0);
    assert.equal(c.socket.status, 'connected');
    // What the interface does after a close: attach again, now read-only.
    team.provider.detach();
    team.events.scope = null;
    const again = new Promise((resolve) => team.provider.on('authenticated', ({ scope }) => resolve(scope)));
    team.provider.attach();
    assert.equal(await again, 'readonly');
  });

  test('a deleted document\'s channel closes alone; the socket and the other channel stay up', async () => {
    const c = client();
    const screenplay = c.open(`${film}/document:${ids.doc}`, await ticketOf(base(), 'will'));
    const other = c.open(`${film}/document:${ids.other}`, await ticketOf(base(), 'will'));
    await Promise.all([screenplay.settled, other.settled]);
    await waitFor(() => screenplay.events.synced && other.events.synced, 'in step');
    const watcher = client().open(`${film}/document:${ids.other}`, await ticketOf(base(), 'ana'));
    await waitFor(() => watcher.events.synced, 'watcher in step');

    assert.equal((await api(base(), 'will', 'DELETE', `/api/projects/${film}/docs/document:${ids.doc}`)).status, 204);
    await waitFor(() => screenplay.events.closed === 1, 'the deleted channel closed');
    await settle();
    assert.equal(other.events.closed, 0);
    assert.equal(c.socket.status, 'connected');
    other.doc.getText('t').insert(0, 'weiter');
    await waitFor(() => text(watcher.doc) === 'weiter', 'the other channel still carries edits');

    const reason = new Promise((resolve) => screenplay.provider.on('authenticationFailed', ({ reason: r }) => resolve(r)));
    screenplay.provider.detach();
    screenplay.provider.attach();
    assert.equal(await reason, 'deleted');
  });

  test('removing a project closes its channels alone; the control switches close and refuse single channels', async () => {
    const c = client();
    const gone = c.open(`${film}/project`, await ticketOf(base(), 'ana'));
    const stays = c.open(`${ids.series}/project`, await ticketOf(base(), 'otto'));
    await Promise.all([gone.settled, stays.settled]);
    assert.equal((await api(base(), 'ana', 'DELETE', `/api/projects/${film}`)).status, 204);
    await waitFor(() => gone.events.closed === 1, 'the removed project\'s channel closed');
    assert.equal(stays.events.closed, 0);
    assert.equal(await storedText(`${film}/project`), null);

    await control(service.port, 'close-channel', { channel: `${ids.series}/project` });
    await waitFor(() => stays.events.closed === 1, 'closed by the switch');
    await control(service.port, 'refuse-channel', { channel: `${ids.series}/structure`, reason: 'busy', times: 1 });
    const ticket = await ticketOf(base(), 'otto');
    assert.equal((await c.open(`${ids.series}/structure`, ticket).settled).refused, 'busy');
    assert.equal((await c.open(`${ids.series}/structure`, ticket).settled).scope, 'read-write', 'only once');
    const log = await control(service.port, 'channels');
    assert.ok(log.peak >= 2 && log.open <= log.peak, JSON.stringify(log));
  });

  // The teams page as Mia, whom the crew has as an admin, signed in through the form; Wes
  // writes in the crew (Will registered the team's project, so he owns it).
  const mia = localAccountId('mia@example.org');
  const teamsPage = async (fields) => {
    const form = (values) => ({
      method: 'POST', redirect: 'manual', body: new URLSearchParams(values).toString(),
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    });
    const signUp = await fetch(`${base()}/sign-up`, form({ name: 'Mia', email: 'mia@example.org', next: '/account/teams' }));
    const cookie = signUp.headers.get('set-cookie').split(';')[0];
    const answer = await fetch(`${base()}/account/teams`, { ...form({ teamId: 'crew', ...fields }), headers: { ...form({}).headers, Cookie: cookie } });
    return answer.status === 303 ? 204 : answer.status;
  };
  const changes = {
    'the API': {
      role: (who, role) => api(base(), 'adam', 'PUT', `/api/teams/crew/members/${who}`, { role }).then((a) => a.status),
      remove: (who) => api(base(), 'adam', 'DELETE', `/api/teams/crew/members/${who}`).then((a) => a.status),
    },
    'the teams page': {
      role: (who, role) => teamsPage({ action: 'role', accountId: who, role }),
      remove: (who) => teamsPage({ action: 'remove', accountId: who }),
    },
  };
  const seedMia = () => control(service.port, 'seed', {
    accounts: [{ id: mia, name: 'Mia', email: 'mia@example.org' }, { id: 'wes', name: 'Wes', email: 'wes@example.org', tokens: ['wes'] }],
    teams: [{ id: 'crew', name: 'Crew', ownerId: 'ana', members: { rita: 'read', cora: 'comment', will: 'write', adam: 'admin', [mia]: 'admin', wes: 'write' } }],
  });
  // What the program does after a channel was closed alone: attach it to its socket again (a
  // detach first would close the new channel too); answers the new scope or reason.
  const authoriseAgain = (c, channel) => new Promise((resolve) => {
    channel.provider.on('authenticated', ({ scope }) => resolve(scope));
    channel.provider.on('authenticationFailed', ({ reason }) => resolve(reason));
    c.socket.attach(channel.provider);
  });

  for (const [how, change] of Object.entries(changes)) {
    test(`a role changed through ${how} closes at once, alone, the channels whose scope it changes`, async () => {
      await seedMia();
      const c = client();
      const ticket = await ticketOf(base(), 'wes');
      const names = ['structure', `document:${ids.doc}`, `comments:${ids.doc}`, `chat:${film}`];
      const open = Object.fromEntries(names.map((name) => [name, c.open(`${film}/${name}`, ticket)]));
      await Promise.all(Object.values(open).map((channel) => channel.settled));
      await waitFor(() => Object.values(open).every((channel) => channel.events.synced), 'in step');
      const watcher = client().open(`${film}/document:${ids.doc}`, await ticketOf(base(), 'ana'));
      await waitFor(() => watcher.events.synced, 'the watcher in step');
      open[`document:${ids.doc}`].doc.getText('t').insert(0, 'Schreiben.');
      await waitFor(() => text(watcher.doc) === 'Schreiben.', 'the writer\'s edit');

      const closed = () => names.filter((name) => open[name].events.closed > 0);
      const steps = [
        // role, the channels closed by this step (in addition to earlier ones), their scope after
        ['comment', ['structure', `document:${ids.doc}`], 'readonly'],
        ['read', [`comments:${ids.doc}`], 'readonly'],
        ['write', ['structure', `document:${ids.doc}`, `comments:${ids.doc}`], 'read-write'],
      ];
      for (const [role, now, scope] of steps) {
        for (const name of names) open[name].events.closed = 0;
        assert.equal(await change.role('wes', role), 204, role);
        await waitFor(() => closed().length === now.length, `the channels closed for "${role}"`);
        await settle();
        assert.deepEqual(closed(), now, role);
        assert.equal(c.socket.status, 'connected');
        for (const name of now) assert.equal(await authoriseAgain(c, open[name]), scope, `${role} ${name}`);
        if (role === 'comment') {
          await waitFor(() => open[`document:${ids.doc}`].events.synced, 'in step again');
          open[`document:${ids.doc}`].doc.getText('t').insert(0, 'NEIN ');
          await settle(400);
          assert.equal(text(watcher.doc), 'Schreiben.');
          assert.equal(await storedText(`${film}/document:${ids.doc}`), 'Schreiben.');
        }
      }
      assert.equal(watcher.events.closed, 0, 'the owner\'s channel stays');
    });

    test(`a member removed through ${how} loses every channel of the team's projects: refused "forbidden"`, async () => {
      await seedMia();
      const c = client();
      const ticket = await ticketOf(base(), 'cora');
      const team = [c.open(`${film}/structure`, ticket), c.open(`${film}/chat:${film}`, ticket)];
      const own = client();
      const mine = own.open(`${ids.series}/project`, await ticketOf(base(), 'otto'));
      await Promise.all([...team, mine].map((channel) => channel.settled));
      assert.equal(await change.remove('cora'), 204);
      await waitFor(() => team.every((channel) => channel.events.closed === 1), 'both channels closed');
      for (const channel of team) assert.equal(await authoriseAgain(c, channel), 'forbidden', channel.name);
      assert.equal(mine.events.closed, 0);
      assert.equal((await api(base(), 'cora', 'GET', '/api/projects')).body.projects.length, 0);
    });
  }

  test('a project moved to another team or to a personal space closes alone exactly the channels whose scope it changes', async () => {
    await control(service.port, 'seed', { teams: [{ id: 'band', name: 'Band', ownerId: 'otto', members: { adam: 'admin', rita: 'write' } }] });
    const c = client();
    const name = `${film}/document:${ids.doc}`;
    const open = {};
    for (const who of ['will', 'rita', 'cora', 'adam']) open[who] = c.open(name, await ticketOf(base(), who));
    await Promise.all(Object.values(open).map((channel) => channel.settled));
    const steps = [
      // the team moved into, each account's channel after the move: kept, or its new scope or reason
      ['band', { will: 'kept', rita: 'read-write', cora: 'forbidden', adam: 'kept' }],
      [null, { will: 'forbidden', rita: 'forbidden', adam: 'kept' }],
    ];
    for (const [teamId, expected] of steps) {
      for (const who of Object.keys(expected)) open[who].events.closed = 0;
      assert.equal((await api(base(), 'adam', 'POST', `/api/projects/${film}/team`, { teamId })).status, 204, String(teamId));
      const moved = Object.keys(expected).filter((who) => expected[who] !== 'kept');
      await waitFor(() => moved.every((who) => open[who].events.closed === 1), `the channels closed by the move to ${teamId}`);
      await settle();
      assert.equal(c.socket.status, 'connected');
      for (const [who, after] of Object.entries(expected)) {
        if (after === 'kept') assert.equal(open[who].events.closed, 0, `${teamId} ${who}`);
        else assert.equal(await authoriseAgain(c, open[who]), after, `${teamId} ${who}`);
      }
    }
  });

  test('the member API refuses callers, roles and members it may not change', async () => {
    const cases = [
      ['will', 'PUT', 'crew', 'rita', { role: 'write' }, 403, 'forbidden'],
      ['otto', 'PUT', 'crew', 'rita', { role: 'write' }, 403, 'forbidden'],
      ['adam', 'PUT', 'nope', 'rita', { role: 'write' }, 404, 'not_found'],
      ['adam', 'PUT', 'crew', 'rita', { role: 'owner' }, 400, 'invalid_input'],
      ['adam', 'PUT', 'crew', 'rita', { role: 'lesen' }, 400, 'invalid_input'],
      ['adam', 'PUT', 'crew', 'ana', { role: 'read' }, 400, 'invalid_input'],
      ['adam', 'PUT', 'crew', 'nobody', { role: 'read' }, 404, 'not_found'],
      ['adam', 'DELETE', 'crew', 'otto', undefined, 404, 'not_found'],
      ['adam', 'DELETE', 'crew', 'ana', undefined, 404, 'not_found'],
    ];
    for (const [who, method, team, member, body, status, error] of cases) {
      const answer = await api(base(), who, method, `/api/teams/${team}/members/${member}`, body);
      assert.deepEqual([answer.status, answer.body.error], [status, error], `${who} ${method} ${team} ${member}`);
    }
    assert.equal((await api(base(), 'adam', 'PUT', '/api/teams/crew/members/otto', { role: 'comment' })).status, 204);
    const roles = (await api(base(), 'otto', 'GET', '/api/projects')).body.projects.map((p) => [p.id, p.role]);
    assert.deepEqual(roles.sort(), [[film, 'comment'], [ids.series, 'owner']].sort());
  });

  test('documents of different channels stay apart, also across a new Yjs document', async () => {
    const c = client();
    const first = c.open(`${film}/document:${ids.doc}`, await ticketOf(base(), 'will'));
    await first.settled;
    await waitFor(() => first.events.synced, 'in step');
    first.doc.getText('t').insert(0, 'Szene 1');
    await waitFor(async () => (await storedText(`${film}/document:${ids.doc}`)) === 'Szene 1', 'stored');
    const fresh = new Y.Doc();
    const later = client().open(`${film}/document:${ids.doc}`, await ticketOf(base(), 'rita'), { doc: fresh });
    await waitFor(() => text(later.doc) === 'Szene 1', 'a later client gets the state');
    assert.equal(await storedText(`${film}/document:${ids.other}`), null);
  });
});
