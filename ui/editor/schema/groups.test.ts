// @vitest-environment jsdom
import { DOMSerializer, type Node as PMNode } from '@tiptap/pm/model';
import type { Editor } from '@tiptap/core';
import { EditorState, type Transaction } from '@tiptap/pm/state';
import { prosemirrorToYXmlFragment, updateYFragment } from '@tiptap/y-tiptap';
import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { serializeContent } from '../../screenplay/content';
import type { ScreenplayContent, ScriptElement } from '../../screenplay/contentSchema';
import { generateScript } from '../../screenplay/testing/generatedScript';
import { fragmentName, seedScreenplayDoc } from '../sharedDoc';
import { contentToEditorDoc, EditorContentBuilder, editorDocToContent } from './convert';
import { elementCount, elementPos, flatten, isGrouped } from './elements';
import { groupSizes, groupedDoc, groupedEditor, leastInGroup, mostInGroup } from './groups';
import { editorSchema } from './index';
import { lenientCopy, readRootNode } from './lenient';
import { groupEndsWithBreak } from './nodes';
import { testEditor, type Line } from '../testing/harness';

const schema = editorSchema();
const asset = 'ab'.repeat(32);
/** A generated script with an element of each kind the conversions treat apart at its end. */
function script(pages: number): ScreenplayContent {
  const generated = generateScript(pages);
  const special: ScriptElement[] = [
    { id: 'pb', type: 'page_break' },
    { id: 'im', type: 'image', asset, pixelWidth: 800, pixelHeight: 600, width: 75, caption: 'Ein Bild', revised: 3 },
    { id: 'mk', type: 'action', content: [{ text: 'plain ' }, { text: 'bold', marks: ['bold'] }, { text: 'tagged', tags: ['t1'] }, { text: ' rev', revision: 2 }] },
    { id: 'sh', type: 'scene_heading', content: [{ text: 'INT. HAUS – TAG' }], scene: { synopsis: 'x', color: 'red', lockedNumber: '4A' } },
  ];
  return { ...generated, elements: [...generated.elements, ...special] };
}
const content = script(12);
const count = content.elements.length;
const toDoc = (grouped: boolean) => schema.nodeFromJSON(contentToEditorDoc(content, grouped));

