/** Hooks the writing aids' views share: the open script, its goals, number formats. */
import { useMemo } from 'react';
import type * as Y from 'yjs';
import { useDocSelector } from '../../documents/projectDoc';
import { useOpenDocument } from '../../documents/useOpenDocument';
import type { OpenDocument } from '../../documents/openDocument';
import { useDateLocale } from '../../shell/controls';
import { observeScriptGoals, readScriptGoals, noGoals, type ScriptGoals } from '../goals/goals';
import type { WritingSession } from '../editor/writingHookup';

export type WritingDocumentSession = OpenDocument & Partial<WritingSession>;

export function useWritingSession(): WritingDocumentSession | null {
  return useOpenDocument() as WritingDocumentSession | null;
}

export function useScriptGoals(doc: Y.Doc | null | undefined): ScriptGoals {
  return useDocSelector(doc, readScriptGoals, observeScriptGoals) ?? noGoals;
}

export function useNumberFormat(): (value: number, fractionDigits?: number) => string {
  const locale = useDateLocale();
  return useMemo(() => {
    const whole = new Intl.NumberFormat(locale, { maximumFractionDigits: 0 });
    const fractions = new Intl.NumberFormat(locale, { maximumFractionDigits: 2 });
    return (value, fractionDigits = 0) => (fractionDigits === 0 ? whole : fractions).format(value);
  }, [locale]);
}

/** Runs after the next animation frame, for focus moves after a menu closes. */
export const nextFrame = (run: () => void) => requestAnimationFrame(() => run());
