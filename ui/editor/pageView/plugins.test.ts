// @vitest-environment jsdom
import { Schema, type Node as PMNode } from '@tiptap/pm/model';
import { AllSelection, EditorState, Selection, TextSelection, type Plugin, type Transaction } from '@tiptap/pm/state';
import { StepMap } from '@tiptap/pm/transform';
import { DecorationSet, EditorView } from '@tiptap/pm/view';
import { ySyncPluginKey } from '@tiptap/y-tiptap';
import * as Y from 'yjs';
import { afterEach, describe, expect, it, vi } from 'vitest';
import fc from 'fast-check';
import { elementTypes } from '../../screenplay/contentSchema';
import { conventionsFor } from '../../screenplay/conventions';
import { resolveProfile } from '../../screenplay/profiles';
import { buildIndex, measureElement, type ElementView, type ScriptContext } from '../../screenplay/sceneIndex';
import { createStore } from 'zustand/vanilla';
import type { ScreenplayMeta } from '../../screenplay/contentSchema';
import { headerFooterSheets, writeHeaderFooter } from '../../documents/headerFooterDoc';
import { forEachElement } from '../schema/elements';
import { nodeText, writtenElement } from './docElements';
import { elementLines, sizeOf } from './elementSizes';
import { caretReach, firstView, renderedRuns, renderWindowKey, renderWindowPlugin, windowAround, windowedFrom } from './renderWindow';
import { pageViewKey, pageViewPlugin, samePlaces } from './pageViewPlugin';
import { dualDialoguePlugin, revisionStarsKey, revisionStarsPlugin, sceneNumbersKey, sceneNumbersPlugin } from './pageMarkPlugins';
import { lockPages, lockSceneNumbers, unlockPages, unlockSceneNumbers } from './locks';
import { scrollToShow, typewriterPlugin, typewriterTarget } from './typewriter';
import { characterHighlightPlugin, setCharacterHighlights, setStructureColors, structureColorsPlugin } from './writingAidPlugins';
import { stubWindowSupport } from '../testing/grouped';

const nodes: Record<string, object> = {
  doc: { content: 'element+ | group+' },
  group: { content: 'element+', toDOM: () => ['div', { 'data-group': '' }, 0] },
  text: { group: 'inline' },
  hardBreak: { inline: true, group: 'inline' },
};
for (const type of elementTypes) {
  nodes[type] = type === 'image' ? { group: 'element', atom: true, attrs: { id: { default: '' } }, toDOM: (node: PMNode) => ['div', { 'data-element': type, 'data-id': node.attrs.id }] } : {
    group: 'element',
    content: 'inline*',
    attrs: { id: { default: '' }, revised: { default: null }, scene: { default: null }, pageStart: { default: null }, level: { default: 1 }, target: { default: null }, dual: { default: false } },
    toDOM: (node: PMNode) => ['p', { 'data-element': type, 'data-id': node.attrs.id }, 0],
  };
}
const schema = new Schema({ nodes, marks: { revision: { attrs: { round: { default: 1 } }, toDOM: () => ['span', { class: 'rev' }, 0] } } });

const context: ScriptContext = { profile: resolveProfile('screenplay-us-letter'), conventions: conventionsFor('en') };
const indexOf = (state: EditorState) => {
  const entries: { view: ElementView; metrics: ReturnType<typeof measureElement> }[] = [];
  forEachElement(state.doc, (node) => {
    const view: ElementView = { id: node.attrs.id as string, type: node.type.name as ElementView['type'], text: nodeText(node), dual: node.attrs.dual === true };
    if (view.type === 'scene_heading' && node.attrs.scene) view.sceneMeta = node.attrs.scene;
    if (view.type === 'section') view.level = node.attrs.level as number;
    entries.push({ view, metrics: measureElement(view, context) });
  });
  return buildIndex(entries, context);
};

type Spec = [type: string, text: string, attrs?: Record<string, unknown>, round?: number];
let counter = 0;
const element = ([type, text, attrs = {}, round]: Spec) =>
  schema.node(type, { id: `e${(counter += 1)}`, ...attrs }, text === '' ? [] : [schema.text(text, round ? [schema.mark('revision', { round })] : [])]);
const words = (count: number) => Array.from({ length: count }, (_, i) => `word${i}`).join(' ');

let views: EditorView[] = [];
afterEach(() => {
  views.forEach((view) => view.destroy());
  views = [];
  document.body.innerHTML = '';
  // A test's spies (its frames, its boxes) end with it.
  vi.restoreAllMocks();
});

function mount(specs: Spec[], plugins: Plugin[]): EditorView {
  const doc = schema.node('doc', null, specs.map(element));
  const view = new EditorView(document.body.appendChild(document.createElement('div')), { state: EditorState.create({ doc, plugins }) });
  views.push(view);
  return view;
}

/** A view of a document whose elements are in groups of the specs given. */
function mountGrouped(groups: Spec[][], plugins: Plugin[]): EditorView {
  const doc = schema.node('doc', null, groups.map((specs) => schema.node('group', null, specs.map(element))));
  const view = new EditorView(document.body.appendChild(document.createElement('div')), { state: EditorState.create({ doc, plugins }) });
  views.push(view);
  return view;
}

const longScript = (): Spec[] => [
  ['scene_heading', 'INT. KITCHEN - NIGHT'],
  ...Array.from({ length: 12 }, (): Spec => ['action', words(20)]),
  ['character', 'Anna'],
  ['dialogue', words(90), {}, 2],
  ['scene_heading', 'EXT. STREET - DAY', { scene: { omitted: true } }],
  ['action', 'Gone.'],
  ['section', 'Act two', { level: 1 }],
  ['scene_heading', 'INT. HALL - DAY'],
  ['character', 'Ben'],
  ['dialogue', 'Left.'],
  ['character', 'Cleo ^'],
  ['dialogue', 'Right.'],
];

