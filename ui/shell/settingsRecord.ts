/**
 * The reader of the settings reply, apart from the reply records: the start reads the settings
 * before its first view, and the records are fetched later.
 */
import { isPlainObject } from './json';

/**
 * The settings map is any JSON object; its values are checked later, key by key. The copy keeps
 * every key as its own entry, "__proto__" too.
 */
export function readSettingsMap(reply: unknown): Record<string, unknown> {
  if (!isPlainObject(reply)) throw new TypeError('The settings reply is no object.');
  return Object.fromEntries(Object.entries(reply));
}
