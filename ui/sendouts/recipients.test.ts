import { describe, expect, it } from 'vitest';
import { contactsWithEmail, emailKey, mergeRecipients, pickContact, recipientSuggestions, type RecipientRow } from './recipients';

const row = (key: string, name: string, email: string): RecipientRow => ({ key, name, email });
const many = (n: number) => Array.from({ length: n }, (_, i) => row(`r${i}`, '', `p${i}@example.de`));

describe('mergeRecipients', () => {
  it.each([
    ['one empty row', [row('a', '  ', ' ')], [], { recipients: [], problems: {}, list: 'none' }],
    ['a name without an address', [row('a', 'Ada', '')], [], { recipients: [], problems: { a: 'invalid' }, list: null }],
    [
      'two addresses differing in case',
      [row('a', 'Ada', ' Ada@Example.de '), row('b', 'Bea', 'ada@example.DE')],
      [],
      { recipients: [{ email: 'Ada@Example.de', name: 'Ada' }], problems: { b: 'duplicate' }, list: null },
    ],
    [
      'a preset address in a row',
      [row('a', '', 'cast@example.de')],
      [{ email: ' CAST@example.de', name: ' Crew ' }],
      { recipients: [{ email: 'CAST@example.de', name: 'Crew' }], problems: { a: 'duplicate' }, list: null },
    ],
    [
      'a preset listed twice',
      [],
      [
        { email: 'x@example.de', name: 'X' },
        { email: 'X@example.de', name: 'Y' },
      ],
      { recipients: [{ email: 'x@example.de', name: 'X' }], problems: {}, list: null },
    ],
  ] as const)('%s', (_name, rows, preset, expected) => {
    const merge = mergeRecipients(rows, preset);
    expect({ recipients: merge.recipients, problems: Object.fromEntries(merge.problems), list: merge.list }).toEqual(expected);
  });

  it.each([
    [50, null],
    [51, 'tooMany'],
  ])('%i recipients give %s', (count, list) => {
    const merge = mergeRecipients(many(count));
    expect(merge.recipients).toHaveLength(count);
    expect(merge.list).toBe(list);
  });

  it.each([
    ['a name of 101 characters', ` ${'n'.repeat(101)} `, 'n'.repeat(100)],
    ['an emoji at the cut', `${'n'.repeat(99)}😀x`, 'n'.repeat(99)],
    ['an emoji before the cut', `${'n'.repeat(98)}😀x`, `${'n'.repeat(98)}😀`],
  ])('cuts %s', (_name, name, expected) => {
    expect(mergeRecipients([row('a', name, 'a@example.de')]).recipients[0]!.name).toBe(expected);
  });
});

describe('suggestions', () => {
  const contacts = contactsWithEmail([
    { id: 'c1', name: 'Ada Lind', email: 'ada@example.de' },
    { id: 'c2', name: '', email: ' bea@example.de ' },
    { id: 'c3', name: 'Cem', email: 'not an address' },
    ...Array.from({ length: 12 }, (_, i) => ({ id: `m${i}`, name: `Maria ${i}`, email: `maria${i}@example.de` })),
  ]);

  it('offers only contacts with a valid address', () => {
    expect(contacts.map((contact) => contact.id)).not.toContain('c3');
    expect(contacts).toHaveLength(14);
  });

  it('leaves out a contact another row uses, keeps it in its own row', () => {
    const rows = [row('a', 'Ada', 'ADA@example.de'), row('b', '', '')];
    expect(recipientSuggestions(contacts, rows, rows[1]!).map((option) => option.id)).not.toContain('c1');
    expect(recipientSuggestions(contacts, rows, rows[0]!).map((option) => option.id)).toEqual(['c1']);
  });

  it('shows the first 8 whose shown text holds the typed text, a nameless contact by its address', () => {
    const blank = row('a', '', '');
    expect(recipientSuggestions(contacts, [blank], { ...blank, name: 'MARIA' }).map((option) => option.id)).toEqual(['m0', 'm1', 'm2', 'm3', 'm4', 'm5', 'm6', 'm7']);
    expect(recipientSuggestions(contacts, [blank], { ...blank, name: 'bea@' })).toEqual([{ id: 'c2', label: 'bea@example.de', hint: 'bea@example.de' }]);
  });

  it('picking sets the cut name and the trimmed address', () => {
    const picked = pickContact(row('a', 'x', 'y'), { id: 'c', name: ` ${'n'.repeat(120)}`, email: ' Z@example.de ' });
    expect(picked).toEqual({ key: 'a', name: 'n'.repeat(100), email: 'Z@example.de' });
    expect(emailKey(picked.email)).toBe('z@example.de');
  });
});
