// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import type { Command } from '@tiptap/pm/state';
import { ids, testEditor, type Line } from '../testing/harness';
import { elementAt } from '../schema/elements';
import { insertScene, insertSection, moveScene, moveSceneNextTo, removeSection, setChoiceTarget, updateSceneMeta, updateSection } from './sceneCommands';

const script: Line[] = [
  ['scene_heading', 'INT. A', { id: 'A' }],
  ['action', 'a', { id: 'a' }],
  ['scene_heading', 'INT. B', { id: 'B' }],
  ['action', 'b', { id: 'b' }],
  ['section', 'Akt 2', { id: 'S', level: 1 }],
  ['scene_heading', 'INT. C', { id: 'C' }],
  ['choice', 'weiter', { id: 'ch' }],
];

function run(command: Command, options: Parameters<typeof testEditor>[1] = {}) {
  const editor = testEditor(script, options);
  const done = command(editor.state, editor.view.dispatch);
  return { editor, done, ids: ids(editor) };
}

describe('scene and section commands', () => {
  it.each<[string, Command, boolean, (string | null)[] | null]>([
    ['moves the first scene after the last one', moveScene('A', 'C', 'after'), true, ['B', 'b', 'S', 'C', 'ch', 'A', 'a']],
    ['moves a scene before another', moveScene('C', 'A', 'before'), true, ['C', 'ch', 'A', 'a', 'B', 'b', 'S']],
    ['does not take the section along', moveScene('B', 'A', 'before'), true, ['B', 'b', 'A', 'a', 'S', 'C', 'ch']],
    ['refuses to move a scene before itself', moveScene('A', 'A', 'before'), false, null],
    ['refuses an unknown scene', moveScene('A', 'X', 'after'), false, null],
    ['moves a scene after a section', moveSceneNextTo('A', 'S', 'after'), true, ['B', 'b', 'S', 'A', 'a', 'C', 'ch']],
    ['inserts a section before a scene', insertSection('T', 2, 'Teil', 'B'), true, ['A', 'a', 'T', 'B', 'b', 'S', 'C', 'ch']],
    ['refuses a section before an unknown scene', insertSection('T', 2, 'Teil', 'X'), false, null],
    ['removes a section and leaves its scenes', removeSection('S'), true, ['A', 'a', 'B', 'b', 'C', 'ch']],
    ['refuses to remove what is not a section', removeSection('A'), false, null],
    ['refuses a section change that changes nothing', updateSection('S', 1, 'Akt 2'), false, null],
    ['refuses to insert after an unknown scene', insertScene('X', 'INT. D', ''), false, null],
    ['refuses the target a choice already has', setChoiceTarget('ch', null), false, null],
  ])('%s', (_name, command, done, expected) => {
    const result = run(command);
    expect(result.done).toBe(done);
    expect(result.ids).toEqual(expected ?? script.map(([, , attrs]) => attrs!.id));
  });

  it('inserts a scene after the last one at the end, with its synopsis and an empty action', () => {
    const { editor, done } = run(insertScene('C', '  INT. D  ', ' Neu ', { id: 'D' }));
    expect(done).toBe(true);
    const last = [elementAt(editor.state.doc, 7), elementAt(editor.state.doc, 8)];
    expect(last.map((node) => [node.type.name, node.textContent, node.attrs.scene])).toEqual([
      ['scene_heading', 'INT. D', { synopsis: 'Neu' }],
      ['action', '', undefined],
    ]);
    expect(editor.state.selection.$head.parent.attrs.id).toBe('D');
  });

  it.each<[string, Record<string, unknown>, boolean, unknown]>([
    ['merges scene data', { color: 'red', synopsis: 'x' }, true, { color: 'red', synopsis: 'x' }],
    ['removes the colour set to an empty text', { color: '' }, true, null],
    ['refuses a status outside draft, revise and done', { status: 'late' }, false, { color: 'blue' }],
  ])('%s', (_name, partial, done, scene) => {
    const editor = testEditor([['scene_heading', 'INT. A', { id: 'A', scene: { color: 'blue' } }]]);
    const result = updateSceneMeta('A', partial)(editor.state, editor.view.dispatch);
    expect(result).toBe(done);
    expect(elementAt(editor.state.doc, 0).attrs.scene).toEqual(scene);
  });

  it('marks a moved scene as revised but not a scene data change', () => {
    const moved = run(moveScene('A', 'C', 'after'), { revisionRound: () => 3 });
    expect(elementAt(moved.editor.state.doc, 5).attrs.revised).toBe(3);
    const described = run(updateSceneMeta('A', { synopsis: 's' }), { revisionRound: () => 3 });
    expect(elementAt(described.editor.state.doc, 0).attrs.revised).toBeNull();
    const section = run(updateSection('S', 3, 'Akt drei'), { revisionRound: () => 3 });
    const renamed = elementAt(section.editor.state.doc, 4);
    expect([renamed.attrs.level, renamed.textContent, renamed.attrs.revised]).toEqual([3, 'Akt drei', null]);
  });
});
