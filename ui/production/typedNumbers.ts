/** Numbers as people type them in the project's language, shared by the budget and the green figures. */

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
