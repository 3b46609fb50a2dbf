import { beforeAll, describe, expect, it } from 'vitest';
import { exportPrintDocument, type PrintExportOptions } from '../../export/printed';
import { pdfInfo, run, writeTemp } from '../../export/testing/pdfTools';
import { branding } from '../../i18n/branding';
import { createTextService } from '../../i18n/textService';
import type { SaveFileRequest } from '../../shell/platformAdapter';
import { buildBoard, type Board, type BoardScene, type StripItem } from '../schedule/board';
import type { SceneItem } from '../breakdown/catalog';
import type { Site } from '../contacts/places';
import { emptyShootingDay, type ShootingDayInfo } from '../schedule/schedule';
import { contact } from '../testing/planFixture';
import { buildCallSheet, callSheetDocument, callSheetName, callSheetSendoutTitle, type CallSheet, type CallSheetLabels } from './callSheet';
import { personalCallSheetDocument, personalSendoutName, personalSheets, personalTimes } from './personal';

const scene = (n: number, location: string, cast: string[], synopsis = ''): BoardScene => ({
  key: `s:doc:${n}`,
  documentId: 'doc',
  sceneId: String(n),
  number: String(n),
  heading: { prefix: n === 3 ? 'AUSSEN' : 'INNEN', setting: n === 3 ? 'exterior' : 'interior', location, time: 'TAG', timeCategory: 'day' },
  eighths: 8 + n,
  cast,
  synopsis,
});
const site = (id: string, name: string, fields: Partial<Site> = {}): Site => ({ id, name, address: '', contact: '', phone: '', hospital: '', parking: '', notes: '', photos: [], ...fields });
const studio = site('st', 'Studio Nord', { address: 'Hafenweg 3, Hamburg', contact: 'Frau Lenz', phone: '040 123', hospital: 'AK Altona', parking: 'Hof hinten' });
const sites: Record<string, Site> = { KÜCHE: studio, FLUR: studio };

const contacts = [
  contact('kim', 'Kim Hahn', 'camera'),
  { ...contact('tom', 'Tom Berg', 'sound'), job: 'Ton', phone: '0170 1' },
  { ...contact('anna', 'Anna Roth', 'cast', ['ANNA']), phone: '0171 2' },
  { ...contact('ben', 'Ben Wolf', 'cast'), phone: '0172 3' },
];
const actors = new Map([['BEN', 'Ben Wolf']]);

function boardWith(synopsis: string): Board {
  const scenes = [scene(1, 'KÜCHE', ['ANNA', 'BEN'], synopsis), scene(2, 'FLUR', ['ANNA']), scene(3, 'Hafen', ['BEN']), scene(4, 'DACH', ['CARL'])];
  return buildBoard(['s:doc:1', 's:doc:2', 's:doc:3', 'day:1', 's:doc:4', 'day:2'], scenes, ['ANNA', 'BEN', 'CARL'], {}, { startDate: '2026-10-19', workDays: [1, 2, 3, 4, 5], dates: {} });
}
const info: ShootingDayInfo = {
  ...emptyShootingDay,
  // Typed as people type them; printed as times.
  generalCall: '0700',
  crewCall: '06:30',
  weather: 'Regen',
  notes: 'Ruhe am Set.',
  castCalls: { ANNA: { pickup: '5.45 Uhr', makeup: '06:15', set: '07:30' }, BEN: { pickup: '', makeup: '', set: '09:00' } },
  crewCalls: { tom: '06:00' },
};
const items = (strip: StripItem): SceneItem[] =>
  strip.scene.number === '1'
    ? [
        { key: 'a', element: null, category: 'props', name: 'Schirm', tagged: false, listed: true },
        { key: 'b', element: null, category: 'cast', name: 'ANNA', tagged: false, listed: true },
      ]
    : [{ key: 'c', element: null, category: 'props', name: 'Koffer', tagged: false, listed: true }];