describe('page view plugins in an editor', () => {
  it('draws a gap per page break with page numbers, more label and continued cue', () => {
    const view = mount(longScript(), [pageViewPlugin({ index: indexOf, context, pageLabel: (label) => `Page ${label} starts` })]);
    const index = indexOf(view.state);
    const gaps = view.dom.querySelectorAll('.qh-page-gap');
    expect(gaps).toHaveLength(index.pagination.breaks.length + 1);
    const separators = [...view.dom.querySelectorAll('.qh-page-gap[role="separator"]')];
    expect(separators.map((gap) => gap.getAttribute('aria-label'))).toEqual(index.pagination.breaks.map((entry) => `Page ${entry.page} starts`));
    const split = view.dom.querySelector('[data-element="dialogue"] .qh-page-gap');
    expect(split?.tagName).toBe('SPAN');
    expect(split?.querySelector('.qh-page-more')?.textContent).toBe('(MORE)');
    expect(split?.querySelector('.qh-page-continued')?.textContent).toBe("ANNA (CONT'D)");
    expect(split?.querySelector('.qh-page-number')?.textContent).toBe('2.');
    expect([...gaps].at(-1)?.getAttribute('aria-hidden')).toBe('true');
    expect([...gaps].at(-1)?.getAttribute('role')).toBeNull();
    // The text itself is unchanged by the widgets.
    expect(view.state.doc.child(14).textContent).toBe(words(90));
  });

  it('draws after an edit what a fresh view draws, whether the gaps were mapped or rebuilt', () => {
    const plugins = () => [pageViewPlugin({ index: indexOf, context, pageLabel: (label) => label }), sceneNumbersPlugin(indexOf)];
    const view = mount(longScript(), plugins());
    const gapsOf = (dom: Element) =>
      [...dom.querySelectorAll('.qh-page-gap')].map((gap) => `${gap.closest('[data-id]')?.getAttribute('data-id') ?? 'top'}:${gap.getAttribute('aria-label')}:${gap.textContent}`);
    const edits: [number, string][] = [
      [1, 'x'], // inside the first action: breaks unchanged, the gaps are mapped
      [14, ' more words for the split speech'], // inside the split speech: rebuilt
      [0, ' AND MORE HEADING TEXT THAT WRAPS ONTO A SECOND LINE OF THE PAGE'],
    ];
    for (const [child, text] of edits) {
      let pos = 0;
      for (let i = 0; i < child; i += 1) pos += view.state.doc.child(i).nodeSize;
      view.dispatch(view.state.tr.insertText(text, pos + view.state.doc.child(child).nodeSize - 1));
      const fresh = new EditorView(document.body.appendChild(document.createElement('div')), {
        state: EditorState.create({ doc: view.state.doc, plugins: plugins() }),
      });
      views.push(fresh);
      expect(gapsOf(view.dom)).toEqual(gapsOf(fresh.dom));
      expect(view.dom.querySelectorAll('[data-scene-number]').length).toBe(fresh.dom.querySelectorAll('[data-scene-number]').length);
    }
  });

  it('draws a gap before a text element inside it, at its start, and before an atom at the top level', () => {
    const short = Array.from({ length: 50 }, (_, i): Spec => ['action', `Short ${i}.`]);
    const specs = [...longScript(), ...short, ['image', ''] as Spec, ['action', 'After the picture.'] as Spec];
    const imageAt = specs.length - 2;
    // One more page starts at the image, so that an atom begins a page.
    const withImageBreak = (state: EditorState) => {
      const index = indexOf(state);
      const breaks = [...index.pagination.breaks, { page: index.pagination.pageCount + 1, elementIndex: imageAt, lineOffset: 0, continuesSpeech: false, usedBefore: 20 }];
      return { ...index, pagination: { ...index.pagination, breaks, pageCount: index.pagination.pageCount + 1 } };
    };
    const view = mount(specs, [pageViewPlugin({ index: withImageBreak, context, pageLabel: (label) => `Page ${label} starts` })]);
    const { breaks } = withImageBreak(view.state).pagination;
    const dom = view.dom;
    for (const pageBreak of breaks) {
      const element = dom.querySelector(`[data-id="${view.state.doc.child(pageBreak.elementIndex).attrs.id as string}"]`);
      const gap = [...dom.querySelectorAll('.qh-page-gap[role="separator"]')].find((found) => found.getAttribute('aria-label') === `Page ${pageBreak.page} starts`);
      expect(gap, `page ${pageBreak.page}`).toBeDefined();
      if (pageBreak.elementIndex === imageAt) {
        // Nothing can be drawn inside an atom: the gap stands before it.
        expect(gap!.parentElement).toBe(dom);
        expect(gap!.nextElementSibling).toBe(element);
      } else if (pageBreak.lineOffset === 0) {
        expect(gap!.parentElement).toBe(element);
        expect(gap!.classList.contains('qh-page-lead')).toBe(true);
        expect(element!.firstChild).toBe(gap);
        expect(gap!.tagName).toBe('SPAN');
      } else {
        expect(gap!.closest('[data-element]')).toBe(element);
        expect(gap!.classList.contains('qh-page-lead')).toBe(false);
      }
    }
    expect(breaks.some((pageBreak) => pageBreak.lineOffset === 0 && pageBreak.elementIndex !== imageAt)).toBe(true);
    // The top-level children are the elements, the image's gap and the closing gap.
    expect(dom.children).toHaveLength(specs.length + 2);
    // A caret at the start of an element with a gap sits after the gap, in the element's text.
    const lead = breaks.find((pageBreak) => pageBreak.lineOffset === 0 && pageBreak.elementIndex !== imageAt)!;
    let pos = 0;
    for (let i = 0; i < lead.elementIndex; i += 1) pos += view.state.doc.child(i).nodeSize;
    const caret = view.domAtPos(pos + 1);
    const gap = dom.children[lead.elementIndex]!.querySelector('.qh-page-lead');
    expect(caret.node === gap || gap!.contains(caret.node)).toBe(false);
    expect(view.posAtDOM(dom.children[lead.elementIndex]!, dom.children[lead.elementIndex]!.childNodes.length)).toBe(pos + view.state.doc.child(lead.elementIndex).nodeSize - 1);
    view.dispatch(view.state.tr.insertText('X', pos + 1));
    expect(view.state.doc.child(lead.elementIndex).textContent.startsWith('X')).toBe(true);
    expect((dom.children[lead.elementIndex]!.firstChild as Element).classList.contains('qh-page-lead')).toBe(true);
  });

  it('redraws after an edit only the gaps that changed', () => {
    const short = Array.from({ length: 60 }, (_, i): Spec => ['action', `Short ${i}.`]);
    const view = mount([...longScript(), ...short], [pageViewPlugin({ index: indexOf, context, pageLabel: (label) => label })]);
    // The widgets by key and position, with their specs: a kept gap keeps its widget and its spec.
    const widgets = (at: (pos: number) => number = (pos) => pos) =>
      new Map((pageViewKey.getState(view.state)?.decorations.find() ?? []).map((found) => [`${at(found.from)}:${String((found.spec as { key: string }).key)}`, found.spec]));
    const cases: [label: string, child: number, text: string, changed: boolean][] = [
      ['an edit that moves no break', 1, 'x', false],
      // A longer split speech keeps its own gap and moves the ones after it.
      ['an edit that moves the breaks after it', 14, ` ${words(30)}`, true],
    ];
    for (const [label, child, text, changed] of cases) {
      const drawn = [...view.dom.querySelectorAll('.qh-page-gap')];
      let pos = 0;
      for (let i = 0; i < child; i += 1) pos += view.state.doc.child(i).nodeSize;
      const tr = view.state.tr.insertText(text, pos + view.state.doc.child(child).nodeSize - 1);
      const before = widgets((from) => tr.mapping.map(from, -1));
      view.dispatch(tr);
      const after = [...widgets()];
      expect(after, label).toHaveLength(indexOf(view.state).pagination.breaks.length + 1);
      const kept = after.filter(([key, type]) => before.get(key) === type).length;
      const same = after.filter(([key]) => before.has(key)).length;
      // Every gap that stayed, at its mapped place, is the widget it was; only the others are drawn anew.
      expect(kept, label).toBe(same);
      expect(same < after.length, label).toBe(changed);
      expect(same, label).toBeGreaterThan(0);
      if (!changed) expect([...view.dom.querySelectorAll('.qh-page-gap')], label).toEqual(drawn);
    }
  });

  it('draws header and footer bands and redraws when the setting changes', async () => {
    const doc = new Y.Doc();
    const meta: ScreenplayMeta = {
      titlePage: { title: 'Night Train', credit: '', authors: [], source: '', draftDate: '', contact: '' },
      language: 'en',
      formatProfile: 'screenplay-us-letter',
      revisions: { rounds: [{ round: 2, date: '2026-11-02' }], tracking: true },
    };
    const session = createStore<{ meta: ScreenplayMeta }>()(() => ({ meta }));
    const sheets = headerFooterSheets(doc, session);
    const view = mount(longScript(), [pageViewPlugin({ index: indexOf, context, pageLabel: (label) => label, sheets, today: () => '2026-12-16' })]);
    expect(view.dom.querySelector('.qh-page-band')).toBeNull();
    writeHeaderFooter(doc, {
      header: { left: '{title}', center: '', right: '{revision} {page}.' },
      footer: { left: '', center: '{page} of {pages}', right: '' },
      firstPage: true,
    });
    await Promise.resolve();
    const top = view.dom.querySelector('.qh-sheet-top');
    // The revised speech begins on page 1, so page 1 has the round too.
    expect(top?.textContent).toBe('Night TrainPink Rev. – 11/02/2026 1.');
    const head = [...view.dom.querySelectorAll('.qh-page-gap[role="separator"] .qh-page-head .qh-page-band')].map((band) => band.textContent);
    expect(head.slice(0, 2)).toEqual(['Night Train', 'Pink Rev. – 11/02/2026 2.']);
    expect(view.dom.querySelector('.qh-page-number')).toBeNull();
    const foot = view.dom.querySelector('.qh-page-gap .qh-page-foot .qh-page-band');
    expect(foot?.textContent).toBe(`1 of ${indexOf(view.state).pagination.pageCount}`);
    expect((foot as HTMLElement).style.getPropertyValue('--band-row')).toBe('3');
  });

  // Grouped, the script and each slice are groups of their own, as the binding appends them.
  it.each([false, true])('marks what a fresh view marks after elements are appended slice by slice, without building the earlier marks again (grouped: %s)', (grouped) => {
    const omitted = { scene: { omitted: true } };
    const start: Spec[] = [['action', 'Before any scene.'], ...longScript(), ['scene_heading', 'INT. CELLAR - NIGHT', omitted], ['action', 'Dark.']];
    const slices: [label: string, specs: Spec[]][] = [
      ['the body of the omitted last scene grows', [['action', 'Still dark.'], ['character', 'Anna'], ['dialogue', 'Hello?']]],
      ['new scenes, one of them omitted', [['scene_heading', 'EXT. YARD - DAY'], ['action', 'Light.'], ['scene_heading', 'INT. ATTIC - DAY', omitted], ['action', 'Dust.']]],
      ['no scene at all', [['action', 'More dust.']]],
      ['a scene right at the start of a slice', [['scene_heading', 'EXT. ROOF - NIGHT'], ['action', 'Stars.']]],
    ];
    const plugins = () => [sceneNumbersPlugin(indexOf, 'OMITTED')];
    const view = grouped ? mountGrouped([start.slice(0, 10), start.slice(10)], plugins()) : mount(start, plugins());
    const built = vi.spyOn(DecorationSet, 'create');
    for (const [label, specs] of slices) {
      const appended = specs.map(element);
      view.dispatch(view.state.tr.insert(view.state.doc.content.size, grouped ? schema.node('group', null, appended) : appended));
      const fresh = new EditorView(document.body.appendChild(document.createElement('div')), { state: EditorState.create({ doc: view.state.doc, plugins: plugins() }) });
      views.push(fresh);
      expect(view.dom.innerHTML, label).toBe(fresh.dom.innerHTML);
    }
    const decorationsOfDocs = built.mock.calls.filter(([doc]) => doc.type.name === 'doc');
    // The fresh views' own builds, one each.
    expect(decorationsOfDocs).toHaveLength(slices.length);
    built.mockRestore();
    expect([...view.dom.querySelectorAll('.qh-scene-number')].map((mark) => mark.getAttribute('data-scene-number'))).toEqual(['1', '2', '3', '4', '5', '6', '7']);
    // The bodies of both omitted scenes that grew across slices.
    const body = (text: string) => [...view.dom.querySelectorAll('[data-element]')].find((line) => line.textContent === text)?.getAttribute('data-omitted-body');
    expect(['Hello?', 'More dust.', 'Stars.'].map(body)).toEqual(['true', 'true', null]);
  });

  it('marks scene numbers, omitted scenes, dual sides and revision stars', () => {
    const view = mount(longScript(), [sceneNumbersPlugin(indexOf, 'OMITTED'), dualDialoguePlugin(indexOf), revisionStarsPlugin(indexOf, context)]);
    const headings = [...view.dom.querySelectorAll('[data-element="scene_heading"]')];
    expect(headings.map((heading) => heading.querySelector('.qh-scene-number')?.getAttribute('data-scene-number'))).toEqual(['1', '2', '3']);
    expect(headings[1]!.getAttribute('data-omitted')).toBe('true');
    expect(headings[1]!.querySelector('.qh-omitted')?.textContent).toBe('OMITTED');
    expect(view.dom.querySelectorAll('[data-omitted-body]')).toHaveLength(1);
    const dual = [...view.dom.querySelectorAll('[data-dual]')].map((node) => node.getAttribute('data-dual'));
    expect(dual).toEqual(['left', 'left', 'right', 'right']);
    const stars = view.dom.querySelectorAll('[data-element="dialogue"] .qh-revision-star');
    expect(stars.length).toBeGreaterThan(1);
    expect([...stars].every((star) => (star as HTMLElement).dataset.revision === 'pink')).toBe(true);
    expect((stars[stars.length - 1] as HTMLElement).style.top).toContain('var(--sheet-gap)');
  });

  it('puts the star of a revised element that starts a page below the gap drawn at its start', () => {
    const revised = Array.from({ length: 60 }, (_, i): Spec => ['action', `Short ${i}.`, {}, 2]);
    const view = mount(revised, [pageViewPlugin({ index: indexOf, context, pageLabel: (label) => label }), revisionStarsPlugin(indexOf, context)]);
    const starts = indexOf(view.state).pagination.breaks.filter((pageBreak) => pageBreak.lineOffset === 0);
    expect(starts.length).toBeGreaterThan(0);
    for (const pageBreak of starts) {
      const element = view.dom.children[pageBreak.elementIndex]!;
      const gap = element.querySelector('.qh-page-lead') as HTMLElement;
      const lines = Number(gap.style.getPropertyValue('--gap-foot')) + Number(gap.style.getPropertyValue('--gap-head'));
      expect((element.querySelector('.qh-revision-star') as HTMLElement).style.top).toBe(`calc(${lines}em + 1 * var(--sheet-gap))`);
    }
    expect((view.dom.children[1]!.querySelector('.qh-revision-star') as HTMLElement).style.top).toBe('0em');
  });

  it('highlights a marked character across a note and stops at action', () => {
    const view = mount(
      [['character', 'Anna'], ['dialogue', 'Hi.'], ['note', 'a note'], ['dialogue', 'Still me.'], ['action', 'She leaves.'], ['character', 'Ben'], ['dialogue', 'Bye.']],
      [characterHighlightPlugin('en-US')],
    );
    expect(setCharacterHighlights(view, new Map([['ANNA', 'yellow']]))).toBe(true);
    expect(setCharacterHighlights(view, new Map([['ANNA', 'yellow']]))).toBe(false);
    const lit = [...view.dom.querySelectorAll('.qh-character-highlight')].map((span) => span.textContent);
    expect(lit).toEqual(['Anna', 'Hi.', 'Still me.']);
    expect(view.dom.querySelector('.qh-character-highlight')?.getAttribute('data-highlight')).toBe('yellow');
    view.dispatch(view.state.tr.insertText('!', view.state.doc.child(0).nodeSize + 2));
    expect(view.dom.querySelectorAll('.qh-character-highlight')).toHaveLength(3);
  });

  it('follows an outside source of marked names on a microtask', async () => {
    let marked = new Map<string, string>();
    const listeners = new Set<() => void>();
    const source = { current: () => marked, subscribe: (listener: () => void) => (listeners.add(listener), () => listeners.delete(listener)) };
    const view = mount([['character', 'Ben'], ['dialogue', 'Bye.']], [characterHighlightPlugin('en-US', source)]);
    marked = new Map([['BEN', 'teal']]);
    listeners.forEach((listener) => listener());
    expect(view.dom.querySelector('.qh-character-highlight')).toBeNull();
    await Promise.resolve();
    expect(view.dom.querySelector('.qh-character-highlight')?.getAttribute('data-highlight')).toBe('teal');
    view.destroy();
    expect(listeners.size).toBe(0);
  });

  it('draws structure bands from the section colours', () => {
    const view = mount(
      [['section', 'Act one', { level: 1, id: 'act' }], ['scene_heading', 'INT. A - DAY'], ['section', 'Seq', { level: 2, id: 'seq' }], ['action', 'Text.'], ['section', 'Act two', { level: 1, id: 'act2' }], ['action', 'After.']],
      [structureColorsPlugin()],
    );
    setStructureColors(view, new Map([['act', 'red'], ['seq', 'blue']]));
    const bands = [...view.dom.children].map((child) =>
      [...child.querySelectorAll('.qh-structure-band')].map((band) => `${(band as HTMLElement).dataset.level}${(band as HTMLElement).dataset.color}${(band as HTMLElement).dataset.start ? '*' : ''}`).join(' '),
    );
    expect(bands).toEqual(['1red*', '1red', '1red 2blue*', '1red 2blue', '', '']);
  });
});

