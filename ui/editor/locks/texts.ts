/** The texts of line locks: titles, menu items and refusals, in the interface language. */
import type { LineRefusal } from './plugin';
import type { LineLock } from './records';
import type { LockMenuItem } from './service';

export type Translate = (key: string, values?: Record<string, unknown>) => string;

const formatters = new Map<string, Intl.DateTimeFormat>();

export function lockMoment(at: number, language: string): string {
  const locale = language.startsWith('en') ? 'en-US' : 'de-DE';
  let format = formatters.get(locale);
  if (format === undefined) {
    format = new Intl.DateTimeFormat(locale, { dateStyle: 'medium', timeStyle: 'short' });
    formatters.set(locale, format);
  }
  return format.format(new Date(at));
}

export function lockTitle(lock: LineLock, t: Translate, language: string): string {
  const moment = lockMoment(lock.at, language);
  return lock.by !== '' ? t('protection.lines.lockedBy', { name: lock.by, moment }) : t('protection.lines.lockedAt', { moment });
}

export function refusalMessage(refusal: LineRefusal, t: Translate, language: string): string {
  if (refusal.kind === 'undo') return t('protection.lines.refusedUndo');
  const moment = lockMoment(refusal.lock.at, language);
  return refusal.lock.by !== '' ? t('protection.lines.refusedBy', { name: refusal.lock.by, moment }) : t('protection.lines.refusedAt', { moment });
}

export function lockItemTexts(item: LockMenuItem, t: Translate, language: string): { label: string; description?: string } {
  const count = item.ids.length;
  if (item.id === 'lines:lock') return { label: t('protection.lines.lock', { count }), description: t('protection.lines.lockDescription') };
  const label = t('protection.lines.unlock', { count });
  if (!item.enabled) {
    const name = item.lock?.by ?? '';
    return { label, description: name !== '' ? t('protection.lines.onlyLocker', { name }) : t('protection.lines.onlyAdmins') };
  }
  return item.lock === undefined ? { label } : { label, description: lockTitle(item.lock, t, language) };
}
