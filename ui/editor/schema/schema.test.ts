// @vitest-environment jsdom
import { DOMParser as PMDOMParser, DOMSerializer, type Node as PMNode } from '@tiptap/pm/model';
import { describe, expect, it } from 'vitest';
import { parseContent, serializeContent } from '../../screenplay/content';
import type { ScreenplayContent, ScreenplayMeta, ScriptElement } from '../../screenplay/contentSchema';
import { EditorState } from '@tiptap/pm/state';
import { contentToEditorDoc, EditorContentBuilder, editorDocToContent, editorNodeToElement } from './convert';
import { flatten } from './elements';
import { editorSchema } from './index';
import { elementNodeText, elementTags, findElementPos, imageFieldsOf } from './queries';

const meta: ScreenplayMeta = {
  titlePage: { title: 'T', credit: '', authors: [], source: '', draftDate: '', contact: '' },
  language: 'de',
  formatProfile: 'screenplay-a4',
};
const asset = 'ab'.repeat(32);
const content = (elements: ScriptElement[]): ScreenplayContent => ({ formatVersion: 1, meta, elements });
const toDoc = (value: ScreenplayContent): PMNode => editorSchema().nodeFromJSON(contentToEditorDoc(value));
const roundTrip = (value: ScreenplayContent) => serializeContent(editorDocToContent(toDoc(value), value.meta));

describe('content JSON through the editor document and back', () => {
  const texts = ['action', 'character', 'parenthetical', 'dialogue', 'transition', 'shot', 'lyrics', 'centered', 'note', 'sound', 'music', 'page', 'panel', 'caption'] as const;
  const cases: [string, ScriptElement[]][] = [
    ...texts.map((type): [string, ScriptElement[]] => [type, [{ id: `id-${type}`, type, content: [{ text: `${type} text` }] }]]),
    ['an empty element of each text type', texts.map((type) => ({ id: `e-${type}`, type, content: [] }))],
    ['a scene heading with full scene data', [{ id: 's1', type: 'scene_heading', content: [{ text: 'INT. HAUS – TAG' }], scene: { synopsis: 'x', color: 'red', status: 'done', notes: 'n', lockedNumber: '4A', omitted: true, breakdown: { props: ['Tasse'] } } }]],
    ['a scene heading without scene data', [{ id: 's2', type: 'scene_heading', content: [{ text: 'EXT. WALD' }] }]],
    ['sections of every level', [1, 2, 3].map((level) => ({ id: `sec${level}`, type: 'section' as const, level: level as 1 | 2 | 3, content: [{ text: `Akt ${level}` }] }))],
    ['a choice with and without a target', [{ id: 'c1', type: 'choice', content: [{ text: 'Links' }], target: 's1' }, { id: 'c2', type: 'choice', content: [{ text: 'Rechts' }] }]],
    ['a dual cue', [{ id: 'd1', type: 'character', content: [{ text: 'ANNA' }], dual: true }]],
    ['a page break', [{ id: 'pb', type: 'page_break' }]],
    ['an image with caption, revision and page start', [{ id: 'im', type: 'image', asset, pixelWidth: 800, pixelHeight: 600, width: 75, caption: 'Ein Bild', revised: 3, pageStart: { page: 4, line: 2 } }]],
    ['an image without caption', [{ id: 'im2', type: 'image', asset, pixelWidth: 1, pixelHeight: 100000, width: 25 }]],
    ['revised and page start on text elements', [{ id: 'r1', type: 'action', content: [{ text: 'a' }], revised: 2, pageStart: { page: 2, line: 0 } }]],
    ['every format mark, a revision and tags', [{ id: 'm1', type: 'action', content: [
      { text: 'plain ' },
      { text: 'bold', marks: ['bold'] },
      { text: 'all', marks: ['bold', 'italic', 'underline'] },
      { text: ' rev', revision: 5 },
      { text: 'tagged', tags: ['t1', 't2'] },
      { text: 'mixed', marks: ['italic'], revision: 2, tags: ['a'] },
    ] }]],
    ['line feeds inside runs', [{ id: 'l1', type: 'dialogue', content: [{ text: 'a\nb' }, { text: 'x\n', marks: ['bold'] }, { text: 'c\n\nd', revision: 1 }] }]],
    ['a run that is only a line feed', [{ id: 'l2', type: 'action', content: [{ text: '\n' }] }]],
  ];

  it.each(cases)('keeps %s byte for byte', (_name, elements) => {
    const value = content(elements);
    expect(parseContent(serializeContent(value)).ok).toBe(true);
    expect(roundTrip(value)).toBe(serializeContent(value));
  });

  it('keeps the optional meta fields', () => {
    const value: ScreenplayContent = { ...content([{ id: 'a', type: 'action', content: [] }]), meta: { ...meta, scriptFormat: 'comic', revisions: { rounds: [{ round: 1, date: '2026-01-02' }], tracking: true } } };
    expect(roundTrip(value)).toBe(serializeContent(value));
  });
});