function sheetOf(board: Board, dayIndex = 0, siteTable = sites): CallSheet {
  return buildCallSheet({
    day: board.days[dayIndex]!,
    totalDays: board.days.length,
    next: board.days[dayIndex + 1] ?? null,
    info: dayIndex === 0 ? info : null,
    siteOf: (location) => siteTable[location] ?? null,
    cast: board.cast,
    actors,
    contacts,
    itemsOf: items,
    wrap: ' 19:00 ',
  });
}

describe('the call sheet of a day', () => {
  it('groups locations of one site, keeps others apart and lists the day’s cast, crew and needs', () => {
    const sheet = sheetOf(boardWith(''));
    expect(sheet.locations.map((location) => [location.name, location.places, location.scenes, location.address, location.contact])).toEqual([
      ['Studio Nord', ['KÜCHE', 'FLUR'], ['1', '2'], 'Hafenweg 3, Hamburg', 'Frau Lenz · 040 123'],
      ['Hafen', ['Hafen'], ['3'], '', ''],
    ]);
    // Ben is no role's contact: the role profile's actor names him, and his contact gives the phone.
    expect(sheet.cast.map((row) => [row.number, row.role, row.actor, row.phone, row.times.set])).toEqual([
      [1, 'ANNA', 'Anna Roth', '0171 2', '07:30'],
      [2, 'BEN', 'Ben Wolf', '0172 3', '09:00'],
    ]);
    expect(sheet.crew.map((row) => [row.name, row.call])).toEqual([
      ['Kim Hahn', '06:30'],
      ['Tom Berg', '06:00'],
    ]);
    expect(sheet.needs).toEqual([{ category: 'props', items: ['Schirm', 'Koffer'] }]);
    expect([sheet.wrap, sheet.next?.day]).toEqual(['19:00', 2]);
    expect(sheetOf(boardWith(''), 1).next).toBeNull();
  });
});

