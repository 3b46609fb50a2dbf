// @vitest-environment jsdom
import { Slice, Fragment } from '@tiptap/pm/model';
import { describe, expect, it } from 'vitest';
import { testEditor, typeText, press, type Line } from '../testing/harness';
import { forEachElement } from '../schema/elements';
import { clearRevisions, notARevision } from './revisionTracking';

type Editor = ReturnType<typeof testEditor>;

/** Per element: its `revised` value and the marked text with the round. */
function marks(editor: Editor): [number | null, string][] {
  const out: [number | null, string][] = [];
  forEachElement(editor.state.doc, (node) => {
    let marked = '';
    node.forEach((child) => {
      const mark = child.marks.find((m) => m.type.name === 'revision');
      if (mark && child.isText) marked += `${child.text}@${mark.attrs.round as number}`;
    });
    out.push([node.attrs.revised as number | null, marked]);
  });
  return out;
}

const script: Line[] = [['action', 'Eins zwei.'], ['action', 'Drei.', { id: 'b', revised: 1 }], ['dialogue', 'Vier|']];

describe('revision marking', () => {
  it('marks nothing while tracking is off', () => {
    const editor = testEditor(script, { revisionRound: () => undefined });
    typeText(editor, ' fünf');
    expect(marks(editor)).toEqual([[null, ''], [1, ''], [null, '']]);
  });

  it('marks a typed word with the round and sets revised on its element only', () => {
    const editor = testEditor(script, { revisionRound: () => 2 });
    typeText(editor, ' fünf');
    expect(marks(editor)).toEqual([[null, ''], [1, ''], [2, ' fünf@2']]);
  });

  it('sets revised on an element whose word was deleted, without a mark', () => {
    const editor = testEditor([['action', 'Eins [zwei]'], ['action', 'Drei.']], { revisionRound: () => 3 });
    press(editor, 'Backspace');
    expect(marks(editor)).toEqual([[3, ''], [null, '']]);
  });

  it('marks all of three pasted paragraphs', () => {
    const editor = testEditor([['action', '|']], { revisionRound: () => 4 });
    const { schema } = editor;
    const paragraphs = ['A', 'B', 'C'].map((text) => schema.nodes.action!.create(null, schema.text(text)));
    editor.view.dispatch(editor.state.tr.replaceSelection(new Slice(Fragment.from(paragraphs), 1, 1)));
    expect(marks(editor)).toEqual([[4, 'A@4'], [4, 'B@4'], [4, 'C@4']]);
  });

  it('does not mark an undo, nor a change marked as no revision', () => {
    const editor = testEditor(script, { revisionRound: () => 2 });
    typeText(editor, 'x');
    press(editor, 'Mod-z');
    expect(marks(editor)).toEqual([[null, ''], [1, ''], [null, '']]);
    editor.view.dispatch(editor.state.tr.insertText('y', 1).setMeta(notARevision, true));
    expect(marks(editor)[0]).toEqual([null, '']);
  });

  it('clears every mark and revised value in one change, and fails when there is none', () => {
    const editor = testEditor(script, { revisionRound: () => 2 });
    typeText(editor, 'x');
    expect(clearRevisions(editor.state, editor.view.dispatch)).toBe(true);
    expect(marks(editor)).toEqual([[null, ''], [null, ''], [null, '']]);
    expect(clearRevisions(editor.state, editor.view.dispatch)).toBe(false);
  });
});
