// @vitest-environment jsdom
import { NodeSelection, TextSelection } from '@tiptap/pm/state';
import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { canTagSelection, selectionName, selectionTags, tagSelection } from '../../editor/commands/tagCommands';
import { elementPos } from '../../editor/schema/elements';
import { at } from '../../editor/testing/grouped';
import { testEditor } from '../../editor/testing/harness';
import type { BreakdownCategory } from '../../screenplay/contentSchema';
import { catalogLimits, catalogLookup, elementsMapName, findOrCreate, readCatalog } from './catalog';
import { lastTagCategory, submitTag } from './tagging';

type Editor = ReturnType<typeof testEditor>;

function setup(lines: Parameters<typeof testEditor>[0]) {
  const editor = testEditor(lines);
  const doc = new Y.Doc();
  const target = {
    get selectionName() {
      return selectionName(editor.state);
    },
    canTag: () => canTagSelection(editor.state),
    tag: (id: string) => tagSelection(id)(editor.state, editor.view.dispatch),
  };
  const catalog = { open: true, findOrCreate: (category: BreakdownCategory, name: string) => findOrCreate(doc, category, name) };
  return { editor, doc, target, catalog };
}

/** Selects `from`..`to`, counted as in the flat document. */
const select = (editor: Editor, from: number, to: number) =>
  editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, at(editor.state.doc, from), at(editor.state.doc, to))));

function fill(doc: Y.Doc, entries: number) {
  doc.transact(() => {
    const map = doc.getMap<unknown>(elementsMapName);
    for (let i = map.size; i < entries; i++) {
      const element = new Y.Map<unknown>();
      map.set(`filler-${i}`, element);
      element.set('category', 'misc');
      element.set('name', `Ding ${i}`);
    }
  });
}

describe('submitting the marking dialog', () => {
  it('links a name in other case and spacing to the known element; another category makes a second one', () => {
    const { editor, doc, target, catalog } = setup([['action', 'Der [roter  Koffer] steht da.']]);
    const known = findOrCreate(doc, 'props', 'Roter Koffer').id!;
    expect(submitTag(target, catalog, 'props', '')).toBe('marked');
    expect(selectionTags(editor.state)).toEqual([known]);
    expect(doc.getMap(elementsMapName).size).toBe(1);
    expect(submitTag(target, catalog, 'wardrobe', '  ROTER koffer ')).toBe('marked');
    const read = readCatalog(doc);
    expect(read.map((element) => [element.category, element.name])).toEqual([['props', 'Roter Koffer'], ['wardrobe', 'ROTER koffer']]);
    expect(selectionTags(editor.state)).toEqual([known, catalogLookup(read).byName('wardrobe', 'roter koffer')!.id]);
    expect(lastTagCategory()).toBe('wardrobe');
  });

  it('refuses a selection it cannot mark before it creates anything', () => {
    const { editor, doc, target, catalog } = setup([['action', 'Ein Hut.'], ['action', 'Noch einer.']]);
    editor.view.dispatch(editor.state.tr.setSelection(NodeSelection.create(editor.state.doc, elementPos(editor.state.doc, 0))));
    expect(target.selectionName).toBe('Ein Hut.');
    expect(submitTag(target, catalog, 'props', 'Hut')).toBe('unmarkable');
    expect(doc.getMap(elementsMapName).size).toBe(0);
    select(editor, 2, 2);
    expect(submitTag(target, catalog, 'props', 'Hut')).toBe('nothing');
    expect(submitTag(target, { ...catalog, open: false }, 'props', 'Hut')).toBe('nothing');
    expect(doc.getMap(elementsMapName).size).toBe(0);
  });

  it('creates the 5000th element, then refuses a new name with the notice and marks nothing', () => {
    const { editor, doc, target, catalog } = setup([['action', 'Ein [Hut] und ein Schal.']]);
    fill(doc, catalogLimits.entries - 1);
    expect(submitTag(target, catalog, 'wardrobe', '')).toBe('marked');
    expect(doc.getMap(elementsMapName).size).toBe(catalogLimits.entries);
    select(editor, 17, 22);
    expect(target.selectionName).toBe('Schal');
    expect(submitTag(target, catalog, 'wardrobe', '')).toBe('catalogFull');
    expect(doc.getMap(elementsMapName).size).toBe(catalogLimits.entries);
    expect(selectionTags(editor.state)).toEqual([]);
    // A name the full catalogue knows still marks.
    expect(submitTag(target, catalog, 'misc', 'ding 7')).toBe('marked');
    expect(selectionTags(editor.state)).toEqual(['filler-7']);
  });
});
