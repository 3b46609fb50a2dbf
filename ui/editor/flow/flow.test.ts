// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { elementTypes, scriptFormats, type ElementType, type ScriptFormat } from '../../screenplay/contentSchema';
import { formatDefinition } from '../../screenplay/formats';
import { elementAt, isGrouped } from '../schema/elements';
import { at, scriptEnd } from '../testing/grouped';
import { ids, lines, press, testEditor, type Line, type TestEditorOptions } from '../testing/harness';
import { flowTarget, type FlowColumn } from './flowTables';

type Case = [string, Line[], string[], [string, string][], TestEditorOptions?];

const speech: Line[] = [['character', 'ANNA'], ['dialogue', 'Hallo.']];

const cases: Case[] = [
  ['Enter after a dialogue makes an action', [['dialogue', 'Hi.|']], ['Enter'], [['dialogue', 'Hi.'], ['action', '|']]],
  ['Enter after a dialogue makes a cue with that setting', [['dialogue', 'Hi.|']], ['Enter'], [['dialogue', 'Hi.'], ['character', '|']], { dialogueEnter: 'character' }],
  ['the stage play makes a cue after a dialogue whatever the setting', [['dialogue', 'Hi.|']], ['Enter'], [['dialogue', 'Hi.'], ['character', '|']], { format: 'stageplay' }],
  ['CUT TO: becomes a transition and opens a scene heading', [['action', 'CUT TO:|']], ['Enter'], [['transition', 'CUT TO:'], ['scene_heading', '|']]],
  ['a German transition too', [['action', 'SCHNITT:|']], ['Enter'], [['transition', 'SCHNITT:'], ['scene_heading', '|']], { language: 'de' }],
  ['a known name becomes a cue', [...speech, ['action', 'ANNA|']], ['Enter'], [['character', 'ANNA'], ['dialogue', 'Hallo.'], ['character', 'ANNA'], ['dialogue', '|']]],
  ['an unknown name stays an action', [...speech, ['action', 'BERND|']], ['Enter'], [['character', 'ANNA'], ['dialogue', 'Hallo.'], ['action', 'BERND'], ['action', '|']]],
  ['Enter in an empty action makes a scene heading', [['action', '|']], ['Enter'], [['scene_heading', '|']]],
  ['Enter in an empty section changes nothing', [['section', '|']], ['Enter'], [['section', '|']]],
  ['Enter at the start of a dialogue inserts what follows the cue above', [['character', 'ANNA'], ['dialogue', '|Hallo.']], ['Enter'], [['character', 'ANNA'], ['dialogue', ''], ['dialogue', '|Hallo.']]],
  ['Enter at the start of the first element inserts an action above', [['scene_heading', '|INT. HAUS']], ['Enter'], [['action', ''], ['scene_heading', '|INT. HAUS']]],
  ['Enter in the middle splits', [['action', 'Er geht| fort.']], ['Enter'], [['action', 'Er geht'], ['action', '| fort.']]],
  ['Enter replaces a selection first', [['action', 'Er [geht] fort.']], ['Enter'], [['action', 'Er '], ['action', '| fort.']]],
  ['Enter after a parenthetical repairs its brackets', [['parenthetical', 'leise|']], ['Enter'], [['parenthetical', '(leise)'], ['dialogue', '|']]],
  ['Enter before the closing bracket counts as at the end', [['parenthetical', '(leise|)']], ['Enter'], [['parenthetical', '(leise)'], ['dialogue', '|']]],
  ['Tab after a cue opens a parenthetical', [['character', 'ANNA|']], ['Tab'], [['character', 'ANNA'], ['parenthetical', '(|)']]],
  ['Tab turns a name with an extension into a cue', [['action', 'ANNA (V.O.)|']], ['Tab'], [['character', 'ANNA (V.O.)|']]],
  ['Tab after a mixed-case name opens a cue below', [['action', 'Anna (V.O.)|']], ['Tab'], [['action', 'Anna (V.O.)'], ['character', '|']]],
  ['Tab in the middle changes nothing', [['action', 'Er| geht']], ['Tab'], [['action', 'Er| geht']]],
  ['Tab in an empty cue makes a transition', [['character', '|']], ['Tab'], [['transition', '|']]],
  ['Shift-Tab turns a dialogue into a cue', [['dialogue', 'Hal|lo']], ['Shift-Tab'], [['character', 'Hal|lo']]],
  ['Shift-Tab in a lyrics line changes nothing', [['lyrics', 'La|']], ['Shift-Tab'], [['lyrics', 'La|']]],
  ['Mod-4 fills an empty element with brackets', [['action', '|']], ['Mod-4'], [['parenthetical', '(|)']]],
  ['Mod-5 empties a bare parenthetical', [['parenthetical', '(|)']], ['Mod-5'], [['dialogue', '|']]],
  ['Mod-4 converts every selected element', [['action', '['], ['dialogue', 'Ja'], ['action', 'Ne]in']], ['Mod-4'], [['parenthetical', '()['], ['parenthetical', 'Ja'], ['parenthetical', 'Ne]in']]],
  ['Mod-2 in an audio script makes a sound', [['action', 'Wind|']], ['Mod-2'], [['sound', 'Wind|']], { format: 'audio' }],
  ['Mod-9 in an audio script does nothing', [['action', 'Wind|']], ['Mod-9'], [['action', 'Wind|']], { format: 'audio' }],
  ['Mod-7 in an interactive script makes a choice', [['action', 'Weg|']], ['Mod-7'], [['choice', 'Weg|']], { format: 'interactive' }],
  ['Shift-Enter in a scene heading changes nothing', [['scene_heading', 'INT.| HAUS']], ['Shift-Enter'], [['scene_heading', 'INT.| HAUS']]],
  ['Shift-Enter in an action breaks the line', [['action', 'Eins|zwei']], ['Shift-Enter'], [['action', 'Eins\n|zwei']]],
  ['Mod-Enter in the middle gives action, page break, action', [['action', 'Eins|zwei']], ['Mod-Enter'], [['action', 'Eins'], ['page_break', ''], ['action', '|zwei']]],
  ['Mod-Enter at the end opens what follows', [['character', 'ANNA|']], ['Mod-Enter'], [['character', 'ANNA'], ['page_break', ''], ['dialogue', '|']]],
  ['Mod-Enter at the start breaks above', [['action', '|Eins']], ['Mod-Enter'], [['page_break', ''], ['action', '|Eins']]],
  ['Backspace at the start of an element joins it to the one before', [['action', 'Eins'], ['action', '|zwei']], ['Backspace'], [['action', 'Eins|zwei']]],
  ['Delete at the end of an element joins the next one to it', [['action', 'Eins|'], ['action', 'zwei']], ['Delete'], [['action', 'Eins|zwei']]],
  ['Backspace in an empty element after a cue removes it', [['character', 'ANNA'], ['dialogue', '|']], ['Backspace'], [['character', 'ANNA|']]],
  ['Tab in an empty dialogue after a cue opens a parenthetical', [['character', 'ANNA'], ['dialogue', '|']], ['Tab'], [['character', 'ANNA'], ['parenthetical', '(|)']]],
];

