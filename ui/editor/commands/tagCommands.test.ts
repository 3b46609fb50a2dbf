// @vitest-environment jsdom
import { NodeSelection, TextSelection } from '@tiptap/pm/state';
import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { catalogLookup, findOrCreate, mergeElements, readCatalog, removeElement, tagCategories } from '../../production/breakdown/catalog';
import { createDocumentViewStore } from '../documentViewStore';
import { refreshSession } from '../extensions/storeBridge';
import { elementPos } from '../schema/elements';
import { textStart } from '../testing/grouped';
import { testEditor, type Line } from '../testing/harness';
import { setTagColors } from '../pageView/tagColors';
import { canTagSelection, selectTag, selectionTags, tagSelection, untag } from './tagCommands';

type Editor = ReturnType<typeof testEditor>;

const select = (editor: Editor, from: number, to = from) =>
  editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, from, to)));

/** Position of the given occurrence of `text` (counted from 0) in the text blocks. */
function at(editor: Editor, text: string, occurrence = 0): number {
  const found: number[] = [];
  editor.state.doc.descendants((node, pos) => {
    if (!node.isTextblock) return true;
    const content = node.textContent;
    for (let index = content.indexOf(text); index >= 0; index = content.indexOf(text, index + 1)) found.push(pos + 1 + index);
    return false;
  });
  if (found[occurrence] === undefined) throw new Error(`no ${text}`);
  return found[occurrence];
}

function mark(editor: Editor, text: string, elementId: string, occurrence = 0) {
  const from = at(editor, text, occurrence);
  select(editor, from, from + text.length);
  expect(tagSelection(elementId)(editor.state, editor.view.dispatch)).toBe(true);
}

/** The marked texts per element id, in document order. */
function marked(editor: Editor): [string, string][] {
  const out: [string, string][] = [];
  editor.state.doc.descendants((node) => {
    if (!node.isText) return;
    for (const m of node.marks) if (m.type.name === 'tag') out.push([m.attrs.element as string, node.text!]);
  });
  return out;
}

const script: Line[] = [
  ['scene_heading', 'INT. KÜCHE – TAG', { id: 'S1' }],
  ['action', 'Anna legt den Koffer auf den Tisch.', { id: 'a1' }],
  ['scene_heading', 'INT. FLUR – NACHT', { id: 'S2' }],
  ['action', 'Der Koffer steht offen.', { id: 'a2' }],
];

describe('marks the selection carries', () => {
  it('lists distinct ids in order over a selection, and at a cursor right after a marked word', () => {
    const editor = testEditor(script);
    mark(editor, 'Koffer', 'koffer');
    mark(editor, 'Tisch', 'tisch');
    mark(editor, 'Koffer', 'koffer', 1);
    mark(editor, 'den Koffer', 'gepaeck');
    select(editor, at(editor, 'Anna'), at(editor, 'steht'));
    expect(selectionTags(editor.state)).toEqual(['gepaeck', 'koffer', 'tisch']);
    const after = at(editor, 'Tisch') + 'Tisch'.length;
    select(editor, after);
    expect(selectionTags(editor.state)).toEqual(['tisch']);
    select(editor, at(editor, 'Anna'));
    expect(selectionTags(editor.state)).toEqual([]);
  });

  it('publishes them to the session store after a transaction', () => {
    const editor = testEditor(script);
    mark(editor, 'Tisch', 'tisch');
    const store = createDocumentViewStore({ titlePage: { title: '', credit: '', authors: [], source: '', draftDate: '', contact: '' }, language: 'de', formatProfile: 'screenplay-a4' });
    select(editor, at(editor, 'Tisch') + 2);
    refreshSession(editor.view, store, () => ({ enter: null, tab: null }));
    expect(store.getState().selectionTags).toEqual(['tisch']);
    const published = store.getState().selectionTags;
    select(editor, at(editor, 'Tisch') + 3);
    refreshSession(editor.view, store, () => ({ enter: null, tab: null }));
    expect(store.getState().selectionTags).toBe(published);
  });
});

describe('marking the selection', () => {
  it('marks only a text selection with a name; a node selection is refused', () => {
    const editor = testEditor([['action', 'Ein Hut.', { id: 'a' }], ['page_break', '', { id: 'pb' }], ['action', '[   ]x']]);
    const start = textStart(editor.state.doc, 0);
    const cases: [string, () => void, boolean][] = [
      ['a word', () => select(editor, start + 4, start + 7), true],
      ['a cursor', () => select(editor, start + 2), false],
      ['only blanks', () => select(editor, at(editor, 'x') - 3, at(editor, 'x')), false],
      ['a whole text block', () => editor.view.dispatch(editor.state.tr.setSelection(NodeSelection.create(editor.state.doc, elementPos(editor.state.doc, 0)))), false],
      ['a page break', () => editor.view.dispatch(editor.state.tr.setSelection(NodeSelection.create(editor.state.doc, elementPos(editor.state.doc, 1)))), false],
    ];
    for (const [name, prepare, markable] of cases) {
      prepare();
      const before = editor.state.doc;
      expect([name, canTagSelection(editor.state), tagSelection('hut')(editor.state, editor.view.dispatch)]).toEqual([name, markable, markable]);
      if (!markable) expect(editor.state.doc.eq(before)).toBe(true);
    }
    expect(marked(editor)).toEqual([['hut', 'Hut']]);
  });

  it('never counts as a revision', () => {
    const editor = testEditor(script, { revisionRound: () => 2 });
    mark(editor, 'Koffer', 'koffer');
    editor.state.doc.forEach((node) => {
      expect(node.attrs.revised ?? null).toBe(null);
      node.forEach((child) => expect(child.marks.map((m) => m.type.name)).not.toContain('revision'));
    });
    expect(untag('koffer', 'S1')(editor.state, editor.view.dispatch)).toBe(true);
    editor.state.doc.forEach((node) => expect(node.attrs.revised ?? null).toBe(null));
  });
});

