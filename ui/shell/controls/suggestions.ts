/** The suggestions of a text field: options whose label contains the trimmed, lower-cased input. */
export type ComboOption = { id: string; label: string; color?: string; hint?: string };

export function suggestionsFor<O extends { label: string }>(options: readonly O[], input: string, limit = 8): O[] {
  const needle = input.trim().toLowerCase();
  const fitting = needle === '' ? options : options.filter((option) => option.label.toLowerCase().includes(needle));
  return fitting.slice(0, Math.max(0, limit));
}
