import { describe, expect, it } from 'vitest';
import type { ScreenplayContent, ScriptElement, ScriptFormat, ScriptLanguage, SceneData, TextRun } from './contentSchema';
import { conventionsFor } from './conventions';
import { imageAssets, imageMetrics, nearestImageWidth, normalizeCaption } from './images';
import { pageProfiles, resolveProfile } from './profiles';
import {
  buildIndex,
  documentSummary,
  dualRuns,
  elementView,
  emptyIndex,
  indexContent,
  itemAtElement,
  measureElement,
  speechCueOf,
  speechEnd,
  type ScriptContext,
} from './sceneIndex';

let counter = 0;
type Extra = Partial<{ scene: SceneData; dual: true; level: 1 | 2 | 3; target: string; pageStart: { page: number; line: number }; content: TextRun[] }>;

function el(type: ScriptElement['type'], text = '', extra: Extra = {}): ScriptElement {
  counter += 1;
  const id = `e${counter}`;
  if (type === 'page_break') return { id, type };
  if (type === 'image') throw new Error('use image()');
  return { id, type, content: text === '' ? [] : [{ text }], ...(type === 'section' ? { level: 1 } : {}), ...extra } as ScriptElement;
}

function script(elements: ScriptElement[], language: ScriptLanguage = 'en', scriptFormat?: ScriptFormat): ScreenplayContent {
  return {
    formatVersion: 1,
    meta: {
      titlePage: { title: '', credit: '', authors: [], source: '', draftDate: '', contact: '' },
      language,
      formatProfile: 'screenplay-us-letter',
      ...(scriptFormat !== undefined ? { scriptFormat } : {}),
    },
    elements,
  };
}

const context: ScriptContext = { profile: pageProfiles['screenplay-us-letter'], conventions: conventionsFor('en') };
const line = (words: number) => Array.from({ length: words }, () => 'word').join(' ');

