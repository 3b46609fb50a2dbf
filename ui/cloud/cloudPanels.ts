/** The small rules the cloud panels share: sizes, failure texts and the teams a project may go to. */
import type { TFunction } from 'i18next';
import { branding } from '../i18n/branding';
import type { CloudError } from './cloudError';
import type { CloudTeam } from './records';
import { roleAtLeast } from './roles';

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

/** The text for a failed cloud action. */
export function cloudFailureText(error: CloudError, t: TFunction, limit: number = defaultCloudLimit): string {
  switch (error.code) {
    case 'limit_reached':
      return t('cloud.limitReached', { limit });
    case 'network':
      return t('cloud.unreachable', { name: branding.productName });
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
