/**
 * Numbers as people type them, with the value every money and number field of the production
 * views reads from them (null: refused, the field keeps its stored value).
 */
export const typedNumberCases: readonly (readonly [language: 'de' | 'en', text: string, value: number | null])[] = [
  ['de', '1.234,50', 1234.5],
  ['en', '1.234,50', 1234.5],
  ['de', '1,234.50', 1234.5],
  ['en', '1,234.50', 1234.5],
  ['de', '12,5', 12.5],
  ['de', '12.5', 12.5],
  ['en', '1,500', 1500],
  ['de', '1.500', 1500],
  ['de', '1,23.4', null],
  ['de', '-5', null],
  ['en', 'zwölf', null],
];
