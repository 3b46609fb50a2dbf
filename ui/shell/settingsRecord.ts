/**
 * The reader of the settings reply, apart from the reply records: the start reads the settings
 * before its first view, and the records are fetched later.
 */

/**
 * The settings map is any JSON object; its values are checked later, key by key. The copy keeps
 * every key as its own entry, "__proto__" too.
 */
export function readSettingsMap(reply: unknown): Record<string, unknown> {
  if (typeof reply !== 'object' || reply === null || Array.isArray(reply)) throw new TypeError('The settings reply is no object.');
  return Object.fromEntries(Object.entries(reply));
}
