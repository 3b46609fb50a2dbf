/**
 * What the project folder's roles need of every screenplay: its speaking characters and its meta.
 * The screenplays are read one after another, each when the page is idle, so the folder paints and
 * answers first, and only the characters and the meta are kept: the content is dropped once
 * indexed. A screenplay read for a revision is not read again for the same revision while the
 * folder shows the same project, nor one whose cast the sync left while filling it. Of the scene
 * index only the characters are worked out: no lines are measured and nothing is paginated.
 */
import { useEffect, useState } from 'react';
import { useServices } from '../shell/services';
import { nextTask } from '../shell/nextTask';
import { parseContent } from '../screenplay/content';
import type { ProjectStructure } from '../shell/records';
import type { StorageAdapter } from '../shell/storageAdapter';
import { scriptsKey, type ScriptsStatus } from '../documents/projectScripts';
import { castEntriesOf, castKey, castOf, sharedCastCache, type CastCache, type ScriptCast } from '../documents/scriptCasts';

export { createCastCache, type CastCache, type ScriptCast } from '../documents/scriptCasts';
export type ProjectCast = { status: ScriptsStatus; scripts: ReadonlyMap<string, ScriptCast> };

type CastStorage = Pick<StorageAdapter, 'loadDocument'>;

/** The longest wait for an idle moment: a page that is never idle still gathers its cast. */
const idleTimeoutMs = 500;

/**
 * Resolves when the page is idle, which is after the next paint; where the browser has no idle
 * callbacks, in a later task.
 */
function whenIdle(): Promise<void> {
  return new Promise((resolve) => {
    if (typeof requestIdleCallback === 'function') {
      requestIdleCallback(() => resolve(), { timeout: idleTimeoutMs });
      return;
    }
    void nextTask().then(resolve);
  });
}

/**
 * The cast of every screenplay of `structure`, taken from the cache where the revision matches.
 * A screenplay whose content does not parse is left out; a failed read leaves it out and makes
 * `failed` true. Stops early (answering null) once `cancelled` says so.
 */
export async function loadProjectCast(
  storage: CastStorage,
  structure: ProjectStructure,
  cache: CastCache,
  cancelled: () => boolean = () => false,
): Promise<{ scripts: Map<string, ScriptCast>; failed: boolean } | null> {
  const entries = castEntriesOf(cache, structure.id);
  const scripts = new Map<string, ScriptCast>();
  const live = new Set<string>();
  let failed = false;
  for (const entry of structure.documents) {
    const key = castKey(entry.id, entry.revision);
    live.add(key);
    const known = () => {
      const cached = entries.get(key);
      if (cached) scripts.set(entry.id, cached);
      return cached !== undefined;
    };
    if (known()) continue;
    await whenIdle();
    if (cancelled()) return null;
    // Left here meanwhile by the sync, which filled the script from its content.
    if (known()) continue;
    let contentJson: string;
    try {
      contentJson = (await storage.loadDocument(structure.id, entry.id)).contentJson;
    } catch (failure) {
      console.warn('A screenplay of the project could not be read.', failure);
      failed = true;
      continue;
    }
    if (cancelled()) return null;
    const parsed = parseContent(contentJson);
    if (!parsed.ok) continue;
    const cast = castOf(entry.id, parsed.document);
    entries.set(key, cast);
    scripts.set(entry.id, cast);
  }
  for (const key of [...entries.keys()]) if (!live.has(key)) entries.delete(key);
  return { scripts, failed };
}

const noCast: ReadonlyMap<string, ScriptCast> = new Map();

/** The casts of the structure's screenplays; while a new revision loads, the previous map stays. */
export function useProjectCast(structure: ProjectStructure | null): ProjectCast {
  const { storage } = useServices();
  const key = structure ? `${structure.id}|${scriptsKey(structure)}` : null;
  const [state, setState] = useState<{ key: string | null; status: ScriptsStatus; scripts: ReadonlyMap<string, ScriptCast> }>({
    key: null,
    status: 'loading',
    scripts: noCast,
  });

  useEffect(() => {
    if (!structure || key === null) return;
    let cancelled = false;
    loadProjectCast(storage, structure, sharedCastCache, () => cancelled).then(
      (answer) => {
        if (answer !== null && !cancelled) setState({ key, status: answer.failed ? 'error' : 'ready', scripts: answer.scripts });
      },
      (failure: unknown) => {
        console.warn('The roles of the project could not be gathered.', failure);
        if (!cancelled) setState({ key, status: 'error', scripts: noCast });
      },
    );
    return () => {
      cancelled = true;
    };
    // The structure is read only through its key: a new object with the same documents loads nothing.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [storage, key]);

  if (key === null) return { status: 'loading', scripts: noCast };
  return state.key === key ? { status: state.status, scripts: state.scripts } : { status: 'loading', scripts: state.scripts };
}
