/**
 * The production reports as tables: scene list, cast, character statistics, locations, breakdown,
 * breakdown by scene and a statistic by gender, each a pure function of a scene index (of one
 * screenplay or of all episodes merged) and a few lookups.
 */
import type { ReportColumn, ReportTable } from '../../export/csv';
import type { Gender } from '../../material/roles';
import { spokenNames } from '../../screenplay/cast';
import { formatEighths } from '../../screenplay/pageMeasures';
import type { CharacterEntry, ScriptIndex } from '../../screenplay/sceneIndex';
import type { BoardLabels } from '../schedule/board';
import { castOfScene, categoryPosition, sceneBreakdownItems, type CatalogLookup, type SceneItem } from '../breakdown/catalog';

export const reportKinds = ['scenes', 'cast', 'characterStats', 'locations', 'breakdown', 'sceneBreakdown', 'genders'] as const;
export type ReportKind = (typeof reportKinds)[number];

export type ReportSource = Pick<ScriptIndex, 'scenes' | 'characters'>;

export type ReportOptions = {
  labels: BoardLabels['t'];
  subtitle: string;
  /** "de-DE" for a German screenplay, else "en-US": sorting, upper-casing and percentages. */
  locale: string;
  actors: ReadonlyMap<string, string>;
  lookup: CatalogLookup;
  genders: ReadonlyMap<string, Gender>;
};

const column = (t: BoardLabels['t'], key: string, size: { width: number } | { flex: number }, right = false): ReportColumn => ({
  title: t(key),
  ...size,
  ...(right ? { align: 'right' as const } : {}),
});

const joined = (numbers: readonly string[]) => numbers.join(', ');

function percent(part: number, whole: number, locale: string): string {
  if (whole === 0) return '';
  return new Intl.NumberFormat(locale, { style: 'percent', minimumFractionDigits: 1, maximumFractionDigits: 1 }).format(part / whole);
}

const locationOf = (location: string, t: BoardLabels['t']) => (location.trim() === '' ? t('reports.noLocation') : location);

/** Scene numbers per key, each scene once, in scene order. */
class Collected {
  readonly numbers = new Map<string, string[]>();
  add(key: string, number: string): void {
    const list = this.numbers.get(key);
    if (list === undefined) this.numbers.set(key, [number]);
    else if (list.at(-1) !== number) list.push(number);
  }
}

function sceneList(source: ReportSource, { labels: t }: ReportOptions): Pick<ReportTable, 'columns' | 'rows'> {
  return {
    columns: [
      column(t, 'reports.columns.number', { width: 4 }),
      column(t, 'reports.columns.setting', { width: 7 }),
      column(t, 'reports.columns.location', { flex: 3 }),
      column(t, 'reports.columns.time', { width: 9 }),
      column(t, 'reports.columns.page', { width: 5 }, true),
      column(t, 'reports.columns.length', { width: 6 }, true),
      column(t, 'reports.columns.characters', { flex: 3 }),
      column(t, 'reports.columns.synopsis', { flex: 4 }),
    ],
    rows: source.scenes.map((scene) => [
      scene.number,
      scene.heading.prefix ?? '',
      locationOf(scene.heading.location, t),
      scene.heading.time,
      String(scene.page),
      formatEighths(scene.eighths),
      joined(scene.characters),
      scene.meta?.synopsis?.trim() ?? '',
    ]),
  };
}

function cast(source: ReportSource, { labels: t, locale, actors, lookup }: ReportOptions): Pick<ReportTable, 'columns' | 'rows'> {
  const collected = new Collected();
  const spoken = spokenNames([{ index: source }]);
  for (const scene of source.scenes) for (const name of castOfScene(scene, lookup, locale, spoken)) collected.add(name, scene.number);
  const collator = new Intl.Collator(locale);
  const speaking = new Set(source.characters.map((character) => character.name));
  const actor = (name: string) => actors.get(name)?.trim() ?? '';
  const rows = source.characters.map((character) => {
    const numbers = collected.numbers.get(character.name) ?? [];
    return [character.name, actor(character.name), String(numbers.length > 0 ? numbers.length : character.sceneCount), String(character.cueCount), String(character.dialogueWords), joined(numbers)];
  });
  const silent = [...collected.numbers.keys()].filter((name) => !speaking.has(name)).sort((a, b) => collator.compare(a, b));
  for (const name of silent) {
    const numbers = collected.numbers.get(name) as string[];
    rows.push([name, actor(name), String(numbers.length), '0', '0', joined(numbers)]);
  }
  return {
    columns: [
      column(t, 'reports.columns.role', { flex: 2 }),
      column(t, 'reports.columns.actor', { flex: 2 }),
      column(t, 'reports.columns.sceneCount', { width: 7 }, true),
      column(t, 'reports.columns.cues', { width: 8 }, true),
      column(t, 'reports.columns.words', { width: 7 }, true),
      column(t, 'reports.columns.scenes', { flex: 3 }),
    ],
    rows,
  };
}

