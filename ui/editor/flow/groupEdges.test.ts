// @vitest-environment jsdom
import { AllSelection, TextSelection } from '@tiptap/pm/state';
import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { elementAt, isGrouped } from '../schema/elements';
import { groupsWithinBounds } from '../schema/regroup';
import { fragmentName } from '../sharedDoc';
import { clipboardEvent, dragAndDrop, pasteData } from '../testing/clipboard';
import { textEnd, textStart } from '../testing/grouped';
import { openSide, seedUpdate, textPosition } from '../testing/editorModel';
import { ids, lines, press, testEditor, typeText, type Line } from '../testing/harness';

type Editor = ReturnType<typeof testEditor>;
type Shape = [string, boolean | number[]];

/** The caret in a line, the groups within bounds, the shape kept. */
function checkShape(editor: Editor, grouped: boolean) {
  const { doc, selection } = editor.state;
  doc.check();
  expect(isGrouped(doc)).toBe(grouped);
  expect(groupsWithinBounds(doc)).toBe(true);
  // A caret or a text selection has both ends in lines; all selected is the one other selection an edit leaves.
  if (!(selection instanceof AllSelection)) expect([selection.$anchor.parent.isTextblock, selection.$head.parent.isTextblock]).toEqual([true, true]);
}

describe('a selection across a group’s edge', () => {
  // From the very start of a cue to three characters into a scene heading two lines on.
  const start: Line[] = [['action', 'Eins'], ['character', '[ANNA'], ['dialogue', 'Hallo'], ['scene_heading', 'INT]. HAUS'], ['action', 'Zwei']];
  const shapes: Shape[] = [
    ['flat', false],
    ['in one group', true],
    ['a group’s edge inside it', [3, 2]],
    ['two edges inside it', [2, 1, 2]],
  ];
  const edits: [string, (editor: Editor) => void, [string, string][], string[]][] = [
    ['Backspace', (editor) => press(editor, 'Backspace'), [['action', 'Eins'], ['scene_heading', '|. HAUS'], ['action', 'Zwei']], ['e0', 'e3', 'e4']],
    ['Delete', (editor) => press(editor, 'Delete'), [['action', 'Eins'], ['scene_heading', '|. HAUS'], ['action', 'Zwei']], ['e0', 'e3', 'e4']],
    ['Mod-Backspace', (editor) => press(editor, 'Mod-Backspace'), [['action', 'Eins'], ['scene_heading', '|. HAUS'], ['action', 'Zwei']], ['e0', 'e3', 'e4']],
    ['Enter', (editor) => press(editor, 'Enter'), [['action', 'Eins'], ['action', ''], ['scene_heading', '|. HAUS'], ['action', 'Zwei']], ['e0', 'new', 'e3', 'e4']],
    // Typed over, the text takes the first line's place, as in a flat document.
    ['typed over', (editor) => typeText(editor, 'x'), [['action', 'Eins'], ['character', 'x|. HAUS'], ['action', 'Zwei']], ['e0', 'e1', 'e4']],
    ['cut', (editor) => clipboardEvent(editor, 'cut'), [['action', 'Eins'], ['scene_heading', '|. HAUS'], ['action', 'Zwei']], ['e0', 'e3', 'e4']],
    [
      'cut and pasted back',
      (editor) => expect(pasteData(editor, clipboardEvent(editor, 'cut'))).toBe(true),
      [['action', 'Eins'], ['character', 'ANNA'], ['dialogue', 'Hallo'], ['scene_heading', 'INT|. HAUS'], ['action', 'Zwei']],
      ['e0', 'e1', 'e2', 'e3', 'e4'],
    ],
    [
      'pasted over',
      (editor) => {
        const data = clipboardEvent(editor, 'copy');
        editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, 3)));
        // Back to the selection, then the copy pasted over it.
        editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, ...selectionOf(editor))));
        expect(pasteData(editor, data)).toBe(true);
      },
      [['action', 'Eins'], ['character', 'ANNA'], ['dialogue', 'Hallo'], ['scene_heading', 'INT|. HAUS'], ['action', 'Zwei']],
      ['e0', 'e1', 'e2', 'e3', 'e4'],
    ],
    // Dragged away, the selection goes as a key deletes it: the last line's rest keeps its type and
    // id before or after the drop point, the moved part of it gets a fresh id.
    [
      'dragged to the end of the last line',
      (editor) => dragAndDrop(editor, textEnd(editor.state.doc, 4)),
      [['action', 'Eins'], ['scene_heading', '. HAUS'], ['action', 'Zwei[ANNA'], ['dialogue', 'Hallo'], ['scene_heading', 'INT]']],
      ['e0', 'e3', 'e4', 'e2', 'new'],
    ],
    [
      'dragged into the first line',
      (editor) => dragAndDrop(editor, textStart(editor.state.doc, 0) + 2),
      [['action', 'Ei[ANNA'], ['dialogue', 'Hallo'], ['scene_heading', 'INT]ns'], ['scene_heading', '. HAUS'], ['action', 'Zwei']],
      ['e0', 'e2', 'new', 'e3', 'e4'],
    ],
    [
      'dragged to the start of the first line',
      (editor) => dragAndDrop(editor, textStart(editor.state.doc, 0)),
      [['character', '[ANNA'], ['dialogue', 'Hallo'], ['action', 'INT]Eins'], ['scene_heading', '. HAUS'], ['action', 'Zwei']],
      ['e1', 'e2', 'e0', 'e3', 'e4'],
    ],
  ];
  /** The selection of `start` in the editor's document. */
  const selectionOf = (editor: Editor): [number, number] => {
    const fresh = testEditor(start, { grouped: isGrouped(editor.state.doc) ? shapeOf(editor) : false });
    return [fresh.state.selection.from, fresh.state.selection.to];
  };
  const shapeOf = (editor: Editor) => editor.state.doc.content.content.map((group) => group.childCount);
  const table = edits.flatMap(([name, edit, expected, expectedIds]) => shapes.map(([shape, grouped]) => [name, shape, grouped, edit, expected, expectedIds] as const));

  it.each(table)('%s (%s) keeps the rest of the last line with its type and id, as inside one group', (_name, _shape, grouped, edit, expected, expectedIds) => {
    const editor = testEditor(start, { grouped });
    edit(editor);
    expect(lines(editor)).toEqual(expected);
    expect(ids(editor).map((id) => (/^e\d$/.test(id ?? '') ? id : 'new'))).toEqual(expectedIds);
    checkShape(editor, grouped !== false);
  });

  it.each([
    ['the deletion', (editor: Editor) => press(editor, 'Backspace')],
    ['the move', (editor: Editor) => dragAndDrop(editor, textEnd(editor.state.doc, 4))],
  ] as const)('undoes %s across the edge as one change, the groups as they were', (_name, edit) => {
    const editor = testEditor(start, { grouped: [3, 2] });
    edit(editor);
    press(editor, 'Mod-z');
    expect(lines(editor)).toEqual([['action', 'Eins'], ['character', '[ANNA'], ['dialogue', 'Hallo'], ['scene_heading', 'INT]. HAUS'], ['action', 'Zwei']]);
    expect(ids(editor)).toEqual(['e0', 'e1', 'e2', 'e3', 'e4']);
    checkShape(editor, true);
  });
});

