/** Applies a resolved theme to the document: the token attribute and the native colour scheme. */
import type { AppliedTheme } from './settings';

export const darkSchemeQuery = '(prefers-color-scheme: dark)';

export function applyTheme(theme: AppliedTheme, root: HTMLElement = document.documentElement): void {
  root.setAttribute('data-theme', theme);
  root.style.colorScheme = theme;
}
