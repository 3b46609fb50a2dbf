/**
 * The sprint dialog (the running sprint, the summary of the last one, or the start form with
 * the history) and the timer that ends a sprint at its end instant.
 */
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useStores } from '../../shell/services';
import { useWorkspaceStore } from '../../documents/storeHooks';
import { Button, Dialog, DialogActions, TextInput, relativeDateTimeLabel, useDateLocale } from '../../shell/controls';
import { useSettingsStore } from '../../shell/frame';
import { nextFrame, useNumberFormat, useWritingSession } from '../ui/hooks';
import type { SprintSummary } from '../sprintHistory';
import { startSprint, stopSprint } from './sprintControl';
import { asSprint, clockText, parseSprintMinutes, sprintEnd, sprintPace, sprintPagesText, sprintProgress, sprintRemaining } from './sprints';
import styles from '../writing.module.css';

/** Re-renders once a second while `active`, first at once. */
export function useSecondTick(active: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!active) return;
    const tick = () => setNow(Date.now());
    const first = setTimeout(tick, 0);
    const timer = setInterval(tick, 1000);
    return () => {
      clearTimeout(first);
      clearInterval(timer);
    };
  }, [active]);
  return now;
}

/** Stops the running sprint at its end instant; one that ended while away stops at once. */
export function SprintEndTimer() {
  const stores = useStores();
  const sprint = asSprint(useWorkspaceStore((state) => state.sprint));
  const end = sprint === null ? null : sprintEnd(sprint);
  useEffect(() => {
    if (end === null) return;
    const timer = setTimeout(() => stopSprint(stores, Date.now()), Math.max(0, end - Date.now()));
    return () => clearTimeout(timer);
  }, [end, stores]);
  return null;
}

