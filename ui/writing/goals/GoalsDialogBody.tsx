/**
 * The goals dialog's content, in a chunk of its own (its date field carries the calendar's code):
 * the goal form, the progress, the history charts of the device's writing log and the device's
 * settings.
 */
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useStores } from '../../shell/services';
import { useOpenDocumentField } from '../../documents/useOpenDocument';
import { Button, Dialog, DialogActions, SegmentedControl, Select, TextInput, useDateLocale, ConfirmDialog, useToday } from '../../shell/controls';
import { useSettingsStore } from '../../shell/frame';
import { useProjectAccess } from '../../cloud/useProjectAccess';
import { daysBetween } from '../dates';
import { useNumberFormat, useScriptGoals, useWritingSession } from '../ui/hooks';
import {
  checkGoalForm,
  goalFormOf,
  goalProgress,
  hasGoal,
  meterShare,
  pagesPerDay,
  pagesText,
  wordsPerDay,
  writeScriptGoals,
  type GoalForm,
  type GoalUnit,
} from './goals';
import { hourTotals, lastDays, shownWords, streakDays, wordsOnDay } from './writingLogOps';
import styles from '../writing.module.css';
import { DateInput } from '../../production/DateInput';

const noTotals = { pages: 0, words: 0 };

function Meter({ value, maximum, label }: { value: number; maximum: number; label: string }) {
  const share = meterShare(value, maximum);
  return (
    <div
      className={styles.meter}
      role="meter"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={Math.round(share * 100)}
      data-reached={value >= maximum ? 'true' : undefined}
    >
      <span style={{ width: `${(share * 100).toFixed(1)}%` }} />
    </div>
  );
}

