// @vitest-environment jsdom
import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { createContent } from '../../screenplay/content';
import { documentSummary, indexContent } from '../../screenplay/sceneIndex';
import { liveSummary } from '../../documents/projectionSaver';
import { editorDocToContent } from '../schema/convert';
import { press, testContext, testEditor, typeText, type Line } from '../testing/harness';
import { elementAt, elementCount, elementPos } from '../schema/elements';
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

describe('the editor index after changes written inside one element', () => {
  // Keys anywhere in the script: inside a line, lines that grow a line or a page, a heading or a cue
  // retyped, dual dialogue; each state's index must be the one a build from scratch gives.
  it('is the index a build from scratch gives, after random keys and deletions in random elements', () => {
    const lines = longScript();
    lines.splice(14, 0, ['character', 'NOAH', { dual: true }], ['dialogue', 'Side by side.']);
    const editor = testEditor(lines);
    const context = testContext();
    const texts = ['a', ' and then she leaves', 'Not tonight, not ever again. '.repeat(6), 'X'];
    fc.assert(
      fc.property(
        fc.array(fc.record({ element: fc.nat(lines.length - 1), offset: fc.nat(40), text: fc.nat(texts.length - 1), remove: fc.nat(3) }), { minLength: 1, maxLength: 12 }),
        (edits) => {
          for (const { element, offset, text, remove } of edits) {
            const { doc } = editor.state;
            const index = Math.min(element, elementCount(doc) - 1);
            const node = elementAt(doc, index);
            const at = elementPos(doc, index) + 1 + Math.min(offset, node.content.size);
            const tr = remove > 0 && at - remove > elementPos(doc, index) ? editor.state.tr.delete(at - remove, at) : editor.state.tr.insertText(texts[text]!, at);
            editor.view.dispatch(tr);
            expect(sceneIndexOf(editor.state)!.index).toEqual(createIndexBuilder(context).build(editor.state.doc).index);
          }
        },
      ),
      { seed: 4120, numRuns: 25 },
    );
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