describe('elements in groups', () => {
  it.each([
    [0, []],
    [1, [1]],
    [15, [15]],
    [64, [64]],
    [65, [65]],
    [79, [79]],
    [80, [64, 16]],
    [128, [64, 64]],
    [200, [64, 64, 72]],
  ])('builds %i elements in groups of %j', (elements, sizes) => {
    expect(groupSizes(elements)).toEqual(sizes);
    if (elements >= leastInGroup) expect(sizes.every((size) => size >= leastInGroup && size <= mostInGroup)).toBe(true);
  });

  it('holds a document of groups or of elements, never both and no empty group, and draws a group as a bare block the page style knows', () => {
    const grouped = toDoc(true);
    grouped.check();
    const action = schema.nodes.action!.create({ id: 'a' });
    expect(() => schema.nodes.doc!.create(null, [action, schema.nodes.group!.create(null, [action])]).check()).toThrow(RangeError);
    expect(() => schema.nodes.group!.create(null, []).check()).toThrow(RangeError);
    const dom = DOMSerializer.fromSchema(schema).serializeNode(grouped.child(0)) as HTMLElement;
    expect([dom.nodeName, dom.getAttributeNames(), dom.getAttribute('data-group'), dom.children.length]).toEqual(['DIV', ['data-group'], '', grouped.child(0).childCount]);
  });

  // Two groups of 16 (the least a group holds), the first ending with a break. Each change, then
  // whether each group's box is marked.
  const withBreak: Line[] = Array.from({ length: 32 }, (_, i): Line => (i === 15 ? ['page_break', ''] : ['action', `Zeile ${i}.`]));
  const breakAt = (editor: Editor, pos: number) => editor.state.tr.insert(pos, editor.schema.nodes.page_break!.create({ id: 'new' }));
  it.each<[string, (editor: Editor) => Transaction | null, boolean[]]>([
    ['as built', () => null, [true, false]],
    ['a break added at the second group’s end', (editor) => breakAt(editor, editor.state.doc.content.size - 1), [true, true]],
    ['a break added inside the second group', (editor) => breakAt(editor, elementPos(editor.state.doc, 20)), [true, false]],
    ['the first group’s break made an action', (editor) => editor.state.tr.replaceWith(elementPos(editor.state.doc, 15), elementPos(editor.state.doc, 15) + 1, editor.schema.nodes.action!.create({ id: 'new' })), [false, false]],
    ['an action added after the first group’s break', (editor) => editor.state.tr.insert(elementPos(editor.state.doc, 16) - 1, editor.schema.nodes.action!.create({ id: 'new' })), [false, false]],
  ])('marks a group’s box while its last element is a page break: %s', (_name, change, marked) => {
    const editor = testEditor(withBreak, { grouped: [16, 16] });
    const tr = change(editor);
    if (tr !== null) editor.view.dispatch(tr);
    expect(editor.state.doc.childCount).toBe(2);
    const boxes = [...editor.view.dom.querySelectorAll(':scope > [data-group]')];
    expect(boxes.map((box) => box.hasAttribute(groupEndsWithBreak))).toEqual(marked);
    // The document's own drawing (its HTML) says the same.
    const html = DOMSerializer.fromSchema(schema).serializeFragment(editor.state.doc.content);
    expect([...html.children].map((box) => box.hasAttribute(groupEndsWithBreak))).toEqual(marked);
  });

  it('turns content JSON into a grouped document and back into the very same JSON', () => {
    const flat = toDoc(false);
    const grouped = toDoc(true);
    expect(count).toBeGreaterThan(200);
    expect(grouped.content.content.map((group) => [group.type.name, group.childCount])).toEqual(groupSizes(count).map((size) => ['group', size]));
    expect(flatten(grouped).eq(flat)).toBe(true);
    expect(groupedDoc(flat).eq(grouped)).toBe(true);
    const json = serializeContent(content);
    expect(serializeContent(editorDocToContent(grouped, content.meta))).toBe(json);
    expect(serializeContent(new EditorContentBuilder().build(grouped, content.meta))).toBe(json);
    // Unless asked, in the shape the editor holds.
    expect(isGrouped(schema.nodeFromJSON(contentToEditorDoc(content)))).toBe(groupedEditor);
  });

  it('reads the shared fragment into a grouped document whose elements write the very same shared updates', () => {
    const shared = new Y.Doc();
    seedScreenplayDoc(shared, content);
    const read = (grouped?: boolean) => readRootNode(shared.getXmlFragment(fragmentName), lenientCopy(schema, () => undefined), grouped);
    const flat = read(false);
    const grouped = read(true);
    grouped.check();
    expect([isGrouped(flat), isGrouped(grouped), grouped.childCount, elementCount(grouped)]).toEqual([false, true, groupSizes(count).length, count]);
    // Unless asked, in the shape the editor holds.
    expect(isGrouped(read())).toBe(groupedEditor);
    expect(flatten(grouped).eq(flat)).toBe(true);

    // Written into a fragment of its own, and then an edit in the third group reconciled as the binding writes it.
    const writes = (doc: PMNode) => {
      const ydoc = new Y.Doc();
      ydoc.clientID = 7;
      const fragment = ydoc.getXmlFragment(fragmentName);
      prosemirrorToYXmlFragment(flatten(doc), fragment);
      const written = Y.encodeStateAsUpdate(ydoc);
      const edited = EditorState.create({ doc }).tr.insertText('typed ', elementPos(doc, 150) + 1).doc;
      const updates: Uint8Array[] = [];
      ydoc.on('update', (update: Uint8Array) => updates.push(update));
      updateYFragment(ydoc, fragment, flatten(edited), { mapping: new Map(), isOMark: new Map() });
      return { written, updates, text: fragment.get(150).toString() };
    };
    const fromFlat = writes(flat);
    const fromGroups = writes(grouped);
    expect(fromFlat.updates.length).toBeGreaterThan(0);
    expect(fromFlat.text).toContain('typed ');
    expect(fromGroups.written).toEqual(fromFlat.written);
    expect(fromGroups.updates).toEqual(fromFlat.updates);
    expect(fromGroups.text).toBe(fromFlat.text);
    // The fragment written from the groups holds the elements, as the seeded one does.
    const again = new Y.Doc();
    Y.applyUpdate(again, fromGroups.written);
    expect(again.getXmlFragment(fragmentName).toArray().map((child) => (child as Y.XmlElement).nodeName)).toEqual(shared.getXmlFragment(fragmentName).toArray().map((child) => (child as Y.XmlElement).nodeName));
  });
});