describe('the script stays in groups', () => {
  const start: Line[] = [['action', 'Eins'], ['character', 'ANNA'], ['dialogue', 'Hal|lo'], ['action', 'Zwei']];
  const selectAll = (editor: Editor) => editor.view.dispatch(editor.state.tr.setSelection(new AllSelection(editor.state.doc)));
  const edits: [string, (editor: Editor) => void, [string, string][]][] = [
    ['all selected, typed over', (editor) => (selectAll(editor), typeText(editor, 'xy')), [['action', 'xy|']]],
    ['all selected, Backspace', (editor) => (selectAll(editor), press(editor, 'Backspace')), [['action', '|']]],
    ['all selected, Delete', (editor) => (selectAll(editor), press(editor, 'Delete')), [['action', '|']]],
    [
      'all selected, cut, then pasted',
      (editor) => {
        selectAll(editor);
        const data = clipboardEvent(editor, 'cut');
        expect(pasteData(editor, data)).toBe(true);
      },
      [['action', 'Eins'], ['character', 'ANNA'], ['dialogue', 'Hallo'], ['action', 'Zwei|']],
    ],
    [
      'all selected, pasted over',
      (editor) => {
        selectAll(editor);
        const data = clipboardEvent(editor, 'copy');
        expect(pasteData(editor, data)).toBe(true);
      },
      [['action', 'Eins'], ['character', 'ANNA'], ['dialogue', 'Hallo'], ['action', 'Zwei|']],
    ],
    [
      'Backspace at the start of the only line',
      (editor) => {
        selectAll(editor);
        press(editor, 'Backspace');
        press(editor, 'Backspace');
      },
      [['action', '|']],
    ],
  ];
  it.each(edits)('%s', (_name, edit, expected) => {
    for (const grouped of [true, [2, 2]]) {
      const editor = testEditor(start, { grouped });
      edit(editor);
      expect(lines(editor)).toEqual(expected);
      checkShape(editor, true);
      // Undone, the script is grouped as before.
      press(editor, 'Mod-z');
      checkShape(editor, true);
    }
    const flat = testEditor(start, { grouped: false });
    edit(flat);
    expect(lines(flat)).toEqual(expected);
    checkShape(flat, false);
  });
});

