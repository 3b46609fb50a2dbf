import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { csvDecimal, csvMoney, decimalOf, formatMoney, parseDecimal, parseMoney, roundHalfUp, roundToPlaces, roundedProduct, signedMoney } from './money';

describe('exact decimals', () => {
  it.each([
    [0.7, 7n, 1],
    [12.346, 12346n, 3],
    [1e-7, 1n, 7],
    [1.5e21, 1500000000000000000000n, 0],
    [10_000_000_000_000, 10_000_000_000_000n, 0],
    [-2.5, -25n, 1],
    [0, 0n, 0],
  ])('%s is %s over 10^%s', (value, units, scale) => {
    expect(decimalOf(value)).toEqual({ units, scale });
  });

  it.each([
    [0n, 1n, 0n],
    [1n, 2n, 1n],
    [3n, 2n, 2n],
    [5n, 2n, 3n],
    [149n, 100n, 1n],
    [150n, 100n, 2n],
    [10n ** 34n + 5n, 10n, 10n ** 33n + 1n],
  ])('%s / %s rounds half up to %s', (a, b, result) => {
    expect(roundHalfUp(a, b)).toBe(result);
  });

  it.each([
    // Doubles put these just below the half: 0.7 × 3 × 5 is 10.499999999999998, 0.145 × 100 is 14.499999999999998.
    [[0.7, 3, 5], 11n],
    [[0.145, 1, 100], 15n],
    [[1.5, 3, 333], 1499n],
    [[1_000_000, 1_000_000, 10_000_000_000_000], 10n ** 25n],
    [[999_999.9999, 999_999.9999, 9_999_999_999_999], 9_999_999_997_999_000_000_100_200n],
    [[0.0001, 0.0001, 50_000_000], 1n],
    [[0.0001, 0.0001, 49_999_999], 0n],
  ])('the product of %j is %s', (factors, result) => {
    expect(roundedProduct(factors)).toBe(result);
  });

  it.each([
    [12.34567, 3, 12.346],
    [1.0005, 3, 1.001],
    [1.0004999, 3, 1],
    [100, 3, 100],
  ])('%s to %s places is %s', (value, places, result) => {
    expect(roundToPlaces(value, places)).toBe(result);
  });
});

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

describe('money formats', () => {
  it.each([
    [123_456n, 'EUR', 'de-DE', '1.234,56\u00a0€'],
    [5n, 'EUR', 'de-DE', '0,05\u00a0€'],
    [-50n, 'EUR', 'de-DE', '-0,50\u00a0€'],
    [-123_456n, 'USD', 'en-US', '-$1,234.56'],
    [10n ** 15n + 1n, 'USD', 'en-US', '$10,000,000,000,000.01'],
    [0n, 'GBP', 'en-US', '£0.00'],
  ])('%s cents in %s, %s: %j', (cents, currency, locale, text) => {
    expect(formatMoney(cents, currency as 'EUR', locale)).toBe(text);
  });

  it.each([
    [123_456n, 'de-DE', '1234,56'],
    [123_456n, 'en-US', '1234.56'],
    [-7n, 'en-US', '-0.07'],
    [10n ** 15n + 1n, 'de-DE', '10000000000000,01'],
    [0n, 'de-DE', '0,00'],
  ])('%s cents in a CSV cell for %s: %j', (cents, locale, text) => {
    expect(csvMoney(cents, locale)).toBe(text);
  });

  it('writes every amount to the cent on both sides of the shortcut through a double', () => {
    const digits = (cents: bigint) => {
      const magnitude = cents < 0n ? -cents : cents;
      return `${cents < 0n ? '-' : ''}${magnitude / 100n}.${(magnitude % 100n).toString().padStart(2, '0')}`;
    };
    const edge = 10n ** 14n;
    for (const cents of [edge - 1n, edge, edge + 1n, -edge + 1n, -edge, 999_999_999_999_95n, -1n, 1n]) expect(csvMoney(cents, 'en-US')).toBe(digits(cents));
    fc.assert(
      fc.property(fc.bigInt({ min: -edge - 1000n, max: edge + 1000n }), (cents) => {
        expect(csvMoney(cents, 'en-US')).toBe(digits(cents));
      }),
      { numRuns: 2000 },
    );
  });

  it('writes counts in CSV cells with at most two decimals and no grouping', () => {
    expect([csvDecimal(1234.5, 'de-DE'), csvDecimal(2, 'en-US'), csvDecimal(1.005, 'en-US'), csvDecimal(1_000_000, 'en-US')]).toEqual(['1234,5', '2', '1.01', '1000000']);
  });

  it.each([
    [null, ''],
    [0n, '0.00'],
    [150n, '+1.50'],
    [-150n, '-1.50'],
  ])('signed %s is %j', (value, text) => {
    expect(signedMoney(value, (cents) => csvMoney(cents, 'en-US'))).toBe(text);
  });
});
