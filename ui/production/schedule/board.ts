/**
 * The board: every scene of the project's scripts as a strip, in the stored order, cut into
 * shooting days by day breaks, with banners between them; the days dated from the schedule
 * settings, the strips coloured by setting and time of day, the cast numbered. Also the Day out
 * of Days and the two printed views of the board.
 */
import { useMemo } from 'react';
import type { ReportTable } from '../../export/csv';
import type { PrintBlock, PrintDocument } from '../../export/printed';
import { aggregateCast, jointCueNames, spokenNames } from '../../screenplay/cast';
import type { ParsedHeading } from '../../screenplay/headings';
import { formatEighths } from '../../screenplay/pageMeasures';
import type { SceneEntry, ScriptIndex } from '../../screenplay/sceneIndex';
import { castOfScene, sceneBreakdownItems, type SceneItem } from '../breakdown/catalog';
import { dateLabeller, dateOfDayNumber, dayNumber, weekdayOf } from '../dates';
import { defaultWorkDays, isBannerKey, isDayKey, sceneKey, type ScheduleData } from './schedule';
import { useCatalog } from '../breakdown/useCatalog';
import { useSchedule, type ScheduleAccess } from './useSchedule';

export type BoardScene = {
  key: string;
  documentId: string;
  sceneId: string;
  number: string;
  heading: ParsedHeading;
  /** The heading's prefix as the script writes it, such as "INT./EXT." for the prefix INT/EXT. */
  prefixText?: string;
  eighths: number;
  cast: string[];
  synopsis: string;
};

/** The start of a heading's text that its parsed prefix came from, in capitals; empty without a prefix. */
export function writtenPrefix(headingText: string, prefix: string | undefined): string {
  if (prefix === undefined || prefix === '') return '';
  const token = prefix
    .split('/')
    .map((part) => part.replace(/[.*+?^${}()|[\]\\]/gu, '\\$&'))
    .join('\\.?/');
  const match = new RegExp(`^\\s*(${token}\\.?)`, 'iu').exec(headingText);
  return match === null ? prefix : match[1]!.toUpperCase();
}

export type CastEntry = { number: number; name: string };
export type StripColor = 'white' | 'yellow' | 'blue' | 'green';

export type DayItem = { kind: 'day'; id: string; day: number; date: string | null; scenes: number; eighths: number };
export type BannerItem = { kind: 'banner'; id: string; text: string };
export type StripItem = { kind: 'scene'; id: string; scene: BoardScene; color: StripColor; cast: number[]; day: number | null };
export type BoardItem = DayItem | BannerItem | StripItem;
export type BoardDay = { day: number; breakId: string; date: string | null; strips: StripItem[] };
export type Board = { items: BoardItem[]; days: BoardDay[]; unscheduled: number; cast: CastEntry[] };

export type Dating = { startDate: string | null; workDays: readonly number[]; dates: Readonly<Record<string, string>> };
const noDating: Dating = { startDate: null, workDays: defaultWorkDays, dates: {} };

/** Outdoor strips are yellow by day and green by night; indoor ones white by day and blue by night. */
export function stripColor(setting: ParsedHeading['setting'] | null, timeCategory: ParsedHeading['timeCategory'] | null): StripColor {
  const outdoor = setting === 'exterior' || setting === 'interior_exterior';
  const dark = timeCategory === 'night' || timeCategory === 'dusk';
  return outdoor ? (dark ? 'green' : 'yellow') : dark ? 'blue' : 'white';
}

const maxWeekdaySteps = 14;

/** One date (or none) per shooting day: explicit dates as given, the others on the next work day. */
export function dateShootingDays(dayKeys: readonly string[], dating: Dating = noDating): (string | null)[] {
  const workDays = new Set(dating.workDays.length > 0 ? dating.workDays : defaultWorkDays);
  const start = dating.startDate === null ? null : dayNumber(dating.startDate);
  let previous: number | null = null;
  return dayKeys.map((key) => {
    const explicit = dating.dates[key];
    const fixed = explicit === undefined ? null : dayNumber(explicit);
    if (fixed !== null) {
      previous = fixed;
      return dateOfDayNumber(fixed);
    }
    let candidate = previous === null ? start : previous + 1;
    if (candidate === null) return null;
    for (let step = 0; step < maxWeekdaySteps && !workDays.has(weekdayOf(candidate)); step++) candidate += 1;
    previous = candidate;
    return dateOfDayNumber(candidate);
  });
}

