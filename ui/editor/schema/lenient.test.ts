// @vitest-environment jsdom
import { Editor } from '@tiptap/core';
import { afterEach, describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { createContent } from '../../screenplay/content';
import type { ScriptElement } from '../../screenplay/contentSchema';
import { screenplayEditorExtensions } from '../assembly';
import { readScreenplay } from '../document/readBack';
import { fragmentName, screenplayFromYDoc, seedScreenplayDoc } from '../sharedDoc';
import { ids, lines, press, testContext, typeText } from '../testing/harness';
import { KeptAsideList, type KeptAside } from './lenient';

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

const textOf = (editor: Editor) => lines(editor).map(([type, value]) => [type, value.replace(/[|[\]]/g, '')]);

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
      editor.commands.setTextSelection(editor.state.doc.content.size - 1);
      typeText(editor, '!');
      const several = editor.state.tr.insertText('Y', editor.state.doc.content.size - 1);
      editor.view.dispatch(several.insertText('X', 1));
      editor.commands.setTextSelection(editor.state.doc.content.size - 1);
      expect(press(editor, 'Enter')).toBe(true);
      typeText(editor, 'New');
      expect(textOf(editor).at(-1)).toEqual(['action', 'New']);
      await Promise.resolve();
      const fragment = doc.getXmlFragment(fragmentName);
      expect(fragment.toArray().some((child) => child.toString() === written)).toBe(true);
      expect(errors).toEqual([]);
    });
  }

  it('still refuses what cannot be read at all, and leaves it unchanged', () => {
    const unreadable: [string, (fragment: Y.XmlFragment) => void][] = [
      ['an empty fragment', (fragment) => fragment.delete(0, fragment.length)],
      ['text straight in the fragment', (fragment) => fragment.insert(0, [text('loose')])],
    ];
    for (const [name, spoil] of unreadable) {
      const doc = seeded();
      spoil(doc.getXmlFragment(fragmentName));
      const stored = Y.encodeStateAsUpdate(doc);
      expect([name, screenplayFromYDoc(doc, meta)]).toEqual([name, { ok: false, code: 'invalid_document' }]);
      expect([name, readScreenplay(doc, meta)]).toEqual([name, { ok: false, code: 'invalid_document' }]);
      expect(Y.encodeStateAsUpdate(doc)).toEqual(stored);
    }
  });
});
