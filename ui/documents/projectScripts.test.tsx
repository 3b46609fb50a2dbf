// @vitest-environment jsdom
import * as Y from 'yjs';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { scriptStorage } from './testing/scriptStorage';
import { createContent, createElement, serializeContent } from '../screenplay/content';
import type { ScriptElement } from '../screenplay/contentSchema';
import type { ProjectStructure } from '../shell/records';
import { frameHarness, render, settle, type Rendered } from '../app/testSupport';
import { documentEntry, projectStructure } from '../shell/testing/records';
import { loadProjectScripts, namedScripts, scriptNames, scriptsKey, useNamedScripts, useProjectScripts, type ProjectScript } from './projectScripts';

const entry = (id: string, revision = 1, title = '') => documentEntry(id, { revision, title });
const season = (number: number, episodes: [number, string, string][]) => ({
  id: `s${number}`,
  number,
  title: '',
  episodes: episodes.map(([n, documentId, title]) => ({ id: `e${number}-${n}`, number: n, title, documentId })),
});
const film = (documents = [entry('d1')], title = 'Nachtzug'): ProjectStructure => projectStructure('p1', { title, updatedAt: 1, documents });
const series = (seasons: ProjectStructure['seasons']): ProjectStructure => ({
  ...film(seasons.flatMap((s) => s.episodes.map((e) => entry(e.documentId)))),
  kind: 'series',
  seasons,
});

/** A screenplay with the given number of scene headings. */
function screenplay(scenes: number): string {
  const content = createContent('T', 'de', 'screenplay-a4');
  content.elements = Array.from({ length: scenes }, (_, i) => {
    const heading = createElement('scene_heading', `INT. RAUM ${i + 1} - TAG`) as ScriptElement;
    return heading;
  });
  return serializeContent(content);
}

describe('loading the scripts of a project', () => {
  it('indexes every parsable screenplay, leaves out the rest and reads header and footer on demand', async () => {
    const storage = scriptStorage({ d1: screenplay(3), d2: '{"formatVersion":', d3: screenplay(1) });
    const source = new Y.Doc();
    source.getMap('headerFooter').set('firstPage', true);
    storage.stored('p1', 'document:d3').state = Y.encodeStateAsUpdate(source);

    const scripts = await loadProjectScripts(storage, film([entry('d1'), entry('d2'), entry('d3')]));
    expect([...scripts.keys()]).toEqual(['d1', 'd3']);
    expect(scripts.get('d1')?.index.scenes).toHaveLength(3);
    expect(scripts.get('d3')?.index.scenes).toHaveLength(1);
    expect(storage.calls).toEqual([]);
    expect(await scripts.get('d3')?.headerFooter()).toMatchObject({ firstPage: true });
    expect(await scripts.get('d1')?.headerFooter()).toBeNull();
  });

  it('leaves the skipped screenplay unread: the open one comes from its editor', async () => {
    const storage = scriptStorage({ d1: screenplay(3), d2: screenplay(2) });
    const scripts = await loadProjectScripts(storage, film([entry('d1'), entry('d2')]), 'd1');
    expect([...scripts.keys()]).toEqual(['d2']);
    expect(storage.loadDocument.mock.calls.map(([, documentId]) => documentId)).toEqual(['d2']);
  });

  it('the key is id and revision of every document', () => {
    expect(scriptsKey(film([entry('a', 3), entry('b', 1)]))).toBe('a:3,b:1');
    expect(scriptsKey(film([]))).toBe('');
  });
});

describe('names of the scripts', () => {
  const label = (n: number) => `Folge ${n}`;
  it.each<[string, ProjectStructure, [string, string][]]>([
    ['a film names its document, or the project when untitled', film([entry('d1', 1, 'Fassung B'), entry('d2')]), [
      ['', 'Fassung B'],
      ['', 'Nachtzug'],
    ]],
    ['one season: the episode number is the mark', series([season(1, [[1, 'a', 'Pilot'], [2, 'b', '']])]), [
      ['1', 'Folge 1 · Pilot'],
      ['2', 'Folge 2'],
    ]],
    ['several seasons: season and episode', series([season(1, [[1, 'a', '']]), season(2, [[1, 'b', 'Rückkehr']])]), [
      ['1.1', 'Folge 1'],
      ['2.1', 'Folge 1 · Rückkehr'],
    ]],
  ])('%s', (_name, structure, expected) => {
    expect(scriptNames(structure, label).map((s) => [s.mark, s.name])).toEqual(expected);
  });

  it('the named list leaves out scripts without loaded content', () => {
    const structure = series([season(1, [[1, 'a', ''], [2, 'b', '']])]);
    const loaded = new Map([['b', { documentId: 'b' } as ProjectScript]]);
    expect(namedScripts(structure, loaded, label).map((s) => [s.documentId, s.mark])).toEqual([['b', '2']]);
  });
});

describe('the scripts hooks', () => {
  let view: Rendered | null = null;
  afterEach(async () => {
    await view?.unmount();
    view = null;
  });

  async function mountHooks(documents: Record<string, string | Error>, structure: ProjectStructure) {
    const harness = await frameHarness();
    const storage = scriptStorage(documents);
    Object.assign(harness.services.storage, { loadDocument: storage.loadDocument });
    const seen: { status: string; ids: string[]; named: string[] }[] = [];
    function Probe({ of }: { of: ProjectStructure }) {
      const scripts = useProjectScripts(of);
      const named = useNamedScripts(of);
      seen.push({ status: scripts.status, ids: [...scripts.scripts.keys()], named: named.scripts.map((s) => s.name) });
      return null;
    }
    view = await render(harness.wrap(<Probe of={structure} />));
    await settle();
    return { harness, storage, seen, rerender: (next: ProjectStructure) => view!.rerender(harness.wrap(<Probe of={next} />)) };
  }

  it('answers loading, then ready; a new revision reloads while keeping the map; an equal structure loads nothing', async () => {
    const structure = series([season(1, [[1, 'a', 'Pilot']])]);
    const { storage, seen, rerender } = await mountHooks({ a: screenplay(2) }, structure);
    expect(seen[0]).toEqual({ status: 'loading', ids: [], named: [] });
    expect(seen.at(-1)).toEqual({ status: 'ready', ids: ['a'], named: ['Folge 1 · Pilot'] });
    const loads = storage.loadDocument.mock.calls.length;

    await rerender({ ...structure, documents: structure.documents.map((d) => ({ ...d })) });
    await settle();
    expect(storage.loadDocument.mock.calls.length).toBe(loads);

    seen.length = 0;
    await rerender({ ...structure, documents: [entry('a', 2)] });
    expect(seen[0]).toMatchObject({ status: 'loading', ids: ['a'] });
    await settle();
    expect(seen.at(-1)).toMatchObject({ status: 'ready', ids: ['a'] });
    expect(storage.loadDocument.mock.calls.length).toBeGreaterThan(loads);
  });

  it('a failed load warns and answers error with no scripts; no documents is ready at once', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const { seen } = await mountHooks({ a: screenplay(1), b: new Error('Datei fehlt') }, film([entry('a'), entry('b')]));
    expect(seen.at(-1)).toEqual({ status: 'error', ids: [], named: [] });
    expect(warn).toHaveBeenCalledWith('Scripts of the project could not be read.', expect.any(Error));
    warn.mockRestore();
    await view?.unmount();
    view = null;
    const empty = await mountHooks({}, film([]));
    expect(empty.seen.at(-1)).toEqual({ status: 'ready', ids: [], named: [] });
  });
});
