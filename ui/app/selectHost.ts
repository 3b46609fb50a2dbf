/**
 * Host selection: the desktop adapters when the page runs inside the desktop host. This build
 * carries no other host; outside the desktop host selection fails and the start shows its
 * failure text.
 */
import type { HostBridge } from '../shell/bridge';
import { createPlatformAdapter, type PlatformAdapter } from '../shell/platformAdapter';
import { createStorageAdapter, type StorageAdapter } from '../shell/storageAdapter';
import { createAccountAdapter, type AccountAdapter } from '../account/accountAdapter';
import type { AccountStore } from '../account/accountStore';
import { createDesktopCloud, type CloudService } from '../cloud/cloudService';
import { createServerFrame, type MailLanguage } from '../shell/serverAdapter';
import type { ProofService } from '../writing/proof/proofService';
import type { TeamService } from '../sendouts/teamService';
import type { AvailabilityService } from '../production/availabilityService';
import type { ServerAdapter } from './stores';

export const noHostMessage = 'This page runs outside the desktop host.';

/** Answers the signed-in user's id: null until it is attached to the account store. */
export class Owner {
  private source: AccountStore | null = null;
  id(): string | null {
    return this.source?.getState().user?.id ?? null;
  }
  attach(store: AccountStore): void {
    this.source = store;
  }
}

export type HostSelection = {
  storage: StorageAdapter;
  platform: PlatformAdapter;
  account: AccountAdapter;
  cloud: CloudService;
  server: ServerAdapter;
  browser: null;
  owner: Owner;
};

export function selectHost(bridge: HostBridge | null, mailLanguage: () => MailLanguage): HostSelection {
  if (!bridge) throw new Error(noHostMessage);
  return {
    storage: createStorageAdapter(bridge),
    platform: createPlatformAdapter(bridge),
    account: createAccountAdapter(bridge),
    cloud: createDesktopCloud(bridge),
    server: {
      ...createServerFrame(mailLanguage),
      ...lazyTeamService(bridge, mailLanguage),
      proof: lazyProofService(bridge),
      availability: lazyAvailabilityService(bridge, mailLanguage),
    },
    browser: null,
    owner: new Owner(),
  };
}

/** "en" when the text service resolved English, else "de"; "de" before it exists. */
export function mailLanguageOf(resolved: string | null | undefined): MailLanguage {
  return resolved === 'en' ? 'en' : 'de';
}

/** The proof service's code and its reply records load with its first call, not with the start. */
function lazyProofService(bridge: HostBridge): ProofService {
  let loaded: Promise<ProofService> | null = null;
  const service = () => (loaded ??= import('../writing/proof/proofService').then((m) => m.createProofService(bridge)));
  return {
    stamp: (request) => service().then((s) => s.stamp(request)),
    stamps: (projectId, documentId) => service().then((s) => s.stamps(projectId, documentId)),
    create: (request) => service().then((s) => s.create(request)),
    list: (projectId, documentId) => service().then((s) => s.list(projectId, documentId)),
    load: (id) => service().then((s) => s.load(id)),
    withdraw: (id) => service().then((s) => s.withdraw(id)),
  };
}

/** The team service's code and its reply records load with its first call, as the proof service's do. */
function lazyTeamService(bridge: HostBridge, mailLanguage: () => MailLanguage): TeamService {
  let loaded: Promise<TeamService> | null = null;
  const service = () => (loaded ??= import('../sendouts/teamService').then((m) => m.createTeamService(bridge, mailLanguage)));
  return {
    send: (request) => service().then((s) => s.send(request)),
    sendouts: (projectId) => service().then((s) => s.sendouts(projectId)),
    withdraw: (id) => service().then((s) => s.withdraw(id)),
    teamMembers: (teamId) => service().then((s) => s.teamMembers(teamId)),
    notifyMentions: (request) => service().then((s) => s.notifyMentions(request)),
  };
}

/** The availability service loads with its first call, as the team service does. */
function lazyAvailabilityService(bridge: HostBridge, mailLanguage: () => MailLanguage): AvailabilityService {
  let loaded: Promise<AvailabilityService> | null = null;
  const service = () =>
    (loaded ??= import('../production/availabilityService').then((m) => m.createAvailabilityService(bridge, mailLanguage)));
  return {
    ask: (ask) => service().then((s) => s.ask(ask)),
    requests: (projectId) => service().then((s) => s.requests(projectId)),
    withdraw: (id) => service().then((s) => s.withdraw(id)),
  };
}