describe('indexContent', () => {
  it('indexes one empty scene heading as one eighth of a page', () => {
    const index = indexContent(script([el('scene_heading')]));
    expect(index.scenes).toHaveLength(1);
    expect(index.scenes[0]).toMatchObject({ number: '1', lines: 1, eighths: 1, page: 1, elementCount: 1, headingText: '' });
    expect(index.totals).toEqual({ elements: 1, scenes: 1, words: 0, dialogueWords: 0, actionWords: 0, lines: 1, pages: 0.125, characters: 0 });
    expect(documentSummary(index)).toEqual({ sceneCount: 1, wordCount: 0, pageEstimate: 0.125, characterCount: 0 });
  });

  it('counts everything before the first scene into the prologue', () => {
    const index = indexContent(script([el('action', 'Rain falls.'), el('character', 'noah'), el('dialogue', 'Hi there')]));
    expect(index.scenes).toEqual([]);
    expect(index.prologue).toEqual({ elementCount: 3, lines: 1 + 2 + 1 });
    expect(index.characters).toEqual([
      { name: 'NOAH', cueCount: 1, sceneCount: 0, dialogueWords: 2, firstSceneId: undefined, lastSceneId: undefined },
    ]);
    expect(index.totals).toMatchObject({ words: 5, dialogueWords: 2, actionWords: 2, lines: 4 });
  });

  it('gives the empty index for no elements', () => {
    expect(indexContent(script([]))).toEqual(emptyIndex());
  });

  it('measures scenes, speakers and tags', () => {
    const heading = el('scene_heading', 'int.  kitchen - night', { content: [{ text: 'int.  kitchen - night', tags: ['t1'] }] });
    const elements = [
      heading,
      el('action', 'Noah cooks.', { content: [{ text: 'Noah ', tags: ['t2'] }, { text: 'cooks.', tags: ['t1', 't3'] }] }),
      el('character', 'MIA'),
      el('dialogue', 'Smells good.'),
      el('character', 'NOAH (V.O.)'),
      el('parenthetical', '(quietly)'),
      el('dialogue', 'Thanks a lot.'),
      el('character', 'MIA'),
      el('dialogue', 'Sure.'),
      el('scene_heading', 'EXT. GARDEN - DAY'),
      el('character', 'NOAH'),
      el('lyrics', 'La la la'),
      el('note', 'fix this later please'),
    ];
    const index = indexContent(script(elements));
    const [first, second] = index.scenes;
    expect(first).toMatchObject({
      id: heading.id,
      index: 0,
      number: '1',
      headingText: 'INT. KITCHEN - NIGHT',
      heading: { prefix: 'INT', location: 'KITCHEN', time: 'NIGHT', timeCategory: 'night' },
      elementIndex: 0,
      elementCount: 9,
      characters: ['MIA', 'NOAH'],
      wordCount: 3 + 2 + 1 + 2 + 3 + 1 + 3 + 1 + 1,
      // heading 1, action 1+1, cue 1+1, dialogue 1, cue 1+1, parenthetical 1, dialogue 1, cue 1+1, dialogue 1
      lines: 1 + 2 + 2 + 1 + 2 + 1 + 1 + 2 + 1,
      tags: ['t1', 't2', 't3'],
      eighths: 2,
    });
    // the note counts its words although it prints nothing
    expect(second).toMatchObject({ number: '2', elementCount: 4, wordCount: 3 + 1 + 3 + 4, lines: 3 + 2 + 1, characters: ['NOAH'] });
    expect(index.characters.map((c) => [c.name, c.cueCount, c.sceneCount, c.dialogueWords, c.firstSceneId, c.lastSceneId])).toEqual([
      ['MIA', 2, 1, 3, heading.id, heading.id],
      ['NOAH', 2, 2, 6, heading.id, second!.id],
    ]);
    expect(index.totals).toMatchObject({ elements: 13, scenes: 2, words: 17 + 11, dialogueWords: 9, actionWords: 2, characters: 2 });
  });

  it('orders characters with equal cues by the script locale', () => {
    const cues = ['ZOE', 'ÄRZTIN', 'ANNA', 'ZOE'].flatMap((name) => [el('character', name), el('dialogue', 'Ja.')]);
    const index = indexContent(script([el('scene_heading', 'INNEN HAUS – TAG'), ...cues], 'de'));
    expect(index.characters.map((c) => c.name)).toEqual(['ZOE', 'ANNA', 'ÄRZTIN']);
  });

  it('counts an omitted scene by its heading only, and still counts its cues', () => {
    const elements = [
      el('scene_heading', 'INT. A', { scene: { omitted: true } }),
      el('action', line(30)),
      el('character', 'NOAH'),
      el('dialogue', line(5)),
      el('section', 'Act two'),
      el('action', 'After.'),
    ];
    const index = indexContent(script(elements));
    expect(index.scenes[0]).toMatchObject({ lines: 1, wordCount: 2, elementCount: 4, eighths: 1 });
    expect(index.characters).toEqual([
      { name: 'NOAH', cueCount: 1, sceneCount: 1, dialogueWords: 0, firstSceneId: elements[0]!.id, lastSceneId: elements[0]!.id },
    ]);
    // the section ends the omitted scene: what follows counts again, in no scene
    expect(index.totals).toMatchObject({ words: 2 + 2 + 1, lines: 1 + 2, dialogueWords: 0, actionWords: 1 });
    expect(index.sections).toEqual([{ id: elements[4]!.id, level: 1, text: 'Act two', elementIndex: 4, sceneIndex: 1 }]);
  });

  it('numbers scenes around their locked numbers', () => {
    const locked = [undefined, '5', undefined, undefined, '6'];
    const elements = locked.map((number) => el('scene_heading', 'INT. X', number === undefined ? {} : { scene: { lockedNumber: number } }));
    expect(indexContent(script(elements)).scenes.map((s) => s.number)).toEqual(['A5', '5', '5A', '5B', '6']);
  });

  it('records sections, choices and the scene a choice stands in', () => {
    const elements = [
      el('section', ' Act   one ', { level: 2 }),
      el('scene_heading', 'INT. A'),
      el('choice', 'Open  the door', { target: 'x' }),
      el('section', 'Act two'),
      el('choice', 'Leave'),
      el('scene_heading', 'INT. B'),
    ];
    const index = indexContent(script(elements, 'en', 'interactive'));
    expect(index.sections.map((s) => [s.level, s.text, s.elementIndex, s.sceneIndex])).toEqual([
      [2, 'Act one', 0, 0],
      [1, 'Act two', 3, 1],
    ]);
    expect(index.choices).toEqual([
      { id: elements[2]!.id, text: 'Open the door', scene: elements[1]!.id, target: 'x' },
      { id: elements[4]!.id, text: 'Leave', scene: undefined, target: undefined },
    ]);
    expect(index.scenes.map((s) => s.elementCount)).toEqual([2, 1]);
    expect(index.prologue.elementCount).toBe(1);
  });

  it('opens a scene at every comic page', () => {
    const elements = [el('page', 'Night falls'), el('panel', ''), el('action', 'Rain.'), el('page', '')];
    const index = indexContent(script(elements, 'de', 'comic'));
    expect(index.scenes.map((s) => [s.number, s.headingText, s.heading.location])).toEqual([
      ['1', 'SEITE 1 – Night falls', 'Night falls'],
      ['2', 'SEITE 2', 'SEITE 2'],
    ]);
    expect(index.scenes[1]!.heading).toMatchObject({ prefix: undefined, time: '', timeCategory: 'unknown' });
  });

  it('gives each scene the page its heading begins on', () => {
    const elements = [el('scene_heading', 'INT. A'), el('action', line(1200)), el('scene_heading', 'INT. B'), el('action', 'x')];
    const index = indexContent(script(elements));
    // 1200 words wrap to 100 lines of 12 words: 53 stay on page 1, 47 go on; the second
    // scene fits below them with its space before and the action it keeps with it
    expect(index.pagination.breaks).toMatchObject([{ elementIndex: 1, lineOffset: 53 }]);
    expect(index.scenes.map((s) => s.page)).toEqual([1, 2]);
    expect(index.pagination.lastPageUsed).toBe(47 + 3 + 2);
    expect(index.totals.pages).toBe(Math.round((1 + 52 / 55) * 8) / 8);
  });

  it('uses the locked page starts when an element carries one', () => {
    const elements = [el('scene_heading', 'INT. A'), el('action', 'x'), el('scene_heading', 'INT. B', { pageStart: { page: 3, line: 0 } })];
    const index = indexContent(script(elements));
    expect(index.pagination.labels).toEqual(['1–2', '3']);
    expect(index.scenes.map((s) => s.page)).toEqual([1, 2]);
  });
});

