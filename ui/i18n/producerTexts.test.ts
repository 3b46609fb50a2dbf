import { describe, expect, it } from 'vitest';
import { createTextService } from './textService';

// Texts a producer met on screen, as each language writes them.
describe('texts of the planning views', () => {
  it.each([
    ['en', 'reports.csv', {}, 'Save as table (CSV)'],
    ['en', 'palette.untitledScene', {}, 'Scene without heading'],
    ['en', 'breakdown.tag.selection', { text: 'Hut' }, '“Hut”'],
    ['de', 'breakdown.tag.selection', { text: 'Hut' }, '„Hut“'],
    ['en', 'inspector.facts.lengthValue', { length: '1', count: 1 }, '1 page'],
    ['en', 'inspector.facts.lengthValue', { length: '1 1/8', count: 2 }, '1 1/8 pages'],
    ['de', 'inspector.facts.lengthValue', { length: '1', count: 1 }, '1 Seite'],
    ['en', 'navigator.lengthHint', { length: '1', count: 1 }, 'Length 1 page'],
  ] as const)('%s %s %j reads %j', async (language, key, values, text) => {
    const texts = await createTextService(language);
    expect(texts.t(key, values)).toBe(text);
  });
});
