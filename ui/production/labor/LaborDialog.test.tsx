// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { settle } from '../../app/testSupport';
import { withProjectDoc } from '../../documents/projectDoc';
import { setLaborSettings } from '../schedule/schedule';
import { dialogText, field, mount, press, state, stored, text, type, unmount } from '../testing/stripboardHarness';
import { dateField, typeDate } from '../testing/dateInputs';

vi.mock('../../cloud/useProjectAccess', () => ({ useProjectAccess: () => ({ role: null, canEdit: true, canComment: true }) }));

afterEach(unmount);

describe('the working-time dialog and the schedule notes', () => {
  it('shows the note of a long day at the day break and in the summary, and drops it under TV FFS', async () => {
    await mount();
    expect([text('schedule-notes'), text('day-notes')]).toEqual([null, null]);
    await press('Arbeitszeit');
    expect(dialogText()).toContain('Tag 1Drehschluss fehlt · Keine Zeiten für Mia (MIA), Kim');
    await type(field('Drehbeginn 1'), '07:00');
    // Written as it was read.
    await type(field('Drehschluss 1'), '7 pm');
    const { schedule, labor } = await stored();
    expect([schedule.days['day:one']?.generalCall, labor.wraps['day:one']]).toEqual(['07:00', '19:00']);
    expect(dialogText()).not.toContain('nach Mitternacht');
    expect(dialogText()).toContain('Tag 1Keine Zeiten für Mia (MIA)');
    await press('Schließen');

    expect(text('day-notes')).toBe('1 Hinweis');
    expect(document.querySelector('[data-testid="day-notes"]')?.getAttribute('data-serious')).toBe('true');
    expect(text('schedule-notes')).toMatch(/^1 Hinweis zum DrehplanTag 1Warnung: Kim Arbeitszeit 11 Std\. 15 Min\. \(höchstens 10 Std\.\) · § 3 ArbZG/u);
    expect(text('schedule-notes')).toContain('Hinweise aus Regeln und Angaben im Projekt, keine Rechtsberatung.');

    await act(() => withProjectDoc(state.storage, 'p1', (doc) => setLaborSettings(doc, { ruleset: 'tvffs' })));
    await settle();
    expect([text('schedule-notes'), text('day-notes')]).toEqual([null, null]);
  });

  it.each<[string, string, number, string]>([
    ['letters store nothing', 'abc', 45, 'Geht von der Arbeitszeit ab.'],
    ['a short break', '30', 30, 'Kürzer als 45 Min.: Für Tage mit mehr als 9 Std. Arbeit reicht das nicht.'],
    ['an emptied field', '', 45, 'Geht von der Arbeitszeit ab.'],
  ])('takes the break per day: %s', async (_case, typed, pause, hint) => {
    await mount();
    await press('Arbeitszeit');
    await type(field('Pause je Drehtag in Minuten'), '60');
    await type(field('Pause je Drehtag in Minuten'), typed);
    expect((await stored()).labor.pause).toBe(typed === 'abc' ? 60 : pause);
    expect(dialogText()).toContain(typed === 'abc' ? 'Geht von der Arbeitszeit ab.' : hint);
  });

  it('opens a minor’s panel once a child’s date of birth is entered', async () => {
    await mount();
    await press('Arbeitszeit');
    expect(document.querySelector('[data-testid="minor-panel"]')).toBeNull();
    const year = new Date().getFullYear() - 8;
    await typeDate(dateField('Geburtsdatum, Mia · MIA'), `${year}-01-01`);
    await settle();
    const panel = document.querySelector('[data-testid="minor-panel"]');
    expect(panel?.textContent).toContain('Mia · MIA · 8 Jahre');
    expect(panel?.textContent).toContain('Regeln für Kinder: nur mit Bewilligung');
    expect(['Erlaubte Zeit am Set', 'Erlaubt ab', 'Erlaubt bis'].map((label) => [field(label).placeholder, field(label).disabled])).toEqual([
      ['3 Std.', true],
      ['08:00', true],
      ['22:00', true],
    ]);
    expect(dialogText()).toContain('Keine Zeit am Set für Mia (MIA)');
  });
});
