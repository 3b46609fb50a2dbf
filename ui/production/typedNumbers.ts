/**
 * Numbers as people type them and as the fields show them, in the interface's language: every
 * money and number field of the production views reads and writes its text here, so that what a
 * field shows reads back as the value it stands for and an amount typed the way the screen writes
 * it is the amount meant, whatever the language of the script.
 */
import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';

export type NumberLanguage = 'de' | 'en';

const ignored = /\s|€|\$|£|CHF/gu;
const groupedByPoints = /^[1-9]\d{0,2}(?:\.\d{3})+$/u;
const groupedByCommas = /^[1-9]\d{0,2}(?:,\d{3})+$/u;

const groupedBy = { '.': groupedByPoints, ',': groupedByCommas };

/**
 * The typed text as a plain decimal text ("-1234.5"), or null. A text with both marks is read the
 * same in every language: the last mark is the decimal mark and the other groups the digits before
 * it in threes ("1.234,50" and "1,234.50" are both 1234.5; "1,23.4" is no number). With one kind
 * of mark, in German "," is the decimal mark and "." groups thousands, elsewhere the other way
 * round; a thousands mark counts as one only in a number grouped by threes, otherwise it is the
 * decimal point ("12.5" is twelve and a half in either language).
 */
export function plainNumberText(text: string, language: string): string | null {
  const stripped = text.replace(ignored, '');
  if (stripped === '') return null;
  const german = language === 'de';
  const decimalMark = german ? ',' : '.';
  const thousandsMark = german ? '.' : ',';
  const negative = stripped.startsWith('-');
  let body = negative ? stripped.slice(1) : stripped;
  if (body.includes('.') && body.includes(',')) {
    const last = body.lastIndexOf('.') > body.lastIndexOf(',') ? '.' : ',';
    const at = body.lastIndexOf(last);
    const whole = body.slice(0, at);
    const grouping = last === '.' ? ',' : '.';
    if (!groupedBy[grouping].test(whole)) return null;
    body = `${whole.split(grouping).join('')}.${body.slice(at + 1)}`;
  } else if (body.includes(decimalMark)) body = body.split(thousandsMark).join('').replace(decimalMark, '.');
  else if ((german ? groupedByPoints : groupedByCommas).test(body)) body = body.split(thousandsMark).join('');
  else body = body.replace(thousandsMark, '.');
  if (!/^\d+(?:\.\d+)?$/u.test(body)) return null;
  return negative ? `-${body}` : body;
}

export function parseDecimal(text: string, language: string): number | null {
  const plain = plainNumberText(text, language);
  if (plain === null) return null;
  const value = Number(plain);
  return Number.isFinite(value) ? value : null;
}

/** Whole cents of the typed amount, the third decimal rounded half up by digits. */
export function parseMoney(text: string, language: string): number | null {
  const plain = plainNumberText(text, language);
  if (plain === null) return null;
  const negative = plain.startsWith('-');
  const [whole = '0', fraction = ''] = (negative ? plain.slice(1) : plain).split('.');
  const padded = fraction.padEnd(3, '0');
  let cents = BigInt(whole) * 100n + BigInt(padded.slice(0, 2));
  if ((padded[2] as string) >= '5') cents += 1n;
  const value = Number(negative ? -cents : cents);
  if (!Number.isFinite(value)) return null;
  return value === 0 ? 0 : value;
}

export const numberLocale = (language: string): 'de-DE' | 'en-US' => (language === 'de' ? 'de-DE' : 'en-US');

const fieldFormats = new Map<string, Intl.NumberFormat>();
function fieldFormat(language: string, fractionDigits: number | null): Intl.NumberFormat {
  const key = `${language}|${fractionDigits}`;
  let format = fieldFormats.get(key);
  if (format === undefined) {
    const digits = fractionDigits === null ? { maximumFractionDigits: 2 } : { minimumFractionDigits: fractionDigits, maximumFractionDigits: fractionDigits };
    format = new Intl.NumberFormat(numberLocale(language), digits);
    fieldFormats.set(key, format);
  }
  return format;
}

/** A field's text of a stored number: at most two decimals, grouped as the language writes it ("1.234,5"). */
export function decimalFieldText(value: number, language: string): string {
  return fieldFormat(language, null).format(value);
}

/**
 * A field's text of an amount in whole cents: two decimals, grouped, without the currency
 * ("1.234,50"). Amounts stay below 10^14 cents, where the double nearest to cents ÷ 100 is far
 * closer than half a cent, so the two digits are the stored ones.
 */
export function moneyFieldText(cents: number, language: string): string {
  return fieldFormat(language, 2).format(cents / 100);
}

/** The readings and field texts of the interface's language, for the views' fields. */
export type TypedNumbers = {
  language: NumberLanguage;
  readDecimal: (text: string) => number | null;
  readMoney: (text: string) => number | null;
  decimalText: (value: number) => string;
  moneyText: (cents: number) => string;
};

export function typedNumbers(language: string): TypedNumbers {
  const own: NumberLanguage = language === 'de' ? 'de' : 'en';
  return {
    language: own,
    readDecimal: (text) => parseDecimal(text, own),
    readMoney: (text) => parseMoney(text, own),
    decimalText: (value) => decimalFieldText(value, own),
    moneyText: (cents) => moneyFieldText(cents, own),
  };
}

export function useTypedNumbers(): TypedNumbers {
  const { i18n } = useTranslation();
  const language = (i18n.resolvedLanguage ?? i18n.language) === 'de' ? 'de' : 'en';
  return useMemo(() => typedNumbers(language), [language]);
}
