import type { Node as PMNode } from '@tiptap/pm/model';
import { EditorState } from '@tiptap/pm/state';
import { describe, expect, it } from 'vitest';
import { serializeContent, createContent } from '../../screenplay/content';
import { sceneRange as sceneOfHeading } from '../commands/sceneCommands';
import { sceneRange as taggedScene } from '../commands/tagCommands';
import { changedTopChild } from '../extensions/childSync';
import { documentNames } from '../extensions/dictionary';
import { createIndexBuilder } from '../extensions/sceneIndex';
import { textElementAt } from '../flow/commands';
import { touchedElements } from '../locks/plugin';
import { writtenElement } from '../pageView/docElements';
import { stoppedChange } from '../suggestions/plugin';
import { groupedCopy } from '../testing/grouped';
import { testContext } from '../testing/harness';
import { editorDocToContent } from './convert';
import { elementIndexAt, elementPos } from './elements';
import { editorSchema } from './index';
import { findElementPos } from './queries';

const schema = editorSchema();
const flat = schema.node(
  'doc',
  null,
  (
    [
      ['scene_heading', 'h1', 'INT. FLAT - NIGHT'],
      ['action', 'a1', 'Rain.'],
      ['character', 'c1', 'ANNA'],
      ['dialogue', 'd1', 'Again?'],
      ['scene_heading', 'h2', 'EXT. STREET - DAY'],
      ['action', 'a2', 'Cars.'],
      ['transition', 't1', 'CUT TO:'],
    ] as const
  ).map(([type, id, text]) => schema.node(type, { id }, [schema.text(text)])),
);
// h1 a1 c1 | d1 | h2 a2 t1
const grouped = groupedCopy(flat, [3, 1, 3]);
const context = testContext();
const meta = createContent('T', 'en', 'screenplay-us-letter').meta;
const inside = (doc: PMNode, index: number, offset: number) => elementPos(doc, index) + 1 + offset;
const typed = (doc: PMNode) => EditorState.create({ doc }).tr.insertText('x', inside(doc, 3, 2));
const indexOfRange = (doc: PMNode, range: { from: number; to: number } | null | undefined) => (range == null ? null : [elementIndexAt(doc, range.from), elementIndexAt(doc, range.to)]);

/** What each part of the editor reads of the elements, its positions given as element indexes and offsets. */
const readers: [string, (doc: PMNode) => unknown, unknown][] = [
  ['an element found by its id', (doc) => elementIndexAt(doc, findElementPos(doc, 'h2')!), 4],
  ['the text element at the caret', (doc) => {
    const element = textElementAt(doc, inside(doc, 3, 2));
    return element && { type: element.type, offset: element.offset, text: element.text, index: elementIndexAt(doc, element.pos) };
  }, { type: 'dialogue', offset: 2, text: 'Again?', index: 3 }],
  ['the one element typing wrote', (doc) => {
    const written = writtenElement(typed(doc));
    return written && [written.index, written.pos === elementPos(doc, 3)];
  }, [3, true]],
  ['the one element a change differs in', (doc) => changedTopChild(doc, typed(doc).doc), 3],
  ['a stopped change as one text edit', (doc) => {
    const change = stoppedChange(doc, typed(doc).doc);
    return change.kind === 'edit' ? [change.from - elementPos(doc, 3), change.to - elementPos(doc, 3), change.text] : change;
  }, [3, 3, 'x']],
  ['the scene of a heading, to the next heading', (doc) => indexOfRange(doc, sceneOfHeading(doc, 'h1')), [0, 4]],
  ['the scene a tag is looked for in', (doc) => indexOfRange(doc, taggedScene(doc, 'h2')), [4, 7]],
  ['the elements a range touches, across groups', (doc) => touchedElements(doc, inside(doc, 2, 1), inside(doc, 4, 1)).map((element) => element.id), ['c1', 'd1', 'h2']],
  ['the scenes of the scene index', (doc) => createIndexBuilder(context).build(doc).index.scenes.map((scene) => [scene.id, scene.elementIndex, scene.elementCount]), [['h1', 0, 4], ['h2', 4, 3]]],
  ['the content JSON', (doc) => JSON.parse(serializeContent(editorDocToContent(doc, meta))).elements.map((element: { id: string }) => element.id), ['h1', 'a1', 'c1', 'd1', 'h2', 'a2', 't1']],
];

describe('what the editor reads of its elements, flat and grouped', () => {
  it.each(readers)('%s', (_name, read, expected) => {
    expect(read(flat)).toEqual(expected);
    expect(read(grouped)).toEqual(expected);
  });

  it('gives the very same content JSON and names of cues and places', () => {
    expect(serializeContent(editorDocToContent(grouped, meta))).toBe(serializeContent(editorDocToContent(flat, meta)));
    expect(documentNames(flat, context.conventions)).toBe('anna\nflat\nstreet');
    expect(documentNames(grouped, context.conventions)).toBe('anna\nflat\nstreet');
  });
});
