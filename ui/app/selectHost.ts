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
import { ServerError } from '../shell/errors';
import { createServerFrame, type MailLanguage } from '../shell/serverAdapter';
import type { ProofService } from '../writing/proof/proofService';
import type { TeamService } from '../sendouts/teamService';
import type { AvailabilityService } from '../production/availability/availabilityService';
import type { ServerAdapter } from '../shell/services';

export const noHostMessage = 'This page runs outside the desktop host.';

/**
 * The signed-in user as the services see it: its id (null until attached to the account store),
 * and the account told when a service refuses the session.
 */
export class Owner {
  private source: AccountStore | null = null;
  id(): string | null {
    return this.source?.getState().user?.id ?? null;
  }
  attach(store: AccountStore): void {
    this.source = store;
  }
  /** A service's call failed; a refused session marks the sign-in as expired, as the account's own check does. */
  failed(failure: unknown): void {
    if (failure instanceof ServerError && failure.code === 'unauthorized') this.source?.getState().markExpired();
  }
  /** The call's result; a refused session is told to the account first. */
  watch<T>(call: Promise<T>): Promise<T> {
    return call.catch((failure: unknown) => {
      this.failed(failure);
      throw failure;
    });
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
  const owner = new Owner();
  return {
    storage: createStorageAdapter(bridge),
    platform: createPlatformAdapter(bridge),
    account: createAccountAdapter(bridge),
    cloud: createDesktopCloud(bridge),
    server: {
      ...createServerFrame(mailLanguage),
      ...lazyTeamService(bridge, mailLanguage, owner),
      proof: lazyProofService(bridge, owner),
      availability: lazyAvailabilityService(bridge, mailLanguage, owner),
    },
    browser: null,
    owner,
  };
}

/** "en" when the text service resolved English, else "de"; "de" before it exists. */
export function mailLanguageOf(resolved: string | null | undefined): MailLanguage {
  return resolved === 'en' ? 'en' : 'de';
}

/** The proof service's code and its reply records load with its first call, not with the start. */
function lazyProofService(bridge: HostBridge, owner: Owner): ProofService {
  let loaded: Promise<ProofService> | null = null;
  const service = () => (loaded ??= import('../writing/proof/proofService').then((m) => m.createProofService(bridge)));
  return {
    stamp: (request) => owner.watch(service().then((s) => s.stamp(request))),
    stamps: (projectId, documentId) => owner.watch(service().then((s) => s.stamps(projectId, documentId))),
    create: (request) => owner.watch(service().then((s) => s.create(request))),
    list: (projectId, documentId) => owner.watch(service().then((s) => s.list(projectId, documentId))),
    load: (id) => owner.watch(service().then((s) => s.load(id))),
    withdraw: (id) => owner.watch(service().then((s) => s.withdraw(id))),
  };
}

/** The team service's code and its reply records load with its first call, as the proof service's do. */
function lazyTeamService(bridge: HostBridge, mailLanguage: () => MailLanguage, owner: Owner): TeamService {
  let loaded: Promise<TeamService> | null = null;
  const service = () => (loaded ??= import('../sendouts/teamService').then((m) => m.createTeamService(bridge, mailLanguage)));
  return {
    send: (request) => owner.watch(service().then((s) => s.send(request))),
    sendouts: (projectId) => owner.watch(service().then((s) => s.sendouts(projectId))),
    withdraw: (id) => owner.watch(service().then((s) => s.withdraw(id))),
    teamMembers: (teamId) => owner.watch(service().then((s) => s.teamMembers(teamId))),
    notifyMentions: (request) => owner.watch(service().then((s) => s.notifyMentions(request))),
  };
}

/** The availability service loads with its first call, as the team service does. */
function lazyAvailabilityService(bridge: HostBridge, mailLanguage: () => MailLanguage, owner: Owner): AvailabilityService {
  let loaded: Promise<AvailabilityService> | null = null;
  const service = () =>
    (loaded ??= import('../production/availability/availabilityService').then((m) => m.createAvailabilityService(bridge, mailLanguage)));
  return {
    ask: (ask) => owner.watch(service().then((s) => s.ask(ask))),
    requests: (projectId) => owner.watch(service().then((s) => s.requests(projectId))),
    withdraw: (id) => owner.watch(service().then((s) => s.withdraw(id))),
  };
}
