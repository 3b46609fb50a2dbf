/**
 * Builds the page's stores object, once at start; it is never replaced. Its type and the
 * services' type live in `shell/services`, where each area declares its members.
 */
import type { Settings } from '../shell/settings';
import type { Services, Stores } from '../shell/services';
import { createSettingsStore } from '../shell/settingsStore';
import { createUiStore } from '../shell/uiStore';
import { createAccountStore } from '../account/accountStore';
import type { AccountStatus } from '../account/records';
import { createLibraryStore } from '../library/libraryStore';
import { createWorkspaceStore } from '../documents/workspaceStore';

export function createStores(services: Services, settings: Settings, status: AccountStatus): Stores {
  return {
    settings: createSettingsStore(services.storage, settings),
    library: createLibraryStore(services.storage),
    workspace: createWorkspaceStore(services.storage),
    ui: createUiStore(),
    account: createAccountStore(services.account, status),
  };
}
