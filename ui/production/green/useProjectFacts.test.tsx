// @vitest-environment jsdom
import { act, useEffect } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { renderWithStorage } from '../../app/testSupport';
import { MemoryYStorage } from '../../documents/memoryYStorage';
import { withProjectDoc } from '../../documents/projectDoc';
import type { ParsedHeading } from '../../screenplay/headings';
import type { BoardScript } from '../schedule/board';
import { addContact } from '../contacts/contacts';
import { addSite, placeKey, setPlaceSite } from '../contacts/places';
import { editSchedule, sceneKey, setScheduleSettings } from '../schedule/schedule';
import { useProjectFacts, type CollectedFacts } from './useProjectFacts';

const heading = (location: string): ParsedHeading => ({ prefix: 'INNEN', setting: 'interior', location, time: 'TAG', timeCategory: 'day' });
const scene = (id: string, location: string) => ({ id, number: id, heading: heading(location), eighths: 8, characters: [], meta: undefined, tags: [] }) as never;
const scripts: BoardScript[] = [
  {
    documentId: 'doc1',
    documentPart: 'doc1',
    mark: '',
    index: { scenes: [scene('1', 'KÜCHE'), scene('2', 'Hafen'), scene('3', 'HAFEN'), scene('4', 'FLUR')], characters: [] },
  },
];
const key = (id: string) => sceneKey('doc1', id);

let seen: CollectedFacts | null | undefined;
function Probe({ projectId }: { projectId: string | null }) {
  const facts = useProjectFacts(projectId, scripts, 'de-DE');
  useEffect(() => {
    seen = facts;
  });
  return null;
}

beforeEach(() => {
  vi.useFakeTimers();
  seen = undefined;
});
afterEach(async () => {
  await vi.runAllTimersAsync();
  vi.useRealTimers();
});

const summary = (collected: CollectedFacts) => ({
  days: collected.facts.days.map((day) => [day.date, day.places]),
  places: collected.facts.places.map((group) => [group.key, group.name, group.places, group.days]),
  people: [collected.facts.crew, collected.facts.cast, collected.contacts.length],
});

describe('project facts', () => {
  it('is absent while no project document is open', async () => {
    const view = await renderWithStorage(new MemoryYStorage(), <Probe projectId={null} />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(seen).toBeNull();
    await view.unmount();
  });

  it('joins the dated shooting days, the sites and the contacts and follows each of them', async () => {
    const storage = new MemoryYStorage();
    let siteId = '';
    await withProjectDoc(storage, 'p1', (doc) => {
      // Scenes 1–3 on the first day, scene 4 on the second.
      const keys = ['1', '2', '3', '4'].map(key);
      editSchedule(doc, keys, { kind: 'addDay', id: 'day:a', after: key('3') });
      editSchedule(doc, [...keys.slice(0, 3), 'day:a', key('4')], { kind: 'addDay', id: 'day:b', after: key('4') });
      setScheduleSettings(doc, { startDate: '2026-03-02' });
      siteId = addSite(doc, 'Hafenbecken')!;
      setPlaceSite(doc, placeKey('HAFEN', 'de-DE'), siteId);
      addContact(doc, 'Anna', 'cast');
      addContact(doc, 'Ben', 'camera');
    });
    const view = await renderWithStorage(storage, <Probe projectId="p1" />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(summary(seen!)).toEqual({
      days: [
        ['2026-03-02', ['place:KÜCHE', `site:${siteId}`]],
        ['2026-03-03', ['place:FLUR']],
      ],
      places: [
        ['place:KÜCHE', 'KÜCHE', ['KÜCHE'], 1],
        [`site:${siteId}`, 'Hafenbecken', ['Hafen', 'HAFEN'], 1],
        ['place:FLUR', 'FLUR', ['FLUR'], 1],
      ],
      people: [1, 1, 2],
    });

    // A collaborator puts the corridor at the harbour site and adds a crew member.
    await act(() =>
      withProjectDoc(storage, 'p1', (doc) => {
        setPlaceSite(doc, placeKey('FLUR', 'de-DE'), siteId);
        addContact(doc, 'Cem', 'sound');
      }),
    );
    expect(summary(seen!)).toMatchObject({
      days: [
        ['2026-03-02', ['place:KÜCHE', `site:${siteId}`]],
        ['2026-03-03', [`site:${siteId}`]],
      ],
      places: [
        ['place:KÜCHE', 'KÜCHE', ['KÜCHE'], 1],
        [`site:${siteId}`, 'Hafenbecken', ['Hafen', 'HAFEN', 'FLUR'], 2],
      ],
      people: [2, 1, 3],
    });
    await view.unmount();
  });
});