describe('editor nodes to content', () => {
  const schema = editorSchema();
  const node = (json: object) => schema.nodeFromJSON(json);
  it.each([
    ['italic then bold comes out bold, italic', { type: 'action', attrs: { id: 'a' }, content: [{ type: 'text', text: 'x', marks: [{ type: 'italic' }, { type: 'bold' }] }] }, [{ text: 'x', marks: ['bold', 'italic'] }]],
    ['tags b, a, b come out a, b', { type: 'action', attrs: { id: 'a' }, content: [{ type: 'text', text: 'x', marks: [{ type: 'tag', attrs: { element: 'b' } }, { type: 'tag', attrs: { element: 'a' } }] }] }, [{ text: 'x', tags: ['a', 'b'] }]],
    ['spans differing only in a comment merge', { type: 'action', attrs: { id: 'a' }, content: [{ type: 'text', text: 'ab', marks: [{ type: 'comment', attrs: { id: 'c' } }] }, { type: 'text', text: 'cd' }] }, [{ text: 'abcd' }]],
    ['a hard break takes the marks of the run before it', { type: 'action', attrs: { id: 'a' }, content: [{ type: 'text', text: 'a', marks: [{ type: 'bold' }] }, { type: 'hardBreak' }, { type: 'text', text: 'b' }] }, [{ text: 'a\n', marks: ['bold'] }, { text: 'b' }]],
  ])('%s', (_name, json, runs) => {
    expect(editorNodeToElement(node(json))).toEqual({ id: 'a', type: 'action', content: runs });
  });

  it('gives an element without id a fresh id each time, and a page break only id and type', () => {
    const bare = node({ type: 'action', content: [{ type: 'text', text: 'x' }] });
    const first = editorNodeToElement(bare)!.id;
    expect(first).toMatch(/^[0-9A-Za-z]{12}$/);
    expect(editorNodeToElement(bare)!.id).not.toBe(first);
    expect(JSON.stringify(editorNodeToElement(node({ type: 'page_break', attrs: { id: 'p', revised: 2, pageStart: { page: 3, line: 1 } } })))).toBe('{"id":"p","type":"page_break"}');
  });

  it('defaults the pixel sizes of an image and leaves out one with a bad asset', () => {
    expect(editorNodeToElement(node({ type: 'image', attrs: { id: 'i', asset } }))).toEqual({ id: 'i', type: 'image', asset, pixelWidth: 1600, pixelHeight: 1200, width: 50 });
    const doc = node({ type: 'doc', content: [{ type: 'image', attrs: { id: 'i', asset: 'AB'.repeat(32) } }, { type: 'action', attrs: { id: 'a' } }] });
    expect(editorDocToContent(doc, meta).elements.map((e) => e.id)).toEqual(['a']);
  });

  it.each([
    [62.5, 50],
    [63, 75],
    [37.5, 25],
    [Number.NaN, 50],
    ['wide', 50],
  ])('snaps the image width %s to %s', (width, snapped) => {
    expect(imageFieldsOf(node({ type: 'image', attrs: { id: 'i', asset, width } }))?.width).toBe(snapped);
  });

  it('reads texts, tags and positions', () => {
    const doc = node({ type: 'doc', content: [
      { type: 'action', attrs: { id: 'x' } },
      { type: 'dialogue', attrs: { id: 'y' }, content: [{ type: 'text', text: 'a', marks: [{ type: 'tag', attrs: { element: 't2' } }] }, { type: 'hardBreak' }, { type: 'text', text: 'b', marks: [{ type: 'tag', attrs: { element: 't1' } }, { type: 'tag', attrs: { element: 't2' } }] }] },
    ] });
    const dialogue = doc.child(1);
    expect([elementNodeText(dialogue), elementTags(dialogue), findElementPos(doc, 'y'), findElementPos(doc, 'z')]).toEqual(['a\nb', ['t2', 't1'], 2, undefined]);
  });
});

describe('building the contents of successive documents', () => {
  const start = content([
    { id: 'h', type: 'scene_heading', content: [{ text: 'INT. HAUS – NACHT' }] },
    { id: 'a', type: 'action', content: [{ text: 'Stille.' }] },
    { id: 'i', type: 'image', asset, pixelWidth: 800, pixelHeight: 600, width: 50 },
    { id: 'd', type: 'dialogue', content: [{ text: 'Wer da?' }] },
  ]);
  const editAt = (state: EditorState, id: string, text: string) => state.apply(state.tr.insertText(text, findElementPos(state.doc, id)! + 1));

  it('equals the whole conversion after each edit and reuses the elements an edit left alone', () => {
    const builder = new EditorContentBuilder();
    let state = EditorState.create({ doc: toDoc(start) });
    let previous = builder.build(state.doc, meta);
    expect(serializeContent(previous)).toBe(serializeContent(start));
    for (const id of ['a', 'd', 'a']) {
      state = editAt(state, id, 'x');
      const next = builder.build(state.doc, meta);
      expect(serializeContent(next)).toBe(serializeContent(editorDocToContent(state.doc, meta)));
      const reused = next.elements.filter((element, index) => element === previous.elements[index]).map((element) => element.id);
      expect(reused).toEqual(['h', 'a', 'i', 'd'].filter((kept) => kept !== id));
      previous = next;
    }
  });

  it('keeps the id it gave an element without one, and follows a changed meta', () => {
    const builder = new EditorContentBuilder();
    const doc = editorSchema().nodeFromJSON({ type: 'doc', content: [{ type: 'action', content: [{ type: 'text', text: 'x' }] }] });
    const first = builder.build(doc, meta);
    const changed = { ...meta, language: 'en' as const };
    const second = builder.build(doc, changed);
    expect(second.elements[0]!.id).toBe(first.elements[0]!.id);
    expect(second.meta).toBe(changed);
  });
});