describe('dual dialogue', () => {
  it('sets a dual cue beside the speech before it', () => {
    const elements = [
      el('scene_heading', 'INT. A'),
      el('character', 'NOAH'),
      el('dialogue', line(20)), // 3 lines at 35 columns, 4 at 26
      el('character', 'MIA ^'),
      el('dialogue', 'Yes.'),
      el('action', 'Both stop.'),
    ];
    const index = indexContent(script(elements));
    expect(index.dual).toEqual([{ leftStart: 1, rightStart: 3, end: 5, leftHeight: 1 + 4, rightHeight: 1 + 1 }]);
    expect(index.characters.map((c) => c.name).sort()).toEqual(['MIA', 'NOAH']);
    // heading 1, left side 1 + 5, right side adds nothing, action 1 + 1
    expect(index.totals.lines).toBe(1 + 6 + 2);
    expect(index.scenes[0]!.lines).toBe(9);
  });

  it('takes the dual flag of the element as well as the caret', () => {
    const elements = [el('character', 'NOAH'), el('dialogue', 'a'), el('character', 'MIA', { dual: true }), el('parenthetical', '(x)'), el('dialogue', 'b')];
    const index = indexContent(script(elements));
    expect(index.dual).toEqual([{ leftStart: 0, rightStart: 2, end: 5, leftHeight: 2, rightHeight: 3 }]);
    // the right side is one line taller: its first element carries the difference
    expect(index.totals.lines).toBe(2 + 1);
  });

  it.each<[string, ScriptElement[]]>([
    ['no cue before the dual cue', [el('action', 'Rain.'), el('character', 'MIA ^'), el('dialogue', 'Hi')]],
    ['a dual cue first', [el('character', 'MIA ^'), el('dialogue', 'Hi')]],
    ['a run taller than a page', [el('character', 'NOAH'), el('dialogue', line(300)), el('character', 'MIA ^'), el('dialogue', 'Hi')]],
  ])('makes no run for %s', (_, elements) => {
    expect(indexContent(script(elements)).dual).toEqual([]);
  });

  it('starts no run from the cue of the previous run', () => {
    const elements = [el('character', 'A'), el('dialogue', 'x'), el('character', 'B ^'), el('dialogue', 'y'), el('character', 'C ^'), el('dialogue', 'z')];
    expect(indexContent(script(elements)).dual.map((run) => [run.leftStart, run.end])).toEqual([[0, 4]]);
  });

  it('sets picture and sound side by side in the AV format', () => {
    const elements = [el('scene_heading', 'INT. A'), el('shot', 'Close'), el('action', 'Rain.'), el('character', 'NOAH'), el('dialogue', 'Hi'), el('sound', 'thunder'), el('action', 'End.')];
    const index = indexContent(script(elements, 'en', 'av'));
    expect(index.dual).toEqual([{ leftStart: 1, rightStart: 3, end: 6, leftHeight: 1 + 2, rightHeight: 1 + 1 + 2, columns: true }]);
  });

  it('answers the speech around an element', () => {
    const views = [el('action', 'a'), el('character', 'N'), el('parenthetical', '(x)'), el('dialogue', 'y'), el('lyrics', 'z'), el('action', 'b')].map(elementView);
    expect([0, 1, 2, 3, 4, 5].map((i) => speechCueOf(views, i))).toEqual([undefined, 1, 1, 1, 1, undefined]);
    expect(speechEnd(views, 1)).toBe(5);
    expect(speechEnd(views, 5)).toBe(6);
  });
});

