// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { I18nextProvider } from 'react-i18next';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createTextService } from '../i18n/textService';
import { AccountError } from '../shell/errors';
import { AccountStoreProvider } from './AccountContext';
import { ExpiredNotice } from './AccountMenu';
import { fakeAccount } from '../app/testSupport';
import { createAccountStore, type AccountStore } from './accountStore';
import { defaultAccountStatus } from './records';
import { SignInScreen } from './SignInScreen';
import { Button } from '../shell/controls';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const adapter = () => fakeAccount(defaultAccountStatus);

const buttonNamed = (name: string) =>
  [...document.querySelectorAll('button')].find((button) => button.textContent === name) ?? null;

describe('sign-in screen', () => {
  let container: HTMLDivElement;
  let root: Root;

  beforeEach(() => {
    container = document.createElement('div');
    document.body.append(container);
    root = createRoot(container);
  });

  afterEach(() => {
    act(() => root.unmount());
    container.remove();
  });

  async function mount(store: AccountStore, view = <SignInScreen />) {
    const texts = await createTextService('de');
    await act(async () => {
      root.render(
        <I18nextProvider i18n={texts}>
          <AccountStoreProvider store={store}>{view}</AccountStoreProvider>
        </I18nextProvider>,
      );
    });
  }

  it('offers the sign-in and shows the product name', async () => {
    const account = adapter();
    await mount(createAccountStore(account, { user: null, expired: false }));
    expect(document.querySelector('#sign-in-title')?.textContent).toBe('Willkommen bei Quillhaven');
    expect(document.querySelector('[role="alert"]')).toBeNull();
    await act(async () => buttonNamed('Im Browser anmelden')?.click());
    expect(account.signIn).toHaveBeenCalledTimes(1);
    expect(document.querySelector('[role="status"]')?.textContent).toBe('Warte auf deine Anmeldung im Browser …');
    await act(async () => buttonNamed('Abbrechen')?.click());
    expect(account.cancelSignIn).toHaveBeenCalledTimes(1);
  });

  it('shows the link once the back end announced it', async () => {
    const store = createAccountStore(adapter(), { user: null, expired: false });
    store.setState({ signingIn: true, link: 'http://127.0.0.1:9/desktop-login?port=1' });
    await mount(store);
    const input = document.querySelector('input');
    expect(input?.readOnly).toBe(true);
    expect(input?.value).toBe('http://127.0.0.1:9/desktop-login?port=1');
    expect(buttonNamed('Link kopieren')).not.toBeNull();
    expect(buttonNamed('Im Browser anmelden')).toBeNull();
  });

  it.each([
    [
      'network',
      'Der Quillhaven-Server ist gerade nicht erreichbar. Prüfe deine Internetverbindung und versuch es noch einmal.',
    ],
    ['unauthorized', 'Die Anmeldung hat nicht geklappt: Der Server hat die Anmeldung nicht angenommen.'],
  ] as const)('words a %s failure', async (code, text) => {
    const store = createAccountStore(adapter(), { user: null, expired: false });
    store.setState({ error: new AccountError(code, 'Der Server hat die Anmeldung nicht angenommen.') });
    await mount(store);
    expect(document.querySelector('[role="alert"]')?.textContent).toBe(text);
  });

  it.each([
    ['the sign-in screen', <SignInScreen />],
    ['the expired-sign-in notice', <ExpiredNotice />],
  ])('%s offers the link to open by hand while the browser sign-in waits', async (_where, view) => {
    const store = createAccountStore(adapter(), { user: null, expired: true });
    await mount(store, view);
    expect(document.querySelector('input')).toBeNull();
    await act(async () => store.setState({ signingIn: true, link: null }));
    expect(document.querySelector('input')).toBeNull();
    await act(async () => store.setState({ link: 'http://127.0.0.1:9/desktop-login?port=2' }));
    expect(container.textContent).toContain('Hat sich kein Browserfenster geöffnet? Dann öffne diesen Link:');
    expect(document.querySelector('input')?.value).toBe('http://127.0.0.1:9/desktop-login?port=2');
    expect(buttonNamed('Link kopieren')).not.toBeNull();
    await act(async () => store.setState({ signingIn: false, link: null }));
    expect(document.querySelector('input')).toBeNull();
  });

  it('draws its primary button with every class of the shared primary button', async () => {
    await mount(createAccountStore(adapter(), { user: null, expired: false }));
    const signIn = buttonNamed('Im Browser anmelden')!;
    const probe = document.createElement('div');
    document.body.append(probe);
    const probeRoot = createRoot(probe);
    await act(async () => probeRoot.render(<Button variant="primary">x</Button>));
    expect(signIn.getAttribute('data-variant')).toBe('primary');
    const shared = [...probe.querySelector('button')!.classList];
    expect(shared.length).toBeGreaterThan(1);
    expect([...signIn.classList].filter((name) => shared.includes(name))).toEqual(shared);
    act(() => probeRoot.unmount());
    probe.remove();
  });

  it('shows the expired notice only while the sign-in expired', async () => {
    const store = createAccountStore(adapter(), { user: { id: 'u', name: 'A', email: 'e' }, expired: false });
    await mount(store, <ExpiredNotice />);
    expect(container.textContent).toBe('');
    await act(async () => store.setState({ expired: true }));
    expect(container.textContent).toContain('Deine Anmeldung auf diesem Gerät ist abgelaufen.');
    await act(async () => buttonNamed('Neu anmelden')?.click());
    expect(container.textContent).toContain('Warte auf deine Anmeldung im Browser …');
    expect(buttonNamed('Abbrechen')).not.toBeNull();
  });
});
