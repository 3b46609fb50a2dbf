/**
 * One project of the library as a card: a paper sheet (a stack for series) with title, kind and
 * the length at its foot, and below it the title (at most three lines, the whole title as its
 * tooltip), kind and scenes (or "file not found"), the cloud badge, the team and role when the
 * project is in a team, and when it was last edited.
 */
import { CloudIcon } from '@phosphor-icons/react';
import { useTranslation } from 'react-i18next';
import { formatEighths } from '../screenplay/pageMeasures';
import { relativeDateLabel } from '../shell/controls/dates';
import { dateLocaleFor } from '../shell/controls/useDateLocale';
import type { LibraryEntry } from '../shell/records';
import { isSeriesKind } from '../documents/projectInputs';
import type { TeamLine } from './teamScope';
import styles from './LibraryView.module.css';

/** Pages in eighths, rounded to the nearest eighth with halves upward. */
export function pageEighths(pageEstimate: number): number {
  return Math.floor(pageEstimate * 8 + 0.5);
}

export function ProjectCard({ project, team = null, now }: { project: LibraryEntry; team?: TeamLine | null; now?: number }) {
  // One text hook per card: the date locale comes from the same instance (a grid holds hundreds).
  const { t, i18n } = useTranslation();
  const locale = dateLocaleFor(i18n.resolvedLanguage ?? i18n.language);
  const series = isSeriesKind(project.kind);
  const kindLabel = t(`project.kind.${project.kind}`);
  const foot = series
    ? t('library.episodes', { count: project.stats.documentCount })
    : project.stats.pageEstimate > 0
      ? t('library.pages', { pages: formatEighths(pageEighths(project.stats.pageEstimate)) })
      : null;
  const edited = relativeDateLabel(project.updatedAt, locale, { today: t('common.today'), yesterday: t('common.yesterday') }, now);
  return (
    <div className={styles.card} data-project={project.id} data-missing={project.missing || undefined}>
      <div className={styles.sheetFrame} data-stack={series || undefined}>
        {series && <span className={styles.sheetBehind} aria-hidden="true" data-offset="8" />}
        {series && <span className={styles.sheetBehind} aria-hidden="true" data-offset="4" />}
        <div className={styles.sheet} aria-hidden="true">
          <span className={styles.sheetTitle}>{project.title}</span>
          <span className={styles.sheetKind}>{kindLabel}</span>
          {foot !== null && <span className={styles.sheetFoot}>{foot}</span>}
        </div>
      </div>
      <h3 className={styles.cardTitle} title={project.title}>
        {project.title}
      </h3>
      <p className={styles.cardLine}>
        {project.missing ? (
          <span className={styles.missing}>{t('library.missing')}</span>
        ) : (
          <>
            {kindLabel} · {t('library.scenes', { count: project.stats.sceneCount })}
          </>
        )}
      </p>
      <p className={styles.cardLine}>
        {project.cloudOwnerId ? (
          <span className={styles.cloud} title={t('cloud.badge')}>
            <CloudIcon size={14} aria-hidden="true" />
            <span className="visually-hidden">{t('cloud.badge')}</span>
          </span>
        ) : null}
        {team && `${t('cloud.teams.teamOf', { team: team.team })} · ${t(`cloud.roles.${team.role}`)} · `}
        {t('library.lastEdited', { date: edited })}
      </p>
    </div>
  );
}
