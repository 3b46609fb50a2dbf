import { describe, expect, it } from 'vitest';
import { createHostBridge } from '../shell/bridge';
import { AccountError } from '../shell/errors';
import { FakeHost } from '../shell/testing/fakeBridge';
import { createAccountAdapter, signInUrlEvent } from './accountAdapter';

const alex = { id: 'u-1', name: 'Alex', email: 'alex@example.invalid' };

function setup() {
  const host = new FakeHost();
  return { host, account: createAccountAdapter(createHostBridge(host)) };
}

describe('account adapter', () => {
  it('checks the status replies against their record', async () => {
    const { host, account } = setup();
    host.reply('account_status', { user: alex, expired: false });
    await expect(account.status()).resolves.toEqual({ user: alex, expired: false });
    host.reply('account_refresh', { user: { id: 'u' }, expired: false });
    await expect(account.refresh()).rejects.toEqual(new AccountError('internal', 'Unerwartete Antwort von account_refresh.'));
    host.reply('account_status', { user: null });
    await expect(account.status()).rejects.toMatchObject({ code: 'internal', message: 'Unerwartete Antwort von account_status.' });
  });

  it.each([
    ['a user without an e-mail address', { user: { id: 'u', name: 'Alex' }, expired: false }],
    ['a user that is a list', { user: [], expired: false }],
    ['no user at all', { expired: false }],
    ['an expiry as text', { user: null, expired: 'false' }],
    ['a list', [{ user: null, expired: false }]],
    ['null', null],
  ])('refuses a status with %s', async (_name, reply) => {
    const { host, account } = setup();
    host.reply('account_status', reply);
    await expect(account.status()).rejects.toEqual(new AccountError('internal', 'Unerwartete Antwort von account_status.'));
  });

  it('answers only the fields of the status and the user', async () => {
    const { host, account } = setup();
    host.reply('account_status', { user: { ...alex, plan: 'team' }, expired: true, since: 1 });
    await expect(account.status()).resolves.toStrictEqual({ user: alex, expired: true });
    host.reply('account_sign_in', { ...alex, token: 'secret' });
    await expect(account.signIn(() => {})).resolves.toStrictEqual(alex);
  });

  it.each([
    ['a kept code', { code: 'network', message: 'offline' }, 'network', 'offline'],
    ['a foreign code', { code: 'too_large', message: 'zu groß' }, 'internal', 'zu groß'],
    ['a refusal text', 'Command account_refresh not found', 'internal', 'Command account_refresh not found'],
  ])('turns %s into an AccountError', async (_name, failure, code, message) => {
    const { host, account } = setup();
    host.fail('account_refresh', failure);
    const error = await account.refresh().catch((e: unknown) => e);
    expect(error).toBeInstanceOf(AccountError);
    expect(error).toMatchObject({ code, message });
  });

  it('listens for the sign-in address before it starts the sign-in, and stops afterwards', async () => {
    const { host, account } = setup();
    let release!: () => void;
    host.listenGate = new Promise((resolve) => (release = resolve));
    const links: string[] = [];
    let listenersAtStart = -1;
    host.on('account_sign_in', () => {
      listenersAtStart = host.listenerCount(signInUrlEvent);
      host.emit(signInUrlEvent, 'http://127.0.0.1:1/desktop-login?port=2');
      host.emit(signInUrlEvent, 42);
      return alex;
    });
    const running = account.signIn((link) => links.push(link));
    await Promise.resolve();
    expect(host.commandsCalled()).toEqual([]);
    release();
    await expect(running).resolves.toEqual(alex);
    expect(listenersAtStart).toBe(1);
    expect(links).toEqual(['http://127.0.0.1:1/desktop-login?port=2']);
    expect(host.listenerCount(signInUrlEvent)).toBe(0);

    host.fail('account_sign_in', { code: 'cancelled', message: 'Die Anmeldung wurde abgebrochen.' });
    await expect(account.signIn(() => undefined)).rejects.toMatchObject({ code: 'cancelled' });
    expect(host.listenerCount(signInUrlEvent)).toBe(0);
  });

  it('sends the page name and accepts any reply of the plain commands', async () => {
    const { host, account } = setup();
    host.reply('account_open_page', null).reply('account_sign_out', null).reply('account_cancel_sign_in', 'x');
    await account.openPage('teams');
    await account.signOut();
    await account.cancelSignIn();
    expect(host.calls).toEqual([
      { cmd: 'account_open_page', args: { page: 'teams' } },
      { cmd: 'account_sign_out', args: {} },
      { cmd: 'account_cancel_sign_in', args: {} },
    ]);
    expect(account.kind).toBe('desktop');
  });
});