describe('the printed call sheets', () => {
  let labels: CallSheetLabels;
  const saved: SaveFileRequest[] = [];
  beforeAll(async () => {
    const service = await createTextService('de');
    labels = { t: (key, values) => service.t(key, values), locale: 'de-DE' };
  });
  const print = async (document: ReturnType<typeof callSheetDocument>, name: string) => {
    const options: PrintExportOptions = {
      formatProfile: 'screenplay-a4',
      name,
      language: 'de',
      pageLabel: (page, pages) => labels.t('reports.page', { page, pages }),
      platform: {
        saveFile: async (request) => {
          saved.push(request);
          return { saved: true, fileName: request.suggestedName };
        },
      },
      dialogTitle: 'Dispo',
      typeName: 'PDF-Dokument',
    };
    await exportPrintDocument(document, 'portrait', options);
    const path = writeTemp(saved.at(-1)!.data);
    expect(run('qpdf', ['--check', path]).status).toBe(0);
    return { path, text: run('pdftotext', ['-layout', '-enc', 'UTF-8', path, '-']).stdout };
  };

  it.each<[string, string, Record<string, Site>, boolean, boolean]>([
    ['with a synopsis and parking', 'Anna kommt an.', sites, true, true],
    ['without either', '', {}, false, false],
  ])('prints the fields and tables %s', async (_case, synopsis, siteTable, base, synopsisColumn) => {
    const name = callSheetName('Film', 1, labels.t);
    const { path, text } = await print(callSheetDocument(sheetOf(boardWith(synopsis), 0, siteTable), labels, 'Film'), name);
    expect(pdfInfo(path)).toMatchObject({ Title: 'Film – Dispo 1', Pages: '1' });
    expect(text).toMatch(/Drehtag 1 von 2 · Montag, 19\. Oktober 2026/u);
    expect(text).toMatch(/Drehbeginn: +07:00 +Treffpunkt Team: +06:30/u);
    // The long label wraps in its column instead of losing its end.
    expect(text).toMatch(/^ *Drehschluss +19:00 .*\n *\(geplant\):/mu);
    expect(text).toMatch(/^ *1 +ANNA +Anna Roth +05:45 +06:15 +07:30$/mu);
    expect(text).toMatch(/^ *Kamera +Kim Hahn +06:30$/mu);
    expect(text).toMatch(/Requisite.*Schirm, Koffer/u);
    expect(text).toContain('Ruhe am Set.');
    expect(text).toMatch(/VORSCHAU: DREHTAG 2 · DIENSTAG, 20\. OKTOBER 2026\s+Nr\. .*\n.*\n4 +INNEN +DACH/u);
    expect(/^ *Drehort +Adresse +Basis +Szenen$/mu.test(text)).toBe(base);
    // A group named after its one place lists only its scenes; a site lists the places it holds.
    expect(text).toMatch(/^ *Hafen +3$/mu);
    expect(text).toMatch(base ? /Studio Nord .*KÜCHE, FLUR: 1, 2$/mu : /^ *KÜCHE +1$/mu);
    expect(/Synopsis/u.test(text)).toBe(synopsisColumn);
    if (base) expect(text).toMatch(/Studio Nord +Hafenweg 3, Hamburg +Hof hinten +KÜCHE, FLUR: 1, 2/u);
    if (base) expect(text).toContain('AK Altona');
  });

  it('puts a person’s own times first on their sheet and leaves the general one as it was', async () => {
    const sheet = sheetOf(boardWith(''));
    const tom = { contact: contacts[1]!, roles: [] };
    const own = { call: ' 05:30 ', pickup: '', pickupPlace: 'Bahnhof', note: 'Funk mitbringen' };
    expect(personalTimes(sheet, tom, own)).toMatchObject({ job: 'Ton', call: '05:30', pickupPlace: 'Bahnhof', note: 'Funk mitbringen' });
    const { text } = await print(personalCallSheetDocument(sheet, labels, 'Film', 'Tom Berg', personalTimes(sheet, tom, own)), 'Film – Dispo 1 – Tom Berg');
    expect(text).toMatch(/Drehtag 1 von 2 · Montag, 19\. Oktober 2026 · für Tom Berg/u);
    expect(text).toMatch(/DEINE ZEITEN\s+Funktion: +Ton +Ruf: +05:30/u);
    expect(text).toMatch(/Abholort: +Bahnhof/u);
    expect(text).toMatch(/Hinweis für dich: +Funk mitbringen/u);
    expect(text).toMatch(/^Ton +Ton +Tom Berg +0170 1 +06:00$/mu);

    const stranger = await print(personalCallSheetDocument(sheet, labels, 'Film', 'Lea Gast', null), 'Film – Dispo 1 – Lea Gast');
    expect(stranger.text).toContain('für Lea Gast');
    expect(stranger.text).not.toContain('DEINE ZEITEN');
  });

  it.each<[string, string[], string, string, string]>([
    ['two roles: the first role with a makeup time gives the call', ['BEN', 'ANNA'], '1 ANNA, 2 BEN', '06:15', '05:45'],
    ['no makeup: the on-set time', ['BEN'], '2 BEN', '09:00', ''],
  ])('derives a cast member’s times: %s', (_case, roles, shown, call, pickup) => {
    const times = personalTimes(sheetOf(boardWith('')), { contact: contacts[2]!, roles });
    expect([times.roles.join(', '), times.call, times.pickup, times.job]).toEqual([shown, call, pickup, '']);
  });

  it('gives a cast member without times the day’s general call', () => {
    const sheet = sheetOf(boardWith(''));
    const bare = { ...sheet, cast: sheet.cast.map((row) => ({ ...row, times: { pickup: '', makeup: '', set: '' } })) };
    expect(personalTimes(bare, { contact: contacts[2]!, roles: ['ANNA'] }).call).toBe('07:00');
  });
});

