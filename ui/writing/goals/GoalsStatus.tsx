/** The toolbar's count of today's words in the open script, which opens the goals dialog. */
import { Target } from '@phosphor-icons/react';
import { useTranslation } from 'react-i18next';
import { useStores } from '../../shell/services';
import { useWorkspaceStore } from '../../documents/storeHooks';
import { Button, useToday } from '../../shell/controls';
import { useSettingsStore } from '../../shell/frame';
import { useNumberFormat, useScriptGoals, useWritingSession } from '../ui/hooks';
import { BarLabel, BarTooltip, useShortBar } from '../../shell/controls/shortBar';
import { shownWords, wordsOnDay } from './writingLogOps';
import styles from '../writing.module.css';

export function GoalsStatus() {
  const { t } = useTranslation();
  const { workspace } = useStores();
  const session = useWritingSession();
  const projectId = useWorkspaceStore((state) => state.projectId);
  const shown = useSettingsStore((state) => state.settings['goals.toolbar']);
  const tracking = useSettingsStore((state) => state.settings['goals.tracking']);
  const log = useSettingsStore((state) => state.settings['goals.log']);
  const goals = useScriptGoals(session?.doc);
  const today = useToday();
  const format = useNumberFormat();
  const short = useShortBar();
  if (!shown || session === null || projectId === null) return null;
  const words = shownWords(wordsOnDay(log, `${projectId}/${session.documentId}`, today));
  const daily = goals.daily;
  let label = t('goals.title');
  if (tracking) {
    const number = daily === null ? format(words) : `${format(words)} / ${format(daily)}`;
    label = `${number} ${t('goals.status.unit', { count: daily ?? words })}`;
  }
  const reached = tracking && daily !== null && words >= daily;
  return (
    <BarTooltip label={label}>
    <Button
      variant="ghost"
      size="sm"
      aria-label={label}
      className={short ? undefined : styles.goalsStatus}
      data-reached={reached ? 'true' : undefined}
      data-testid="goals-status"
      onPress={() => workspace.getState().setGoalsDialog(true)}
    >
      <Target size={14} aria-hidden="true" />
      <BarLabel>{label}</BarLabel>
    </Button>
    </BarTooltip>
  );
}
