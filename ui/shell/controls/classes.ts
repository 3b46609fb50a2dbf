/** Joins style classes, skipping empty ones; a caller's class is added to the control's own. */
export function cx(...classes: (string | false | null | undefined)[]): string {
  return classes.filter(Boolean).join(' ');
}
