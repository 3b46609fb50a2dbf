/** Numbers as people type them in the project's language, shared by the budget and the green figures. */

const ignored = /\s|€|\$|£|CHF/gu;
const groupedByPoints = /^[1-9]\d{0,2}(?:\.\d{3})+$/u;
const groupedByCommas = /^[1-9]\d{0,2}(?:,\d{3})+$/u;

/**
 * The typed text as a plain decimal text ("-1234.5"), or null. In German "," is the decimal mark
 * and "." groups thousands, elsewhere the other way round; a thousands mark counts as one only
 * in a number grouped by threes, otherwise it is the decimal point ("12.5" is twelve and a half
 * in either language).
 */
export function plainNumberText(text: string, language: string): string | null {
  const stripped = text.replace(ignored, '');
  if (stripped === '') return null;
  const german = language === 'de';
  const decimalMark = german ? ',' : '.';
  const thousandsMark = german ? '.' : ',';
  const negative = stripped.startsWith('-');
  let body = negative ? stripped.slice(1) : stripped;
  if (body.includes(decimalMark)) body = body.split(thousandsMark).join('').replace(decimalMark, '.');
  else if ((german ? groupedByPoints : groupedByCommas).test(body)) body = body.split(thousandsMark).join('');
  else body = body.replace(thousandsMark, '.');
  if (!/^\d+(?:\.\d+)?$/u.test(body)) return null;
  return negative ? `-${body}` : body;
}