const totalsOf = (characters: readonly CharacterEntry[]) => ({
  cues: characters.reduce((sum, character) => sum + character.cueCount, 0),
  words: characters.reduce((sum, character) => sum + character.dialogueWords, 0),
});

function characterStats(source: ReportSource, { labels: t, locale, genders }: ReportOptions): Pick<ReportTable, 'columns' | 'rows' | 'footnote'> {
  const first = new Map<string, string>();
  const last = new Map<string, string>();
  for (const scene of source.scenes) {
    for (const name of scene.characters) {
      if (!first.has(name)) first.set(name, scene.number);
      last.set(name, scene.number);
    }
  }
  const { cues, words } = totalsOf(source.characters);
  const collator = new Intl.Collator(locale);
  const withGender = source.characters.some((character) => genders.has(character.name));
  const sorted = [...source.characters].sort((a, b) => b.dialogueWords - a.dialogueWords || collator.compare(a.name, b.name));
  const rows = sorted.map((character) => [
    character.name,
    ...(withGender ? [t(`writingAids.genders.values.${genders.get(character.name) ?? 'unstated'}`)] : []),
    String(character.sceneCount),
    String(character.cueCount),
    String(character.dialogueWords),
    percent(character.dialogueWords, words, locale),
    first.get(character.name) ?? '',
    last.get(character.name) ?? '',
  ]);
  return {
    columns: [
      column(t, 'reports.columns.role', { flex: 2 }),
      ...(withGender ? [column(t, 'writingAids.genders.label', { width: 16 })] : []),
      column(t, 'reports.columns.sceneCount', { width: 7 }, true),
      column(t, 'reports.columns.cues', { width: 8 }, true),
      column(t, 'reports.columns.words', { width: 7 }, true),
      column(t, 'reports.columns.share', { width: 7 }, true),
      column(t, 'reports.columns.firstScene', { width: 8 }),
      column(t, 'reports.columns.lastScene', { width: 8 }),
    ],
    rows,
    ...(source.characters.length > 0 ? { footnote: t('reports.statsTotals', { cues, words }) } : {}),
  };
}

function locations(source: ReportSource, { labels: t, locale }: ReportOptions): Pick<ReportTable, 'columns' | 'rows'> {
  type Group = { name: string; prefixes: string[]; times: string[]; numbers: string[]; eighths: number };
  const groups = new Map<string, Group>();
  const once = (list: string[], text: string) => {
    if (text !== '' && !list.includes(text)) list.push(text);
  };
  for (const scene of source.scenes) {
    const name = locationOf(scene.heading.location.trim(), t);
    const key = name.toLocaleUpperCase(locale);
    let group = groups.get(key);
    if (group === undefined) {
      group = { name, prefixes: [], times: [], numbers: [], eighths: 0 };
      groups.set(key, group);
    }
    once(group.prefixes, scene.heading.prefix ?? '');
    once(group.times, scene.heading.time);
    group.numbers.push(scene.number);
    group.eighths += scene.eighths;
  }
  const collator = new Intl.Collator(locale);
  return {
    columns: [
      column(t, 'reports.columns.location', { flex: 3 }),
      column(t, 'reports.columns.setting', { width: 10 }),
      column(t, 'reports.columns.times', { flex: 2 }),
      column(t, 'reports.columns.scenes', { flex: 3 }),
      column(t, 'reports.columns.length', { width: 7 }, true),
    ],
    rows: [...groups.values()]
      .sort((a, b) => collator.compare(a.name, b.name))
      .map((group) => [group.name, group.prefixes.join(', '), group.times.join(', '), joined(group.numbers), formatEighths(group.eighths)]),
  };
}

function breakdown(source: ReportSource, { labels: t, locale, lookup }: ReportOptions): Pick<ReportTable, 'columns' | 'rows'> {
  const items = new Map<string, SceneItem>();
  const collected = new Collected();
  for (const scene of source.scenes) {
    for (const item of sceneBreakdownItems(scene, lookup)) {
      if (!items.has(item.key)) items.set(item.key, item);
      collected.add(item.key, scene.number);
    }
  }
  const collator = new Intl.Collator(locale);
  return {
    columns: [
      column(t, 'reports.columns.category', { width: 18 }),
      column(t, 'reports.columns.item', { flex: 3 }),
      column(t, 'reports.columns.description', { flex: 3 }),
      column(t, 'reports.columns.scenes', { flex: 3 }),
    ],
    rows: [...items.values()]
      .sort((a, b) => categoryPosition(a.category) - categoryPosition(b.category) || collator.compare(a.name, b.name))
      .map((item) => [t(`inspector.breakdown.categories.${item.category}`), item.name, item.element?.description.trim() ?? '', joined(collected.numbers.get(item.key) ?? [])]),
  };
}