/**
 * The shapes a case runs on: flat, in one group, and with a group's edge right before and right
 * after the element of the caret (or the selection's start), where there are elements on that side.
 */
function shapes(start: Line[]): [string, TestEditorOptions['grouped']][] {
  const caret = start.findIndex(([, text]) => /[|[]/.test(text));
  const out: [string, TestEditorOptions['grouped']][] = [
    ['flat', false],
    ['in one group', true],
  ];
  if (caret > 0) out.push(['a group starting at the caret’s element', [caret, start.length - caret]]);
  if (caret < start.length - 1) out.push(['a group ending at the caret’s element', [caret + 1, start.length - caret - 1]]);
  return out;
}
const shaped = cases.flatMap(([name, start, keys, expected, options]) =>
  shapes(start).map(([shape, grouped]): [string, string, Line[], string[], [string, string][], TestEditorOptions] => [name, shape, start, keys, expected, { ...options, grouped }]),
);

describe('keys and element flow', () => {
  it.each(shaped)('%s (%s)', (_name, _shape, start, keys, expected, options) => {
    const editor = testEditor(start, options);
    const grouped = options.grouped !== false;
    expect(isGrouped(editor.state.doc)).toBe(grouped);
    for (const key of keys) press(editor, key);
    expect(lines(editor)).toEqual(expected);
    expect(isGrouped(editor.state.doc)).toBe(grouped);
    editor.state.doc.check();
    editor.destroy();
  });

  it('gives the second half of a split a fresh id and default attributes, a section keeps its level', () => {
    const editor = testEditor([['scene_heading', 'INT. HAUS| – TAG', { id: 'h', revised: 2, scene: { color: 'red' } }], ['section', 'Akt eins', { id: 's', level: 3 }]]);
    press(editor, 'Enter');
    const [first, second] = [elementAt(editor.state.doc, 0), elementAt(editor.state.doc, 1)];
    expect(first.attrs).toMatchObject({ id: 'h', revised: 2, scene: { color: 'red' } });
    expect(second.attrs).toMatchObject({ revised: null, scene: null });
    expect(second.attrs.id).toMatch(/^[0-9A-Za-z]{12}$/);
    editor.commands.setTextSelection(scriptEnd(editor.state.doc) - 2);
    press(editor, 'Enter');
    expect(elementAt(editor.state.doc, 3).attrs.level).toBe(3);
    editor.destroy();
  });

  it('drops scene data when a heading becomes an action and back', () => {
    const editor = testEditor([['scene_heading', 'INT. HAUS|', { scene: { synopsis: 's' }, revised: 3 }]]);
    press(editor, 'Mod-2');
    press(editor, 'Mod-1');
    expect(elementAt(editor.state.doc, 0).attrs).toMatchObject({ id: 'e0', scene: null, revised: null });
    editor.destroy();
  });

  it.each([
    ['flat', false],
    ['in one group', true],
    ['a group’s edge between the speeches', [3, 2]],
  ] as const)('toggles dual dialogue on the second of two speeches from either speech (%s)', (_shape, grouped) => {
    const start: Line[] = [['action', 'Raum.'], ['character', 'ANNA'], ['dialogue', 'Ja.'], ['character', 'BEN'], ['dialogue', 'Nein.|']];
    const duals = (editor: ReturnType<typeof testEditor>) => [1, 3].map((i) => elementAt(editor.state.doc, i).attrs.dual);
    const editor = testEditor(start, { grouped });
    press(editor, 'Mod-d');
    expect(duals(editor)).toEqual([null, true]);
    press(editor, 'Mod-d');
    expect(duals(editor)).toEqual([null, null]);
    // Inside the first speech's dialogue.
    editor.commands.setTextSelection(at(editor.state.doc, 12));
    press(editor, 'Mod-d');
    expect(duals(editor)).toEqual([null, true]);
    expect(press(testEditor([['action', 'Raum.|']]), 'Mod-d')).toBe(false);
    editor.destroy();
  });

  it('never lets Tab leave the editor, even in a page break', () => {
    const editor = testEditor([['page_break', '']]);
    for (const key of ['Tab', 'Shift-Tab', 'Shift-Enter']) expect(press(editor, key)).toBe(true);
    expect(ids(editor)).toEqual(['e0']);
    editor.destroy();
  });
});

describe('flow tables of every format', () => {
  const columns: FlowColumn[] = ['enter', 'tab', 'enterOnEmpty', 'tabOnEmpty', 'shiftTab'];

  it.each(scriptFormats)('%s: Enter always has a successor and every successor is a type of the schema', (format) => {
    for (const type of elementTypes) {
      expect(flowTarget('enter', type, { dialogueEnter: 'action', format })).toBeDefined();
      for (const column of columns) {
        const target = flowTarget(column, type, { dialogueEnter: 'action', format });
        if (target !== undefined) expect(elementTypes).toContain(target);
      }
    }
  });

  const table: [ScriptFormat, FlowColumn, ElementType, ElementType | undefined][] = [
    ['screenplay', 'enter', 'scene_heading', 'action'],
    ['screenplay', 'tab', 'action', 'character'],
    ['screenplay', 'enterOnEmpty', 'character', 'action'],
    ['screenplay', 'tabOnEmpty', 'dialogue', 'parenthetical'],
    ['screenplay', 'shiftTab', 'transition', 'character'],
    ['screenplay', 'tab', 'lyrics', undefined],
    ['screenplay', 'enter', 'page', 'panel'],
    ['stageplay', 'enter', 'action', 'character'],
    ['stageplay', 'tab', 'dialogue', 'action'],
    ['stageplay', 'enterOnEmpty', 'dialogue', 'action'],
    ['stageplay', 'shiftTab', 'dialogue', 'character'],
    ['audio', 'enter', 'scene_heading', 'sound'],
    ['audio', 'tab', 'sound', 'music'],
    ['audio', 'enterOnEmpty', 'sound', 'music'],
    ['audio', 'tabOnEmpty', 'scene_heading', 'character'],
    ['audio', 'shiftTab', 'sound', 'character'],
    ['audio', 'enter', 'parenthetical', 'dialogue'],
    ['interactive', 'enter', 'choice', 'choice'],
    ['interactive', 'enterOnEmpty', 'choice', 'scene_heading'],
    ['interactive', 'tabOnEmpty', 'transition', 'choice'],
    ['interactive', 'shiftTab', 'scene_heading', 'choice'],
  ];
  it.each(table)('%s %s after %s gives %s', (format, column, type, expected) => {
    expect(flowTarget(column, type, { dialogueEnter: 'character', format })).toBe(
      expected ?? undefined,
    );
  });

  it.each(['comic', 'av'] as const)('%s: every override of the format wins over the base table', (format) => {
    const definition = formatDefinition(format);
    const maps: [FlowColumn, keyof typeof definition][] = [['enter', 'enter'], ['tab', 'tab'], ['enterOnEmpty', 'enterOnEmpty'], ['tabOnEmpty', 'forward'], ['shiftTab', 'backward']];
    for (const [column, name] of maps) {
      for (const [type, target] of Object.entries(definition[name] as Record<string, string>)) {
        expect(flowTarget(column, type as ElementType, { dialogueEnter: 'action', format })).toBe(target);
      }
    }
  });
});