function History({ history }: { history: readonly SprintSummary[] }) {
  const { t } = useTranslation();
  const { settings } = useStores();
  const locale = useDateLocale();
  const format = useNumberFormat();
  return (
    <section className={styles.sprintHistory} aria-label={t('writingAids.sprint.history')}>
      <div className={styles.historyHead}>
        <h3 className={styles.sectionTitle}>{t('writingAids.sprint.history')}</h3>
        {history.length > 0 ? (
          <Button variant="ghost" size="sm" onPress={() => settings.getState().set('sprints.history', [])}>
            {t('writingAids.sprint.clear')}
          </Button>
        ) : null}
      </div>
      {history.length === 0 ? (
        <p className={styles.muted}>{t('writingAids.sprint.historyEmpty')}</p>
      ) : (
        <table className={styles.table}>
          <thead>
            <tr>
              <th>{t('writingAids.sprint.columns.started')}</th>
              <th className={styles.number}>{t('writingAids.sprint.columns.time')}</th>
              <th className={styles.number}>{t('writingAids.sprint.columns.words')}</th>
              <th className={styles.number}>{t('writingAids.sprint.columns.pages')}</th>
            </tr>
          </thead>
          <tbody>
            {history.map((summary) => (
              <tr key={summary.startedAt}>
                <td>{relativeDateTimeLabel(summary.startedAt, locale, { today: t('common.today'), yesterday: t('common.yesterday') })}</td>
                <td className={styles.number}>{clockText(summary.seconds * 1000)}</td>
                <td className={styles.number}>{format(summary.words)}</td>
                <td className={styles.number}>{sprintPagesText(summary.eighths)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </section>
  );
}

export function SprintDialog() {
  const mode = useWorkspaceStore((state) => state.sprintDialog);
  return mode === null ? null : <SprintDialogBody mode={mode} />;
}

function SprintDialogBody({ mode }: { mode: unknown }) {
  const { t } = useTranslation();
  const stores = useStores();
  const session = useWritingSession();
  const sprint = asSprint(useWorkspaceStore((state) => state.sprint));
  const history = useSettingsStore((state) => state.settings['sprints.history']);
  const proposed = useSettingsStore((state) => state.settings['sprints.minutes']);
  const [minutes, setMinutes] = useState(String(proposed));
  const now = useSecondTick(sprint !== null);
  const format = useNumberFormat();
  const workspace = stores.workspace.getState();
  const close = (focus = false) => {
    workspace.setSprintDialog(null);
    if (focus) nextFrame(() => session?.focus?.());
  };
  const valid = parseSprintMinutes(minutes);
  const start = () => {
    if (valid === null) return;
    startSprint(stores, valid);
    close(true);
  };
  const last = history[0];

  let body;
  if (sprint !== null) {
    const at = Math.max(now, sprint.startedAt);
    const remaining = t('writingAids.sprint.remaining', { time: clockText(sprintRemaining(sprint, at)) });
    const progress = sprintProgress(sprint, at);
    body = (
      <>
        <p className={styles.sprintClock} data-testid="sprint-remaining">
          {remaining}
        </p>
        <div
          className={styles.progress}
          role="progressbar"
          aria-label={t('writingAids.sprint.progress')}
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={Math.round(progress * 100)}
          aria-valuetext={remaining}
        >
          <span style={{ width: `${(progress * 100).toFixed(1)}%` }} />
        </div>
        <p>
          {t('writingAids.sprint.words', { count: sprint.words })} · {t('writingAids.sprint.pages', { pages: sprintPagesText(sprint.eighths) })}
        </p>
        <DialogActions>
          <Button variant="secondary" onPress={() => stopSprint(stores)}>
            {t('writingAids.sprint.stop')}
          </Button>
          <Button variant="primary" onPress={() => close(true)}>
            {t('writingAids.sprint.keepWriting')}
          </Button>
        </DialogActions>
      </>
    );
  } else if (mode === 'summary' && last !== undefined) {
    body = (
      <>
        <h3 className={styles.sectionTitle}>{t('writingAids.sprint.over')}</h3>
        <dl className={styles.summary} data-testid="sprint-summary">
          <dt>{t('writingAids.sprint.summary.words')}</dt>
          <dd>{format(last.words)}</dd>
          <dt>{t('writingAids.sprint.summary.pages')}</dt>
          <dd>{sprintPagesText(last.eighths)}</dd>
          <dt>{t('writingAids.sprint.summary.time')}</dt>
          <dd>{clockText(last.seconds * 1000)}</dd>
          <dt>{t('writingAids.sprint.summary.pace')}</dt>
          <dd>{format(sprintPace(last))}</dd>
        </dl>
        <History history={history} />
        <DialogActions>
          <Button variant="secondary" onPress={() => workspace.setSprintDialog('start')}>
            {t('writingAids.sprint.again')}
          </Button>
          <Button variant="primary" onPress={() => close(true)}>
            {t('writingAids.sprint.done')}
          </Button>
        </DialogActions>
      </>
    );
  } else {
    body = (
      <form
        onSubmit={(event) => {
          event.preventDefault();
          start();
        }}
      >
        <p className={styles.muted}>{t('writingAids.sprint.hint')}</p>
        <TextInput
          label={t('writingAids.sprint.minutes')}
          description={t('writingAids.sprint.minutesHint')}
          value={minutes}
          maxLength={3}
          focusOnMount
          onChange={setMinutes}
          errorMessage={minutes.trim() !== '' && valid === null ? t('writingAids.sprint.invalid') : undefined}
        />
        <History history={history} />
        <DialogActions>
          <Button variant="secondary" onPress={() => close()}>
            {t('common.cancel')}
          </Button>
          <Button variant="primary" type="submit" isDisabled={valid === null}>
            {t('writingAids.sprint.start')}
          </Button>
        </DialogActions>
      </form>
    );
  }
  return (
    <Dialog title={t('writingAids.sprint.title')} isOpen onOpenChange={(isOpen) => (isOpen ? undefined : close())}>
      {body}
    </Dialog>
  );
}
