import { describe, expect, it } from 'vitest';
import { addMention, foldForSearch, insertMention, keptMentions, matchMembers, mentionQueryAt, normalizeMentions, normalizeTeamMembers, splitMentions } from './mentions';

describe('mention query at the caret', () => {
  it.each([
    ['Hallo @Reg', undefined, { start: 6, query: 'Reg' }],
    ['@', undefined, { start: 0, query: '' }],
    ['(@Erste Kam', undefined, { start: 1, query: 'Erste Kam' }],
    ['Hallo @Reg und mehr', 10, { start: 6, query: 'Reg' }],
    ['mail@Reg', undefined, null],
    ['@@Reg', undefined, null],
    ['@Re\ng', undefined, null],
    ['@ Reg', undefined, null],
    ['@Erste  Kamera', undefined, null],
    [`@${'x'.repeat(40)}`, undefined, { start: 0, query: 'x'.repeat(40) }],
    [`@${'x'.repeat(41)}`, undefined, null],
    ['no at all', undefined, null],
    ['@Über', 99, { start: 0, query: 'Über' }],
  ])('%j at %s', (text, caret, expected) => {
    expect(mentionQueryAt(text, caret ?? text.length)).toEqual(expected);
  });
});

describe('matching members', () => {
  const members = ['Kamera', 'Erste Kamera', 'Ton-Kamera', 'Maske', 'Kostüm', 'Akamai'].map((name, i) => ({ id: `u${i}`, name }));
  it.each([
    ['ka', ['Erste Kamera', 'Kamera', 'Ton-Kamera']],
    ['kostum', ['Kostüm']],
    ['KOSTÜM', ['Kostüm']],
    ['erste ka', ['Erste Kamera']],
    ['ton ka', ['Ton-Kamera']],
    ['', ['Akamai', 'Erste Kamera', 'Kamera', 'Kostüm', 'Maske', 'Ton-Kamera']],
  ])('%j finds %j', (query, names) => {
    expect(matchMembers(members, query, 8, 'de').map((member) => member.name)).toEqual(names);
  });

  it('answers at most the limit', () => {
    const many = Array.from({ length: 12 }, (_, i) => ({ id: `m${i}`, name: `Name ${String(i).padStart(2, '0')}` }));
    expect(matchMembers(many, 'name')).toHaveLength(8);
  });

  it('folds accents, dashes and case', () => {
    expect(foldForSearch('Ton-Kämera')).toBe('ton kamera');
  });
});

describe('inserting and keeping mentions', () => {
  it.each([
    ['Hi @Re, ok', 6, 'Regie', 'Hi @Regie, ok', 9],
    ['Hi @Rex', 7, 'Regie', 'Hi @Regie ', 10],
    ['@Re und', 3, 'Regie', '@Regie und', 6],
    ['@ReAnd', 3, 'Regie', '@Regie And', 7],
    ['@Re»', 3, 'Regie', '@Regie»', 6],
  ])('%j with the caret at %i and %s', (text, caret, name, result, newCaret) => {
    const query = mentionQueryAt(text, caret)!;
    expect(insertMention(text, query, caret, name)).toEqual({ text: result, caret: newCaret });
  });

  const ton = { userId: 't', name: 'Ton' };
  const mix = { userId: 'm', name: 'Ton Mischung' };
  it.each([
    ['@Ton Mischung kommt', [ton, mix], [['@Ton Mischung', 'm'], [' kommt']]],
    ['@Tonne ist voll', [ton], [['@Tonne ist voll']]],
    ['Frag @Ton, dann @Ton.', [ton], [['Frag '], ['@Ton', 't'], [', dann '], ['@Ton', 't'], ['.']]],
    ['mail@Ton', [ton], [['mail@Ton']]],
    ['', [ton], []],
  ])('%j splits into %j', (text, mentions, segments) => {
    expect(splitMentions(text, mentions).map((segment) => (segment.mention ? [segment.text, segment.mention.userId] : [segment.text]))).toEqual(segments);
  });

  it('keeps only mentions whose name still stands in the text, each user once', () => {
    expect(keptMentions('@Ton und @Ton', [ton, mix])).toEqual([ton]);
    expect(keptMentions('nobody', [ton])).toEqual([]);
    expect(addMention([ton, mix], { userId: 't', name: 'Ton' })).toEqual([mix, ton]);
  });

  it('normalises stored mentions and members', () => {
    expect(
      normalizeMentions([{ userId: 'a', name: '  Ann ' }, { userId: 'a', name: 'Again' }, { userId: '', name: 'x' }, { userId: 'b', name: '   ' }, 'x', { userId: 'c'.repeat(101), name: 'C' }, { userId: 'd', name: 'D'.repeat(80) }]),
    ).toEqual([
      { userId: 'a', name: 'Ann' },
      { userId: 'd', name: 'D'.repeat(60) },
    ]);
    expect(normalizeMentions(Array.from({ length: 60 }, (_, i) => ({ userId: `u${i}`, name: 'N' })))).toHaveLength(50);
    expect(normalizeTeamMembers([{ id: 'a', name: ' Erste \n Kamera ' }, { id: 'a', name: 'B' }, { id: 'c', name: '' }, { name: 'x' }])).toEqual([{ id: 'a', name: 'Erste Kamera' }]);
  });
});
