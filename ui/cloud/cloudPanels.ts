/** The small rules the cloud panels share: sizes, failure texts and the teams a project may go to. */
import type { TFunction } from 'i18next';
import { branding } from '../i18n/branding';
import { tookTooLong, type CloudError } from './cloudError';
import type { CloudOverview, CloudTeam } from './records';
import { ownedCount, roleAtLeast } from './roles';

/** The limit of cloud projects shown before any overview has arrived. */
export const defaultCloudLimit = 5;

const megabyte = 1_048_576;

/** A size in megabytes of 1 048 576 bytes: one fraction digit at most below 10, none from 10 on. */
export function formatMegabytes(bytes: number, locale: string): string {
  const megabytes = bytes / megabyte;
  const digits = megabytes < 10 ? 1 : 0;
  // Rounded first, so that 9.96 MB reads "10 MB" and not "10,0 MB".
  const rounded = Math.round(megabytes * 10 ** digits) / 10 ** digits;
  return `${new Intl.NumberFormat(locale, { maximumFractionDigits: rounded < 10 ? 1 : 0 }).format(rounded)} MB`;
}

/** A failed request's text: the service out of reach, or answering too late. */
export function networkFailureText(error: CloudError, t: TFunction): string {
  return t(tookTooLong(error) ? 'cloud.tooSlow' : 'cloud.unreachable', { name: branding.productName });
}

/** The text for a failed cloud action. */
export function cloudFailureText(error: CloudError, t: TFunction, limit: number = defaultCloudLimit): string {
  switch (error.code) {
    case 'limit_reached':
      return t('cloud.limitReached', { limit });
    case 'network':
      return networkFailureText(error, t);
    case 'forbidden':
      return t('cloud.teams.forbidden');
    default:
      return t('cloud.failed', { message: error.message });
  }
}

/** The teams a project may be uploaded into: those where the user writes or more. */
export function uploadTargets(teams: readonly CloudTeam[]): CloudTeam[] {
  return teams.filter((team) => roleAtLeast(team.role, 'write'));
}

/** The teams a project may move to: the upload targets but its current team. */
export function moveTargets(teams: readonly CloudTeam[], currentTeamId: string | null | undefined): CloudTeam[] {
  return uploadTargets(teams).filter((team) => team.id !== currentTeamId);
}

export type SyncState = 'connecting' | 'syncing' | 'synced' | 'offline' | 'readOnly' | 'signedOut' | 'denied' | 'otherAccount';
export type StatusIcon = 'up' | 'check' | 'slash' | 'warning';
export type StatusTone = 'calm' | 'warning';

const calmStates: readonly string[] = ['connecting', 'syncing', 'synced'];
const icons: Record<SyncState, StatusIcon> = {
  connecting: 'up',
  syncing: 'up',
  synced: 'check',
  offline: 'slash',
  signedOut: 'slash',
  readOnly: 'warning',
  denied: 'warning',
  otherAccount: 'warning',
};

/** The status button's icon and tone for a state of the live connection; an unknown state warns. */
export function statusLook(state: string): { icon: StatusIcon; tone: StatusTone } {
  return { icon: icons[state as SyncState] ?? 'warning', tone: calmStates.includes(state) ? 'calm' : 'warning' };
}

export type StatusAction = 'renew' | 'keepLocal' | 'move' | 'remove';

/**
 * The status menu's actions, in their order: a lost sign-in offers to renew it first; a project
 * the service no longer gives this account can only be kept locally; whoever may manage it
 * (a local role, admin or owner) may move it when there is somewhere to go, and remove it.
 */
export function statusActions(state: string, role: string | null, offerMove: boolean): StatusAction[] {
  if (state === 'denied' || state === 'otherAccount') return ['keepLocal'];
  const manage = role === null || roleAtLeast(role, 'admin');
  const rest: StatusAction[] = manage ? [...(offerMove ? (['move'] as const) : []), 'remove'] : ['keepLocal'];
  return state === 'signedOut' ? ['renew', ...rest] : rest;
}

/**
 * The upload dialog's limit: the overview's, or the default while there is none. Only the
 * personal space is held to it; a team project counts towards the team owner's projects.
 */
export function uploadLimit(
  overview: Pick<CloudOverview, 'limit' | 'owned' | 'projects'> | null,
  teamChosen: boolean,
): { limit: number; reached: boolean; slots: { used: number; limit: number } | null } {
  const limit = overview?.limit ?? defaultCloudLimit;
  if (overview === null || teamChosen) return { limit, reached: false, slots: null };
  const used = ownedCount(overview);
  return { limit, reached: used >= limit, slots: { used, limit } };
}
