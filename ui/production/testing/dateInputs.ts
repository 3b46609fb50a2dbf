/** The date inputs in jsdom: the date a field shows, and typing one into it as the keyboard does. */
import { act } from 'react';

/** The date fields in `root`, by their labels. */
export function dateFields(root: ParentNode = document): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>('[role="group"]')].filter((group) => group.querySelector('[role="spinbutton"]') !== null);
}

export function dateField(label: string, root: ParentNode = document): HTMLElement {
  const field = dateFields(root).find((group) => document.getElementById(group.getAttribute('aria-labelledby')?.split(' ')[0] ?? '')?.textContent === label);
  if (field === undefined) throw new Error(`no date field ${label}`);
  return field;
}

/** The date a field shows as YYYY-MM-DD, or the empty text while any of its segments is empty. */
export function shownDate(field: HTMLElement): string {
  const part = (type: string) => field.querySelector<HTMLElement>(`[data-type="${type}"]`);
  const parts = ['year', 'month', 'day'].map(part);
  if (parts.some((segment) => segment === null || segment.hasAttribute('data-placeholder'))) return '';
  return parts.map((segment) => segment!.textContent!.replace(/\D/gu, '')).join('-');
}

/** Types a date YYYY-MM-DD into a field in the order of the interface's language ("de": day first). */
export async function typeDate(field: HTMLElement, date: string, language: 'de' | 'en' = 'de'): Promise<void> {
  const [year, month, day] = date.split('-') as [string, string, string];
  await act(async () => field.querySelector<HTMLElement>('[role="spinbutton"]')!.focus());
  for (const data of language === 'de' ? `${day}${month}${year}` : `${month}${day}${year}`) {
    await act(async () => void document.activeElement?.dispatchEvent(new InputEvent('beforeinput', { data, inputType: 'insertText', bubbles: true, cancelable: true })));
  }
  await act(async () => (document.activeElement as HTMLElement | null)?.blur());
}

/** Empties every segment of a field, from the last one back, as Backspace does. */
export async function clearDate(field: HTMLElement): Promise<void> {
  for (const segment of [...field.querySelectorAll<HTMLElement>('[role="spinbutton"]')].reverse()) {
    await act(async () => segment.focus());
    for (let press = 0; press < 4; press += 1) {
      await act(async () => void segment.dispatchEvent(new KeyboardEvent('keydown', { key: 'Backspace', bubbles: true, cancelable: true })));
    }
  }
  await act(async () => (document.activeElement as HTMLElement | null)?.blur());
}

/** Types a date into a field, or empties it for the empty text. */
export const enterDate = (field: HTMLElement, date: string, language: 'de' | 'en' = 'de') => (date === '' ? clearDate(field) : typeDate(field, date, language));
