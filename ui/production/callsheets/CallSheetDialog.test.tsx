// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { run, writeTemp } from '../../export/testing/pdfTools';
import { dialogText, field, mount, press, state, stored, text, type, unmount } from '../testing/stripboardHarness';

vi.mock('../../cloud/useProjectAccess', () => ({ useProjectAccess: () => ({ role: null, canEdit: true, canComment: true }) }));

afterEach(unmount);

describe('the call-sheet dialog', () => {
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
});