/** Builds the board from the stored order; unknown and repeated keys drop out, new scenes go last. */
export function buildBoard(
  order: readonly string[],
  scenes: readonly BoardScene[],
  castNames: readonly string[],
  banners: Readonly<Record<string, string>>,
  dating: Dating = noDating,
): Board {
  const sceneByKey = new Map(scenes.map((scene) => [scene.key, scene]));
  const kept = new Set<string>();
  const keys: string[] = [];
  for (const key of order) {
    if (kept.has(key) || !(isDayKey(key) || isBannerKey(key) || sceneByKey.has(key))) continue;
    kept.add(key);
    keys.push(key);
  }
  for (const scene of scenes) {
    if (kept.has(scene.key)) continue;
    kept.add(scene.key);
    keys.push(scene.key);
  }

  const dayKeys = keys.filter(isDayKey);
  const dates = dateShootingDays(dayKeys, dating);
  const dateOf = new Map(dayKeys.map((key, i) => [key, dates[i] ?? null]));
  const castNumber = new Map(castNames.map((name, i) => [name, i + 1]));
  let lastBreak = -1;
  keys.forEach((key, i) => {
    if (isDayKey(key)) lastBreak = i;
  });

  const items: BoardItem[] = [];
  const days: BoardDay[] = [];
  let day = 1;
  let strips: StripItem[] = [];
  let unscheduled = 0;
  keys.forEach((key, position) => {
    if (isDayKey(key)) {
      const date = dateOf.get(key) ?? null;
      const eighths = strips.reduce((sum, strip) => sum + strip.scene.eighths, 0);
      items.push({ kind: 'day', id: key, day, date, scenes: strips.length, eighths });
      days.push({ day, breakId: key, date, strips });
      day += 1;
      strips = [];
    } else if (isBannerKey(key)) {
      items.push({ kind: 'banner', id: key, text: banners[key] ?? '' });
    } else {
      const scene = sceneByKey.get(key)!;
      const cast = [...new Set(scene.cast.flatMap((name) => castNumber.get(name) ?? []))].sort((a, b) => a - b);
      const scheduled = position < lastBreak;
      const strip: StripItem = { kind: 'scene', id: key, scene, color: stripColor(scene.heading.setting, scene.heading.timeCategory), cast, day: scheduled ? day : null };
      items.push(strip);
      if (scheduled) strips.push(strip);
      else unscheduled += 1;
    }
  });
  return { items, days, unscheduled, cast: castNames.map((name, i) => ({ number: i + 1, name })) };
}

/** A script as the board reads it: its document, draft anchor, mark and scene index. */
export type BoardScript = {
  documentId: string;
  /** The draft anchor of the script's document: strips keep their place across parallel drafts. */
  documentPart: string;
  mark: string;
  index: Pick<ScriptIndex, 'scenes' | 'characters'>;
};

export function boardScenes(scripts: readonly BoardScript[], castOf: (scene: SceneEntry) => string[]): BoardScene[] {
  return scripts.flatMap((script) =>
    script.index.scenes.map((scene) => ({
      key: sceneKey(script.documentPart, scene.id),
      documentId: script.documentId,
      sceneId: scene.id,
      number: script.mark === '' ? scene.number : `${script.mark}.${scene.number}`,
      heading: scene.heading,
      prefixText: writtenPrefix(scene.headingText, scene.heading.prefix),
      eighths: scene.eighths,
      cast: castOf(scene),
      synopsis: scene.meta?.synopsis ?? '',
    })),
  );
}

