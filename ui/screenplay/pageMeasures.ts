/** Small page measures shown to the user: eighths of a page and the runtime estimate. */

export function eighthsOfPage(lines: number, linesPerPage: number): number {
  if (!(lines > 0)) return 0;
  return Math.max(1, Math.round((lines * 8) / linesPerPage));
}

export function formatEighths(eighths: number): string {
  const whole = Math.floor(eighths / 8);
  const rest = eighths % 8;
  if (rest === 0) return String(whole);
  if (whole === 0) return `${rest}/8`;
  return `${whole} ${rest}/8`;
}

/** The plural count of a length in eighths: one page is singular, every other length plural. */
export function eighthsPluralCount(eighths: number): number {
  return eighths === 8 ? 1 : 2;
}

export function runtimeEstimate(pages: number): { minMinutes: number; maxMinutes: number } {
  if (!(pages > 0)) return { minMinutes: 0, maxMinutes: 0 };
  return {
    minMinutes: Math.max(0, Math.floor(pages * 0.85)),
    maxMinutes: Math.max(1, Math.ceil(pages * 1.15)),
  };
}
