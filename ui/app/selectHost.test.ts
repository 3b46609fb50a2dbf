import { describe, expect, it } from 'vitest';
import type { AccountAdapter } from '../account/accountAdapter';
import { createAccountStore } from '../account/accountStore';
import type { AccountUser } from '../account/records';
import { FakeHost } from '../shell/testing/fakeBridge';
import { createHostBridge } from '../shell/bridge';
import { selectHost, type HostSelection } from './selectHost';

const user: AccountUser = { id: 'u1', name: 'Ida', email: 'ida@example.de' };
const refused = { code: 'unauthorized', message: 'Die Anmeldung gilt nicht mehr. Bitte melde dich wieder an.' };

function host(failure: unknown, signedIn = true) {
  const fake = new FakeHost();
  for (const command of ['server_sendouts', 'server_team_members', 'proof_stamps', 'server_availability_requests']) fake.fail(command, failure);
  const selection = selectHost(createHostBridge(fake), () => 'de');
  const account = createAccountStore({} as AccountAdapter, { user: signedIn ? user : null, expired: false });
  selection.owner.attach(account);
  return { selection, account };
}

const calls: [string, (server: HostSelection['server']) => Promise<unknown>][] = [
  ['the send-out list', (server) => server.sendouts('p1')],
  ['the team members', (server) => server.teamMembers('t1')],
  ['the writing proofs', (server) => server.proof.stamps('p1', 'd1')],
  ['the availability requests', (server) => server.availability.requests('p1')],
];

describe('a session the online service refuses', () => {
  it.each(calls)('refused at %s marks the sign-in as expired', async (_name, call) => {
    const { selection, account } = host(refused);
    await expect(call(selection.server)).rejects.toMatchObject({ code: 'unauthorized' });
    expect(account.getState()).toMatchObject({ user, expired: true });
  });

  it.each(calls)('other failures at %s leave the sign-in as it is', async (_name, call) => {
    const { selection, account } = host({ code: 'network', message: 'Keine Verbindung.' });
    await expect(call(selection.server)).rejects.toMatchObject({ code: 'network' });
    expect(account.getState().expired).toBe(false);
  });

  it('without anyone signed in nothing expires', async () => {
    const { selection, account } = host(refused, false);
    await expect(selection.server.sendouts('p1')).rejects.toMatchObject({ code: 'unauthorized' });
    expect(account.getState()).toMatchObject({ user: null, expired: false });
  });
});
