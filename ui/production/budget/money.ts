/**
 * Money in whole cents held as bigint, the exact decimals budget arithmetic multiplies, the
 * money formats of the screen, the CSV and the PDF. No amount
 * ever passes through a double: a stored number is taken as the decimal its shortest text
 * spells, products are formed on integers and rounded once, and amounts are formatted by text.
 */

export type Cents = bigint;

/** `units` ÷ 10^`scale`, exactly. */
export type Decimal = { units: bigint; scale: number };

const powers: bigint[] = [1n];
export function pow10(exponent: number): bigint {
  for (let at = powers.length; at <= exponent; at += 1) powers.push((powers[at - 1] as bigint) * 10n);
  return powers[exponent] as bigint;
}

/** The exact decimal of a finite number's shortest round-trip text ("0.7" is 7/10, not the double's binary value). */
export function decimalOf(value: number): Decimal {
  const text = String(value);
  const match = /^(-?)(\d+)(?:\.(\d+))?(?:e([+-]\d+))?$/u.exec(text);
  if (match === null) throw new RangeError(`not a finite number: ${text}`);
  const [, sign, whole, fraction = '', exponent = '0'] = match;
  let digits = `${whole}${fraction}`;
  let scale = fraction.length - Number(exponent);
  if (scale < 0) {
    digits += '0'.repeat(-scale);
    scale = 0;
  }
  const units = BigInt(digits);
  return { units: sign === '-' ? -units : units, scale };
}

/** a ÷ b rounded to the nearest integer, halves up; a ≥ 0, b > 0. */
export function roundHalfUp(a: bigint, b: bigint): bigint {
  return (2n * a + b) / (2n * b);
}

/** The decimal rounded half up to `places` decimals, as integer units of 10^-places; the value must not be negative. */
export function scaledUnits(value: Decimal, places: number): bigint {
  if (value.scale <= places) return value.units * pow10(places - value.scale);
  return roundHalfUp(value.units, pow10(value.scale - places));
}

/** The non-negative number rounded half up to `places` decimals, decided on its decimal text. */
export function roundToPlaces(value: number, places: number): number {
  const units = scaledUnits(decimalOf(value), places);
  return Number(`${units / pow10(places)}.${(units % pow10(places)).toString().padStart(places, '0')}`);
}

/** The product of non-negative numbers, rounded half up to whole units once at the end. */
export function roundedProduct(factors: readonly number[]): bigint {
  let units = 1n;
  let scale = 0;
  for (const factor of factors) {
    const exact = decimalOf(factor);
    units *= exact.units;
    scale += exact.scale;
  }
  return roundHalfUp(units, pow10(scale));
}

// Formats ----------------------------------------------------------------------------------------

export const currencies = ['EUR', 'USD', 'CHF', 'GBP'] as const;
export type Currency = (typeof currencies)[number];

const formats = new Map<string, Intl.NumberFormat>();
function numberFormat(locale: string, options: Intl.NumberFormatOptions): Intl.NumberFormat {
  const key = `${locale}|${JSON.stringify(options)}`;
  let format = formats.get(key);
  if (format === undefined) {
    format = new Intl.NumberFormat(locale, options);
    formats.set(key, format);
  }
  return format;
}

const doubleExactCents = 10n ** 14n;

/**
 * Whole units go through the locale's format (grouping, sign, currency sign); the two digits of
 * the cents are put into its fraction part as text.
 */
function centsText(cents: Cents, format: Intl.NumberFormat): string {
  // Below 10^14 cents the nearest double is within far less than half a cent of the amount, so
  // the format's own text of it, at two fraction digits, is exact (and much cheaper than parts).
  if (cents < doubleExactCents && cents > -doubleExactCents) return format.format(Number(cents) / 100);
  const negative = cents < 0n;
  const magnitude = negative ? -cents : cents;
  const whole = magnitude / 100n;
  const fraction = (magnitude % 100n).toString().padStart(2, '0');
  // A bigint has no negative zero, so -0.50 is formatted from -1 with its digit put back to 0.
  const sample = negative ? -(whole === 0n ? 1n : whole) : whole;
  return format
    .formatToParts(sample)
    .map((part) => (part.type === 'fraction' ? fraction : part.type === 'integer' && negative && whole === 0n ? '0' : part.value))
    .join('');
}

/** The locale's currency format, for the screen and the PDF. */
// Reports format thousands of amounts; their format is found without building its options' key.
const moneyFormats = new Map<string, Intl.NumberFormat>();

export function formatMoney(cents: Cents, currency: Currency, locale: string): string {
  const key = `${locale}|${currency}`;
  let format = moneyFormats.get(key);
  if (format === undefined) {
    format = numberFormat(locale, { style: 'currency', currency, minimumFractionDigits: 2, maximumFractionDigits: 2 });
    moneyFormats.set(key, format);
  }
  return centsText(cents, format);
}

/** Exactly two fraction digits with the locale's decimal mark, no grouping, no currency: for CSV cells. */
export function csvMoney(cents: Cents, locale: string): string {
  return centsText(cents, numberFormat(locale, { useGrouping: false, minimumFractionDigits: 2, maximumFractionDigits: 2 }));
}

/** At most two fraction digits, grouped: counts, quantities and percents on screen and in the PDF. */
export function formatDecimal(value: number, locale: string): string {
  return numberFormat(locale, { maximumFractionDigits: 2 }).format(value);
}

/** At most two fraction digits, no grouping: counts and quantities in CSV cells. */
export function csvDecimal(value: number, locale: string): string {
  return numberFormat(locale, { maximumFractionDigits: 2, useGrouping: false }).format(value);
}

/** Empty for none; a value above 0 gets a leading "+", a negative one keeps the format's own sign. */
export function signedMoney(value: Cents | null, format: (cents: Cents) => string): string {
  if (value === null) return '';
  return value > 0n ? `+${format(value)}` : format(value);
}