describe('measureElement', () => {
  const measure = (element: ScriptElement, ctx: ScriptContext = context) => measureElement(elementView(element), ctx);

  it.each<[string, ScriptElement, number, number]>([
    ['a cue without its caret', el('character', `${'N'.repeat(38)} ^`), 1, 2],
    ['a dialogue at the full and the column width', el('dialogue', line(12)), 2, 3],
    ['an empty action', el('action', ''), 1, 1],
    ['a section', el('section', 'Act one'), 0, 0],
    ['a note', el('note', 'Later'), 0, 0],
    ['a page break', el('page_break'), 0, 0],
    ['a transition', el('transition', 'CUT TO:'), 1, 1],
  ])('%s', (_, element, lines, dualLines) => {
    const metrics = measure(element);
    expect([metrics.lines, metrics.dualLines]).toEqual([lines, dualLines]);
  });

  it('upper-cases in the locale before wrapping', () => {
    // "ß" upper-cases to "SS": 19 characters become 20 and no longer fit the 19-column cue of a dual column
    const cue = el('character', 'ß'.repeat(19));
    expect(measure(cue).dualLines).toBe(2);
    expect(measure(cue).cueName).toBe('SS'.repeat(19));
  });

  it('uses no column widths in the AV format', () => {
    const av: ScriptContext = { profile: resolveProfile('screenplay-us-letter', 'av'), conventions: conventionsFor('en') };
    const metrics = measure(el('dialogue', line(10)), av);
    expect(metrics.dualLines).toBe(metrics.lines);
  });

  it('reads the heading, the cue name and the dual mark', () => {
    expect(measure(el('scene_heading', 'ext. yard - day')).heading).toMatchObject({ prefix: 'EXT', location: 'YARD' });
    expect(measure(el('character', '@mia (o.s.) ^'))).toMatchObject({ cueName: 'MIA', dualMark: true, words: 3 });
    expect(measure(el('character', '(V.O.)')).cueName).toBeUndefined();
    expect(measure(el('action', 'x ^')).dualMark).toBe(false);
  });
});

