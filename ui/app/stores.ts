/**
 * The services object and the stores object: one of each per page, built once at start and
 * never replaced.
 */
import type { PlatformAdapter } from '../shell/platformAdapter';
import type { Settings } from '../shell/settings';
import { createSettingsStore, type SettingsStore } from '../shell/settingsStore';
import type { StorageAdapter } from '../shell/storageAdapter';
import type { AccountAdapter } from '../account/accountAdapter';
import { createAccountStore, type AccountStore } from '../account/accountStore';
import type { AccountStatus } from '../account/records';
import type { CloudService } from '../cloud/cloudService';
import { createLibraryStore, type LibraryStore } from '../library/libraryStore';
import type { ServerFrame } from '../shell/serverAdapter';
import type { TeamService } from '../sendouts/teamService';
import type { ProofService } from '../writing/proof/proofService';
import type { AvailabilityService } from '../production/availabilityService';
import { createWorkspaceStore, type WorkspaceStore } from '../library/workspaceStore';
import { createUiStore, type UiStore } from './uiStore';

/** The desktop `server` object: the frame's part and the members of the areas that use the service. */
export type ServerAdapter = ServerFrame & TeamService & { proof: ProofService; availability: AvailabilityService };

export type Services = {
  storage: StorageAdapter;
  platform: PlatformAdapter;
  account: AccountAdapter;
  cloud: CloudService;
  server: ServerAdapter;
};

export type Stores = {
  settings: SettingsStore;
  library: LibraryStore;
  workspace: WorkspaceStore;
  ui: UiStore;
  account: AccountStore;
};

export function createStores(services: Services, settings: Settings, status: AccountStatus): Stores {
  return {
    settings: createSettingsStore(services.storage, settings),
    library: createLibraryStore(services.storage),
    workspace: createWorkspaceStore(services.storage),
    ui: createUiStore(),
    account: createAccountStore(services.account, status),
  };
}