describe('removing marks', () => {
  it('by scene: every run of that element inside the scene, and no other element or scene', () => {
    const editor = testEditor(script);
    mark(editor, 'Koffer', 'koffer');
    mark(editor, 'Tisch', 'koffer');
    mark(editor, 'Anna', 'anna');
    mark(editor, 'Koffer', 'koffer', 1);
    select(editor, textStart(editor.state.doc, 0));
    expect(untag('koffer', 'S1')(editor.state, editor.view.dispatch)).toBe(true);
    expect(marked(editor)).toEqual([['anna', 'Anna'], ['koffer', 'Koffer']]);
    expect(untag('koffer', 'nope')(editor.state, editor.view.dispatch)).toBe(false);
    expect(untag('tisch', 'S1')(editor.state, editor.view.dispatch)).toBe(false);
  });

  it('by cursor: the extent of the mark around it; over a selection: the selection', () => {
    const editor = testEditor(script);
    mark(editor, 'den Koffer', 'koffer');
    mark(editor, 'Koffer', 'koffer', 1);
    select(editor, at(editor, 'Koffer') + 2);
    expect(untag('koffer')(editor.state, editor.view.dispatch)).toBe(true);
    expect(marked(editor)).toEqual([['koffer', 'Koffer']]);
    select(editor, at(editor, 'Anna'));
    expect(untag('koffer')(editor.state, editor.view.dispatch)).toBe(false);
    const second = at(editor, 'Der Koffer') + 4;
    select(editor, second, second + 3);
    expect(untag('koffer')(editor.state, editor.view.dispatch)).toBe(true);
    expect(marked(editor)).toEqual([['koffer', 'fer']]);
  });
});

describe('selecting a mark', () => {
  it('selects the first run, inside the scene when given', () => {
    const editor = testEditor(script);
    mark(editor, 'Koffer', 'koffer');
    mark(editor, 'Koffer', 'koffer', 1);
    select(editor, textStart(editor.state.doc, 0));
    expect(selectTag('koffer', 'S2')(editor.state, editor.view.dispatch)).toBe(true);
    const { from, to } = editor.state.selection;
    expect([from, editor.state.doc.textBetween(from, to)]).toEqual([at(editor, 'Koffer steht'), 'Koffer']);
    expect(selectTag('koffer')(editor.state, editor.view.dispatch)).toBe(true);
    expect(editor.state.selection.from).toBe(at(editor, 'Koffer'));
    expect(selectTag('hut')(editor.state, editor.view.dispatch)).toBe(false);
  });
});

describe('colours by category', () => {
  const colored = (editor: Editor) =>
    [...editor.view.dom.querySelectorAll<HTMLElement>('[data-breakdown]')].map((span) => [span.textContent, span.dataset.breakdown]);

  it('colours resolved ids from a peer\'s catalogue by category only, whatever the id holds', () => {
    const hostile = 'x"]</style><style>*{color:red}</style>[data-tag="';
    const peer = new Y.Doc();
    const local = new Y.Doc();
    const koffer = findOrCreate(peer, 'props', 'Koffer').id!;
    const tisch = findOrCreate(peer, 'setDressing', 'Tisch').id!;
    peer.getMap('elements').set(hostile, (() => {
      const element = new Y.Map<unknown>();
      element.set('category', 'wardrobe');
      element.set('name', 'Mantel');
      return element;
    })());
    const stray = findOrCreate(peer, 'animals', 'Hund').id!;
    removeElement(peer, stray);
    mergeElements(peer, tisch, koffer);
    Y.applyUpdate(local, Y.encodeStateAsUpdate(peer));

    const editor = testEditor(script);
    mark(editor, 'Koffer', koffer);
    mark(editor, 'Tisch', tisch);
    mark(editor, 'Anna', hostile);
    mark(editor, 'Koffer', stray, 1);
    const styles = document.querySelectorAll('style').length;
    const read = readCatalog(local);
    setTagColors(editor.view, tagCategories(read, catalogLookup(read)));
    expect(colored(editor)).toEqual([['Anna', 'wardrobe'], ['Koffer', 'props'], ['Tisch', 'props']]);
    expect(document.querySelectorAll('style').length).toBe(styles);
    expect(editor.view.dom.querySelector('[data-tag]')?.getAttribute('data-tag')).toBe(hostile);

    // Typing into a coloured block keeps the colours of its runs and the others'; a new mark
    // and a removed one change the colours at once.
    editor.view.dispatch(editor.state.tr.insertText('Rot', at(editor, 'Anna')));
    expect(colored(editor)).toEqual([['Anna', 'wardrobe'], ['Koffer', 'props'], ['Tisch', 'props']]);
    mark(editor, 'FLUR', tisch);
    expect(colored(editor)).toEqual([['Anna', 'wardrobe'], ['Koffer', 'props'], ['Tisch', 'props'], ['FLUR', 'props']]);
    untag(tisch, 'S2')(editor.state, editor.view.dispatch);
    expect(colored(editor)).toEqual([['Anna', 'wardrobe'], ['Koffer', 'props'], ['Tisch', 'props']]);

    setTagColors(editor.view, new Map());
    expect(colored(editor)).toEqual([]);
  });
});
