/**
 * A library of generated projects for the benchmarks, from a fixed seed: titles from a few
 * letters to a long sentence (German, English, umlauts), the four kinds, page and scene counts
 * from empty to feature length, episodes for series, a few files missing, some in the cloud, and
 * last edits from minutes to over a year before `now`, so the cards show every kind of date label.
 * Also a series of many episodes, in seasons of twenty, as the project route receives it.
 */
import type { LibraryEntry, ProjectKind, ProjectStructure } from '../shell/records';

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

export function generateSeries(episodes: number, now: number): ProjectStructure {
  const seasons: ProjectStructure['seasons'] = [];
  const documents: ProjectStructure['documents'] = [];
  for (let i = 0; i < episodes; i += 1) {
    const seasonNumber = Math.floor(i / 20) + 1;
    if (seasons.length < seasonNumber) seasons.push({ id: `season-${seasonNumber}`, number: seasonNumber, title: '', episodes: [] });
    const documentId = `episode-doc-${i + 1}`;
    const number = (i % 20) + 1;
    seasons[seasonNumber - 1]!.episodes.push({ id: `episode-${i + 1}`, number, title: i % 3 === 0 ? titleParts[i % titleParts.length]! : '', documentId });
    documents.push({
      id: documentId,
      kind: 'screenplay',
      title: '',
      revision: 1 + (i % 7),
      updatedAt: now - (episodes - i) * 3_600_000,
      summary: { sceneCount: 30 + (i % 25), wordCount: 9000 + i * 13, pageEstimate: 45 + (i % 20), characterCount: 12 + (i % 9) },
    });
  }
  return {
    id: 'bench-series',
    title: 'Staffel der Lügen',
    kind: 'series',
    logline: '',
    createdAt: now - 400 * 86_400_000,
    updatedAt: now,
    primaryDocumentId: documents[0]?.id ?? null,
    documents,
    seasons,
    trash: [],
    cloudOwnerId: null,
  };
}
