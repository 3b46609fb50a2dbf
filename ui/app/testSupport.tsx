/**
 * Test support for component tests in jsdom: rendering with act, and a frame harness with the
 * real text service, real stores over scripted adapters, and the app contexts.
 */
import type { ReactNode } from 'react';
import { I18nextProvider } from 'react-i18next';
import { vi } from 'vitest';
import { createTextService, type Language } from '../i18n/textService';
import type { PlatformAdapter } from '../shell/platformAdapter';
import type { Settings } from '../shell/settings';
import { normalizeSettings } from './settings';
import type { StorageAdapter } from '../shell/storageAdapter';
import { projectStructure } from '../shell/testing/records';
import { fakeBridge } from '../shell/testing/fakeBridge';
import { createProofService, type ProofService } from '../writing/proof/proofService';
import { createTeamService, type TeamService } from '../sendouts/teamService';
import { createAvailabilityService, type AvailabilityService } from '../production/availability/availabilityService';
import { AccountStoreProvider } from '../account/AccountContext';
import type { AccountAdapter } from '../account/accountAdapter';
import type { AccountStatus } from '../account/records';
import { AppProvider } from './AppProvider';
import { createStores } from './stores';
import { type Services, type Stores } from '../shell/services';
import { createUnavailableCloud, type CloudService } from '../cloud/cloudService';

import { render } from '../shell/testing/render';
import './slots';
import './exportMenu';
import './cloud';
import type { YStorage } from '../documents/yDocPersistence';

export { render, settle, settleUntil, type Rendered } from '../shell/testing/render';

/** Renders hooks over the shared documents, which read nothing of the services but the storage. */
export function renderWithStorage(storage: YStorage, children: ReactNode) {
  const services = { storage } as unknown as Services;
  return render(
    <AppProvider services={services} stores={{} as Stores}>
      {children}
    </AppProvider>,
  );
}

export function fakePlatform(overrides: Partial<PlatformAdapter> = {}): PlatformAdapter {
  return {
    kind: 'desktop',
    showMainWindow: vi.fn(async () => undefined),
    setNativeTheme: vi.fn(async () => undefined),
    setWindowTitle: vi.fn(async () => undefined),
    onCloseRequested: vi.fn(() => () => undefined),
    forceClose: vi.fn(async () => undefined),
    saveFile: vi.fn(async () => ({ saved: false as const })),
    openFile: vi.fn(async () => null),
    checkForUpdate: vi.fn(async () => null),
    openUpdateDownload: vi.fn(async () => null),
    installUpdate: vi.fn(async () => undefined),
    openLink: vi.fn(async () => undefined),
    ...overrides,
  };
}

export function fakeAccount(status: AccountStatus): AccountAdapter {
  return {
    kind: 'desktop',
    status: vi.fn(async () => status),
    refresh: vi.fn(async () => status),
    signIn: vi.fn(() => new Promise<never>(() => undefined)),
    cancelSignIn: vi.fn(async () => undefined),
    signOut: vi.fn(async () => undefined),
    openPage: vi.fn(async () => undefined),
  };
}

export type Harness = { services: Services; stores: Stores; wrap(children: ReactNode): ReactNode };

export async function frameHarness(
  options: {
    platform?: PlatformAdapter;
    storage?: StorageAdapter;
    proof?: ProofService;
    cloud?: CloudService;
    team?: TeamService;
    availability?: AvailabilityService;
    settings?: Partial<Settings>;
    status?: AccountStatus;
    language?: Language;
  } = {},
): Promise<Harness> {
  const status = options.status ?? { user: { id: 'u1', name: 'Ada', email: 'ada@example.invalid' }, expired: false };
  const storage = options.storage ?? ({
    kind: 'desktop',
    setSetting: vi.fn(async () => undefined),
    // The library and the project route read these on mount: an empty library, and any project
    // opens as an empty film titled "Nachtzug".
    listProjects: vi.fn(async () => []),
    getAppInfo: vi.fn(async () => ({ version: '0', libraryDir: '', projectsDir: '', legacyLibraryPending: false })),
    openProject: vi.fn(async (id: string) => projectStructure(id, { createdAt: 0, updatedAt: 0 })),
    closeProject: vi.fn(async () => undefined),
  } as unknown as StorageAdapter);
  const services: Services = {
    storage,
    platform: options.platform ?? fakePlatform(),
    account: fakeAccount(status),
    // Without a cloud of the test's own, the cloud is absent and no sync starts.
    cloud: options.cloud ?? createUnavailableCloud(),
    // Without services of the test's own, every team-service, proof and availability command is refused as unknown.
    server: {
      available: true,
      language: () => 'de',
      ...(options.team ?? createTeamService(fakeBridge().bridge, () => 'de')),
      proof: options.proof ?? createProofService(fakeBridge().bridge),
      availability: options.availability ?? createAvailabilityService(fakeBridge().bridge, () => 'de'),
    },
  };
  const stores = createStores(services, { ...normalizeSettings({}, 1440), ...options.settings }, status);
  const texts = await createTextService(options.language ?? 'de');
  return {
    services,
    stores,
    wrap: (children) => (
      <I18nextProvider i18n={texts}>
        <AppProvider services={services} stores={stores}>
          <AccountStoreProvider store={stores.account}>{children}</AccountStoreProvider>
        </AppProvider>
      </I18nextProvider>
    ),
  };
}

/** jsdom has no `matchMedia`: a stand-in that matches no query (a wide window), set once. */
export function stubMatchMedia(): void {
  window.matchMedia ??= ((query: string) => ({
    matches: false,
    media: query,
    addEventListener: () => undefined,
    removeEventListener: () => undefined,
  })) as unknown as typeof window.matchMedia;
}