export function GoalsDialogBody({
  projectId,
  onClose,
  settingsStore,
  t,
}: {
  projectId: string;
  onClose: () => void;
  settingsStore: ReturnType<typeof useStores>['settings'];
  t: ReturnType<typeof useTranslation>['t'];
}) {
  const session = useWritingSession()!;
  const access = useProjectAccess();
  const goals = useScriptGoals(session.doc);
  const totals = useOpenDocumentField(session, (state) => state.index.totals, null) ?? noTotals;
  const tracking = useSettingsStore((state) => state.settings['goals.tracking']);
  const toolbar = useSettingsStore((state) => state.settings['goals.toolbar']);
  const log = useSettingsStore((state) => state.settings['goals.log']);
  const today = useToday();
  const locale = useDateLocale();
  const format = useNumberFormat();
  const [form, setForm] = useState<GoalForm>(() => goalFormOf(goals));
  const [scope, setScope] = useState<'script' | 'all'>('script');
  const [clearing, setClearing] = useState(false);
  const key = `${projectId}/${session.documentId}`;
  const check = checkGoalForm(form);
  const readOnly = !access.canEdit || !session.doc;

  const edit = (change: Partial<GoalForm>) => {
    const next = { ...form, ...change };
    setForm(next);
    const checked = checkGoalForm(next);
    if (checked.goals !== null && !readOnly && session.doc) writeScriptGoals(session.doc, checked.goals);
  };

  const progress = goalProgress(goals, totals, today);
  const todayWords = shownWords(wordsOnDay(log, key, today));
  const longDate = (day: string) =>
    new Date(`${day}T12:00:00`).toLocaleDateString(locale, { day: 'numeric', month: 'long', year: 'numeric' });
  const shortDate = (day: string) => new Date(`${day}T12:00:00`).toLocaleDateString(locale, { day: 'numeric', month: 'short' });
  const amount = (value: number) => (progress?.unit === 'pages' ? pagesText(value) : format(value));

  const days = lastDays(log, scope === 'script' ? key : null, today).map((day) => ({ ...day, words: shownWords(day.words) }));
  const hours = hourTotals(log, scope === 'script' ? key : null).map(shownWords);
  const daily = scope === 'script' ? goals.daily : null;
  const dayScale = Math.max(1, daily ?? 0, ...days.map((day) => day.words));
  const hourScale = Math.max(1, ...hours);
  const peak = hours.indexOf(Math.max(...hours));
  const hourLabel = (hour: number) => new Date(2000, 0, 1, hour).toLocaleTimeString(locale, { hour: 'numeric' });
  const nothing = days.every((day) => day.words === 0) && hours.every((value) => value === 0);
  const streak = streakDays(log, key, today, goals.daily);
  const daysLeft = goals.deadline === null ? 0 : Math.max(0, daysBetween(today, goals.deadline) + 1);

  return (
    <Dialog title={t('goals.title')} size="wide" isOpen onOpenChange={(isOpen) => (isOpen ? undefined : onClose())}>
      <p className={styles.muted}>{t('goals.hint')}</p>
      <div className={styles.columns}>
        <section className={styles.column} aria-label={t('goals.goal.heading')}>
          <h3 className={styles.sectionTitle}>{t('goals.goal.heading')}</h3>
          {readOnly ? <p className={styles.muted}>{t('goals.goal.readOnly')}</p> : null}
          <div className={styles.fieldRow}>
            <TextInput
              label={t('goals.goal.target')}
              value={form.target}
              isReadOnly={readOnly}
              onChange={(target) => edit({ target })}
              errorMessage={check.targetLimit === null ? undefined : t('goals.goal.invalidNumber', { max: format(check.targetLimit) })}
            />
            <Select<GoalUnit>
              label={t('goals.goal.unit')}
              value={form.unit}
              isDisabled={readOnly}
              options={[
                { value: 'pages', label: t('goals.goal.units.pages') },
                { value: 'words', label: t('goals.goal.units.words') },
              ]}
              onChange={(unit) => edit({ unit })}
            />
          </div>
          <DateInput label={t('goals.goal.deadline')} value={form.deadline} isReadOnly={readOnly} onChange={(deadline) => edit({ deadline })} />
          <TextInput
            label={t('goals.goal.daily')}
            value={form.daily}
            isReadOnly={readOnly}
            onChange={(value) => edit({ daily: value })}
            errorMessage={check.dailyLimit === null ? undefined : t('goals.goal.invalidNumber', { max: format(check.dailyLimit) })}
          />
        </section>
        <section className={styles.column} aria-label={t('goals.progress.heading')} data-testid="goals-progress">
          <h3 className={styles.sectionTitle}>{t('goals.progress.heading')}</h3>
          {!hasGoal(goals) ? <p className={styles.muted}>{t('goals.progress.noGoal')}</p> : null}
          <dl className={styles.facts}>
            <dt>{t('goals.progress.today')}</dt>
            <dd>
              {!tracking ? (
                t('goals.progress.trackingOff')
              ) : goals.daily === null ? (
                t('goals.progress.todayWords', { count: todayWords, formatted: format(todayWords) })
              ) : (
                <>
                  {t('goals.progress.todayOfGoal', { written: format(todayWords), goal: format(goals.daily) })}
                  <Meter value={todayWords} maximum={goals.daily} label={t('goals.progress.today')} />
                </>
              )}
            </dd>
            {progress !== null ? (
              <>
                <dt>{t('goals.progress.size')}</dt>
                <dd>
                  {progress.unit === 'pages'
                    ? t('goals.progress.sizePages', { current: pagesText(progress.current), target: format(progress.target) })
                    : t('goals.progress.sizeWords', { current: format(progress.current), target: format(progress.target) })}
                  <Meter value={progress.current} maximum={progress.target} label={t('goals.progress.size')} />
                  {progress.remaining === 0
                    ? t('goals.progress.reached')
                    : progress.unit === 'pages'
                      ? t('goals.progress.remainingPages', { count: progress.remaining, formatted: amount(progress.remaining) })
                      : t('goals.progress.remainingWords', { count: progress.remaining, formatted: amount(progress.remaining) })}
                </dd>
              </>
            ) : null}
            {goals.deadline !== null ? (
              <>
                <dt>{t('goals.progress.deadline')}</dt>
                <dd>
                  {daysLeft === 0
                    ? t('goals.progress.past', { date: longDate(goals.deadline) })
                    : t('goals.progress.due', { date: longDate(goals.deadline), count: daysLeft })}
                  {progress?.perDay != null ? (
                    <span className={styles.block}>
                      {progress.unit === 'pages'
                        ? t('goals.progress.perDayPages', { count: pagesPerDay(progress.perDay), formatted: pagesText(pagesPerDay(progress.perDay)) })
                        : t('goals.progress.perDayWords', { count: wordsPerDay(progress.perDay), formatted: format(wordsPerDay(progress.perDay)) })}
                    </span>
                  ) : null}
                </dd>
              </>
            ) : null}
            {tracking ? (
              <>
                <dt>{t('goals.progress.streak')}</dt>
                <dd>
                  <span>{t('goals.progress.streakDays', { count: streak })}</span>
                  <span className={styles.block}>{goals.daily !== null ? t('goals.progress.streakGoalHint') : t('goals.progress.streakHint')}</span>
                </dd>
              </>
            ) : null}
          </dl>
        </section>
      </div>
      <section aria-label={t('goals.history.heading')} className={styles.history}>
        <div className={styles.historyHead}>
          <h3 className={styles.sectionTitle}>{t('goals.history.heading')}</h3>
          <SegmentedControl
            label={t('goals.history.scope')}
            hideLabel
            size="sm"
            value={scope}
            options={[
              { value: 'script', label: t('goals.history.scopes.script') },
              { value: 'all', label: t('goals.history.scopes.all') },
            ]}
            onChange={(value) => setScope(value as 'script' | 'all')}
          />
        </div>
        {nothing ? (
          <p className={styles.muted}>{t('goals.history.empty')}</p>
        ) : (
          <div className={styles.charts}>
            <figure className={styles.chart}>
              <figcaption>
                {t('goals.history.lastDays')} · {t('goals.history.words', { count: days.reduce((sum, day) => sum + day.words, 0) })}
              </figcaption>
              <div className={styles.bars} data-testid="goals-days">
                {daily !== null ? <span className={styles.goalLine} style={{ bottom: `${(daily / dayScale) * 100}%` }} /> : null}
                {days.map((day) => {
                  const when = day.day === today ? t('goals.history.today') : shortDate(day.day);
                  return (
                    <span
                      key={day.day}
                      className={styles.bar}
                      data-today={day.day === today ? 'true' : undefined}
                      title={t('goals.history.bar', { when, words: t('goals.history.words', { count: day.words }) })}
                      aria-label={t('goals.history.bar', { when, words: t('goals.history.words', { count: day.words }) })}
                      style={{ height: `${(Math.max(0, day.words) / dayScale) * 100}%` }}
                    />
                  );
                })}
              </div>
              <div className={styles.axis}>
                <span>{shortDate(days[0]!.day)}</span>
                <span>{t('goals.history.today')}</span>
              </div>
            </figure>
            <figure className={styles.chart}>
              <figcaption>
                {t('goals.history.hours')} · {t('goals.history.hoursHint')}
              </figcaption>
              <div className={styles.bars}>
                {hours.map((value, hour) => (
                  <span
                    key={hour}
                    className={styles.bar}
                    title={t('goals.history.bar', { when: hourLabel(hour), words: t('goals.history.words', { count: value }) })}
                    style={{ height: `${(Math.max(0, value) / hourScale) * 100}%` }}
                  />
                ))}
              </div>
              {/* Each label starts where its hour's bar starts. */}
              <div className={styles.hourAxis}>
                {[0, 6, 12, 18].map((hour) => (
                  <span key={hour} style={{ left: `${(hour / 24) * 100}%` }}>
                    {hourLabel(hour)}
                  </span>
                ))}
              </div>
              {hours[peak]! > 0 ? <p className={styles.muted}>{t('goals.history.peak', { from: hourLabel(peak), to: hourLabel((peak + 1) % 24) })}</p> : null}
            </figure>
          </div>
        )}
      </section>
      <section aria-label={t('goals.device.heading')} className={styles.device}>
        <h3 className={styles.sectionTitle}>{t('goals.device.heading')}</h3>
        <label className={styles.check}>
          <input type="checkbox" checked={tracking} onChange={(event) => settingsStore.getState().set('goals.tracking', event.target.checked)} />
          <span>
            {t('goals.device.tracking')}
            <span className={styles.block + ' ' + styles.muted}>{t('goals.device.trackingHint')}</span>
          </span>
        </label>
        <label className={styles.check}>
          <input type="checkbox" checked={toolbar} onChange={(event) => settingsStore.getState().set('goals.toolbar', event.target.checked)} />
          <span>{t('goals.device.toolbar')}</span>
        </label>
        <Button variant="secondary" size="sm" isDisabled={Object.keys(log).length === 0} onPress={() => setClearing(true)}>
          {t('goals.device.clear')}
        </Button>
      </section>
      <DialogActions className={styles.stickyActions}>
        <Button variant="primary" onPress={onClose}>
          {t('goals.done')}
        </Button>
      </DialogActions>
      {clearing ? (
        <ConfirmDialog
          title={t('goals.device.clearTitle')}
          text={t('goals.device.clearText')}
          confirm={t('goals.device.clearConfirm')}
          onCancel={() => setClearing(false)}
          onConfirm={() => {
            settingsStore.getState().set('goals.log', {});
            setClearing(false);
          }}
        />
      ) : null}
    </Dialog>
  );
}