describe('the element a change wrote inside', () => {
  const state = () => EditorState.create({ doc: schema.node('doc', null, [element(['action', 'One.']), element(['character', 'Anna']), element(['dialogue', 'Two words.'])]) });
  // Positions: action 0–6, character 6–12, dialogue 12–24.
  it.each<[string, (state: EditorState) => Transaction, { index: number; pos: number } | null]>([
    ['a typed character', (s) => s.tr.insertText('x', 15), { index: 2, pos: 12 }],
    ['a typed character at the end of an element, the caret after it', (s) => s.tr.setSelection(TextSelection.create(s.doc, 11)).insertText('s'), { index: 1, pos: 6 }],
    ['a deletion inside an element', (s) => s.tr.delete(1, 3), { index: 0, pos: 0 }],
    ['two steps inside one element', (s) => s.tr.insertText('a', 14).insertText('b', 20), { index: 2, pos: 12 }],
    ['steps in two elements', (s) => s.tr.insertText('a', 2).insertText('b', 16), null],
    ['Enter, which adds an element', (s) => s.tr.split(15), null],
    ['a deletion across two elements that joins them', (s) => s.tr.delete(3, 9), null],
    ['a replacement across two elements that keeps the count', (s) => s.tr.replace(3, 9, s.doc.slice(2, 8)), null],
    ['a change of the element type', (s) => s.tr.setNodeMarkup(6, schema.nodes.action), null],
    ['a mark added inside one element', (s) => s.tr.addMark(13, 16, schema.mark('revision')), null],
  ])('%s', (_name, change, expected) => {
    const tr = change(state());
    expect(writtenElement(tr)).toEqual(expected);
    if (expected !== null) {
      // Every other element is the one it was.
      for (let i = 0; i < tr.doc.childCount; i += 1) if (i !== expected.index) expect(tr.doc.child(i)).toBe(tr.before.child(i));
    }
  });
});

