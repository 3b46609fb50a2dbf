import { beforeAll, describe, expect, it } from 'vitest';
import { exportPrintDocument, exportTable, printedLineWidth, type PrintExportOptions } from '../../export/printed';
import { pdfInfo, run, writeTemp } from '../../export/testing/pdfTools';
import { createTextService } from '../../i18n/textService';
import { conventionsFor } from '../../screenplay/conventions';
import { parseHeading, type ParsedHeading } from '../../screenplay/headings';
import { python } from '../../screenplay/testing/tools';
import type { SaveFileRequest } from '../../shell/platformAdapter';
import {
  boardScenes,
  buildBoard,
  castNames,
  dateShootingDays,
  dayOutOfDays,
  dayOutOfDaysReport,
  scheduleReport,
  stripColor,
  type Board,
  type BoardLabels,
  type BoardScene,
  type BoardScript,
  type Dating,
} from './board';

const heading = (setting: ParsedHeading['setting'], timeCategory: ParsedHeading['timeCategory'], location = 'KÜCHE'): ParsedHeading => ({
  prefix: setting === 'exterior' ? 'AUSSEN' : setting === undefined ? undefined : 'INNEN',
  setting,
  location,
  time: timeCategory === 'night' ? 'NACHT' : 'TAG',
  timeCategory,
});

function scene(n: number, cast: string[] = [], eighths = 8, extra: Partial<BoardScene> = {}): BoardScene {
  return { key: `s:doc:${n}`, documentId: 'doc', sceneId: String(n), number: String(n), heading: heading('interior', 'day'), eighths, cast, synopsis: '', ...extra };
}

const scenes = [1, 2, 3, 4].map((n) => scene(n));
const shape = (board: Board) =>
  board.items.map((item) => (item.kind === 'day' ? `${item.id}#${item.day}:${item.scenes}/${item.eighths}` : item.kind === 'banner' ? item.id : `${item.id}@${item.day ?? '-'}`));

