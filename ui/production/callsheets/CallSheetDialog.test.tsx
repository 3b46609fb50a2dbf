// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { run, writeTemp } from '../../export/testing/pdfTools';
import { withProjectDoc } from '../../documents/projectDoc';
import { PDFDocument } from 'pdf-lib';
import type * as Y from 'yjs';
import type { TeamService } from '../../sendouts/teamService';
import type { SendoutRequest } from '../../sendouts/validate';
import { readContacts, setContactField } from '../contacts/contacts';
import { editSchedule, readPersonalCalls, sceneKey } from '../schedule/schedule';
import { dialogText, field, mount, press, state, stored, text, type, unmount } from '../testing/stripboardHarness';

vi.mock('../../cloud/useProjectAccess', () => ({ useProjectAccess: () => ({ role: null, canEdit: true, canComment: true }) }));

afterEach(unmount);

describe('the call-sheet dialog', () => {
  it.each([
    ['de', 'Dispo', ['Dispo für Drehtag 1', 'Dispo für Drehtag 2'], 'Dispo – Drehtag 2 von 2'],
    ['en', 'Call sheet', ['Call sheet for shooting day 1', 'Call sheet for shooting day 2'], 'Call sheet – shooting day 2 of 2'],
  ] as const)('opens from a button named after its day (%s)', async (language, shown, names, title) => {
    await mount({ language, prepare: (doc) => editSchedule(doc, [sceneKey('doc1', '1'), 'day:one', sceneKey('doc1', '2')], { kind: 'addDay', after: sceneKey('doc1', '2'), id: 'day:two' }) });
    const buttons = [...document.querySelectorAll('button')].filter((node) => node.textContent === shown);
    expect(buttons.map((node) => node.getAttribute('aria-label'))).toEqual(names);
    await press(names[1]);
    expect(dialogText()).toContain(title);
  });

  it('writes the day’s times, shows its notes and saves the call sheet as a PDF', async () => {
    await mount();
    await press('Dispo');
    expect(dialogText()).toContain('Dispo – Drehtag 1 von 1');
    expect(dialogText()).toContain('Noch ohne Datum: Startdatum im Drehplan eintragen oder hier ein Datum wählen.');
    expect(dialogText()).toContain('KÜCHE · noch ohne Adresse (Reiter „Motive“)');
    await type(field('Treffpunkt Team'), '06:30');
    await type(field('Ruf Kim'), '06:00');
    await type(field('Am Set MIA'), '08:15');
    await type(field('Drehschluss'), '19:30');
    const { schedule, labor } = await stored();
    expect([schedule.days['day:one']?.crewCall, schedule.days['day:one']?.crewCalls, schedule.days['day:one']?.castCalls.MIA?.set, labor.wraps['day:one']]).toEqual([
      '06:30',
      { [Object.keys(schedule.days['day:one']!.crewCalls)[0]!]: '06:00' },
      '08:15',
      '19:30',
    ]);
    // Mia from 08:15 and Kim from 06:00 to 19:30 are both over the day's limit: the notes stand in the dialog too.
    expect(text('callsheet-notes')).toMatch(/^2 Hinweise zum DrehplanWarnung: Mia \(MIA\) Arbeitszeit 10 Std\. 30 Min\. .*Warnung: Kim Arbeitszeit 12 Std\. 45 Min\./u);

    await press('Dispo als PDF');
    await vi.waitFor(() => expect(document.querySelector('[role="dialog"] [role="status"]')?.textContent).toBe('Gespeichert: Film – Dispo 1.pdf'), { timeout: 20000 });
    expect(state.saved.map((request) => [request.title, request.suggestedName, request.type.name])).toEqual([['Dispo', 'Film – Dispo 1.pdf', 'PDF-Dokument']]);
    const path = writeTemp(state.saved[0]!.data);
    expect(run('qpdf', ['--check', path]).status).toBe(0);
    const printed = run('pdftotext', ['-layout', '-enc', 'UTF-8', path, '-']).stdout;
    expect(printed).toMatch(/Treffpunkt Team: +06:30/u);
    expect(printed).toMatch(/^1 +MIA +Mia +08:15$/mu);
    expect(printed).toMatch(/^Kamera +Kim +06:00$/mu);
  });

  it('writes a time as it reads it, keeps and marks a text that is no time, and shows examples as such', async () => {
    await mount();
    await press('Dispo');
    expect(field('Treffpunkt Team').placeholder).toBe('z. B. 06:30');
    await type(field('Drehbeginn'), '0700');
    await type(field('Am Set MIA'), '8.15 Uhr');
    await type(field('Sonnenaufgang'), 'früh');
    const { schedule } = await stored();
    expect([schedule.days['day:one']?.generalCall, schedule.days['day:one']?.castCalls.MIA?.set, schedule.days['day:one']?.sunrise]).toEqual(['07:00', '08:15', 'früh']);
    const sunrise = field('Sonnenaufgang');
    expect(sunrise.getAttribute('aria-invalid')).toBe('true');
    expect(document.getElementById(sunrise.getAttribute('aria-describedby')!)?.textContent).toBe('„früh“ ist keine Uhrzeit');
    expect(field('Drehbeginn').getAttribute('aria-invalid')).toBeNull();
    expect(field('Drehbeginn').value).toBe('07:00');
  });

  it('stores a person’s own times, previews their sheet and saves it as a PDF', async () => {
    await mount();
    await press('Dispo');
    await type(field('Treffpunkt Team'), '06:30');
    await type(field('Am Set MIA'), '08:15');
    const section = () => text('personal-call-sheets') ?? '';
    expect(section()).toContain('Dispo je Person');
    expect(section()).toMatch(/Miaspielt MIA.*KimKamera/u);
    // The day's values are the placeholders until a person gets their own.
    expect([field('Ruf von Mia').placeholder, field('Ruf von Kim').placeholder]).toEqual(['08:15', '06:30']);
    await type(field('Ruf von Kim'), '05:30');
    await type(field('Hinweis für Kim'), 'Funk mitbringen');
    const calls = () => withProjectDoc(state.storage, 'p1', readPersonalCalls);
    const kimId = Object.keys((await calls())['day:one'] ?? {})[0]!;
    expect((await calls())['day:one']?.[kimId]).toEqual({ call: '05:30', pickup: '', pickupPlace: '', note: 'Funk mitbringen' });

    await press('Vorschau der Dispo für Kim');
    const preview = () => [...document.querySelectorAll('[role="dialog"]')].find((node) => node.textContent?.startsWith('Dispo für Kim'));
    expect(preview()).toBeDefined();
    const pages = document.querySelector('[aria-label="Seiten der Dispo für Kim"]');
    expect(pages?.textContent).toMatch(/DEINE ZEITEN.*Ruf:.*05:30.*Hinweis für dich:.*Funk mitbringen/u);
    // The board and the call sheet have buttons of the same names: press the preview's own.
    const pressInPreview = async (label: string) => {
      const node = [...preview()!.querySelectorAll('button')].find((candidate) => candidate.textContent === label);
      await act(async () => node!.click());
    };
    await pressInPreview('Als PDF speichern');
    await vi.waitFor(() => expect(preview()?.querySelector('[role="status"]')?.textContent).toBe('Gespeichert: Film – Dispo 1 – Kim.pdf'), { timeout: 20000 });
    expect(state.saved.map((request) => [request.title, request.suggestedName, request.type.name])).toEqual([['Dispo', 'Film – Dispo 1 – Kim.pdf', 'PDF-Dokument']]);
    const path = writeTemp(state.saved[0]!.data);
    expect(run('qpdf', ['--check', path]).status).toBe(0);
    const printed = run('pdftotext', ['-layout', '-enc', 'UTF-8', path, '-']).stdout;
    expect(printed).toMatch(/Drehtag 1 von 1 · für Kim/u);
    expect(printed).toMatch(/DEINE ZEITEN\s+Ruf: +05:30/u);
    expect(printed).toMatch(/Hinweis für dich: +Funk mitbringen/u);
    expect(printed).toMatch(/^Kamera +Kim +06:30$/mu);
    await pressInPreview('Schließen');
    expect(preview()).toBeUndefined();

    // Clearing both values removes Kim's own times and the placeholder shows again.
    await type(field('Ruf von Kim'), '');
    await type(field('Hinweis für Kim'), '');
    expect((await calls())['day:one']).toBeUndefined();
    expect([field('Ruf von Kim').value, field('Ruf von Kim').placeholder]).toEqual(['', '06:30']);
  });

  it('mails the very bytes it saves, titled as the saved call sheet', async () => {
    const requests: SendoutRequest[] = [];
    const team = {
      send: vi.fn(async (request: SendoutRequest) => {
        requests.push(request);
        return { id: 's', kind: 'callsheet', projectId: 'p1', title: request.title, createdAt: '', expiresAt: '', withdrawn: false, recipients: [] };
      }),
      sendouts: vi.fn(async () => []),
      withdraw: vi.fn(),
      teamMembers: vi.fn(async () => []),
      notifyMentions: vi.fn(),
    } as unknown as TeamService;
    const prepare = (doc: Y.Doc) => {
      const mia = readContacts(doc).find((contact) => contact.name === 'Mia')!;
      setContactField(doc, mia.id, 'email', 'mia@example.de');
    };
    await mount({ prepare, team });
    await press('Dispo');
    await press('Dispo als PDF');
    await vi.waitFor(() => expect(state.saved).toHaveLength(1), { timeout: 20000 });
    await press('Per Mail senden …');
    await press('Senden');
    await vi.waitFor(() => expect(requests).toHaveLength(1), { timeout: 20000 });
    expect(requests[0]!.documentName).toBe('Film – Dispo 1.pdf');
    expect(requests[0]!.pdf).toEqual(state.saved[0]!.data);
    expect((await PDFDocument.load(requests[0]!.pdf, { updateMetadata: false })).getTitle()).toBe('Film – Dispo 1');
  });

  it('reports sides without any page as a failed save', async () => {
    // The harness's scripts carry no content, so no page of the day's scene can be laid out.
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await mount();
    await press('Dispo');
    await press('Sides als PDF');
    await vi.waitFor(() => expect(document.querySelector('[role="dialog"] [role="status"]')?.textContent).toBe('Speichern fehlgeschlagen: no pages'));
    expect(state.saved).toEqual([]);
    vi.restoreAllMocks();
  });
});
