/**
 * The library's section of cloud projects that are not on this device yet: the account's usage,
 * one row per remote project in the library's scope, and its download. One download at a time;
 * the download code and the service's address load when the first one starts.
 */
import { CloudArrowDownIcon } from '@phosphor-icons/react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useServices, useStores } from '../shell/services';
import { chunk } from '../shell/chunk';
import { Button } from '../shell/controls';
import { relativeDateLabel } from '../shell/controls/dates';
import { dateLocaleFor } from '../shell/controls/useDateLocale';
import type { ProjectStructure } from '../shell/records';
import { toCloudError } from './cloudError';
import { formatMegabytes, networkFailureText } from './cloudPanels';
import type { CloudOverview, CloudProject } from './records';
import { ownedCount } from './roles';
import styles from './CloudShelf.module.css';

const downloadFlow = chunk(() => import('./downloadFlow'));

// The service's `updatedAt` is opaque text: only an ISO 8601 date gets a date line.
const isoDate = /^\d{4}-\d{2}-\d{2}(?:[T ]\d{2}:\d{2}(?::\d{2}(?:[.,]\d+)?)?(?:Z|[+-]\d{2}(?::?\d{2})?)?)?$/;

/** The instant of an ISO 8601 date text, or null for anything else. */
export function isoInstant(text: string): number | null {
  if (!isoDate.test(text)) return null;
  const instant = Date.parse(text);
  return Number.isNaN(instant) ? null : instant;
}

export type CloudShelfProps = {
  overview: CloudOverview | null;
  unreachable: boolean;
  inScope: (projectId: string) => boolean;
  localIds: ReadonlySet<string>;
  onDownloaded: (structure: ProjectStructure) => void;
  /** The time "today" is judged against (tests). */
  now?: number;
};

type Progress = { projectId: string; done: number; total: number };

export function CloudShelf({ overview, unreachable, inScope, localIds, onDownloaded, now }: CloudShelfProps) {
  const { t, i18n } = useTranslation();
  const { cloud } = useServices();
  const stores = useStores();
  const [progress, setProgress] = useState<Progress | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const language = i18n.resolvedLanguage ?? i18n.language;
  const locale = dateLocaleFor(language);

  if (!cloud.available) return null;
  if (!unreachable && (!overview || overview.projects.length === 0)) return null;

  const remote = (overview?.projects ?? []).filter((project) => !localIds.has(project.id) && inScope(project.id));

  const download = async (projectId: string) => {
    setFailure(null);
    setProgress({ projectId, done: 0, total: 0 });
    try {
      const [info, flow] = await Promise.all([cloud.info(), downloadFlow.load()]);
      const structure = await flow.downloadCloudProject({
        cloud,
        projectId,
        syncUrl: info.syncUrl,
        onProgress: (done, total) => setProgress({ projectId, done, total }),
      });
      await stores.library.getState().refresh();
      onDownloaded(structure);
    } catch (caught) {
      const error = toCloudError(caught);
      const message = error.code === 'network' ? networkFailureText(error, t) : error.message;
      setFailure(t('cloud.downloadFailed', { message }));
    } finally {
      setProgress(null);
    }
  };

  const detailOf = (project: CloudProject) => {
    const parts: string[] = [];
    if (project.teamName) parts.push(t('cloud.teams.teamOf', { team: project.teamName }), t(`cloud.roles.${project.role}`));
    const instant = isoInstant(project.updatedAt);
    if (instant !== null) {
      const date = relativeDateLabel(instant, locale, { today: t('common.today'), yesterday: t('common.yesterday') }, now);
      parts.push(t('library.lastEdited', { date }));
    }
    return parts.join(' · ');
  };

  return (
    <section className={styles.shelf} aria-labelledby="cloud-shelf-heading" data-testid="cloud-shelf">
      <h2 id="cloud-shelf-heading" className={styles.heading}>
        {t('cloud.section')}
      </h2>
      {overview && (
        <p className={styles.usage}>
          {t('cloud.usage', {
            used: ownedCount(overview),
            limit: overview.limit,
            size: formatMegabytes(overview.usedBytes, locale),
            quota: formatMegabytes(overview.quotaBytes, locale),
          })}
        </p>
      )}
      {unreachable && <p className={styles.muted}>{t('cloud.loadFailed')}</p>}
      {failure !== null && (
        <p role="alert" className={styles.alert}>
          {failure}
        </p>
      )}
      {remote.length > 0 && (
        <>
          <p className={styles.hint}>{t('cloud.sectionHint')}</p>
          <ul className={styles.rows}>
            {remote.map((project) => {
              const detail = detailOf(project);
              const running = progress?.projectId === project.id && progress.total > 0;
              return (
                <li key={project.id} className={styles.row} data-cloud-project={project.id}>
                  <div className={styles.text}>
                    <span className={styles.title}>{project.title}</span>
                    {detail !== '' && <span className={styles.detail}>{detail}</span>}
                  </div>
                  <Button size="sm" isDisabled={progress !== null} onPress={() => void download(project.id)}>
                    <CloudArrowDownIcon size={16} aria-hidden="true" />
                    {running ? t('cloud.downloading', { done: progress.done, total: progress.total }) : t('cloud.download')}
                  </Button>
                </li>
              );
            })}
          </ul>
        </>
      )}
    </section>
  );
}
