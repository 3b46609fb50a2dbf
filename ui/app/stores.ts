/**
 * The services object and the stores object: one of each per page, built once at start and
 * never replaced.
 */
import type { PlatformAdapter } from '../platformAdapter';
import type { Settings } from '../settings';
import { createSettingsStore, type SettingsStore } from '../settingsStore';
import type { StorageAdapter } from '../storageAdapter';
import type { AccountAdapter } from '../../account/accountAdapter';
import { createAccountStore, type AccountStore } from '../../account/accountStore';
import type { AccountStatus } from '../../account/records';
import type { CloudAdapter } from '../stubs/cloudAdapter';
import { createLibraryStore, type LibraryStore } from '../../library/libraryStore';
import type { ServerAdapter } from '../stubs/serverAdapter';
import { createWorkspaceStore, type WorkspaceStore } from '../../library/workspaceStore';
import { createUiStore, type UiStore } from './uiStore';

export type Services = {
  storage: StorageAdapter;
  platform: PlatformAdapter;
  account: AccountAdapter;
  cloud: CloudAdapter;
  server: ServerAdapter;
};

export type Stores = {
  settings: SettingsStore;
  library: LibraryStore;
  workspace: WorkspaceStore;
  ui: UiStore;
  account: AccountStore;
};

/** The account adapter's host tag; only the browser host's is "web". */
const accountKind = (account: AccountAdapter): string => account.kind;

export function createStores(services: Services, settings: Settings, status: AccountStatus): Stores {
  return {
    settings: createSettingsStore(services.storage, settings),
    library: createLibraryStore(services.storage),
    workspace: createWorkspaceStore(services.storage),
    ui: createUiStore(),
    account: createAccountStore(services.account, status),
  };
}