function sceneBreakdown(source: ReportSource, { labels: t, locale, lookup }: ReportOptions): Pick<ReportTable, 'columns' | 'rows'> {
  const spoken = spokenNames([{ index: source }]);
  return {
    columns: [
      column(t, 'reports.columns.number', { width: 5 }),
      column(t, 'reports.columns.setting', { width: 7 }),
      column(t, 'reports.columns.location', { flex: 2 }),
      column(t, 'reports.columns.time', { width: 9 }),
      column(t, 'reports.columns.length', { width: 6 }, true),
      column(t, 'reports.columns.characters', { flex: 2 }),
      column(t, 'reports.columns.elements', { flex: 5 }),
    ],
    rows: source.scenes.map((scene) => {
      const groups = new Map<string, string[]>();
      for (const item of sceneBreakdownItems(scene, lookup)) {
        if (item.category === 'cast') continue;
        const names = groups.get(item.category);
        if (names === undefined) groups.set(item.category, [item.name]);
        else names.push(item.name);
      }
      const elements = [...groups].map(([category, names]) => `${t(`inspector.breakdown.categories.${category}`)}: ${names.join(', ')}`).join(' · ');
      return [
        scene.number,
        scene.heading.prefix ?? '',
        locationOf(scene.heading.location, t),
        scene.heading.time,
        formatEighths(scene.eighths),
        joined(castOfScene(scene, lookup, locale, spoken)),
        elements,
      ];
    }),
  };
}

const genderRows = ['female', 'male', 'diverse', 'unstated'] as const;

function byGender(source: ReportSource, { labels: t, locale, genders }: ReportOptions): Pick<ReportTable, 'columns' | 'rows' | 'footnote'> {
  const { cues, words } = totalsOf(source.characters);
  const genderOf = (name: string) => genders.get(name) ?? 'unstated';
  const rows =
    source.characters.length === 0
      ? []
      : genderRows.map((gender) => {
          const members = source.characters.filter((character) => genderOf(character.name) === gender);
          const names = new Set(members.map((character) => character.name));
          const scenes = source.scenes.filter((scene) => scene.characters.some((name) => names.has(name))).length;
          const own = totalsOf(members);
          return [t(`writingAids.genders.values.${gender}`), String(members.length), String(scenes), String(own.cues), String(own.words), percent(own.words, words, locale)];
        });
  return {
    columns: [
      column(t, 'writingAids.genders.label', { flex: 2 }),
      column(t, 'writingAids.genders.characters', { width: 8 }, true),
      column(t, 'reports.columns.sceneCount', { width: 7 }, true),
      column(t, 'reports.columns.cues', { width: 8 }, true),
      column(t, 'reports.columns.words', { width: 7 }, true),
      column(t, 'reports.columns.share', { width: 7 }, true),
    ],
    rows,
    footnote: t('reports.statsTotals', { cues, words }),
  };
}

const builders: Record<ReportKind, (source: ReportSource, options: ReportOptions) => Pick<ReportTable, 'columns' | 'rows' | 'footnote'>> = {
  scenes: sceneList,
  cast,
  characterStats,
  locations,
  breakdown,
  sceneBreakdown,
  genders: byGender,
};

export function buildReport(kind: ReportKind, source: ReportSource, options: ReportOptions): ReportTable {
  const title = kind === 'genders' ? options.labels('writingAids.genders.report.title') : options.labels(`reports.kinds.${kind}`);
  return { kind, title, subtitle: options.subtitle, ...builders[kind](source, options) };
}

export type EpisodeSource = { mark: string; index: ReportSource };

/** One index over all episodes: their scenes in order, numbered with the episode's mark, and their characters merged by name. */
export function mergeEpisodeIndexes(sources: readonly EpisodeSource[]): ReportSource {
  const scenes = sources.flatMap(({ mark, index }) => index.scenes.map((scene) => ({ ...scene, number: mark === '' ? scene.number : `${mark}.${scene.number}` })));
  const characters = new Map<string, CharacterEntry>();
  for (const { index } of sources) {
    for (const character of index.characters) {
      const known = characters.get(character.name);
      if (known === undefined) characters.set(character.name, { ...character });
      else {
        known.sceneCount += character.sceneCount;
        known.cueCount += character.cueCount;
        known.dialogueWords += character.dialogueWords;
        known.lastSceneId = character.lastSceneId ?? known.lastSceneId;
      }
    }
  }
  const collator = new Intl.Collator();
  return { scenes, characters: [...characters.values()].sort((a, b) => b.cueCount - a.cueCount || collator.compare(a.name, b.name)) };
}