/** The project's characters in cast order, then every other name a scene's cast holds, as first met. */
export function castNames(scripts: readonly BoardScript[], scenes: readonly BoardScene[]): string[] {
  const spoken = spokenNames(scripts);
  const names = aggregateCast(scripts)
    .map((role) => role.name)
    .filter((name) => jointCueNames(name, spoken) === undefined);
  const known = new Set(names);
  for (const scene of scenes) {
    for (const name of scene.cast) {
      if (known.has(name)) continue;
      known.add(name);
      names.push(name);
    }
  }
  return names;
}

export function datingOf(data: ScheduleData): Dating {
  const dates: Record<string, string> = {};
  for (const [key, info] of Object.entries(data.days)) if (info.date !== '') dates[key] = info.date;
  return { startDate: data.startDate, workDays: data.workDays, dates };
}

export type BoardAccess = {
  board: Board | null;
  schedule: ScheduleAccess;
  itemsOf: (strip: StripItem) => SceneItem[];
};

export function useBoard(projectId: string | null | undefined, scripts: readonly BoardScript[], locale: string): BoardAccess {
  const schedule = useSchedule(projectId);
  const { lookup } = useCatalog(projectId);
  const scenesByKey = useMemo(() => {
    const found = new Map<string, SceneEntry>();
    for (const script of scripts) for (const scene of script.index.scenes) found.set(sceneKey(script.documentPart, scene.id), scene);
    return found;
  }, [scripts]);
  const scenes = useMemo(() => {
    const spoken = spokenNames(scripts);
    return boardScenes(scripts, (scene) => castOfScene(scene, lookup, locale, spoken));
  }, [scripts, lookup, locale]);
  const names = useMemo(() => castNames(scripts, scenes), [scripts, scenes]);
  const data = schedule.data;
  const board = useMemo(() => (data === null ? null : buildBoard(data.order, scenes, names, data.banners, datingOf(data))), [data, scenes, names]);
  const itemsOf = useMemo(() => {
    return (strip: StripItem) => {
      const scene = scenesByKey.get(strip.id);
      return scene === undefined ? [] : sceneBreakdownItems(scene, lookup);
    };
  }, [scenesByKey, lookup]);
  return { board, schedule, itemsOf };
}

/** The keys of the board's items in board order, as the order edits want them. */
export const boardKeys = (board: Board): string[] => board.items.map((item) => item.id);

export type DoodMark = '' | 'SW' | 'W' | 'WF' | 'SWF' | 'H';
export type DoodRow = { number: number; name: string; marks: DoodMark[]; work: number; hold: number; start: number; finish: number };

export function dayOutOfDays(board: Board): DoodRow[] {
  return board.cast.map(({ number, name }) => {
    const works = board.days.map((day) => day.strips.some((strip) => strip.cast.includes(number)));
    const first = works.indexOf(true);
    const last = works.lastIndexOf(true);
    const marks = works.map((working, i): DoodMark => {
      if (first < 0 || i < first || i > last) return '';
      if (!working) return 'H';
      if (first === last) return 'SWF';
      return i === first ? 'SW' : i === last ? 'WF' : 'W';
    });
    return {
      number,
      name,
      marks,
      work: works.filter(Boolean).length,
      hold: marks.filter((mark) => mark === 'H').length,
      start: first < 0 ? 0 : board.days[first]!.day,
      finish: last < 0 ? 0 : board.days[last]!.day,
    };
  });
}

/** What the printed views need of the interface: its texts and its locale. */
export type BoardLabels = { t: (key: string, values?: Record<string, unknown>) => string; locale: string };

