import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { csvDecimal, csvMoney, decimalOf, formatMoney, roundHalfUp, roundToPlaces, roundedProduct, signedMoney } from './money';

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