describe('building the board', () => {
  it.each<[string, string[], string[], number, number]>([
    ['an empty order', [], ['s:doc:1@-', 's:doc:2@-', 's:doc:3@-', 's:doc:4@-'], 0, 4],
    ['a break at the top', ['day:a'], ['day:a#1:0/0', 's:doc:1@-', 's:doc:2@-', 's:doc:3@-', 's:doc:4@-'], 1, 4],
    [
      'two breaks in a row',
      ['s:doc:1', 'day:a', 'day:b', 's:doc:2', 'day:c'],
      ['s:doc:1@1', 'day:a#1:1/8', 'day:b#2:0/0', 's:doc:2@3', 'day:c#3:1/8', 's:doc:3@-', 's:doc:4@-'],
      3,
      2,
    ],
    [
      'banners, stale and repeated keys',
      ['banner:x', 's:doc:2', 'gone', 's:doc:2', 's:other:1', 'banner:x', 'day:a', 's:doc:1'],
      ['banner:x', 's:doc:2@1', 'day:a#1:1/8', 's:doc:1@-', 's:doc:3@-', 's:doc:4@-'],
      1,
      3,
    ],
  ])('with %s', (_case, order, items, days, unscheduled) => {
    const board = buildBoard(order, scenes, [], { 'banner:x': 'Mittag' });
    expect(shape(board)).toEqual(items);
    expect([board.days.length, board.unscheduled]).toEqual([days, unscheduled]);
  });

  it('puts scenes added to a script later at the bottom, unscheduled', () => {
    const order = ['s:doc:1', 's:doc:2', 'day:a'];
    const later = [scene(1), scene(5), scene(2)];
    expect(shape(buildBoard(order, later, [], {}))).toEqual(['s:doc:1@1', 's:doc:2@1', 'day:a#1:2/16', 's:doc:5@-']);
  });

  it('collects the strips of each day and numbers the cast of a strip ascending', () => {
    const cast = ['ANNA', 'BEN', 'CARL'];
    const board = buildBoard(['s:doc:1', 'day:a', 's:doc:2'], [scene(1, ['CARL', 'ANNA', 'NOBODY']), scene(2, ['BEN'], 11)], cast, {});
    expect(board.days.map((day) => day.strips.map((strip) => strip.id))).toEqual([['s:doc:1']]);
    expect(board.items[0]).toMatchObject({ kind: 'scene', cast: [1, 3], color: 'white', day: 1 });
    expect(board.cast).toEqual([
      { number: 1, name: 'ANNA' },
      { number: 2, name: 'BEN' },
      { number: 3, name: 'CARL' },
    ]);
  });

  it('takes the scenes of every script with marks, draft anchors and the cast in project order', () => {
    const entry = (id: string, characters: string[], extra: object = {}) =>
      ({ id, number: id.slice(1), heading: heading('exterior', 'night'), eighths: 3, characters, meta: undefined, tags: [], ...extra }) as never;
    const scripts: BoardScript[] = [
      {
        documentId: 'e1',
        documentPart: 'anchor1',
        mark: '1',
        index: {
          scenes: [entry('x1', ['BEN']), entry('x2', ['ANNA', 'BEN'], { meta: { synopsis: '  Streit  ' } })],
          characters: [
            { name: 'BEN', cueCount: 5, sceneCount: 2, dialogueWords: 1, firstSceneId: 'x1', lastSceneId: 'x2' },
            { name: 'ANNA', cueCount: 9, sceneCount: 1, dialogueWords: 1, firstSceneId: 'x2', lastSceneId: 'x2' },
          ],
        },
      },
      { documentId: 'e2', documentPart: 'e2', mark: '', index: { scenes: [entry('y1', ['ANNA'])], characters: [{ name: 'ANNA', cueCount: 1, sceneCount: 1, dialogueWords: 1, firstSceneId: 'y1', lastSceneId: 'y1' }] } },
    ];
    const built = boardScenes(scripts, (sceneEntry) => [...sceneEntry.characters, 'HUND']);
    expect(built.map((s) => [s.key, s.number, s.documentId, s.synopsis, s.cast])).toEqual([
      ['s:anchor1:x1', '1.1', 'e1', '', ['BEN', 'HUND']],
      ['s:anchor1:x2', '1.2', 'e1', '  Streit  ', ['ANNA', 'BEN', 'HUND']],
      ['s:e2:y1', '1', 'e2', '', ['ANNA', 'HUND']],
    ]);
    // ANNA speaks in two scripts, BEN in one; HUND only appears in the scenes' cast.
    expect(castNames(scripts, built)).toEqual(['ANNA', 'BEN', 'HUND']);
  });

  it('gives a joint cue of known names no cast number of its own', () => {
    const character = (name: string, cueCount: number) => ({ name, cueCount, sceneCount: 1, dialogueWords: 1, firstSceneId: 'x1', lastSceneId: 'x1' });
    const scripts: BoardScript[] = [
      {
        documentId: 'e1',
        documentPart: 'e1',
        mark: '',
        index: { scenes: [], characters: [character('EDWARD', 3), character('WILL', 2), character('EDWARD AND WILL', 9), character('ANNA & GUEST', 1)] },
      },
    ];
    expect(castNames(scripts, [])).toEqual(['EDWARD', 'WILL', 'ANNA & GUEST']);
  });
});

