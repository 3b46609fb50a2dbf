/**
 * Saves the user's work before an update installs: the open screenplay session when it has
 * unsaved changes, and every open Yjs document, both at once. It finishes when both have
 * finished and then fails with the first failure that occurred.
 */
import type { FlushableSession } from '../closeGuard';

export type SaveSources = {
  session: () => FlushableSession | null | undefined;
  flushAllDocs: () => Promise<void>;
};

export async function saveBeforeUpdate({ session, flushAllDocs }: SaveSources): Promise<void> {
  const failures: unknown[] = [];
  const open = session();
  const tasks = [
    (async () => {
      if (open && open.hasUnsavedChanges()) await open.flush();
    })(),
    (async () => flushAllDocs())(),
  ];
  await Promise.all(tasks.map((task) => task.catch((failure: unknown) => void failures.push(failure))));
  if (failures.length > 0) throw failures[0];
}