describe('HTML of the schema', () => {
  const schema = editorSchema();
  const parse = (html: string) => {
    const host = document.createElement('div');
    host.innerHTML = html;
    return PMDOMParser.fromSchema(schema).parse(host);
  };
  const first = (html: string) => parse(html).child(0);

  it.each([
    ['<p>Plain</p>', 'action', {}],
    ['<p data-element="transition">CUT TO:</p>', 'transition', {}],
    ['<p data-element="action" data-revised="0">a</p>', 'action', { revised: null }],
    ['<p data-element="action" data-revised="2.5">a</p>', 'action', { revised: null }],
    ['<p data-element="action" data-revised="3">a</p>', 'action', { revised: 3 }],
    ['<p data-element="action" data-page-start="1">a</p>', 'action', { pageStart: null }],
    ['<p data-element="action" data-page-start="3">a</p>', 'action', { pageStart: { page: 3, line: 0 } }],
    ['<p data-element="section" data-level="4">a</p>', 'section', { level: 1 }],
    ['<p data-element="section" data-level="3">a</p>', 'section', { level: 3 }],
    ['<p data-element="character" data-dual-cue="true">A</p>', 'character', { dual: true }],
    ['<p data-element="character" data-dual-cue="yes">A</p>', 'character', { dual: null }],
    ['<p data-element="scene_heading" data-scene="{&quot;color&quot;:&quot;red&quot;}">INT.</p>', 'scene_heading', { scene: { color: 'red' } }],
    ['<p data-element="scene_heading" data-scene="{&quot;color&quot;:&quot;pink&quot;}">INT.</p>', 'scene_heading', { scene: null }],
    ['<p data-element="scene_heading" data-scene="{nope">INT.</p>', 'scene_heading', { scene: null }],
    [`<div data-element="image" data-asset="${asset}" data-width="62.5" data-caption="  a   b "></div>`, 'image', { width: 50, caption: 'a b' }],
    [`<div data-element="image" data-asset="${asset}"></div>`, 'image', { width: 25 }],
  ])('reads %s', (html, type, attrs) => {
    const node = first(html);
    expect(node.type.name).toBe(type);
    expect(node.attrs).toMatchObject(attrs);
  });

  it.each([asset.toUpperCase(), asset.slice(1)])('does not read an image whose asset is %s', (bad) => {
    const doc = parse(`<div data-element="image" data-asset="${bad}"></div><p data-element="note">n</p>`);
    expect(doc.childCount).toBe(1);
    expect(doc.child(0).type.name).toBe('note');
  });

  it('reads marks, the revision round and comment anchors', () => {
    const node = first('<p data-element="action"><b>a</b><i>b</i><u>c</u><span data-revision-round="0">d</span><span data-comment="k">e</span><span data-tag="t">f</span></p>');
    const marks = (i: number) => node.child(i).marks.map((mark) => [mark.type.name, mark.attrs]);
    expect([0, 1, 2, 3, 4, 5].map(marks)).toEqual([
      [['bold', {}]],
      [['italic', {}]],
      [['underline', {}]],
      [['revision', { round: 1 }]],
      [['comment', { id: 'k' }]],
      [['tag', { element: 't' }]],
    ]);
  });

  it('writes the element attributes and marks, with spell checking off for headings', () => {
    const doc = schema.nodeFromJSON(contentToEditorDoc(content([
      { id: 's', type: 'scene_heading', content: [{ text: 'INT.', revision: 9 }], scene: { color: 'blue', status: 'draft' } },
      { id: 'b', type: 'page_break' },
      { id: 'sec', type: 'section', level: 1, content: [] },
    ])));
    const host = document.createElement('div');
    // The elements' own HTML, in whatever shape the document holds them.
    host.append(DOMSerializer.fromSchema(schema).serializeFragment(flatten(doc).content));
    expect(host.innerHTML).toBe(
      '<p data-element="scene_heading" spellcheck="false" data-id="s" data-scene="{&quot;color&quot;:&quot;blue&quot;,&quot;status&quot;:&quot;draft&quot;}" data-scene-color="blue" data-scene-status="draft">' +
        '<span data-revision-round="9" data-revision="blue">INT.</span></p>' +
        '<div data-element="page_break" contenteditable="false" data-id="b"></div>' +
        '<p data-element="section" data-id="sec" data-level="1"></p>',
    );
  });
});