describe('page view widgets kept across edits', () => {
  const plugins = () => [pageViewPlugin({ index: indexOf, context, pageLabel: (label) => label }), revisionStarsPlugin(indexOf, context), sceneNumbersPlugin(indexOf)];
  const drawn = (state: EditorState) =>
    [pageViewKey, revisionStarsKey, sceneNumbersKey].map((key) =>
      (key.getState(state)?.decorations.find() ?? []).map((found) => `${found.from}:${found.to}:${String((found.spec as { key?: string }).key)}`),
    );
  const posOf = ({ doc }: { doc: PMNode }, child: number) => {
    let pos = 0;
    for (let i = 0; i < child; i += 1) pos += doc.child(i).nodeSize;
    return pos;
  };
  const firstBreak = (state: EditorState, lineOffset: (offset: number) => boolean) => indexOf(state).pagination.breaks.find((entry) => lineOffset(entry.lineOffset))!;
  const long = (count: number) => Array.from({ length: count }, () => element(['action', words(40)]));
  type Edit = [label: string, edit: (state: EditorState) => Transaction, keepsAll: boolean];
  const edits: Edit[] = [
    ['typing in an element with no break', (state) => state.tr.insertText('x', posOf(state, 2) + 3), true],
    ['typing that wraps the split speech longer', (state) => state.tr.insertText(` ${words(25)}`, posOf(state, 15) - 1), false],
    ['typing a character into the split speech', (state) => state.tr.insertText('x', posOf(state, 14) + 3), false],
    ['typing into the cue of the split speech', (state) => state.tr.insertText('e', posOf(state, 14) - 1), false],
    ['typing into the element that starts a page', (state) => state.tr.insertText('x', posOf(state, firstBreak(state, (offset) => offset === 0).elementIndex) + 2), true],
    ['typing that pushes a line onto the next page', (state) => state.tr.insertText(` ${words(14)}`, posOf(state, 3) - 1), false],
    ['Enter inside an element', (state) => state.tr.split(posOf(state, 3) + 5), false],
    ['Enter at the start of an element that starts a page', (state) => state.tr.split(posOf(state, firstBreak(state, (offset) => offset === 0).elementIndex) + 1), false],
    [
      'delete across a gap',
      (state) => {
        const at = firstBreak(state, (offset) => offset === 0).elementIndex;
        return state.tr.delete(posOf(state, at - 1) + 3, posOf(state, at) + 4);
      },
      false,
    ],
    ['paste of several elements', (state) => state.tr.insert(posOf(state, 5), long(6)), false],
    [
      'a remote edit of several steps',
      (state) => {
        const tr = state.tr.delete(posOf(state, 30), posOf(state, 32));
        tr.insertText('remote words ', posOf(tr, 4) + 1);
        return tr.setMeta(ySyncPluginKey, { isChangeOrigin: true }).setMeta('addToHistory', false);
      },
      false,
    ],
    ['typing after all the edits', (state) => state.tr.insertText('y', posOf(state, 1) + 2), true],
  ];

  it('finds the widgets unmoved only at their mapped places, with their keys, none deleted', () => {
    const before = [
      { at: 5, side: -1, key: 'a' },
      { at: 20, side: 1, key: 'b' },
    ];
    // A change: 3 characters inserted at 10, or 4 replaced at 18 to 22 by 1.
    const insert = new StepMap([10, 0, 3]);
    const cases: [label: string, mapping: StepMap, next: typeof before, same: boolean][] = [
      ['shifted after an insertion', insert, [{ at: 5, side: -1, key: 'a' }, { at: 23, side: 1, key: 'b' }], true],
      ['not shifted', insert, before, false],
      ['a key changed', insert, [{ at: 5, side: -1, key: 'a' }, { at: 23, side: 1, key: 'c' }], false],
      ['one missing', insert, [{ at: 5, side: -1, key: 'a' }], false],
      ['insertion at a widget before it stays', new StepMap([5, 0, 2]), [{ at: 5, side: -1, key: 'a' }, { at: 22, side: 1, key: 'b' }], true],
      ['insertion at a widget after it moves it', new StepMap([20, 0, 2]), [{ at: 5, side: -1, key: 'a' }, { at: 22, side: 1, key: 'b' }], true],
      ['deleted with its text', new StepMap([18, 4, 1]), [{ at: 5, side: -1, key: 'a' }, { at: 19, side: 1, key: 'b' }], false],
    ];
    for (const [label, mapping, next, same] of cases) expect(samePlaces(before, next, mapping), label).toBe(same);
  });

  // Keys inside lines mostly only move the widgets; each state must hold what a state built fresh holds.
  it('holds after random keys inside elements the widgets and places a state built fresh holds', () => {
    const start = EditorState.create({ doc: schema.node('doc', null, [...longScript().map(element), ...long(30)]), plugins: plugins() });
    const placesOf = (state: EditorState) => pageViewKey.getState(state)!.places.map(({ at, side, key }) => `${at}:${side}:${key}`);
    fc.assert(
      fc.property(fc.array(fc.record({ child: fc.nat(start.doc.childCount - 1), offset: fc.nat(200), text: fc.constantFrom('x', ' ', ` ${words(12)}`) }), { minLength: 1, maxLength: 15 }), (keys) => {
        let state = start;
        for (const { child, offset, text } of keys) {
          const node = state.doc.child(child);
          if (!node.isTextblock) continue;
          state = state.apply(state.tr.insertText(text, posOf(state, child) + 1 + Math.min(offset, node.content.size)));
          const fresh = EditorState.create({ doc: state.doc, plugins: plugins() });
          expect(placesOf(state)).toEqual(placesOf(fresh));
          expect(drawn(state)).toEqual(drawn(fresh));
        }
      }),
      { seed: 7311, numRuns: 30 },
    );
  });

  it('draws after each edit what a state built fresh draws, and keeps the widgets when nothing moved', () => {
    const revised = Array.from({ length: 50 }, (_, i): Spec => ['action', `Short ${i}. ${words(i % 7)}`, {}, i % 3 === 0 ? 3 : undefined]);
    let state = EditorState.create({ doc: schema.node('doc', null, [...longScript(), ...revised].map(element)), plugins: plugins() });
    expect(drawn(state)[1]!.length).toBeGreaterThan(10);
    for (const [label, edit, keepsAll] of edits) {
      const types = new Set((pageViewKey.getState(state)?.decorations.find() ?? []).map((found) => found.spec as object));
      state = state.apply(edit(state));
      const fresh = EditorState.create({ doc: state.doc, plugins: plugins() });
      expect(drawn(state), label).toEqual(drawn(fresh));
      const after = pageViewKey.getState(state)?.decorations.find() ?? [];
      expect(after.length, label).toBe(indexOf(state).pagination.breaks.length + 1);
      if (keepsAll) expect(after.every((found) => types.has(found.spec as object)), label).toBe(true);
    }
  });
  it('draws the stars of a revision that a change brings into a script without any, whatever its steps', () => {
    const plain = Array.from({ length: 40 }, (_, i): Spec => ['action', `Plain ${i}. ${words(i % 5)}`]);
    let state = EditorState.create({ doc: schema.node('doc', null, [...longScript().map(([type, text, attrs]): Spec => [type, text, attrs]), ...plain].map(element)), plugins: plugins() });
    const revisionMark = (round: number) => schema.mark('revision', { round });
    const steps: [label: string, edit: (state: EditorState) => Transaction, stars: boolean][] = [
      ['plain typing', (state) => state.tr.insertText('plain', posOf(state, 3) + 2), false],
      ['typing with a revision mark', (state) => state.tr.insert(posOf(state, 4) + 1, schema.text('new', [revisionMark(2)])), true],
      ['the revised text deleted again', (state) => state.tr.delete(posOf(state, 4) + 1, posOf(state, 4) + 4), false],
      [
        'typing in one element and a mark on another in the same change',
        (state) => state.tr.insertText('typed', posOf(state, 12) + 1).addMark(posOf(state, 22) + 1, posOf(state, 22) + 4, revisionMark(3)),
        true,
      ],
      ['the mark taken off again', (state) => state.tr.removeMark(0, state.doc.content.size, schema.marks.revision), false],
      ['a mark step over existing text', (state) => state.tr.addMark(posOf(state, 20) + 1, posOf(state, 20) + 6, revisionMark(3)), true],
      ['the mark taken off', (state) => state.tr.removeMark(0, state.doc.content.size, schema.marks.revision), false],
      ['a round set on an element', (state) => state.tr.setNodeMarkup(posOf(state, 25), undefined, { ...state.doc.child(25).attrs, revised: 2 }), true],
      ['the round cleared', (state) => state.tr.setNodeMarkup(posOf(state, 25), undefined, { ...state.doc.child(25).attrs, revised: null }), false],
      ['a pasted revised element', (state) => state.tr.insert(posOf(state, 30), element(['action', words(30), {}, 4])), true],
    ];
    for (const [label, edit, stars] of steps) {
      state = state.apply(edit(state));
      const fresh = EditorState.create({ doc: state.doc, plugins: plugins() });
      expect(drawn(state), label).toEqual(drawn(fresh));
      expect(drawn(state)[1]!.length > 0, label).toBe(stars);
    }
  });
});

