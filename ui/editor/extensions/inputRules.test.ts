// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { elementAt, elementCount, elementPos } from '../schema/elements';
import { textStart } from '../testing/grouped';
import { ids, lines, press, testEditor, typeText, type Line } from '../testing/harness';

describe('typed conversions', () => {
  const cases: [string, Line, string, [string, string]][] = [
    ['int, a period and a blank at the start of an action', ['action', '|'], 'int. ', ['scene_heading', 'int. |']],
    ['INT and a blank in mixed case', ['action', '|'], 'InT ', ['scene_heading', 'InT |']],
    ['a cue that starts with a prefix', ['character', '|'], 'EXT. ', ['scene_heading', 'EXT. |']],
    ['INT./EXT. with periods before and after the slash', ['action', '|'], 'INT./EXT. ', ['scene_heading', 'INT./EXT. |']],
    ['I/E and a blank', ['action', '|'], 'i/e ', ['scene_heading', 'i/e |']],
    ['EST with its period', ['action', '|'], 'EST. ', ['scene_heading', 'EST. |']],
    ['EST without its period makes none', ['action', '|'], 'EST ', ['action', 'EST |']],
    ['INNEN in capitals', ['action', '|'], 'INNEN ', ['scene_heading', 'INNEN |']],
    ['AUSSEN/INNEN in capitals', ['action', '|'], 'AUSSEN/INNEN. ', ['scene_heading', 'AUSSEN/INNEN. |']],
    ['Innen in mixed case makes none', ['action', '|'], 'Innen ', ['action', 'Innen |']],
    ['aussen in small letters makes none', ['action', '|'], 'aussen ', ['action', 'aussen |']],
    ['a prefix in a dialogue changes only the text', ['dialogue', '|'], 'INT. ', ['dialogue', 'INT. |']],
    ['a prefix after other words makes none', ['action', 'Er sagt |'], 'INT. ', ['action', 'Er sagt INT. |']],
    ['a bracket at the start of an empty dialogue', ['dialogue', '|'], '(', ['parenthetical', '(|)']],
    ['a bracket at the start of a dialogue with text keeps the text behind', ['dialogue', '|leise'], '(', ['parenthetical', '(|)leise']],
    ['a bracket after the first word only types it', ['dialogue', 'Ja |'], '(', ['dialogue', 'Ja (|']],
    ['a bracket in an action only types it', ['action', '|'], '(', ['action', '(|']],
  ];

  it.each(cases)('%s', (_name, start, typed, expected) => {
    const editor = testEditor([start, ['action', 'Danach.']]);
    typeText(editor, typed);
    expect(lines(editor)[0]).toEqual(expected);
    expect(ids(editor)[0]).toBe('e0');
    editor.destroy();
  });

  it('does not convert on Enter after the period', () => {
    const editor = testEditor([['action', '|']]);
    typeText(editor, 'INT.');
    press(editor, 'Enter');
    expect(lines(editor).map(([type]) => type)).toEqual(['action', 'action']);
    editor.destroy();
  });

  it.each<[Line, string, [string, string]]>([
    [['action', '|'], 'int. ', ['action', 'int. |']],
    [['dialogue', '|'], '(', ['dialogue', '(|']],
  ])('Backspace right after the conversion of %j keeps the typed text', (start, typed, expected) => {
    const editor = testEditor([start]);
    typeText(editor, typed);
    expect(press(editor, 'Backspace')).toBe(true);
    expect(lines(editor)).toEqual([expected]);
    editor.destroy();
  });

  it('Backspace after a further change deletes as usual', () => {
    const editor = testEditor([['action', '|']]);
    typeText(editor, 'int. K');
    press(editor, 'Backspace');
    expect(lines(editor)[0]![0]).toBe('scene_heading');
    editor.destroy();
  });

  it('leaves a typed prefix an action while a revision round is tracked', () => {
    const editor = testEditor([['action', '|']], { revisionRound: () => 2 });
    typeText(editor, 'INT. ');
    expect(lines(editor)).toEqual([['action', 'INT. |']]);
    expect(elementAt(editor.state.doc, 0).attrs.revised).toBe(2);
    editor.destroy();
  });
});

describe('the element-id guard', () => {
  it('gives pasted copies new ids and keeps the originals', () => {
    const editor = testEditor([['character', 'ANNA', { id: 'cue' }], ['dialogue', 'Ja.', { id: 'line' }], ['action', '|', { id: 'end' }]]);
    const copy = editor.state.doc.slice(elementPos(editor.state.doc, 0), elementPos(editor.state.doc, 2));
    editor.view.dispatch(editor.state.tr.replaceSelection(copy));
    const after = ids(editor);
    expect(after.slice(0, 2)).toEqual(['cue', 'line']);
    expect(after).toHaveLength(new Set(after).size);
    expect(after.filter((id) => id !== null && /^[0-9A-Za-z]{12}$/.test(id))).toHaveLength(2);
    editor.destroy();
  });

  it('never leaves two elements with one id after undoing a deletion', () => {
    const editor = testEditor([['action', 'Eins', { id: 'a' }], ['action', 'Zwei|', { id: 'b' }]]);
    editor.commands.setTextSelection({ from: textStart(editor.state.doc, 0), to: textStart(editor.state.doc, 1) });
    press(editor, 'Backspace');
    typeText(editor, 'X');
    press(editor, 'Mod-z');
    press(editor, 'Mod-z');
    const after = ids(editor);
    expect(after).toHaveLength(new Set(after).size);
    expect(after.every((id) => typeof id === 'string' && id !== '')).toBe(true);
    editor.destroy();
  });

  it('gives an element without id one of its own', () => {
    const editor = testEditor([['action', 'a|']]);
    editor.view.dispatch(editor.state.tr.insert(elementPos(editor.state.doc, elementCount(editor.state.doc)), editor.schema.nodes.note!.create()));
    expect(ids(editor)[1]).toMatch(/^[0-9A-Za-z]{12}$/);
    editor.destroy();
  });
});
