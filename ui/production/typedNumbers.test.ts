import { describe, expect, it } from 'vitest';
import { parseDecimal, parseMoney } from './budget/money';
import { enteredNumber } from './green/NumberField';
import { typedNumberCases } from './testing/typedNumberCases';

const nonNegative = (value: number | null) => (value !== null && value >= 0 ? value : null);

// Each kind of field with the reading it applies to a typed text, as a value in its own unit.
const fieldKinds: readonly [string, (text: string, language: string) => number | null][] = [
  ['budget rate and actual cost (money)', (text, language) => {
    const cents = nonNegative(parseMoney(text, language));
    return cents === null ? null : cents / 100;
  }],
  ['budget count and quantity (decimal)', (text, language) => nonNegative(parseDecimal(text, language))],
  ['fringe percent (decimal after "%")', (text, language) => nonNegative(parseDecimal(`${text} %`.replace(/%/gu, ''), language))],
  ['scene-cost assumptions (decimal)', (text, language) => nonNegative(parseDecimal(text, language))],
  ['green figures', (text, language) => enteredNumber(text, '', 'km', language, false) ?? null],
];

describe('typed numbers in every field kind', () => {
  describe.each(fieldKinds)('%s', (_, read) => {
    it.each(typedNumberCases)('%s %j reads as %s', (language, text, value) => {
      expect(read(text, language)).toBe(value);
    });
  });
});
