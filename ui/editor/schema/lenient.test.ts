// @vitest-environment jsdom
import { Editor } from '@tiptap/core';
import { afterEach, describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { createContent } from '../../screenplay/content';
import type { ScreenplayContent, ScriptElement } from '../../screenplay/contentSchema';
import { screenplayEditorExtensions } from '../assembly';
import { readScreenplay } from '../document/readBack';
import { fragmentName, seedScreenplayDoc } from '../sharedDoc';
import { scriptEnd, textStart } from '../testing/grouped';
import { ids, lines, press, testContext, typeText } from '../testing/harness';
import { EditorContentBuilder } from './convert';
import { elementAt, elementPos } from './elements';
import { drawnLength, embedName, KeptAsideList, textName, type KeptAside } from './lenient';

const script: ScriptElement[] = [
  { id: 'h1', type: 'scene_heading', content: [{ text: 'INT. FLAT - NIGHT' }] },
  { id: 'a1', type: 'action', content: [{ text: 'Rain.' }] },
];
const meta = createContent('T', 'en', 'screenplay-us-letter').meta;

function seeded(): Y.Doc {
  const doc = new Y.Doc();
  seedScreenplayDoc(doc, { ...createContent('T', 'en', 'screenplay-us-letter'), elements: script });
  return doc;
}

const text = (value: string, attributes: Record<string, unknown> = {}) => {
  const made = new Y.XmlText();
  made.insert(0, value, attributes);
  return made;
};
const element = (name: string, attributes: Record<string, string>, children: (Y.XmlText | Y.XmlElement)[]) => {
  const made = new Y.XmlElement(name);
  for (const [key, value] of Object.entries(attributes)) made.setAttribute(key, value);
  made.insert(0, children);
  return made;
};

/** What a newer peer writes: elements, marks and attributes this program does not know. */
const peerWrites: [string, () => Y.XmlElement, [string, string][], KeptAside[]][] = [
  [
    'an element of an unknown type',
    () => element('storyCard', { id: 'k1', colour: 'red' }, [text('A card '), element('hardBreak', {}, []), text('on two lines.')]),
    [['action', 'A card \non two lines.']],
    [{ kind: 'element', name: 'storyCard' }],
  ],
  ['an unknown element without an id', () => element('futureThing', {}, [text('No id.')]), [['action', 'No id.']], [{ kind: 'element', name: 'futureThing' }]],
  [
    'a group of elements, which only the editor holds',
    () => element('group', {}, [element('action', { id: 'g1' }, [text('One')]), element('action', { id: 'g2' }, [text('Two')])]),
    [['action', 'One\nTwo']],
    [{ kind: 'element', name: 'group' }],
  ],
  [
    'unknown blocks inside an unknown element',
    () => element('board', { id: 'k2' }, [element('lane', {}, [text('First')]), element('action', { id: 'x' }, [text('Second')])]),
    [['action', 'First\nSecond']],
    [
      { kind: 'element', name: 'lane' },
      { kind: 'element', name: 'board' },
    ],
  ],
  [
    'an unknown inline element inside an action',
    () => element('action', { id: 'k3' }, [text('Before '), element('sticker', { id: 's' }, [text('inside')]), text(' after.')]),
    [['action', 'Before inside after.']],
    [{ kind: 'element', name: 'sticker' }],
  ],
  [
    'an unknown attribute and an unknown mark on a known element',
    () => element('character', { id: 'k4', mood: 'tense' }, [text('MARA', { glow: {} })]),
    [['character', 'MARA']],
    [
      { kind: 'mark', name: 'glow' },
      { kind: 'attribute', element: 'character', name: 'mood' },
    ],
  ],
];

const editors: Editor[] = [];
afterEach(() => {
  for (const editor of editors.splice(0)) if (!editor.isDestroyed) editor.destroy();
});

function sharedEditor(doc: Y.Doc, kept: KeptAsideList, errors: unknown[]) {
  const editor = new Editor({
    element: document.createElement('div'),
    extensions: screenplayEditorExtensions({ context: testContext(), ydoc: doc, keepAside: kept.keep }),
    enableContentCheck: true,
    onContentError: ({ error }) => errors.push(error),
  });
  editors.push(editor);
  return editor;
}

const textOf = (editor: Editor): [string, string][] => lines(editor).map(([type, value]) => [type, value.replace(/[|[\]]/g, '')]);

describe('shared content this program does not know', () => {
  for (const [name, make, shown, keptAside] of peerWrites) {
    it(`opens with ${name} read as text, names what was kept aside and never rewrites it`, async () => {
      const doc = seeded();
      const peer = new Y.Doc();
      Y.applyUpdate(peer, Y.encodeStateAsUpdate(doc));
      peer.getXmlFragment(fragmentName).insert(1, [make()]);
      Y.applyUpdate(doc, Y.encodeStateAsUpdate(peer, Y.encodeStateVector(doc)));
      const written = peer.getXmlFragment(fragmentName).get(1).toString();
      const stored = Y.encodeStateAsUpdate(doc);

      const loadKept = new KeptAsideList();
      const read = readScreenplay(doc, meta, loadKept.keep);
      expect(read.ok).toBe(true);
      if (!read.ok) return;
      const texts = read.content.elements.map((item) => [item.type, 'content' in item ? item.content.map((run) => run.text).join('') : '']);
      expect(texts).toEqual([['scene_heading', 'INT. FLAT - NIGHT'], ...shown, ['action', 'Rain.']]);
      expect(loadKept.items).toEqual(keptAside);
      expect(Y.encodeStateAsUpdate(doc)).toEqual(stored);

      const kept = new KeptAsideList();
      const errors: unknown[] = [];
      const editor = sharedEditor(doc, kept, errors);
      expect(errors).toEqual([]);
      expect(textOf(editor)).toEqual([['scene_heading', 'INT. FLAT - NIGHT'], ...shown, ['action', 'Rain.']]);
      expect(kept.items).toEqual(keptAside);
      expect(ids(editor).every((id) => typeof id === 'string' && id !== '')).toBe(true);

      // Edits elsewhere, one element and several at once, leave the peer's element as it was written.
      editor.commands.setTextSelection(scriptEnd(editor.state.doc));
      typeText(editor, '!');
      const several = editor.state.tr.insertText('Y', scriptEnd(editor.state.doc));
      editor.view.dispatch(several.insertText('X', textStart(editor.state.doc, 0)));
      editor.commands.setTextSelection(scriptEnd(editor.state.doc));
      expect(press(editor, 'Enter')).toBe(true);
      typeText(editor, 'New');
      expect(textOf(editor).at(-1)).toEqual(['action', 'New']);
      await Promise.resolve();
      const fragment = doc.getXmlFragment(fragmentName);
      expect(fragment.toArray().some((child) => child.toString() === written)).toBe(true);
      expect(errors).toEqual([]);
    });
  }

});

/** Nests `depth` elements of `name` in the fragment's child at `index`, one transaction each (a prelim tree that deep overflows the stack). */
function nest(fragment: Y.XmlFragment, index: number, name: string, depth: number, inner: string): void {
  let at = fragment.get(index) as Y.XmlElement;
  for (let level = 0; level < depth; level += 1) {
    at.insert(0, [new Y.XmlElement(name)]);
    at = at.get(0) as Y.XmlElement;
  }
  at.insert(0, [text(inner)]);
}

/** A child of the fragment as text, walked without recursion (a peer's tree may be deeper than the stack). */
function shapeOf(child: unknown): string {
  const out: string[] = [];
  const stack: unknown[] = [child];
  while (stack.length > 0) {
    const item = stack.pop();
    if (typeof item === 'string') out.push(item);
    else if (item instanceof Y.XmlText) out.push(JSON.stringify(item.toDelta()));
    else if (item instanceof Y.XmlElement) {
      out.push(`<${item.nodeName} ${JSON.stringify(item.getAttributes())}>`);
      stack.push(`</${item.nodeName}>`, ...item.toArray().reverse());
    } else out.push(JSON.stringify(item));
  }
  return out.join('');
}

const long = 'Lang. '.repeat(Math.ceil((drawnLength * 3) / 6));

/**
 * What a peer can write that does not fit the schema, inserted before the script's last line: how
 * it is shown (the lines between the heading and "Rain."), and some of what the notice names.
 */
const hostile: [string, (fragment: Y.XmlFragment) => void, [string, string][], KeptAside[]][] = [
  ['a known element inside another', (f) => f.insert(1, [element('action', { id: 'n1' }, [element('action', {}, [text('inner')])])]), [['action', 'inner']], [{ kind: 'misplaced', element: 'action', parent: 'action' }]],
  ['elements nested a thousand deep', (f) => (f.insert(1, [new Y.XmlElement('action')]), nest(f, 1, 'action', 1000, 'deep')), [['action', 'deep']], [{ kind: 'misplaced', element: 'action', parent: 'action' }]],
  ['elements nested deeper than the call stack', (f) => (f.insert(1, [new Y.XmlElement('action')]), nest(f, 1, 'action', 6_000, 'deeper')), [['action', 'deeper']], [{ kind: 'misplaced', element: 'action', parent: 'action' }]],
  ['text straight in the fragment', (f) => f.insert(1, [text('loose', { bold: {} })]), [['action', 'loose']], [{ kind: 'misplaced', element: textName, parent: 'doc' }]],
  ['raw values straight in the fragment', (f) => f.insert(1, ['text', 5, { embed: true }] as never[]), [['action', ''], ['action', ''], ['action', '']], [{ kind: 'misplaced', element: embedName, parent: 'doc' }]],
  ['a map and an array straight in the fragment', (f) => f.insert(1, [new Y.Map(), new Y.Array()] as never[]), [['action', ''], ['action', '']], [{ kind: 'misplaced', element: embedName, parent: 'doc' }]],
  ['a hard break at the top', (f) => f.insert(1, [element('hardBreak', {}, [])]), [['action', '\n']], [{ kind: 'misplaced', element: 'hardBreak', parent: 'doc' }]],
  ['an element named text', (f) => f.insert(1, [element('text', {}, [text('named')])]), [['action', 'named']], [{ kind: 'misplaced', element: textName, parent: textName }]],
  ['a document inside the document', (f) => f.insert(1, [element('doc', {}, [element('action', {}, [text('one')]), element('dialogue', {}, [text('two')])])]), [['action', 'one\ntwo']], [{ kind: 'misplaced', element: 'doc', parent: 'doc' }]],
  ['a page break holding lines', (f) => f.insert(1, [element('page_break', { id: 'p9' }, [element('action', {}, [text('x')]), text('y')])]), [['page_break', '']], [{ kind: 'misplaced', element: 'action', parent: 'page_break' }]],
  ['an image and a break holding text inside an action', (f) => f.insert(1, [element('action', {}, [text('a'), element('image', {}, []), element('hardBreak', {}, [text('b')]), text('c')])]), [['action', 'a\nc']], [{ kind: 'misplaced', element: 'image', parent: 'action' }, { kind: 'misplaced', element: 'text', parent: 'hardBreak' }]],
  ['an embedded value in a text', (f) => { const t = text('ab'); t.insertEmbed(1, { picture: 1 }); f.insert(1, [element('dialogue', {}, [t])]); }, [['dialogue', 'ab']], [{ kind: 'misplaced', element: embedName, parent: 'dialogue' }]],
  ['an empty unknown element', (f) => f.insert(1, [element('futureThing', {}, [])]), [['action', '']], [{ kind: 'element', name: 'futureThing' }]],
  [
    'attributes of the wrong type or range',
    (f) => {
      const odd = (name: string, attrs: Record<string, unknown>, children: (Y.XmlText | Y.XmlElement)[] = [text(name)]) => {
        const made = element(name, {}, children);
        for (const [key, value] of Object.entries(attrs)) made.setAttribute(key, value as string);
        return made;
      };
      f.insert(1, [
        odd('scene_heading', { id: 42, revised: 'x', scene: 5, pageStart: { page: 'two', line: 0 } }),
        odd('character', { id: 'c'.repeat(65), dual: 'true' }),
        odd('section', { id: 's1', level: 9 }),
        odd('choice', { id: 'ch', target: {} }),
        odd('image', { id: 'im', asset: 'a'.repeat(64), width: 62.5, pixelWidth: -3, caption: '  x  ' }, []),
      ]);
    },
    [['scene_heading', 'scene_heading'], ['character', 'character'], ['section', 'section'], ['choice', 'choice'], ['image', '']],
    [{ kind: 'attribute', element: 'scene_heading', name: 'revised' }, { kind: 'attribute', element: 'character', name: 'dual' }, { kind: 'attribute', element: 'image', name: 'width' }],
  ],
  [
    'marks of the wrong kind or twice',
    (f) => f.insert(1, [element('action', { id: 'm1' }, [text('marked', { revision: { round: 2.5 }, tag: { element: 5 }, bold: {}, 'bold--abcdefgh': {}, comment: { id: 7 } })])]),
    [['action', 'marked']],
    [{ kind: 'attribute', element: 'revision', name: 'round' }, { kind: 'mark', name: 'bold' }],
  ],
  ['a text too long to draw', (f) => f.insert(1, [element('action', { id: 'L1' }, [text(long)])]), [['action', long.slice(0, drawnLength)]], [{ kind: 'long', element: 'action' }]],
];

const script3 = (inner: [string, string][]): [string, string][] => [['scene_heading', 'INT. FLAT - NIGHT'], ...inner, ['action', 'Rain.']];
const contentLines = (content: ScreenplayContent) =>
  content.elements.map((item) => [item.type, 'content' in item ? item.content.map((run) => run.text).join('') : '']);

describe('what a peer writes that does not fit the schema', () => {
  for (const [name, write, shown, keptAside] of hostile) {
    it(`repairs ${name}: it opens, arrives live, and what is typed next is stored`, async () => {
      const before = seeded();
      const peer = new Y.Doc();
      Y.applyUpdate(peer, Y.encodeStateAsUpdate(before));
      const kept = new KeptAsideList();
      const errors: unknown[] = [];
      const editor = sharedEditor(before, kept, errors);
      write(peer.getXmlFragment(fragmentName));
      const written = peer.getXmlFragment(fragmentName).toArray().slice(1, -1).map(shapeOf);

      // Live: the update reaches an open editor.
      Y.applyUpdate(before, Y.encodeStateAsUpdate(peer, Y.encodeStateVector(before)));
      expect(errors).toEqual([]);
      expect(editor.isEditable).toBe(true);
      const visible = script3(shown).map(([type, value]) => [type, value.replace(/\n/g, '')]);
      expect(textOf(editor).map(([type, value]) => [type, value.replace(/\n/g, '')])).toEqual(visible);
      for (const item of keptAside) expect(kept.items).toContainEqual(item);
      expect(() => editor.state.doc.check()).not.toThrow();

      // What the user types next is stored, and the peer's part stays as written.
      editor.commands.setTextSelection(scriptEnd(editor.state.doc));
      typeText(editor, '!');
      await Promise.resolve();
      const fragment = before.getXmlFragment(fragmentName);
      expect(shapeOf(fragment.get(fragment.length - 1))).toContain('Rain.!');
      expect(fragment.toArray().slice(1, -1).map(shapeOf)).toEqual(written);

      // Reading back (the load, the download) repairs the same way, and leaves the document as it is.
      const stored = Y.encodeStateAsUpdate(before);
      const readKept = new KeptAsideList();
      const read = readScreenplay(before, meta, readKept.keep);
      expect(read.ok).toBe(true);
      if (!read.ok) return;
      const lastShown = shown.map(([type, value]) => [type, type === 'action' && value === long.slice(0, drawnLength) ? long : value]);
      expect(contentLines(read.content)).toEqual([['scene_heading', 'INT. FLAT - NIGHT'], ...lastShown, ['action', 'Rain.!']]);
      for (const item of keptAside) expect(readKept.items).toContainEqual(item);
      expect(Y.encodeStateAsUpdate(before)).toEqual(stored);

      // Reopening shows the same.
      const reopened = sharedEditor(before, new KeptAsideList(), errors);
      expect(errors).toEqual([]);
      expect(textOf(reopened).map(([type, value]) => [type, value.replace(/\n/g, '')]).slice(0, -1)).toEqual(visible.slice(0, -1));
    });
  }

  it('reads a fragment a peer emptied as one empty line, typed into and stored', async () => {
    const doc = seeded();
    const errors: unknown[] = [];
    const editor = sharedEditor(doc, new KeptAsideList(), errors);
    const fragment = doc.getXmlFragment(fragmentName);
    fragment.delete(0, fragment.length);
    expect(errors).toEqual([]);
    expect(textOf(editor)).toEqual([['action', '']]);
    const read = readScreenplay(doc, meta);
    expect(read.ok && read.content.elements.map((item) => item.type)).toEqual(['action']);
    editor.commands.setTextSelection(1);
    typeText(editor, 'Again');
    await Promise.resolve();
    expect(fragment.toString()).toContain('Again');
  });

  it('keeps a text drawn in part from being edited, while its whole stays in the document and the saved content', async () => {
    const doc = seeded();
    doc.getXmlFragment(fragmentName).insert(1, [element('action', { id: 'L1' }, [text(long)])]);
    const editor = sharedEditor(doc, new KeptAsideList(), []);
    const start = textStart(editor.state.doc, 1) + 3;
    editor.commands.setTextSelection(start);
    typeText(editor, 'X');
    editor.view.dispatch(editor.state.tr.delete(start, start + 10));
    expect(elementAt(editor.state.doc, 1).textContent).toBe(long.slice(0, drawnLength));
    expect((doc.getXmlFragment(fragmentName).get(1) as Y.XmlElement).toString()).toContain(long);
    const saved = new EditorContentBuilder().build(editor.state.doc, meta);
    expect(contentLines(saved)[1]).toEqual(['action', long]);
    // Removing the element whole is the user's to do.
    const node = elementAt(editor.state.doc, 1);
    const from = elementPos(editor.state.doc, 1);
    editor.view.dispatch(editor.state.tr.delete(from, from + node.nodeSize));
    await Promise.resolve();
    expect(doc.getXmlFragment(fragmentName).length).toBe(2);
  });
});
