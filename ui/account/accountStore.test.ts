import { describe, expect, it, vi } from 'vitest';
import { AccountError } from '../shell/errors';
import type { AccountAdapter } from './accountAdapter';
import { createAccountStore, readStartStatus } from './accountStore';
import type { AccountUser } from './records';

const alex = { id: 'u-1', name: 'Alex', email: 'alex@example.invalid' };

/** An adapter whose sign-in the test finishes by hand. */
function fakeAccount() {
  let finish: { resolve(user: AccountUser): void; reject(e: unknown): void; onLink(link: string): void } | null = null;
  const account: AccountAdapter = {
    kind: 'desktop',
    status: vi.fn(async () => ({ user: null, expired: false })),
    refresh: vi.fn(async () => ({ user: alex, expired: true })),
    signIn: vi.fn(
      (onLink: (link: string) => void) =>
        new Promise<AccountUser>((resolve, reject) => {
          finish = { resolve, reject, onLink };
        }),
    ),
    cancelSignIn: vi.fn(async () => undefined),
    signOut: vi.fn(async () => undefined),
    openPage: vi.fn(async () => undefined),
  };
  return { account, finish: () => finish! };
}

describe('account store', () => {
  it('runs one sign-in at a time and shows its link while it waits', async () => {
    const { account, finish } = fakeAccount();
    const store = createAccountStore(account, { user: null, expired: true });
    const first = store.getState().signIn();
    const second = store.getState().signIn();
    expect(account.signIn).toHaveBeenCalledTimes(1);
    expect(store.getState()).toMatchObject({ signingIn: true, link: null, error: null });
    finish().onLink('http://127.0.0.1:1/desktop-login');
    expect(store.getState().link).toBe('http://127.0.0.1:1/desktop-login');
    finish().resolve(alex);
    await Promise.all([first, second]);
    expect(store.getState()).toMatchObject({ user: alex, expired: false, signingIn: false, link: null, error: null });
  });

  it.each([
    ['cancelled', null],
    ['network', 'network'],
    ['unauthorized', 'unauthorized'],
  ] as const)('a sign-in failing with %s leaves error %s', async (code, shown) => {
    const { account, finish } = fakeAccount();
    const store = createAccountStore(account, { user: null, expired: false });
    const running = store.getState().signIn();
    finish().reject({ code, message: 'm' });
    await running;
    expect(store.getState().signingIn).toBe(false);
    expect(store.getState().error?.code ?? null).toBe(shown);
    if (shown) expect(store.getState().error).toBeInstanceOf(AccountError);
  });

  it('drops a refresh that answers while a sign-in runs', async () => {
    const { account, finish } = fakeAccount();
    const store = createAccountStore(account, { user: null, expired: false });
    const running = store.getState().signIn();
    await store.getState().refresh();
    expect(store.getState()).toMatchObject({ user: null, expired: false });
    finish().reject({ code: 'cancelled', message: '' });
    await running;
    await store.getState().refresh();
    expect(store.getState()).toMatchObject({ user: alex, expired: true });
    vi.mocked(account.refresh).mockRejectedValueOnce(new AccountError('network', 'offline'));
    await store.getState().refresh();
    expect(store.getState()).toMatchObject({ user: alex, expired: true });
  });

  it('signs out only when the back end did', async () => {
    const { account } = fakeAccount();
    const store = createAccountStore(account, { user: alex, expired: true });
    vi.mocked(account.signOut).mockRejectedValueOnce(new AccountError('internal', 'Anmeldeinformationsspeicher: x'));
    await expect(store.getState().signOut()).rejects.toMatchObject({ code: 'internal' });
    expect(store.getState()).toMatchObject({ user: alex, expired: true });
    await store.getState().signOut();
    expect(store.getState()).toMatchObject({ user: null, expired: false, error: null });
  });

  it('ignores failures of cancelling and of opening pages', async () => {
    const { account } = fakeAccount();
    vi.mocked(account.cancelSignIn).mockRejectedValueOnce(new Error('x'));
    vi.mocked(account.openPage).mockRejectedValueOnce(new Error('x'));
    const store = createAccountStore(account, { user: alex, expired: false });
    await expect(store.getState().cancelSignIn()).resolves.toBeUndefined();
    await expect(store.getState().openPage('account')).resolves.toBeUndefined();
    expect(account.openPage).toHaveBeenCalledWith('account');
  });

  it('starts from the default status when the first read fails', async () => {
    const { account } = fakeAccount();
    vi.mocked(account.status).mockRejectedValueOnce(new AccountError('internal', 'x'));
    const log = { error: vi.fn() };
    await expect(readStartStatus(account, log)).resolves.toEqual({ user: null, expired: false });
    expect(log.error).toHaveBeenCalledWith('Account status could not be read.', expect.anything());
  });
});
