// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { scriptStorage, storedScript } from '../documents/testing/scriptStorage';
import { createContent, createElement, serializeContent } from '../screenplay/content';
import type { ScriptElement } from '../screenplay/contentSchema';
import type { ProjectStructure } from '../shell/records';
import { documentEntry, projectStructure } from '../shell/testing/records';
import { settle } from '../shell/testing/render';
import { rememberCast } from '../documents/scriptCasts';
import { parseContent } from '../screenplay/content';
import { createCastCache, loadProjectCast, type ScriptCast } from './projectCast';

const entry = (id: string, revision = 1, title = '') => documentEntry(id, { revision, title });
const film = (documents = [entry('d1')], title = 'Nachtzug'): ProjectStructure => projectStructure('p1', { title, updatedAt: 1, documents });

describe('gathering the cast of a project', () => {
  /** A screenplay of one scene in which each name speaks once. */
  const spoken = (language: 'de' | 'en', ...names: string[]) => {
    const content = createContent('T', language, language === 'de' ? 'screenplay-a4' : 'screenplay-us-letter');
    content.elements = [
      createElement('scene_heading', 'INT. RAUM - TAG') as ScriptElement,
      ...names.flatMap((name) => [createElement('character', name) as ScriptElement, createElement('dialogue', 'Ja.') as ScriptElement]),
    ];
    return serializeContent(content);
  };
  const names = (scripts: ReadonlyMap<string, ScriptCast>) =>
    Object.fromEntries([...scripts].map(([id, cast]) => [id, cast.index.characters.map((character) => character.name)]));

  it('keeps characters and meta of each parsable screenplay and reads a screenplay again only for a new revision', async () => {
    const storage = scriptStorage({ a: spoken('de', 'ANNA', 'BEN'), b: '{"formatVersion":', c: spoken('en', 'CLARA') });
    const cache = createCastCache();
    const first = await loadProjectCast(storage, film([entry('a'), entry('b'), entry('c')]), cache);
    expect(first?.failed).toBe(false);
    expect(names(first!.scripts)).toEqual({ a: ['ANNA', 'BEN'], c: ['CLARA'] });
    expect(first!.scripts.get('c')?.document.meta.language).toBe('en');
    expect(first!.scripts.get('a')).not.toHaveProperty('document.elements');

    storage.loadDocument.mockClear();
    const again = await loadProjectCast(storage, film([entry('a'), entry('b'), entry('c', 2)]), cache);
    expect(storage.loadDocument.mock.calls.map(([, id]) => id)).toEqual(['b', 'c']);
    expect(names(again!.scripts)).toEqual(names(first!.scripts));
    expect([...cache.entries.keys()]).toEqual(['a:1', 'c:2']);

    storage.loadDocument.mockClear();
    await loadProjectCast(storage, { ...film([entry('a')]), id: 'p2' }, cache);
    expect(storage.loadDocument.mock.calls).toEqual([['p2', 'a']]);
    expect(cache.projectId).toBe('p2');
  });

  it('a failed read keeps the others and says so; a cancelled gathering stops reading', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const storage = scriptStorage({ a: spoken('de', 'ANNA'), b: new Error('Datei fehlt'), c: spoken('de', 'CLARA') });
    const answer = await loadProjectCast(storage, film([entry('a'), entry('b'), entry('c')]), createCastCache());
    expect(answer?.failed).toBe(true);
    expect(names(answer!.scripts)).toEqual({ a: ['ANNA'], c: ['CLARA'] });
    expect(warn).toHaveBeenCalledWith('A screenplay of the project could not be read.', expect.any(Error));
    warn.mockRestore();

    storage.loadDocument.mockClear();
    let reads = 0;
    storage.loadDocument.mockImplementation(async (_project, id) => {
      reads += 1;
      return storedScript(id, spoken('de', 'ANNA'));
    });
    expect(await loadProjectCast(storage, film([entry('a'), entry('b'), entry('c')]), createCastCache(), () => reads >= 1)).toBeNull();
    expect(reads).toBe(1);
  });

  it('takes the cast the sync left for the same revision, also while it waits for an idle moment, and reads the others', async () => {
    const idle: (() => void)[] = [];
    vi.stubGlobal('requestIdleCallback', (callback: () => void) => idle.push(callback));
    try {
      const storage = scriptStorage({ a: spoken('de', 'ANNA'), b: spoken('de', 'BEN'), c: spoken('de', 'CLARA') });
      const cache = createCastCache();
      const left = (id: string, revision: number, ...speakers: string[]) => {
        const parsed = parseContent(spoken('de', ...speakers));
        if (parsed.ok) rememberCast('p1', id, revision, parsed.document, cache);
      };
      left('a', 1, 'ANNA', 'ARNE');
      left('c', 1, 'CLARA', 'CARL');
      const gathering = loadProjectCast(storage, film([entry('a'), entry('b'), entry('c', 2)]), cache);
      await settle();
      left('b', 1, 'BEN', 'BRUNO');
      idle.shift()!();
      await settle();
      idle.shift()?.();
      const answer = await gathering;
      expect(storage.loadDocument.mock.calls.map(([, id]) => id)).toEqual(['c']);
      expect(names(answer!.scripts)).toEqual({ a: ['ANNA', 'ARNE'], b: ['BEN', 'BRUNO'], c: ['CLARA'] });
      expect([...cache.entries.keys()].sort()).toEqual(['a:1', 'b:1', 'c:2']);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('reads each screenplay only in an idle moment of the page, one per moment', async () => {
    const idle: (() => void)[] = [];
    vi.stubGlobal('requestIdleCallback', (callback: () => void, options?: { timeout?: number }) => {
      expect(options?.timeout).toBeGreaterThan(0);
      idle.push(callback);
      return idle.length;
    });
    try {
      const storage = scriptStorage({ a: spoken('de', 'ANNA'), b: spoken('de', 'BEN') });
      const gathering = loadProjectCast(storage, film([entry('a'), entry('b')]), createCastCache());
      const reads = () => storage.loadDocument.mock.calls.map(([, id]) => id);
      await settle();
      expect([reads(), idle.length]).toEqual([[], 1]);
      idle.shift()!();
      await settle();
      expect([reads(), idle.length]).toEqual([['a'], 1]);
      idle.shift()!();
      expect(names((await gathering)!.scripts)).toEqual({ a: ['ANNA'], b: ['BEN'] });
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
