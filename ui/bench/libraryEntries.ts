/**
 * A library of generated projects for the benchmarks, from a fixed seed: titles from a few
 * letters to a long sentence (German, English, umlauts), the four kinds, page and scene counts
 * from empty to feature length, episodes for series, a few files missing, some in the cloud, and
 * last edits from minutes to over a year before `now`, so the cards show every kind of date label.
 */
import type { LibraryEntry, ProjectKind } from '../shell/records';

const titleParts = [
  'Nachtzug',
  'Die Stille nach dem Sturm',
  'Ö',
  'Kaltfront',
  'The Long Way Home',
  'Grenzgänger',
  'Ein Sommer in Görlitz, als alles anders wurde und niemand darüber sprach',
  'Staffel der Lügen',
  'Mia & Jonas',
  'Fährmann',
  'Das Haus am Ende der Straße',
  'Blackout',
  'Überlebenskünstler',
  'Zwischen den Zeilen',
  'Der letzte Zug nach Süden',
];
const suffixes = ['', '', '', ' II', ' – Fassung B', ': Rückkehr', ' (Arbeitstitel)', ' – Pilot'];
const kinds: readonly ProjectKind[] = ['feature', 'feature', 'feature', 'short', 'series', 'miniseries'];
const minute = 60_000;
const day = 86_400_000;

export function generateLibrary(count: number, now: number): LibraryEntry[] {
  let seed = 20_240_611;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  const pick = <T>(list: readonly T[]): T => list[Math.floor(next() * list.length)]!;
  const hex = (n: number) => Array.from({ length: n }, () => Math.floor(next() * 16).toString(16)).join('');

  return Array.from({ length: count }, (_, i): LibraryEntry => {
    const kind = pick(kinds);
    const series = kind === 'series' || kind === 'miniseries';
    // A tenth edited today, a tenth yesterday, the rest spread over 400 days.
    const roll = next();
    const ago =
      roll < 0.1 ? Math.floor(next() * 8 * 60) * minute : roll < 0.2 ? day + Math.floor(next() * 20 * 60) * minute : Math.floor((2 + next() * 400) * day);
    const updatedAt = now - ago;
    const empty = next() < 0.08;
    const documentCount = series ? 1 + Math.floor(next() * 12) : 1;
    const pageEstimate = empty ? 0 : series ? 30 + next() * 400 : kind === 'short' ? 2 + next() * 20 : 20 + next() * 110;
    return {
      id: `0190${hex(4)}-${hex(4)}-7${hex(3)}-8${hex(3)}-${hex(8)}${String(i).padStart(4, '0')}`,
      title: `${pick(titleParts)}${pick(suffixes)}`,
      kind,
      createdAt: updatedAt - Math.floor(next() * 300 * day),
      updatedAt,
      lastOpenedAt: next() < 0.7 ? updatedAt + Math.floor(next() * 60) * minute : null,
      stats: {
        documentCount,
        sceneCount: empty ? 0 : Math.floor(pageEstimate * (0.6 + next() * 0.8)),
        wordCount: Math.floor(pageEstimate * 220),
        pageEstimate,
        lastEditedDocumentId: empty ? null : `doc-${i}`,
        lastEditedDocumentTitle: empty ? null : series ? `Folge ${documentCount}` : 'Drehbuch',
      },
      missing: next() < 0.03,
      cloudOwnerId: next() < 0.15 ? `user-${Math.floor(next() * 5)}` : null,
    };
  });
}