describe('a whole line selected and Enter', () => {
  const cases: [string, Line[], [string, string][]][] = [
    ['the first line', [['action', '[Eins'], ['action', ']Zwei']], [['action', ''], ['action', '|Zwei']]],
    ['a line in the middle', [['action', 'Eins'], ['character', '[ANNA'], [ 'dialogue', ']Hallo']], [['action', 'Eins'], ['action', ''], ['dialogue', '|Hallo']]],
  ];
  const shapes: Shape[] = [
    ['flat', false],
    ['in one group', true],
  ];
  it.each(cases.flatMap(([name, start, expected]) => shapes.map(([shape, grouped]) => [name, shape, start, expected, grouped] as const)))(
    '%s (%s) leaves the caret in a line',
    (_name, _shape, start, expected, grouped) => {
      const editor = testEditor(start, { grouped });
      press(editor, 'Enter');
      expect(lines(editor)).toEqual(expected);
      checkShape(editor, grouped !== false);
    },
  );
});

describe('a long script left flat', () => {
  it('is put into groups as built, and edits on', () => {
    const start: Line[] = Array.from({ length: 300 }, (_, i): Line => ['action', i === 200 ? 'Li|ne' : `Line ${i}`]);
    const editor = testEditor(start, { grouped: true });
    const flat = editor.state.doc.type.create(null, editor.state.doc.content.content.flatMap((group) => group.content.content));
    // A change that leaves every element outside the groups, as replacing the whole document can.
    editor.view.dispatch(editor.state.tr.replaceWith(0, editor.state.doc.content.size, flat.content));
    expect(editor.state.doc.content.content.map((group) => group.childCount)).toEqual([64, 64, 64, 64, 44]);
    checkShape(editor, true);
    editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, editor.state.doc.content.size - 3)));
    typeText(editor, 'x');
    expect(lines(editor).at(-1)).toEqual(['action', 'Line 29x|9']);
    expect(ids(editor)).toHaveLength(300);
  });
});

describe('a selection across a group’s edge in an editor on a shared document', () => {
  it.each(['Backspace', 'Enter'])('%s from a cue’s start into a scene heading of the next group keeps the heading, its id and its shared element', (key) => {
    // Groups as built of 64, 64 and 72: the cue c125 ends the second, the heading h140 is in the third.
    const { editor, doc } = openSide('grouped', true, seedUpdate(200), 5);
    const from = textPosition(editor.state.doc, 125, 'start');
    const to = textPosition(editor.state.doc, 140, 'start') + 3;
    editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, from, to)));
    press(editor, key);
    // Enter adds a line above the rest of the heading.
    const heading = key === 'Enter' ? 126 : 125;
    const node = elementAt(editor.state.doc, heading);
    expect([node.type.name, node.attrs.id, node.textContent]).toEqual(['scene_heading', 'h140', '. ROOM 140 - DAY']);
    const shared = doc.getXmlFragment(fragmentName).get(heading) as Y.XmlElement;
    expect([shared.nodeName, shared.getAttribute('id')]).toEqual(['scene_heading', 'h140']);
    expect(ids(editor)).not.toContain('c125');
    checkShape(editor, true);
    editor.destroy();
  });
});
