import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { decimalFieldText, moneyFieldText, parseDecimal, parseMoney } from './typedNumbers';

describe('typed numbers', () => {
  it.each([
    // German: "," is the decimal mark; "." groups only in threes.
    ['de', '1.234,56 €', 123_456, 1234.56],
    ['de', '12.5', 1250, 12.5],
    ['de', '12,5', 1250, 12.5],
    ['de', '1.500', 150_000, 1500],
    ['de', '0.500', 50, 0.5],
    ['de', '1.000,5', 100_050, 1000.5],
    ['de', '1.234.567', 123_456_700, 1_234_567],
    ['de', '1.2.3', null, null],
    ['de', '1,2,3', null, null],
    ['de', '12,345', 1235, 12.345],
    ['de', '12,344', 1234, 12.344],
    ['de', 'CHF 20', 2000, 20],
    ['de', ' 3 000 ', 300_000, 3000],
    ['de', '-5', -500, -5],
    ['de', '-0,5', -50, -0.5],
    ['de', '+5', null, null],
    ['de', '5-', null, null],
    ['de', '1e3', null, null],
    ['de', '', null, null],
    ['de', ' € ', null, null],
    ['de', ',5', null, null],
    // Any other language: "." is the decimal mark, "," groups only in threes.
    ['en', '1,234.56', 123_456, 1234.56],
    ['en', '12,5', 1250, 12.5],
    ['en', '12.5', 1250, 12.5],
    ['en', '1,500', 150_000, 1500],
    ['en', '$1,000,000', 100_000_000, 1_000_000],
    ['en', '£0.005', 1, 0.005],
    ['en', '0.004', 0, 0.004],
    ['en', '1.2.3', null, null],
    ['en', 'abc', null, null],
    ['fr', '1,234.5', 123_450, 1234.5],
  ])('%s %j is %s cents and the decimal %s', (language, text, cents, decimal) => {
    expect(parseMoney(text, language)).toBe(cents);
    expect(parseDecimal(text, language)).toBe(decimal);
  });

  it('turns long digit runs into cents by digits, not through a double times 100', () => {
    expect(parseMoney('99999999999.99', 'en')).toBe(9_999_999_999_999);
    expect(parseMoney('0.29', 'en')).toBe(29);
    expect(parseMoney('1.005', 'en')).toBe(101);
  });
});

describe('field texts', () => {
  it('writes a figure the way the language writes it', () => {
    expect([moneyFieldText(123_450, 'de'), moneyFieldText(123_450, 'en'), moneyFieldText(5, 'de'), moneyFieldText(1_000_000_000_000, 'de')]).toEqual([
      '1.234,50',
      '1,234.50',
      '0,05',
      '10.000.000.000,00',
    ]);
    expect([decimalFieldText(1234.567, 'de'), decimalFieldText(1234.567, 'en'), decimalFieldText(0.5, 'de'), decimalFieldText(1500, 'en')]).toEqual(['1.234,57', '1,234.57', '0,5', '1,500']);
  });

  it('reads back as the value it shows, in either language', () => {
    fc.assert(
      fc.property(fc.constantFrom('de', 'en'), fc.integer({ min: 0, max: 10_000_000_000_000 }), (language, cents) => parseMoney(moneyFieldText(cents, language), language) === cents),
    );
    fc.assert(
      fc.property(fc.constantFrom('de', 'en'), fc.integer({ min: 0, max: 100_000_000 }), (language, hundredths) => {
        const value = hundredths / 100;
        return parseDecimal(decimalFieldText(value, language), language) === value;
      }),
    );
  });
});