describe('scene number and page locks', () => {
  const stateOf = (specs: Spec[]) => EditorState.create({ doc: schema.node('doc', null, specs.map(element)) });
  const apply = (state: EditorState, command: (state: EditorState, dispatch?: (tr: import('@tiptap/pm/state').Transaction) => void) => boolean) => {
    let next = state;
    let meta: unknown;
    const ok = command(state, (tr) => {
      meta = tr.getMeta('notARevision');
      next = state.apply(tr);
    });
    return { ok, next, meta };
  };
  const scenes = (state: EditorState) => {
    const found: unknown[] = [];
    state.doc.forEach((node) => node.type.name === 'scene_heading' && found.push(node.attrs.scene));
    return found;
  };

  it('locks the current numbers once, keeps locked ones and unlocks only the locked numbers', () => {
    const state = stateOf([
      ['scene_heading', 'INT. A - DAY', { scene: { lockedNumber: '7', color: 'red' } }],
      ['scene_heading', 'INT. B - DAY', { scene: { synopsis: 'x' } }],
      ['scene_heading', 'INT. C - DAY'],
    ]);
    const first = apply(state, lockSceneNumbers(indexOf));
    expect(first).toMatchObject({ ok: true, meta: true });
    expect(scenes(first.next)).toEqual([{ lockedNumber: '7', color: 'red' }, { synopsis: 'x', lockedNumber: '7A' }, { lockedNumber: '7B' }]);
    expect(apply(first.next, lockSceneNumbers(indexOf)).ok).toBe(false);
    const unlocked = apply(first.next, unlockSceneNumbers);
    expect(scenes(unlocked.next)).toEqual([{ color: 'red' }, { synopsis: 'x' }, null]);
    expect(apply(unlocked.next, unlockSceneNumbers).ok).toBe(false);
    expect(apply(stateOf([['action', 'No scene.']]), lockSceneNumbers(indexOf)).ok).toBe(false);
  });

  it('writes the running page starts onto the break elements and clears them again', () => {
    const state = stateOf(longScript());
    const breaks = indexOf(state).pagination.breaks;
    const locked = apply(state, lockPages(indexOf));
    expect(locked.ok).toBe(true);
    const starts: [number, unknown][] = [];
    let at = 0;
    locked.next.doc.forEach((node) => {
      if (node.attrs.pageStart) starts.push([at, node.attrs.pageStart]);
      at += 1;
    });
    expect(starts).toEqual(breaks.map((entry) => [entry.elementIndex, { page: entry.page, line: entry.lineOffset }]));
    expect(apply(locked.next, unlockPages).ok).toBe(true);
    expect(apply(apply(locked.next, unlockPages).next, unlockPages).ok).toBe(false);
    expect(apply(stateOf([['action', 'Short.']]), lockPages(indexOf)).ok).toBe(false);
  });
});

