// @vitest-environment jsdom
import { Slice, Fragment } from '@tiptap/pm/model';
import fc from 'fast-check';
import type { Node as PMNode } from '@tiptap/pm/model';
import { describe, expect, it } from 'vitest';
import { testEditor, typeText, press, type Line } from '../testing/harness';
import { forEachElement } from '../schema/elements';
import { clearRevisions, notARevision, revisedElements, type Range } from './revisionTracking';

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

/** The elements the ranges revise, found by walking every element of the document. */
function revisedByWalk(doc: PMNode, ranges: readonly Range[]): Set<number> {
  const noted = new Set<number>();
  const starts: number[] = [];
  forEachElement(doc, (_node, offset) => starts.push(offset));
  for (const { from, to } of ranges) {
    if (from < to) {
      forEachElement(doc, (node, offset) => {
        const end = offset + node.nodeSize;
        if (offset >= from && offset < to) noted.add(offset);
        else if (node.isTextblock && end > from && offset < to) {
          const text = node.textBetween(Math.max(0, from - offset - 1), Math.min(node.content.size, to - offset - 1), '\n', '\ufffc');
          if (text !== '') noted.add(offset);
        }
      });
    } else {
      let at = starts[0];
      for (const start of starts) if (start <= from) at = start;
      if (at !== undefined) noted.add(at);
    }
  }
  return noted;
}

describe('the elements a change revises', () => {
  // Ranges anywhere: inside one line, across lines and group edges, collapsed at an element's or a group's edge.
  it.each<[string, boolean | number[]]>([
    ['flat', false],
    ['in groups', [2, 3, 1, 4]],
  ])('are those a walk over every element finds, %s', (_shape, grouped) => {
    const lines: Line[] = ['Eins zwei.', '', 'Drei vier fünf.', 'Sechs', '', 'Sieben acht.', 'Neun', 'Zehn elf zwölf.', 'x', 'Dreizehn.'].map((text) => ['action', text]);
    const editor = testEditor(lines, { grouped });
    const { doc } = editor.state;
    const position = fc.nat(doc.content.size);
    fc.assert(
      fc.property(fc.array(fc.oneof(fc.tuple(position, position), position.map((at): [number, number] => [at, at])), { minLength: 1, maxLength: 3 }), (pairs) => {
        const ranges = pairs.map(([a, b]) => ({ from: Math.min(a, b), to: a === b ? a : Math.max(a, b) }));
        expect([...revisedElements(doc, ranges)].sort((a, b) => a - b)).toEqual([...revisedByWalk(doc, ranges)].sort((a, b) => a - b));
      }),
      { seed: 2207, numRuns: 300 },
    );
    editor.destroy();
  });
});