describe('the personal sheets of a day and their titles', () => {
  let labels: CallSheetLabels;
  let english: CallSheetLabels;
  beforeAll(async () => {
    const german = await createTextService('de');
    const other = await createTextService('en');
    labels = { t: (key, values) => german.t(key, values), locale: 'de-DE' };
    english = { t: (key, values) => other.t(key, values), locale: 'en-US' };
  });

  it.each<[string, number, string | null, 'de' | 'en', string]>([
    ['dated, German', 3, '2026-03-29', 'de', 'Dispo – Drehtag 3, 29.03.2026'],
    ['undated, German', 12, null, 'de', 'Dispo – Drehtag 12'],
    ['dated, English', 3, '2026-03-29', 'en', 'Call sheet – shooting day 3, 03/29/2026'],
  ])('titles the day’s send-out: %s', (_case, day, date, language, expected) => {
    expect(callSheetSendoutTitle(day, date, language === 'de' ? labels : english)).toBe(expected);
  });

  it.each<[string, string, string | null]>([
    ['the day’s title alone is the general sheet', 'Dispo – Drehtag 1', null],
    ['a separator with nothing after it', 'Dispo – Drehtag 1 – ', null],
    ['a name after the separator', 'Dispo – Drehtag 1 – Tom Berg', 'Tom Berg'],
    ['another day sharing the first digit', 'Dispo – Drehtag 12 – Tom Berg', null],
    ['another kind of title', 'Drehbuch – Tom Berg', null],
  ])('reads a personal send-out title back: %s', (_case, title, name) => {
    expect(personalSendoutName(title, 'Dispo – Drehtag 1')).toBe(name);
  });

  it('takes stored times for a person, names the sheets and prints them under their title', async () => {
    const sheet = sheetOf(boardWith(''));
    const tom = { contact: contacts[1]!, roles: [] };
    const kim = { contact: contacts[0]!, roles: [] };
    const sheets = personalSheets({
      sheet,
      dayKey: 'day:1',
      calls: { 'day:1': { tom: { call: '05:30', pickup: '', pickupPlace: '', note: '' } }, 'day:2': { kim: { call: '04:00', pickup: '', pickupPlace: '', note: '' } } },
      labels,
      projectTitle: 'Film',
      name: callSheetName('Film', 1, labels.t),
      sendoutTitle: callSheetSendoutTitle(1, sheet.date, labels),
      formatProfile: 'screenplay-a4',
      language: 'de',
      pageLabel: (page, pages) => labels.t('reports.page', { page, pages }),
    });
    // Tom's own call wins over his crew call; Kim's is stored for another day and does not count here.
    expect([sheets.timesOf(tom).call, sheets.defaultsOf(tom).call, sheets.timesOf(kim).call]).toEqual(['05:30', '06:00', '06:30']);
    expect([sheets.titleOf(' Tom Berg '), sheets.title('Tom Berg'), sheets.documentName('Tom/Berg')]).toEqual([
      'Film – Dispo 1 – Tom Berg',
      'Dispo – Drehtag 1, 19.10.2026 – Tom Berg',
      'Film – Dispo 1 – TomBerg.pdf',
    ]);
    const path = writeTemp(await sheets.renderPdf(tom, 'Tom Berg'));
    expect(run('qpdf', ['--check', path]).status).toBe(0);
    expect(pdfInfo(path)).toMatchObject({ Title: 'Film – Dispo 1 – Tom Berg', Creator: branding.productName });
    expect(run('pdftotext', ['-layout', '-enc', 'UTF-8', path, '-']).stdout).toMatch(/DEINE ZEITEN\s+Funktion: +Ton +Ruf: +05:30/u);
    const general = run('pdftotext', ['-layout', '-enc', 'UTF-8', writeTemp(await sheets.renderPdf(null, 'Lea Gast')), '-']).stdout;
    expect([general.includes('für Lea Gast'), general.includes('DEINE ZEITEN')]).toEqual([true, false]);
  });
});
