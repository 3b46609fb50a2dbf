/** A nested Yjs map holding the given plain fields, as a peer would have stored it. */
import * as Y from 'yjs';

export function yMapOf(fields: Record<string, unknown>): Y.Map<unknown> {
  const map = new Y.Map<unknown>();
  for (const [key, value] of Object.entries(fields)) map.set(key, value);
  return map;
}