describe('typewriter scrolling', () => {
  it.each<[string, [number, number, number, number, number], number | null]>([
    ['centres the caret', [100, 500, 300, 5000, 600], 300],
    ['never above the top', [0, 100, 300, 5000, 600], null],
    ['never past the end', [4300, 600, 300, 5000, 600], 4400],
    ['skips moves of 2 px', [100, 302, 300, 5000, 600], null],
    ['takes moves of 3 px', [100, 303, 300, 5000, 600], 103],
  ])('%s', (_name, [scrollTop, caret, middle, height, visible], expected) => {
    expect(typewriterTarget(scrollTop, caret, middle, height, visible)).toBe(expected);
  });

  it.each<[string, [top: number, bottom: number, left: number, right: number], { x: number; y: number }]>([
    ['inside: no scroll', [200, 220, 100, 101], { x: 0, y: 0 }],
    ['below: up to the margin above the bottom', [640, 660, 100, 101], { x: 0, y: 65 }],
    ['above: down to the margin below the top', [80, 100, 100, 101], { x: 0, y: -25 }],
    ['taller than the box and below: its top shown', [150, 800, 100, 101], { x: 0, y: 55 }],
    ['right of the box', [200, 220, 1010, 1011], { x: 16, y: 0 }],
    ['left of the box', [200, 220, 2, 3], { x: -13, y: 0 }],
  ])('scrolls the canvas to show the caret %s', (_name, [top, bottom, left, right], expected) => {
    expect(scrollToShow({ top, bottom, left, right }, { top: 100, bottom: 600, left: 10, right: 1000 })).toEqual(expected);
  });

  it('scrolls only the canvas to the caret in the frame after the changes, reading no box of the ancestors', () => {
    const outer = document.body.appendChild(document.createElement('div'));
    const canvas = outer.appendChild(document.createElement('div'));
    canvas.dataset.region = 'editor';
    const doc = schema.node('doc', null, [element(['action', 'First line.']), element(['action', 'Far below.'])]);
    const view = new EditorView(canvas.appendChild(document.createElement('div')), {
      state: EditorState.create({ doc, plugins: [typewriterPlugin(() => false, (found) => found.dom.closest<HTMLElement>('[data-region="editor"]'))] }),
    });
    views.push(view);
    view.focus();
    const read = vi.spyOn(outer, 'getBoundingClientRect');
    vi.spyOn(canvas, 'getBoundingClientRect').mockReturnValue(DOMRect.fromRect({ x: 0, y: 50, width: 800, height: 400 }));
    Object.defineProperty(canvas, 'clientHeight', { value: 400 });
    Object.defineProperty(canvas, 'clientWidth', { value: 800 });
    const coords = vi.spyOn(view, 'coordsAtPos').mockReturnValue({ top: 700, bottom: 720, left: 30, right: 30 });
    const frames: FrameRequestCallback[] = [];
    vi.spyOn(window, 'requestAnimationFrame').mockImplementation((callback) => frames.push(callback));
    // Keys faster than frames: the caret is measured once, in the frame, never while the view writes.
    for (const text of ['a', 'b', 'c']) view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, view.state.doc.content.size - 2)).insertText(text).scrollIntoView());
    expect(coords).not.toHaveBeenCalled();
    expect(canvas.scrollTop).toBe(0);
    expect(frames).toHaveLength(1);
    frames.shift()!(0);
    expect(coords).toHaveBeenCalledTimes(1);
    expect(canvas.scrollTop).toBe(275);
    expect(read).not.toHaveBeenCalled();
    // A caret already in view is not scrolled to.
    coords.mockReturnValue({ top: 300, bottom: 320, left: 30, right: 30 });
    view.dispatch(view.state.tr.insertText('d').scrollIntoView());
    frames.shift()!(0);
    expect(canvas.scrollTop).toBe(275);
  });

  describe('with the render window where the browser skips contents', () => {
    afterEach(() => vi.unstubAllGlobals());
    const opened = () => {
      stubWindowSupport();
      const specs = Array.from({ length: windowedFrom + 100 }, (_, i): Spec => (i % 2 === 0 ? ['action', words(4 + (i % 30))] : ['dialogue', words(i % 40)]));
      const doc = schema.node('doc', null, specs.map(element));
      const canvas = document.body.appendChild(document.createElement('div'));
      canvas.dataset.region = 'editor';
      const styles = vi.spyOn(window, 'getComputedStyle');
      const plugins = [pageViewPlugin({ index: indexOf, context, pageLabel: (label) => label }), renderWindowPlugin(context.profile)];
      const view = new EditorView(canvas.appendChild(document.createElement('div')), { state: EditorState.create({ doc, plugins }) });
      views.push(view);
      return { view, styles: styles.mock.calls.length };
    };

    it('draws windowed from the first frame, reading no style, each element sized by its lines and the gaps in it', () => {
      const { view, styles } = opened();
      expect(styles).toBe(0);
      expect(view.dom.hasAttribute('data-windowed')).toBe(true);
      expect(view.dom.querySelector('[data-window-start]')).toBe(view.dom.querySelector('[data-element]'));
      expect(view.dom.querySelector('[data-window-end]')).not.toBeNull();
      let sheets = 0;
      let empty = 0;
      const gapSpecs = (from: number, to: number) =>
        pageViewKey
          .getState(view.state)!
          .decorations.find(from + 1, to - 1)
          .map((widget) => widget.spec as { rows?: number; sheets?: number })
          .filter((spec) => spec.rows !== undefined);
      view.state.doc.forEach((node, pos, index) => {
        const dom = view.nodeDOM(pos) as HTMLElement;
        let rows: number;
        let spaces: number;
        if (dom.hasAttribute('data-window-empty')) {
          // Far from the window the element is drawn without its text; its size still counts the gaps its decorations hold.
          empty += 1;
          expect(dom.childNodes.length, `element ${index}`).toBe(0);
          expect(dom.hasAttribute('data-window-start') || dom.hasAttribute('data-window-keep')).toBe(false);
          const specs = gapSpecs(pos, pos + node.nodeSize);
          rows = specs.reduce((sum, spec) => sum + spec.rows!, 0);
          spaces = specs.reduce((sum, spec) => sum + (spec.sheets ?? 0), 0);
        } else {
          const gaps = [...dom.querySelectorAll<HTMLElement>('.qh-page-gap')];
          // The size counts each gap inside as it is drawn: its foot and head lines, the space between sheets.
          rows = gaps.reduce((sum, gap) => sum + Number(gap.style.getPropertyValue('--gap-foot')) + Number(gap.style.getPropertyValue('--gap-head')), 0);
          spaces = gaps.filter((gap) => gap.querySelector('.qh-page-space') !== null).length;
          expect(dom.textContent).toContain(nodeText(node).slice(0, 10));
        }
        sheets += spaces;
        const size = sizeOf(elementLines(node, context.profile), { rows, sheets: spaces });
        // One line is the style sheet's size for an element without its own.
        expect(dom.style.getPropertyValue('--window-size') || '1em', `element ${index}`).toBe(size);
      });
      // Every page of this script starts inside a text element.
      expect(sheets).toBe(indexOf(view.state).pagination.breaks.length);
      // Past the first window every element is drawn empty.
      expect(empty).toBeGreaterThan(view.state.doc.childCount / 2);
    });

    it('sizes an element drawn anew by an edit far from the window, which renders it with the caret in it', () => {
      const { view } = opened();
      let pos = 0;
      for (let i = 0; i < 300; i += 1) pos += view.state.doc.child(i).nodeSize;
      view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, pos + 1)).insertText(' and a few more words that wrap the action onto another line'));
      const dom = view.nodeDOM(pos) as HTMLElement;
      expect(dom.style.getPropertyValue('--window-size')).toBe(sizeOf(elementLines(view.state.doc.child(300), context.profile), { rows: 0, sheets: 0 }));
      expect(elementLines(view.state.doc.child(300), context.profile)).toBeGreaterThan(1);
      expect(renderWindowKey.getState(view.state)!.range).not.toBeNull();
      expect(dom.hasAttribute('data-window-keep')).toBe(true);
      // Before the caret's element is measured to be held, which takes a layout.
      view.destroy();
    });

    const posAt = (view: EditorView, index: number) => {
      let pos = 0;
      for (let i = 0; i < index; i += 1) pos += view.state.doc.child(i).nodeSize;
      return pos;
    };
    const caretAt = (view: EditorView, index: number) => TextSelection.create(view.state.doc, posAt(view, index) + 1);
    /** The text drawn in an element, without the page gaps drawn inside it. */
    const textOf = (dom: HTMLElement) => {
      const copy = dom.cloneNode(true) as HTMLElement;
      copy.querySelectorAll('.qh-page-gap').forEach((gap) => gap.remove());
      return copy.textContent;
    };
    /** Per element, whether it is drawn with its text; an element drawn empty holds nothing and has a size. */
    const drawn = (view: EditorView) => {
      const full: boolean[] = [];
      view.state.doc.forEach((node, pos, index) => {
        const dom = view.nodeDOM(pos) as HTMLElement;
        const empty = dom.hasAttribute('data-window-empty');
        if (empty) expect(dom.childNodes.length, `element ${index}`).toBe(0);
        else expect(textOf(dom), `element ${index}`).toBe(nodeText(node));
        full.push(!empty);
      });
      return full;
    };
    const expectedRuns = (view: EditorView) => {
      const state = renderWindowKey.getState(view.state)!;
      const want = Array.from({ length: view.state.doc.childCount }, () => false);
      for (const [first, last] of renderedRuns(view.state.doc, state.range!, view.state.selection)) for (let i = first; i <= last; i += 1) want[i] = true;
      return want;
    };

    it.each<[string, (view: EditorView) => Selection, number[]]>([
      ['the caret at the start', (view) => Selection.atStart(view.state.doc), [0, firstView]],
      ['the caret in the middle', (view) => caretAt(view, 250), [250 - caretReach, 250 + caretReach]],
      ['the caret at the end', (view) => Selection.atEnd(view.state.doc), [windowedFrom + 99 - caretReach, windowedFrom + 99]],
      ['a selection across the window edge', (view) => TextSelection.create(view.state.doc, posAt(view, 20) + 1, posAt(view, 180) + 1), [20, 180 - caretReach, 180 + caretReach]],
      ['a jump to a far scene', (view) => caretAt(view, 430), [430 - caretReach, 430 + caretReach]],
    ])('with %s, draws the window and the selection with their text and every other element empty', (_name, select, wanted) => {
      const { view } = opened();
      view.dispatch(view.state.tr.setSelection(select(view)).scrollIntoView());
      const full = drawn(view);
      expect(full).toEqual(expectedRuns(view));
      for (const index of wanted) expect(full[index], `element ${index}`).toBe(true);
      expect(full.filter(Boolean).length).toBeLessThan(view.state.doc.childCount / 2);
      // Elements drawn empty are sized as their lines and gaps, or at least the style sheet's one line.
      view.state.doc.forEach((node, pos, index) => {
        const dom = view.nodeDOM(pos) as HTMLElement;
        if (!full[index] && elementLines(node, context.profile) > 1) expect(dom.style.getPropertyValue('--window-size'), `element ${index}`).not.toBe('');
      });
    });

    it('moves the window within the elements the editor holds, each drawn as a fresh view draws it', () => {
      const { view } = opened();
      const shape = (root: HTMLElement) =>
        [...root.children].map((dom) => {
          const attrs = dom.getAttributeNames().sort().map((name) => `${name}=${dom.getAttribute(name)}`);
          return `${dom.tagName} ${attrs.join(' ')} | ${dom.innerHTML}`;
        });
      const elements = () => [...view.dom.children].filter((dom) => dom.hasAttribute('data-element'));
      const children = elements();
      for (const [first, last] of [[300, 340], [20, 60], [450, 499]] as const) {
        view.dispatch(view.state.tr.setMeta(renderWindowKey, { range: windowAround(view.state.doc, first, last) }));
        expect(drawn(view)).toEqual(expectedRuns(view));
        expect(elements().filter((dom, index) => dom !== children[index])).toEqual([]);
        // A view of its own plugins, the window set alike.
        const plugins = [pageViewPlugin({ index: indexOf, context, pageLabel: (label) => label }), renderWindowPlugin(context.profile)];
        const state = EditorState.create({ doc: view.state.doc, selection: view.state.selection, plugins });
        const fresh = new EditorView(document.body.appendChild(document.createElement('div')), { state: state.apply(state.tr.setMeta(renderWindowKey, { range: renderWindowKey.getState(view.state)!.range })) });
        views.push(fresh);
        expect(shape(view.dom)).toEqual(shape(fresh.dom));
      }
    });

    it('places the caret writing to no element far from it, and hands the held element over to the caret’s in one change that lays nothing out', async () => {
      vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame', 'setTimeout', 'clearTimeout'] });
      try {
        const { view } = opened();
        // As in the desktop's web view, which anchors no scroll by itself: ProseMirror keeps it, reading the layout.
        Object.defineProperty(view.dom.style, 'overflowAnchor', { value: undefined, writable: true, configurable: true });
        vi.spyOn(view, 'coordsAtPos').mockReturnValue({ top: 0, bottom: 20, left: 0, right: 0 });
        // The window holds the caret's element from the first frame on.
        vi.advanceTimersByTime(50);
        const boundary = () => renderWindowKey.getState(view.state)!.boundary?.pos;
        view.dispatch(view.state.tr.setSelection(caretAt(view, 450)));
        await Promise.resolve();
        expect(boundary()).toBe(posAt(view, 450));
        const writes = new MutationObserver(() => {});
        writes.observe(view.dom, { subtree: true, childList: true, attributes: true, characterData: true });
        view.dispatch(view.state.tr.setSelection(caretAt(view, 20)));
        expect(writes.takeRecords()).toEqual([]);
        expect(drawn(view).slice(450 - caretReach, 450 + caretReach + 1).every(Boolean)).toBe(true);
        const reads = vi.spyOn(view.dom, 'getBoundingClientRect');
        await Promise.resolve();
        expect(boundary()).toBe(posAt(view, 20));
        // The two elements' own attributes alone.
        expect(new Set(writes.takeRecords().map((record) => record.target))).toEqual(new Set([view.nodeDOM(posAt(view, 20)), view.nodeDOM(posAt(view, 450))]));
        expect(reads).not.toHaveBeenCalled();
        writes.disconnect();
        // Once the window moves, the elements left around the earlier caret are drawn empty.
        view.dispatch(view.state.tr.setMeta(renderWindowKey, { range: windowAround(view.state.doc, 10, 50) }));
        expect(drawn(view)).toEqual(expectedRuns(view));
      } finally {
        vi.useRealTimers();
      }
    });

    it('typing into an element redraws nothing else, and the element stays drawn with its text', () => {
      const { view } = opened();
      view.dispatch(view.state.tr.setSelection(caretAt(view, 250)));
      const before = Array.from(view.dom.children);
      const texts = before.map((dom) => textOf(dom as HTMLElement));
      view.dispatch(view.state.tr.insertText('typed '));
      const after = Array.from(view.dom.children);
      expect(after).toHaveLength(before.length);
      after.forEach((dom, index) => expect(dom, `element ${index}`).toBe(before[index]));
      const changed = after.map((dom, index) => (textOf(dom as HTMLElement) === texts[index] ? -1 : index)).filter((index) => index >= 0);
      expect(changed).toEqual([250]);
      expect(textOf(after[250] as HTMLElement)).toContain('typed ');
      expect(drawn(view)).toEqual(expectedRuns(view));
    });

    it('draws empty the elements a page down leaves behind, at the heights they were drawn at, and with their text again as they come back', () => {
      const { view } = opened();
      // Every element drawn with its text is laid out 21.5 px high.
      vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
        const height = this.parentElement === view.dom && !this.hasAttribute('data-window-empty') ? 21.5 : 0;
        return { top: 0, bottom: height, left: 0, right: 0, width: 0, height, x: 0, y: 0, toJSON: () => ({}) } as DOMRect;
      });
      const firstDrawn = drawn(view);
      view.dispatch(view.state.tr.setSelection(caretAt(view, 150)));
      const pageDown = new KeyboardEvent('keydown', { key: 'PageDown' });
      // The key is left to the browser, after the window has moved past the caret.
      expect(view.someProp('handleKeyDown', (handle) => handle(view, pageDown))).toBeFalsy();
      const full = drawn(view);
      expect(full).toEqual(expectedRuns(view));
      for (let i = 150; i <= 150 + firstView; i += 1) expect(full[i], `element ${i}`).toBe(true);
      let left = 0;
      view.state.doc.forEach((node, pos, index) => {
        const dom = view.nodeDOM(pos) as HTMLElement;
        if (full[index]) return;
        if (firstDrawn[index]) {
          left += 1;
          expect(dom.style.getPropertyValue('--window-size'), `element ${index}`).toBe('21.5px');
        } else if (elementLines(node, context.profile) > 1) expect(dom.style.getPropertyValue('--window-size')).toMatch(/em/);
      });
      expect(left).toBeGreaterThan(30);
      // Back at the start, those elements are drawn with their text again.
      view.dispatch(view.state.tr.setSelection(caretAt(view, 0)));
      view.dispatch(view.state.tr.setMeta(renderWindowKey, { range: { from: 0, to: posAt(view, 100) } }));
      const back = drawn(view);
      for (let i = 0; i <= 100; i += 1) expect(back[i], `element ${i}`).toBe(true);
    });

    it('copies the whole script from a select-all, the elements drawn empty included', () => {
      const { view } = opened();
      view.dispatch(view.state.tr.setSelection(new AllSelection(view.state.doc)));
      expect(drawn(view).filter((full) => !full).length).toBeGreaterThan(view.state.doc.childCount / 2);
      const data: Record<string, string> = {};
      const copy = new Event('copy', { bubbles: true, cancelable: true });
      Object.defineProperty(copy, 'clipboardData', { value: { clearData: () => undefined, setData: (type: string, value: string) => (data[type] = value) } });
      view.dom.dispatchEvent(copy);
      const texts: string[] = [];
      view.state.doc.forEach((node) => texts.push(nodeText(node)));
      expect(data['text/plain']!.split(/\n+/).filter((line) => line !== '')).toEqual(texts.filter((text) => text !== ''));
      for (const text of [texts[0]!, texts[250]!, texts.at(-1)!]) expect(data['text/html']).toContain(text);
    });

    it('draws every element with its text once the script is cut below the windowed length', () => {
      const { view } = opened();
      expect(drawn(view).some((full) => !full)).toBe(true);
      view.dispatch(view.state.tr.delete(posAt(view, 10), posAt(view, 210)));
      expect(view.state.doc.childCount).toBeLessThan(windowedFrom);
      expect(drawn(view).every(Boolean)).toBe(true);
    });
  });
});
