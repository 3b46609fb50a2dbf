/**
 * Revision rounds and their colours: round numbers map onto eight colours in a repeating cycle,
 * and labels and dated revision lines are written in the script's language.
 */
import type { RevisionRounds, ScriptLanguage } from './contentSchema';

export const revisionColors = ['blue', 'pink', 'yellow', 'green', 'goldenrod', 'buff', 'salmon', 'cherry'] as const;
export type RevisionColor = (typeof revisionColors)[number];

export const revisionColorNames: Record<ScriptLanguage, Record<RevisionColor, string>> = {
  de: {
    blue: 'Blau',
    pink: 'Rosa',
    yellow: 'Gelb',
    green: 'Grün',
    goldenrod: 'Gold',
    buff: 'Chamois',
    salmon: 'Lachs',
    cherry: 'Kirsch',
  },
  en: {
    blue: 'Blue',
    pink: 'Pink',
    yellow: 'Yellow',
    green: 'Green',
    goldenrod: 'Goldenrod',
    buff: 'Buff',
    salmon: 'Salmon',
    cherry: 'Cherry',
  },
};

/** The highest round the content accepts, and the most rounds it may list. */
export const maxRevisionRound = 99;

export const emptyRevisions: RevisionRounds = { rounds: [], tracking: false };

function clampRound(round: number): number {
  return Number.isFinite(round) && round >= 1 ? Math.floor(round) : 1;
}

export function revisionColor(round: number): RevisionColor {
  return revisionColors[(clampRound(round) - 1) % revisionColors.length]!;
}

export function revisionCycle(round: number): number {
  return Math.floor((clampRound(round) - 1) / revisionColors.length) + 1;
}

export function currentRound(revisions: RevisionRounds | undefined): number | undefined {
  if (revisions === undefined || !revisions.tracking) return undefined;
  return revisions.rounds[revisions.rounds.length - 1]?.round;
}

/**
 * Opens the next round with the given date and switches tracking on. Past the last round the
 * content can hold, tracking goes on with the last round instead of writing a round that would
 * make the content fail its check.
 */
export function startRound(revisions: RevisionRounds | undefined, date: string): RevisionRounds {
  const rounds = revisions?.rounds ?? [];
  const last = rounds[rounds.length - 1]?.round ?? 0;
  if (last >= maxRevisionRound || rounds.length >= maxRevisionRound) return { rounds: [...rounds], tracking: true };
  return { rounds: [...rounds, { round: last + 1, date }], tracking: true };
}

export function roundLabel(round: number, language: ScriptLanguage): string {
  const name = revisionColorNames[language][revisionColor(round)];
  const cycle = revisionCycle(round);
  if (cycle === 1) return name;
  if (cycle === 2) return language === 'de' ? `Doppel-${name}` : `Double ${name}`;
  return language === 'de' ? `${cycle}. ${name}` : `${name} ${cycle}`;
}

export function formatRevisionDate(date: string, language: ScriptLanguage): string {
  const parts = date.split('-');
  if (parts.length !== 3 || parts.some((part) => part === '')) return date;
  const [year, month, day] = parts as [string, string, string];
  return language === 'de' ? `${day}.${month}.${year}` : `${month}/${day}/${year}`;
}

export function revisionLine(round: number, date: string, language: ScriptLanguage): string {
  const label = roundLabel(round, language);
  const formatted = formatRevisionDate(date, language);
  return language === 'de' ? `Rev. ${label} – ${formatted}` : `${label} Rev. – ${formatted}`;
}

export function todayIso(now: Date = new Date()): string {
  const year = String(now.getFullYear()).padStart(4, '0');
  const month = String(now.getMonth() + 1).padStart(2, '0');
  const day = String(now.getDate()).padStart(2, '0');
  return `${year}-${month}-${day}`;
}
