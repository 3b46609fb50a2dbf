// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { press, testContext, testEditor, typeText, type Line } from '../testing/harness';
import { createIndexBuilder, sceneIndexOf } from './sceneIndex';

// Forty scenes of about a page each, the caret at the end of the middle scene's dialogue.
function longScript(): Line[] {
  const lines: Line[] = [];
  for (let scene = 0; scene < 40; scene++) {
    lines.push(['scene_heading', `INT. ROOM ${scene} - DAY`, { id: `s${scene}` }]);
    lines.push(['action', 'She waits by the window while the rain keeps falling on the roofs of the town. '.repeat(3 + (scene % 4))]);
    lines.push(['character', scene % 2 === 0 ? 'ANNA' : 'NOAH']);
    lines.push(['dialogue', `${'Not tonight, not ever again. '.repeat(2 + (scene % 5))}${scene === 20 ? '|' : ''}`]);
    lines.push(['action', 'A door closes somewhere below. '.repeat(1 + (scene % 3))]);
  }
  return lines;
}

describe('the editor index built on after key presses', () => {
  it.each<[string, (editor: ReturnType<typeof testEditor>) => void]>([
    ['typing a sentence', (editor) => typeText(editor, ' and she leaves the house for the station')],
    ['a new element', (editor) => void press(editor, 'Enter')],
    ['deleting backwards', (editor) => { for (let i = 0; i < 30; i++) press(editor, 'Backspace'); }],
  ])('%s: the same index as a build from scratch, summarizing only the scene edited and paginating near it', (_, act) => {
    const editor = testEditor(longScript());
    const context = testContext();
    const { build, stats } = createIndexBuilder(context);
    build(editor.state.doc);
    const first = stats.summarized;
    const paginated = stats.repaginated;
    act(editor);
    const state = build(editor.state.doc);
    expect(state.index).toEqual(createIndexBuilder(context).build(editor.state.doc).index);
    expect(sceneIndexOf(editor.state)!.index).toEqual(state.index);
    expect(first).toBe(40);
    expect(stats.summarized - first).toBeLessThanOrEqual(1);
    expect([paginated, stats.repaginated - paginated < paginated / 4]).toEqual([200, true]);
    editor.destroy();
  });
});