describe('dating the shooting days', () => {
  const dating = (patch: Partial<Dating>): Dating => ({ startDate: null, workDays: [1, 2, 3, 4, 5], dates: {}, ...patch });
  it.each<[string, string[], Partial<Dating>, (string | null)[]]>([
    ['from a Saturday start on the next Monday', ['day:1', 'day:2'], { startDate: '2026-10-17' }, ['2026-10-19', '2026-10-20']],
    ['over a weekend', ['day:1', 'day:2'], { startDate: '2026-10-23' }, ['2026-10-23', '2026-10-26']],
    ['not at all without start or dates', ['day:1', 'day:2'], {}, [null, null]],
    ['from the first explicit date on', ['day:1', 'day:2', 'day:3'], { dates: { 'day:2': '2026-11-05' } }, [null, '2026-11-05', '2026-11-06']],
    [
      'keeping explicit dates earlier and later than their neighbours',
      ['day:1', 'day:2', 'day:3', 'day:4'],
      { startDate: '2026-10-19', dates: { 'day:2': '2026-10-10', 'day:4': '2026-12-25' } },
      ['2026-10-19', '2026-10-10', '2026-10-12', '2026-12-25'],
    ],
    ['on an explicit Sunday and on after it', ['day:1', 'day:2'], { dates: { 'day:1': '2026-10-18' } }, ['2026-10-18', '2026-10-19']],
    ['ignoring an explicit date that is none', ['day:1'], { startDate: '2026-10-19', dates: { 'day:1': '2026-02-30' } }, ['2026-10-19']],
    ['on weekends only, five days on from a Monday', ['day:1', 'day:2', 'day:3'], { startDate: '2026-10-19', workDays: [6, 0] }, ['2026-10-24', '2026-10-25', '2026-10-31']],
    ['Monday to Friday when no work day is set', ['day:1', 'day:2'], { startDate: '2026-10-17', workDays: [] }, ['2026-10-19', '2026-10-20']],
    ['at most 14 steps on when no weekday can match', ['day:1', 'day:2'], { startDate: '2026-10-17', workDays: [9] }, ['2026-10-31', '2026-11-15']],
  ])('dates %s', (_case, keys, patch, dates) => {
    expect(dateShootingDays(keys, dating(patch))).toEqual(dates);
  });

  it('dates the board’s days from its settings', () => {
    const board = buildBoard(['s:doc:1', 'day:a', 's:doc:2', 'day:b'], scenes, [], {}, dating({ startDate: '2026-10-17' }));
    expect(board.days.map((day) => [day.breakId, day.date])).toEqual([
      ['day:a', '2026-10-19'],
      ['day:b', '2026-10-20'],
    ]);
  });
});

describe('strip colours', () => {
  it.each<[ParsedHeading['setting'], ParsedHeading['timeCategory'], string]>([
    ['exterior', 'night', 'green'],
    ['interior_exterior', 'day', 'yellow'],
    ['interior', 'dusk', 'blue'],
    ['interior', 'dawn', 'white'],
    ['exterior', 'continuous', 'yellow'],
    ['exterior', 'dusk', 'green'],
    [undefined, 'night', 'blue'],
    [undefined, 'unknown', 'white'],
  ])('%s at %s is %s', (setting, time, color) => {
    expect(stripColor(setting, time)).toBe(color);
  });

  it('gives a night strip to a night scene that continues, and it stays at its location', () => {
    const en = conventionsFor('en');
    const texts = ['INT. BIG TOP - NIGHT', 'INT. BIG TOP - NIGHT - CONTINUOUS', 'EXT. BIG TOP - NIGHT - MOMENTS LATER', 'INT. BIG TOP - DAY'];
    const board = buildBoard([], texts.map((text, n) => scene(n + 1, [], 8, { heading: parseHeading(text, en) })), [], {});
    expect(board.items.map((item) => (item.kind === 'scene' ? [item.color, item.scene.heading.location] : item.kind))).toEqual([
      ['blue', 'BIG TOP'],
      ['blue', 'BIG TOP'],
      ['green', 'BIG TOP'],
      ['white', 'BIG TOP'],
    ]);
  });
});

function boardOfDays(count: number, workingDays: Record<string, number[]>): Board {
  const cast = Object.keys(workingDays);
  const order: string[] = [];
  const all: BoardScene[] = [];
  for (let day = 1; day <= count; day++) {
    const working = cast.filter((name) => workingDays[name]!.includes(day));
    const strip = scene(day, working);
    all.push(strip);
    order.push(strip.key, `day:${day}`);
  }
  return buildBoard(order, all, cast, {}, { startDate: '2026-10-19', workDays: [1, 2, 3, 4, 5], dates: {} });
}