export function scheduleReport(board: Board, labels: BoardLabels, subtitle: string): ReportTable {
  const { t } = labels;
  const shortDate = dateLabeller(labels.locale, 'short');
  const dayOf = new Map(board.days.map((day) => [day.day, day]));
  const rows: string[][] = [];
  const strongRows: number[] = [];
  for (const item of board.items) {
    if (item.kind === 'day') {
      strongRows.push(rows.length);
      rows.push([t('schedule.dayEnd', { day: item.day }), '', '', '', '', formatEighths(item.eighths), '', '']);
    } else if (item.kind === 'banner') {
      rows.push(['', '', '', `— ${item.text} —`, '', '', '', '']);
    } else {
      const date = item.day === null ? null : (dayOf.get(item.day)?.date ?? null);
      const day =
        item.day === null ? t('schedule.unscheduledShort') : date === null ? t('schedule.day', { day: item.day }) : t('schedule.dayDated', { day: item.day, date: shortDate(date) });
      const { scene } = item;
      rows.push([
        day,
        scene.number,
        scene.heading.prefix ?? '',
        scene.heading.location,
        scene.heading.time,
        formatEighths(scene.eighths),
        item.cast.join(', '),
        scene.synopsis.trim(),
      ]);
    }
  }
  return {
    kind: 'schedule',
    title: t('schedule.title'),
    subtitle,
    columns: [
      { title: t('schedule.columns.day'), width: 12, whole: true },
      { title: t('reports.columns.number'), width: 6 },
      { title: t('reports.columns.setting'), width: 7 },
      { title: t('reports.columns.location'), flex: 3 },
      { title: t('reports.columns.time'), width: 9 },
      { title: t('reports.columns.length'), width: 6, align: 'right' },
      { title: t('schedule.columns.cast'), flex: 2 },
      { title: t('reports.columns.synopsis'), flex: 3 },
    ],
    rows,
    strongRows,
    ...(board.cast.length > 0 ? { footnote: t('schedule.legendLine', { entries: board.cast.map((entry) => `${entry.number} ${entry.name}`).join(' · ') }) } : {}),
  };
}

const maxDaysPerTable = 20;
const dayWidth = 5;
const totalWidth = 6;
// Number and the narrowest role column, with the gaps the printed table keeps between columns.
const gap = 2;
const rowHead = 4 + gap + 10;

/**
 * The days of each table: at most 20, and no more than a line of `width` characters holds, so
 * that no day column runs off the page; the last table also has room for the four totals.
 */
function doodTables(days: number, width: number): [number, number][] {
  const fit = (totals: boolean) =>
    Math.max(1, Math.min(maxDaysPerTable, Math.floor((width - rowHead - (totals ? 4 * (totalWidth + gap) : 0)) / (dayWidth + gap))));
  const tables: [number, number][] = [];
  let from = 0;
  while (days - from > fit(true)) {
    const count = Math.min(fit(false), days - from);
    tables.push([from, count]);
    from += count;
  }
  tables.push([from, days - from]);
  return tables;
}

/** `width`: the characters a printed line holds; without it only the limit of 20 days applies. */
export function dayOutOfDaysReport(board: Board, labels: BoardLabels, subtitle: string, width = Number.POSITIVE_INFINITY): PrintDocument {
  const { t } = labels;
  const dayMonth = new Intl.DateTimeFormat(labels.locale, { day: '2-digit', month: '2-digit', timeZone: 'UTC' });
  // "19.10." loses its closing dot to fit the five characters of a day column.
  const dayTitle = (day: BoardDay) =>
    day.date === null ? String(day.day) : dayMonth.format(new Date(dayNumber(day.date)! * 86_400_000)).replace(/\.$/u, '');
  const rows = dayOutOfDays(board);
  const tables = doodTables(board.days.length, width);
  const totals = (row: DoodRow) => [String(row.work), String(row.hold), row.start === 0 ? '' : String(row.start), row.finish === 0 ? '' : String(row.finish)];
  const blocks: PrintBlock[] = tables.map(([from, count], table) => {
    const days = board.days.slice(from, from + count);
    const last = table === tables.length - 1;
    return {
      kind: 'table',
      columns: [
        { title: t('reports.columns.number'), width: 4 },
        { title: t('reports.columns.role'), flex: 2 },
        ...days.map((day) => ({ title: dayTitle(day), width: dayWidth })),
        ...(last ? (['work', 'hold', 'start', 'finish'] as const).map((key) => ({ title: t(`schedule.dood.${key}`), width: totalWidth, align: 'right' as const })) : []),
      ],
      rows: rows.map((row) => [String(row.number), row.name, ...row.marks.slice(from, from + count), ...(last ? totals(row) : [])]),
    };
  });
  blocks.push({ kind: 'paragraph', text: t('schedule.dood.legend') });
  return { title: t('schedule.dood.title'), subtitle, blocks };
}
