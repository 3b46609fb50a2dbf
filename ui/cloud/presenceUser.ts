/**
 * The presence record each device publishes in the awareness of a project's structure channel,
 * and how a peer's record is read: what a peer wrote is outside input, so everything is checked
 * and names are only ever shown as text.
 */
import { truncateText } from '../shell/truncateText';

export type PresenceUser = { id: string; name: string; color: string; documentId: string | null };

export const userPalette = ['#d9480f', '#1971c2', '#2f9e44', '#ae3ec9', '#e8590c', '#0c8599', '#c2255c', '#5f3dc4', '#66a80f', '#f08c00'] as const;
export const defaultUserColor = '#868e96';
export const presenceNameLength = 60;

/** The palette entry of a user: a 31-multiplier hash over the id's UTF-16 units, unsigned 32-bit. */
export function userColor(userId: string): string {
  let hash = 0;
  for (let i = 0; i < userId.length; i += 1) hash = (Math.imul(hash, 31) + userId.charCodeAt(i)) >>> 0;
  return userPalette[hash % userPalette.length] ?? defaultUserColor;
}

const nonEmpty = (value: unknown): value is string => typeof value === 'string' && value !== '';

/** A peer's "user" field, or null when it has no id or no name. */
export function readPresenceUser(value: unknown): PresenceUser | null {
  if (typeof value !== 'object' || value === null) return null;
  const { id, name, color, documentId } = value as Record<string, unknown>;
  if (!nonEmpty(id) || !nonEmpty(name)) return null;
  return {
    id,
    name: truncateText(name, presenceNameLength),
    color: typeof color === 'string' && /^#[0-9a-f]{6}$/i.test(color) ? color : defaultUserColor,
    documentId: typeof documentId === 'string' ? documentId : null,
  };
}

/** The first letter of the first word and, with more than one word, of the last, in upper case. */
export function initialsOf(name: string): string {
  const words = name.trim().split(/\s+/u).filter((word) => word !== '');
  const first = words[0];
  if (first === undefined) return '';
  const letter = (word: string) => Array.from(word)[0] ?? '';
  const last = words.length > 1 ? words[words.length - 1] : undefined;
  return (letter(first) + (last === undefined ? '' : letter(last))).toLocaleUpperCase();
}
