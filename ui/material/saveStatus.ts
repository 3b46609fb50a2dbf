/**
 * The status line of a save through the host's dialog: working while it runs, then the saved
 * file's name, nothing when the dialog was cancelled, or the failure's message in the interface's
 * language.
 */
import { useCallback, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { backEndFailureText } from '../shell/backEndText';
import type { SaveFileOutcome } from '../shell/platformAdapter';

export type SaveStatus = { kind: 'working' | 'saved' | 'failed'; text: string } | null;

/** `texts`: the group of the status texts (working, saved, failed). */
export function useSaveStatus(texts = 'material.reports'): { status: SaveStatus; busy: boolean; run: (save: () => Promise<SaveFileOutcome>) => Promise<void> } {
  const { t } = useTranslation();
  const [status, setStatus] = useState<SaveStatus>(null);
  const run = useCallback(
    async (save: () => Promise<SaveFileOutcome>) => {
      setStatus({ kind: 'working', text: t(`${texts}.working`) });
      try {
        const outcome = await save();
        setStatus(outcome.saved ? { kind: 'saved', text: t(`${texts}.saved`, { file: outcome.fileName }) } : null);
      } catch (failure) {
        console.error('Saving the file failed.', failure);
        setStatus({ kind: 'failed', text: t(`${texts}.failed`, { message: backEndFailureText(t, failure) }) });
      }
    },
    [t, texts],
  );
  return { status, busy: status?.kind === 'working', run };
}

/** "{{script}} · Stand {{date}}" with today in the medium date style of the interface. */
export function reportSubtitle(
  t: (key: string, options?: Record<string, unknown>) => string,
  script: string,
  locale: string,
  now = new Date(),
  texts = 'material.reports',
): string {
  return t(`${texts}.subtitle`, { script, date: new Intl.DateTimeFormat(locale, { dateStyle: 'medium' }).format(now) });
}