describe('elementView', () => {
  it('collects tags once in order of first appearance', () => {
    const view = elementView({ id: 'a', type: 'action', content: [{ text: 'x', tags: ['b', 'a'] }, { text: 'y', tags: ['a', 'c'] }] });
    expect(view).toEqual({ id: 'a', type: 'action', text: 'xy', dual: false, tags: ['b', 'a', 'c'] });
  });

  it('reads images, page starts and page breaks', () => {
    const asset = 'f'.repeat(64);
    expect(elementView({ id: 'i', type: 'image', asset, pixelWidth: 10, pixelHeight: 20, width: 25, caption: '', pageStart: { page: 2, line: 0 } })).toEqual({
      id: 'i',
      type: 'image',
      text: '',
      dual: false,
      pageStart: { page: 2, line: 0 },
      image: { pixelWidth: 10, pixelHeight: 20, width: 25 },
    });
    expect(elementView({ id: 'p', type: 'page_break' })).toEqual({ id: 'p', type: 'page_break', text: '', dual: false });
  });
});

describe('images', () => {
  const letter = pageProfiles['screenplay-us-letter'];

  it.each([
    ['no caption', undefined, 30, 9, 9, 10 - 1],
    ['a one-line caption', 'A map of the town', 30, 9, 9, 10],
  ])('1000 × 500 at half width with %s', (_, caption, width, height, rows, lines) => {
    const metrics = imageMetrics({ pixelWidth: 1000, pixelHeight: 500, width: 50, caption }, letter);
    expect(metrics).toMatchObject({ width, rows, lines });
    expect(metrics.height).toBeCloseTo(height, 9);
  });

  it('shrinks a tall image to the page less its caption', () => {
    const metrics = imageMetrics({ pixelWidth: 100, pixelHeight: 1000, width: 100, caption: 'x' }, letter);
    expect(metrics.height).toBe(54);
    expect(metrics.width).toBeCloseTo(9, 9);
    expect(metrics.lines).toBe(55);
  });

  it('measures an image element with its metrics', () => {
    const asset = 'a'.repeat(64);
    const view = elementView({ id: 'i', type: 'image', asset, pixelWidth: 1000, pixelHeight: 500, width: 50 });
    expect(measureElement(view, context).lines).toBe(9);
    expect(imageAssets([{ id: 'a', type: 'image', asset, pixelWidth: 1, pixelHeight: 1, width: 50 }, { id: 'b', type: 'page_break' }, { id: 'c', type: 'image', asset, pixelWidth: 1, pixelHeight: 1, width: 25 }])).toEqual([asset]);
  });

  it.each<[unknown, number]>([
    [Number.NaN, 50],
    [Infinity, 50],
    ['75', 50],
    [0, 25],
    [37.5, 25],
    [37.6, 50],
    [62.5, 50],
    [90, 100],
    [500, 100],
  ])('nearestImageWidth(%s) is %i', (value, width) => {
    expect(nearestImageWidth(value)).toBe(width);
  });

  it('normalises captions', () => {
    expect(normalizeCaption('  a \n b ')).toBe('a b');
    expect(normalizeCaption('x'.repeat(400))).toHaveLength(300);
    expect(normalizeCaption(42)).toBe('');
  });
});

describe('buildIndex and helpers', () => {
  it('builds the same index from entries as from content', () => {
    const content = script([el('scene_heading', 'INT. A'), el('character', 'NOAH'), el('dialogue', 'Hi')]);
    const entries = content.elements.map((element) => {
      const view = elementView(element);
      return { view, metrics: measureElement(view, context) };
    });
    expect(buildIndex(entries, context)).toEqual(indexContent(content));
    expect(dualRuns(entries, context.profile)).toEqual([]);
  });

  it('finds the item at an element', () => {
    const items = [{ elementIndex: 2 }, { elementIndex: 5 }, { elementIndex: 9 }];
    expect([0, 2, 4, 5, 8, 9, 100].map((i) => itemAtElement(items, i)?.elementIndex)).toEqual([undefined, 2, 2, 5, 5, 9, 9]);
    expect(itemAtElement([], 3)).toBeUndefined();
  });
});

describe('documentSummary', () => {
  it('is a summary the document record accepts', async () => {
    const { documentSummarySchema } = await import('../shell/records');
    const index = indexContent(script([el('scene_heading', 'INT. A'), el('character', 'NOAH'), el('dialogue', line(40))]));
    const summary = documentSummary(index);
    expect(documentSummarySchema.parse(summary)).toEqual(summary);
    expect(summary.pageEstimate * 8).toBe(Math.round(summary.pageEstimate * 8));
  });
});