describe('day out of days', () => {
  it('marks start, work, finish and hold days', () => {
    const rows = dayOutOfDays(boardOfDays(5, { ANNA: [2, 4], BEN: [3], CARL: [], DORA: [1, 2, 3] }));
    expect(rows.map(({ name, marks, work, hold, start, finish }) => [name, marks.join(','), work, hold, start, finish])).toEqual([
      ['ANNA', ',SW,H,WF,', 2, 1, 2, 4],
      ['BEN', ',,SWF,,', 1, 0, 3, 3],
      ['CARL', ',,,,', 0, 0, 0, 0],
      ['DORA', 'SW,W,WF,,', 3, 0, 1, 3],
    ]);
  });
});

describe('printed views', () => {
  let labels: BoardLabels;
  beforeAll(async () => {
    const service = await createTextService('de');
    labels = { t: (key, values) => service.t(key, values), locale: 'de-DE' };
  });

  const fixture = () =>
    buildBoard(
      ['banner:b', 's:doc:1', 's:doc:2', 'day:a', 's:doc:3', 'day:b'],
      [
        scene(1, ['ANNA'], 8, { synopsis: '  Anna kommt an.  ', heading: { ...heading('exterior', 'night', 'HAFEN'), time: 'NACHT' } }),
        scene(2, ['ANNA', 'BEN'], 11, { heading: heading(undefined, 'unknown', 'IRGENDWO') }),
        scene(3, [], 3),
        scene(4, ['BEN'], 1),
      ],
      ['ANNA', 'BEN'],
      { 'banner:b': 'Motivwechsel' },
      { startDate: '2026-10-17', workDays: [1, 2, 3, 4, 5], dates: { 'day:b': '' } },
    );

  it('lists the board as the schedule report', () => {
    const report = scheduleReport(fixture(), labels, 'Film · Stand 17.12.2026');
    expect([report.kind, report.title, report.subtitle, report.columns.map((column) => column.title)]).toEqual([
      'schedule',
      'Drehplan',
      'Film · Stand 17.12.2026',
      ['Tag', 'Nr.', 'I/A', 'Motiv', 'Zeit', 'Länge', 'Besetzung', 'Synopsis'],
    ]);
    expect(report.rows).toEqual([
      ['', '', '', '— Motivwechsel —', '', '', '', ''],
      ['Tag 1 · Mo., 19.10.2026', '1', 'AUSSEN', 'HAFEN', 'NACHT', '1', '1', 'Anna kommt an.'],
      ['Tag 1 · Mo., 19.10.2026', '2', '', 'IRGENDWO', 'TAG', '1 3/8', '1, 2', ''],
      ['Ende Drehtag 1', '', '', '', '', '2 3/8', '', ''],
      ['Tag 2 · Di., 20.10.2026', '3', 'INNEN', 'KÜCHE', 'TAG', '3/8', '', ''],
      ['Ende Drehtag 2', '', '', '', '', '3/8', '', ''],
      ['offen', '4', 'INNEN', 'KÜCHE', 'TAG', '1/8', '2', ''],
    ]);
    expect([report.strongRows, report.footnote]).toEqual([[3, 5], 'Besetzung: 1 ANNA · 2 BEN']);
    const undated = scheduleReport(buildBoard(['s:doc:1', 'day:a'], scenes, [], {}), labels, '');
    expect([undated.rows[0]![0], undated.footnote]).toEqual(['Tag 1', undefined]);
  });

  it('splits the Day out of Days into tables of at most 20 days with the totals on the last', () => {
    const board = boardOfDays(45, { ANNA: [1, 45], BEN: [21] });
    const document = dayOutOfDaysReport(board, labels, '');
    const tables = document.blocks.filter((block) => block.kind === 'table');
    expect(tables.map((table) => table.columns.length)).toEqual([22, 22, 11]);
    expect(tables[0]!.columns.slice(0, 3).map((column) => column.title)).toEqual(['Nr.', 'Rolle', '19.10']);
    expect(tables[2]!.columns.slice(-4).map((column) => column.title)).toEqual(['Arbeit', 'Halten', 'Start', 'Ende']);
    expect(tables[2]!.rows).toEqual([
      ['1', 'ANNA', 'H', 'H', 'H', 'H', 'WF', '2', '43', '1', '45'],
      ['2', 'BEN', '', '', '', '', '', '1', '0', '21', '21'],
    ]);
    expect(document.blocks.at(-1)).toEqual({ kind: 'paragraph', text: labels.t('schedule.dood.legend') });
    const none = dayOutOfDaysReport(buildBoard([], [], ['ANNA'], {}), labels, '').blocks.filter((block) => block.kind === 'table');
    expect(none.map((table) => table.kind === 'table' && table.rows)).toEqual([[['1', 'ANNA', '0', '0', '', '']]]);
  });

  describe('as files', () => {
    const saved: SaveFileRequest[] = [];
    const options = (typeName: string): PrintExportOptions => ({
      formatProfile: 'screenplay-a4',
      name: 'Film – Drehplan',
      language: 'de',
      pageLabel: (page, pages) => labels.t('reports.page', { page, pages }),
      platform: {
        saveFile: async (request) => {
          saved.push(request);
          return { saved: true, fileName: request.suggestedName };
        },
      },
      dialogTitle: 'Drehplan',
      typeName,
    });

    it('writes the schedule as CSV that a spreadsheet reader reads back as the report rows', async () => {
      const report = scheduleReport(fixture(), labels, 'Film');
      await exportTable(report, 'csv', options('Tabelle (CSV)'));
      const request = saved.at(-1)!;
      expect([request.suggestedName, request.type]).toEqual(['Film – Drehplan.csv', { name: 'Tabelle (CSV)', extensions: ['csv'] }]);
      const path = writeTemp(request.data, 'csv');
      const read = JSON.parse(python("import csv, json, sys\nprint(json.dumps(list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', newline=''), delimiter=';'))))", [path]));
      expect(read).toEqual([report.columns.map((column) => column.title), ...report.rows, [], [report.footnote]]);
    });

    it('prints the schedule and the Day out of Days as valid PDFs', async () => {
      await exportTable(scheduleReport(fixture(), labels, 'Film'), 'pdf', options('PDF-Dokument'));
      const schedule = writeTemp(saved.at(-1)!.data);
      expect(run('qpdf', ['--check', schedule]).status).toBe(0);
      const text = run('pdftotext', ['-layout', '-enc', 'UTF-8', schedule, '-']).stdout;
      // A day's label stays on one line of its row.
      expect(text).toMatch(/^Ende Drehtag 1 {10,}2 3\/8\n/mu);
      expect(text).toMatch(/^Tag 1 · Mo\., 19\.10\.2026 +1 +AUSSEN +HAFEN +NACHT +1 +1 +Anna kommt an\.\n/mu);
      expect(text).toContain('Besetzung: 1 ANNA · 2 BEN');

      const board = boardOfDays(45, { ANNA: [1, 45] });
      const document = dayOutOfDaysReport(board, labels, 'Film', printedLineWidth('screenplay-a4', 'landscape'));
      await exportPrintDocument(document, 'landscape', options('PDF-Dokument'));
      const dood = writeTemp(saved.at(-1)!.data);
      expect(run('qpdf', ['--check', dood]).status).toBe(0);
      const [width, height] = pdfInfo(dood)['Page size']!.split(/\s+/u).filter((part) => /^[\d.]+$/u.test(part)).map(Number);
      expect(width!).toBeGreaterThan(height!);
      const printed = run('pdftotext', ['-layout', '-enc', 'UTF-8', dood, '-']).stdout;
      // Narrower tables than 20 days where the page cannot hold 20: every day's column is printed.
      const tables = document.blocks.filter((block) => block.kind === 'table').length;
      expect(tables).toBeGreaterThan(3);
      expect(printed.match(/^Nr\. +Rolle /gmu)).toHaveLength(tables);
      const words = new Set(printed.split(/\s+/u));
      expect(board.days.filter((day) => !words.has(`${day.date!.slice(8)}.${day.date!.slice(5, 7)}`))).toEqual([]);
      expect(printed).toMatch(/Arbeit +Halten +Start +Ende\n/u);
      expect(printed).toMatch(/^1 +ANNA .*\b2 +43 +1 +45$/mu);
      expect(printed).toContain('SWF = Start und Ende an einem Tag');
    });
  });
});
