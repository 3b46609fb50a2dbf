// @vitest-environment jsdom
/**
 * One writer, nothing shared: a few edits made as the keys and the clipboard make them (typing,
 * keys, a selection typed over, deleted, cut, cut or copied and pasted elsewhere), then undo until
 * nothing is left, on a flat and a grouped editor: each is back to the script it began with.
 */
import { yUndoPluginKey } from '@tiptap/y-tiptap';
import fc from 'fast-check';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  allSelectedEdit,
  checkShapes,
  keyAt,
  normalElements,
  openShapes,
  placeArb,
  pressKey,
  runParameters,
  seedUpdate,
  selectionEdit,
  settle,
  typeAt,
  type Action,
  type Place,
  type ShapesReal,
} from './testing/editorModel';

type Edit =
  | { kind: 'type'; place: Place; text: string }
  | { kind: 'key'; place: Place; key: string }
  | { kind: 'select'; from: Place; to: Place; action: Action; target: Place }
  | { kind: 'all'; action: Action; target: Place };

const actionArb = fc.constantFrom<Action>('type', 'type', 'Backspace', 'Delete', 'Enter', 'cut', 'cutPaste', 'cutPaste', 'copyPaste');
const editArb: fc.Arbitrary<Edit> = fc.oneof(
  { weight: 3, arbitrary: fc.record({ kind: fc.constant<'type'>('type'), place: placeArb, text: fc.constantFrom('x', ' word', 'T7', 'MARA', 'INT. ') }) },
  { weight: 2, arbitrary: fc.record({ kind: fc.constant<'key'>('key'), place: placeArb, key: fc.constantFrom('Enter', 'Enter', 'Backspace', 'Delete', 'Tab', 'Shift-Tab', 'Mod-2', 'Mod-4') }) },
  { weight: 4, arbitrary: fc.record({ kind: fc.constant<'select'>('select'), from: placeArb, to: placeArb, action: actionArb, target: placeArb }) },
  { weight: 1, arbitrary: fc.record({ kind: fc.constant<'all'>('all'), action: fc.constantFrom<Action>('type', 'Backspace', 'cutPaste'), target: placeArb }) },
);

const describeEdit = (edit: Edit): string => JSON.stringify(edit);

// Scripts of one line, a few, and two groups.
const seeds = new Map([1, 3, 8, 140].map((length) => [length, seedUpdate(length)]));

const undoManagerOf = (real: ShapesReal, side: number) => yUndoPluginKey.getState(real.sides[side]!.editor.state)!.undoManager;

/** Runs `edits` on both shapes, each its own undo step, then undoes them all and checks the script is back. */
async function undoEverything(length: number, edits: readonly Edit[]): Promise<void> {
  const real = openShapes(seeds.get(length)!);
  const editors = real.sides.map((side) => side.editor);
  try {
    await settle(editors);
    real.sides.forEach((_side, s) => undoManagerOf(real, s).clear());
    const before = real.sides.map((side) => normalElements(side.editor.state.doc));
    for (const edit of edits) {
      const grouping = real.sides.find((side) => side.grouped)!.editor.state.doc;
      for (const side of real.sides) {
        const writer = { editor: side.editor, grouping };
        if (edit.kind === 'type') typeAt(writer, edit.place, edit.text);
        else if (edit.kind === 'key') keyAt(writer, edit.place, edit.key);
        else if (edit.kind === 'select') selectionEdit(writer, edit.from, edit.to, edit.action, edit.target);
        else allSelectedEdit(writer, edit.action, edit.target);
      }
      await settle(editors);
      checkShapes(real, describeEdit(edit));
    }
    real.sides.forEach((side, s) => {
      for (let i = 0; i < 3 * edits.length + 5 && undoManagerOf(real, s).undoStack.length > 0; i += 1) pressKey(side.editor, 'Mod-z');
    });
    await settle(editors);
    const step = `${edits.map(describeEdit).join('; ')}; undo all`;
    checkShapes(real, step);
    real.sides.forEach((side, s) => {
      expect([`${side.name}: ${step}`, undoManagerOf(real, s).undoStack.length]).toEqual([`${side.name}: ${step}`, 0]);
      expect([`${side.name}: ${step}`, normalElements(side.editor.state.doc)]).toEqual([`${side.name}: ${step}`, before[s]]);
    });
  } finally {
    for (const editor of editors) editor.destroy();
  }
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('undoing everything one writer did', () => {
  it('gives back the script as it was, in both shapes', async () => {
    await fc.assert(
      fc.asyncProperty(fc.constantFrom(...seeds.keys()), fc.array(editArb, { minLength: 2, maxLength: 6 }), (length, edits) => undoEverything(length, edits)),
      runParameters(9410, 80, 30_000),
    );
  }, 600_000);
});
