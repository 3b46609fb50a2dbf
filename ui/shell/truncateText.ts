/** Cuts a text to at most `max` UTF-16 units, never between the two halves of a surrogate pair. */
export function truncateText(text: string, max: number): string {
  if (text.length <= max) return text;
  const last = text.charCodeAt(max - 1);
  const splitsPair = last >= 0xd800 && last <= 0xdbff;
  return text.slice(0, splitsPair ? max - 1 : max);
}

/** The longest text a line or paragraph of the interface draws whole, in UTF-16 units. */
export const drawnTextLength = 4000;

/**
 * A text as drawn: whole up to `max`, longer cut there with an ellipsis. For the drawing only; the
 * text itself is kept and written back whole.
 */
export function drawnText(text: string, max = drawnTextLength): string {
  return text.length <= max ? text : `${truncateText(text, max - 1)}…`;
}
