// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { createContent } from '../../screenplay/content';
import { documentSummary, indexContent } from '../../screenplay/sceneIndex';
import { liveSummary } from '../../documents/projectionSaver';
import { editorDocToContent } from '../schema/convert';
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

describe('the saved summary taken from the editor index', () => {
  const meta = createContent('Regen', 'en', 'screenplay-us-letter').meta;

  it('counts what a build from the saved content counts, after edits that move pages and add a scene', () => {
    const editor = testEditor(longScript());
    typeText(editor, ' and she leaves the house for the station, '.repeat(20));
    press(editor, 'Enter');
    for (let i = 0; i < 12; i++) press(editor, 'Backspace');
    const content = editorDocToContent(editor.state.doc, meta);
    const expected = documentSummary(indexContent(content));
    expect([expected.sceneCount, expected.pageEstimate > 10]).toEqual([40, true]);
    expect(liveSummary(sceneIndexOf(editor.state)!.index, meta, content)).toEqual(expected);
    editor.destroy();
  });

  it.each([
    ['another language', { language: 'de' }],
    ['another page size', { formatProfile: 'screenplay-a4' }],
    ['another script format', { scriptFormat: 'stageplay' }],
  ] as const)('is left to the content with %s than the index was built with', (_name, change) => {
    const editor = testEditor(longScript());
    const content = editorDocToContent(editor.state.doc, { ...meta, ...change });
    expect(liveSummary(sceneIndexOf(editor.state)!.index, meta, content)).toBeNull();
    expect(liveSummary(undefined, meta, editorDocToContent(editor.state.doc, meta))).toBeNull();
    editor.destroy();
  });
});
