import { describe, expect, it, vi } from 'vitest';
import type { Contact } from '../production/contacts/contacts';
import { element, revisedScript, script } from '../screenplay/layout/fixtures';
import { layoutDocument, type LayoutLine, type LayoutPage } from '../screenplay/layout/layoutDocument';
import { changedPages, pagesOfScenes, revisionMails, revisionPeople, roundDateText, sendRevisionMails, type RevisionMail } from './revisionMail';
import { sendInTurn } from './sendInTurn';

const line = (sceneId: string, change: Partial<LayoutLine> = {}): LayoutLine => ({ row: 1, column: 1, runs: [{ text: 'x' }], role: 'text', sceneId, ...change });
const page = (number: number, lines: LayoutLine[], images: { sceneId?: string }[] = []): LayoutPage => ({
  number,
  lines,
  ...(images.length > 0 ? { images: images.map((image) => ({ row: 0, rows: 1, x: 0, y: 0, width: 1, height: 1, asset: 'a', ...image }) as never) } : {}),
});
const contact = (id: string, change: Partial<Contact> = {}): Contact => ({ id, name: id, department: 'cast', job: '', phone: '', email: `${id}@example.de`, notes: '', roles: [], ...change });
const numbers = (pages: readonly LayoutPage[]) => pages.map((p) => p.number);

describe('changedPages', () => {
  const pages = [
    page(1, [line('s1')]),
    page(2, [line('s1', { role: 'revision', revision: 2, runs: [{ text: '*' }] })]),
    page(3, [line('s2', { runs: [{ text: 'neu', revision: 2 }] })]),
    page(4, [line('s2', { role: 'revision', revision: 1 }), line('s2', { runs: [{ text: 'alt', revision: 1 }] })]),
  ];
  it.each([
    [2, [2, 3]],
    [1, [4]],
    [3, []],
  ])('round %i changes pages %o', (round, expected) => {
    expect(numbers(changedPages({ pages }, round))).toEqual(expected);
  });

  it('finds the rounds of a laid-out script', () => {
    const layout = layoutDocument(revisedScript, { sceneNumbers: true, titlePage: false });
    expect(numbers(changedPages(layout, 1))).toEqual([1]);
    expect(numbers(changedPages(layout, 2))).toEqual([1]);
    expect(numbers(changedPages(layoutDocument(script([element('a', 'action', 'Plain.')]), { sceneNumbers: true, titlePage: false }), 2))).toEqual([]);
  });

  it('counts a picture of a scene as its page', () => {
    expect(numbers(pagesOfScenes([page(1, [line('s1')], [{ sceneId: 's7' }]), page(2, [line('s1')])], new Set(['s7'])))).toEqual([1]);
  });
});

describe('revisionPeople', () => {
  // Pages 2, 5 and 9 changed; only page 5 holds lines of scene 7.
  const changed = [page(2, [line('s1')]), page(5, [line('s6'), line('s7')]), page(9, [line('s9')])];
  const scenes = [
    { sceneId: 's1', roles: ['ANNA'] },
    { sceneId: 's3', roles: ['MAX'] },
    { sceneId: 's7', roles: ['MAX', 'ANNA'] },
  ];
  const people = (contacts: Contact[], actors: readonly (readonly [string, string])[] = []) =>
    revisionPeople(scenes, new Map(actors.map(([role, actor]) => [role, actor])), contacts, changed).map((person) => [person.contact.id, person.roles, numbers(person.pages)]);

  it.each([
    ['a cast contact gets the pages of its roles’ scenes', [contact('max', { roles: ['MAX'] })], [], [['max', ['MAX'], [5]]]],
    ['a crew contact gets all', [contact('cam', { department: 'camera' })], [], [['cam', [], [2, 5, 9]]]],
    ['a cast contact playing nothing here is left out', [contact('eve', { roles: ['EVE'] })], [], []],
    ['an actor’s name matches in other case and blanks', [contact('Ida Berg', { name: '  ida BERG ' })], [['ANNA', 'Ida Berg']], [['Ida Berg', ['ANNA'], [2, 5]]]],
  ] as const)('%s', (_name, contacts, actors, expected) => {
    expect(people([...contacts], [...actors])).toEqual(expected);
  });
});

describe('roundDateText', () => {
  it.each([
    ['2026-12-01', 'de-DE', '01.12.2026'],
    ['2026-12-01', 'en-US', 'Dec 1, 2026'],
    ['2026-04-31', 'de-DE', '01.05.2026'],
    ['2026-13-01', 'de-DE', '01.01.2027'],
    ['2026-00-10', 'de-DE', '2026-00-10'],
    ['2026-05', 'de-DE', '2026-05'],
    ['2026-05-xx', 'de-DE', '2026-05-xx'],
  ])('%s in %s', (date, locale, expected) => {
    expect(roundDateText(date, locale)).toBe(expected);
  });
});

describe('sending one after another', () => {
  const person = (id: string, email: string) => ({ person: { contact: contact(id, { email, department: 'camera' }), roles: [], pages: [page(1, [])] }, pages: [page(1, [])] });

  it('mails each address once: a second person with it is skipped as sent', async () => {
    const mails = revisionMails([person('a', ' A@example.de '), person('b', 'a@example.de'), person('c', 'kaputt')]);
    expect(mails.map((mail) => [mail.key, mail.recipient])).toEqual([
      ['a@example.de', { email: 'A@example.de', name: 'a' }],
      ['a@example.de', { email: 'a@example.de', name: 'b' }],
    ]);
    const send = vi.fn(async () => undefined);
    await sendRevisionMails(mails, new Set(), { titleOf: (name) => name, render: async () => new Uint8Array(), send });
    expect(send.mock.calls.map((call) => (call as unknown as [RevisionMail])[0].recipient.name)).toEqual(['a']);
  });

  it('resumes after 2 of 5 with the three not sent, skipping a repeated address', async () => {
    const mails = revisionMails(['a', 'b', 'c', 'd', 'e'].map((id) => person(id, `${id}@example.de`)));
    const sent = new Set<string>();
    const order: string[] = [];
    let failOnce = true;
    const how = {
      titleOf: (name: string) => `Die Fähre – Rev. Blau – ${name}`,
      render: vi.fn(async (_pages: readonly LayoutPage[], title: string) => new TextEncoder().encode(title)),
      send: vi.fn(async (mail: RevisionMail) => {
        if (mail.key === 'c@example.de' && failOnce) {
          failOnce = false;
          throw new Error('503');
        }
        order.push(mail.key);
      }),
    };
    await expect(sendRevisionMails(mails, sent, how)).rejects.toThrow('503');
    expect(sent.size).toBe(2);
    const counts: number[] = [];
    await sendRevisionMails(mails, sent, how, (count) => counts.push(count));
    expect(order).toEqual(['a@example.de', 'b@example.de', 'c@example.de', 'd@example.de', 'e@example.de']);
    expect(counts).toEqual([3, 4, 5]);
    expect(how.render.mock.calls[0]![1]).toBe('Die Fähre – Rev. Blau – a');
  });

  it('renders the next only once the previous send has finished', async () => {
    const events: string[] = [];
    await sendInTurn([{ key: '1' }, { key: '2' }], new Set(), async ({ key }) => {
      events.push(`start ${key}`);
      await new Promise((resolve) => setTimeout(resolve, 5));
      events.push(`end ${key}`);
    });
    expect(events).toEqual(['start 1', 'end 1', 'start 2', 'end 2']);
  });
});
