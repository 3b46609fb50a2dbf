import { describe, expect, it, vi } from 'vitest';
import {
  appendRun,
  createContent,
  createElement,
  currentScriptTitle,
  elementText,
  joinMarkedLineBreaks,
  parseContent,
  parseContentInTasks,
  serializeContent,
} from './content';
import { dualOnlyOnCueMessage, type TextRun } from './contentSchema';
import { elementIdAlphabet, newElementId, newUuidV7 } from './ids';

const meta = {
  titlePage: { title: 'T', credit: '', authors: [], source: '', draftDate: '', contact: '' },
  language: 'en',
  formatProfile: 'screenplay-us-letter',
};
const asset = 'a'.repeat(64);

function doc(elements: unknown[], extra: Record<string, unknown> = {}): string {
  return JSON.stringify({ formatVersion: 1, meta, elements, ...extra });
}

describe('parseContent', () => {
  it.each<[string, string, boolean]>([
    ['empty element list', doc([]), true],
    [
      'every shape',
      doc([
        { id: 's', type: 'scene_heading', content: [{ text: 'INT. A', marks: ['bold'], revision: 3, tags: ['t'] }], scene: { lockedNumber: '1', omitted: true, breakdown: { cast: ['Noah'] } }, revised: 2, pageStart: { page: 2, line: 0 } },
        { id: 'c', type: 'character', content: [], dual: true },
        { id: 'x', type: 'section', level: 3, content: [] },
        { id: 'y', type: 'choice', content: [], target: 's' },
        { id: 'p', type: 'page_break' },
        { id: 'i', type: 'image', asset, pixelWidth: 1, pixelHeight: 100000, width: 75, caption: 'c' },
      ]),
      true,
    ],
    ['scene data with a key it does not name', doc([{ id: 's', type: 'scene_heading', content: [], scene: { mood: 'x' } }]), false],
    ['a run with an extra key', doc([{ id: 'a', type: 'action', content: [{ text: 'x', bold: true }] }]), false],
    ['a breakdown with an unknown category', doc([{ id: 's', type: 'scene_heading', content: [], scene: { breakdown: { food: ['x'] } } }]), false],
    ['meta with an extra key', JSON.stringify({ formatVersion: 1, meta: { ...meta, theme: 'x' }, elements: [] }), false],
    ['a top-level extra key', doc([], { comment: 'x' }), false],
    ['dual false on a cue', doc([{ id: 'c', type: 'character', content: [], dual: false }]), false],
    ['null for an optional field', doc([{ id: 'a', type: 'action', content: [], revised: null }]), false],
    ['a scene number locked to 17 characters', doc([{ id: 's', type: 'scene_heading', content: [], scene: { lockedNumber: 'x'.repeat(17) } }]), false],
    ['a scene number locked to 16 characters', doc([{ id: 's', type: 'scene_heading', content: [], scene: { lockedNumber: 'x'.repeat(16) } }]), true],
    ['content on a page break', doc([{ id: 'p', type: 'page_break', content: [] }]), false],
    ['a page start on a page break', doc([{ id: 'p', type: 'page_break', pageStart: { page: 2, line: 0 } }]), false],
    ['a page start on page 1', doc([{ id: 'a', type: 'action', content: [], pageStart: { page: 1, line: 0 } }]), false],
    ['an image width of 60', doc([{ id: 'i', type: 'image', asset, pixelWidth: 1, pixelHeight: 1, width: 60 }]), false],
    ['an upper-case asset id', doc([{ id: 'i', type: 'image', asset: 'A'.repeat(64), pixelWidth: 1, pixelHeight: 1, width: 50 }]), false],
    ['section level 4', doc([{ id: 'x', type: 'section', level: 4, content: [] }]), false],
    ['an id of 65 characters', doc([{ id: 'x'.repeat(65), type: 'action', content: [] }]), false],
    ['an empty id', doc([{ id: '', type: 'action', content: [] }]), false],
    ['33 tags on a run', doc([{ id: 'a', type: 'action', content: [{ text: '', tags: Array.from({ length: 33 }, (_, i) => `t${i}`) }] }]), false],
    ['revision round 100', doc([{ id: 'a', type: 'action', content: [{ text: '', revision: 100 }] }]), false],
    ['a revision date not of the form YYYY-MM-DD', JSON.stringify({ formatVersion: 1, meta: { ...meta, revisions: { rounds: [{ round: 1, date: '2024-1-01' }], tracking: true } }, elements: [] }), false],
    ['an unknown element type', doc([{ id: 'a', type: 'voice', content: [] }]), false],
    ['formatVersion 0', JSON.stringify({ formatVersion: 0, meta, elements: [] }), false],
    ['formatVersion as text', JSON.stringify({ formatVersion: '1', meta, elements: [] }), false],
  ])('%s is valid: %s', (_, text, valid) => {
    const result = parseContent(text);
    expect(result.ok).toBe(valid);
    if (!result.ok) expect(result.code).toBe('invalid_document');
  });

  it('refuses a speaking-together mark on dialogue with its own message on the field', () => {
    const result = parseContent(doc([{ id: 'a', type: 'action', content: [] }, { id: 'd', type: 'dialogue', content: [], dual: true }]));
    expect(result).toEqual({ ok: false, code: 'invalid_document', detail: `elements.1.dual: ${dualOnlyOnCueMessage}` });
  });

  it('lists at most three problems, each with its path', () => {
    const bad = [1, 2, 3, 4].map(() => ({ id: 'a', type: 'action' }));
    const result = parseContent(doc(bad));
    expect(result.ok).toBe(false);
    if (result.ok) return;
    const problems = result.detail.split('; ');
    expect(problems).toHaveLength(3);
    expect(problems.map((p) => p.split(':')[0])).toEqual(['elements.0.content', 'elements.1.content', 'elements.2.content']);
  });

  it('reports a newer format before checking the rest', () => {
    expect(parseContent('{"formatVersion": 2, "meta": 5}')).toEqual({ ok: false, code: 'unsupported_version', detail: 'formatVersion 2' });
    expect(parseContent('{"formatVersion": 1.5}')).toEqual({ ok: false, code: 'unsupported_version', detail: 'formatVersion 1.5' });
  });

  it.each(['', '{', 'undefined', "{'a': 1}"])('refuses %j as invalid JSON', (text) => {
    const result = parseContent(text);
    expect(result.ok).toBe(false);
    if (!result.ok) {
      expect(result.code).toBe('invalid_json');
      expect(result.detail).not.toBe('');
    }
  });

  it('gives repeated ids new ones and keeps the first occurrence', () => {
    const result = parseContent(doc(['a', 'b', 'a', 'a'].map((id) => ({ id, type: 'action', content: [{ text: id }] }))));
    expect(result.ok).toBe(true);
    if (!result.ok) return;
    expect(result.repairedIds).toBe(2);
    const ids = result.document.elements.map((e) => e.id);
    expect(ids.slice(0, 2)).toEqual(['a', 'b']);
    expect(new Set(ids).size).toBe(4);
    for (const id of ids.slice(2)) expect(id).toMatch(/^[0-9A-Za-z]{12}$/);
    expect(result.document.elements.map((e) => elementText(e))).toEqual(['a', 'b', 'a', 'a']);
  });

  it('round-trips through compact JSON without white space', () => {
    const text = doc([{ id: 'a', type: 'action', content: [{ text: 'Hello world' }] }]);
    const result = parseContent(text);
    if (!result.ok) throw new Error(result.detail);
    expect(result.repairedIds).toBe(0);
    const written = serializeContent(result.document);
    expect(written).toBe(JSON.stringify(JSON.parse(text)));
    expect(parseContent(written)).toEqual(result);
  });
});

describe('parseContentInTasks', () => {
  const many = (n: number, extra: Record<string, unknown> = {}) => Array.from({ length: n }, (_, i) => ({ id: `e${i}`, type: 'action', content: [{ text: `line ${i}` }], ...extra }));
  const broken = many(200);
  broken[150] = { id: 'e150', type: 'action', content: [{ text: 'x', bold: true }] } as never;
  it.each<[string, string]>([
    ['a long script', doc(many(300))],
    ['an empty element list', doc([])],
    ['repeated ids across batches', doc([...many(100), ...many(100)])],
    ['an invalid element past the first batches', doc(broken)],
    ['meta with an extra key', JSON.stringify({ formatVersion: 1, meta: { ...meta, theme: 'x' }, elements: many(100) })],
    ['a newer format', '{"formatVersion": 2, "meta": 5}'],
    ['elements that are no list', doc([], { elements: 5 })],
    ['elements that are an object', doc([], { elements: { a: [1, 2] } })],
    ['elements that are text', doc([], { elements: 'x'.repeat(5000) })],
    ['a list instead of an object', '[1, 2]'],
    ['a text instead of an object', JSON.stringify('y'.repeat(5000))],
    ['invalid JSON', '{'],
  ])('answers as parseContent for %s, one batch a task', async (_, text) => {
    let tasks = 0;
    const sliced = await parseContentInTasks(text, async () => void (tasks += 1), 0);
    const whole = parseContent(text);
    // Fresh ids for repeated ones differ between two parses; their number and places do not.
    if (sliced.ok && whole.ok && whole.repairedIds > 0) {
      expect(sliced.repairedIds).toBe(whole.repairedIds);
      expect(sliced.document.elements.map((e) => elementText(e))).toEqual(whole.document.elements.map((e) => elementText(e)));
    } else expect(sliced).toEqual(whole);
    if (text.length > 10_000 && whole.ok) expect(tasks).toBeGreaterThan(2);
  });

  it.each([
    ['an invalid element near the end', () => doc([...many(3000), { id: 'x', type: 'action', content: 5 }])],
    ['elements that are a long text', () => doc([], { elements: 'z'.repeat(200_000) })],
    ['a long text instead of an object', () => JSON.stringify('z'.repeat(200_000))],
    ['a cut long script', () => doc(many(3000)).slice(0, -10)],
  ])('refuses %s without reading the whole text a second time', async (_, make) => {
    const text = make();
    const parse = vi.spyOn(JSON, 'parse');
    try {
      const sliced = await parseContentInTasks(text, async () => undefined, 0);
      expect(sliced.ok).toBe(false);
      expect(parse.mock.calls.filter(([read]) => typeof read === 'string' && read.length > 10_000)).toHaveLength(1);
    } finally {
      parse.mockRestore();
    }
  });
});

describe('new content', () => {
  it.each([
    [undefined, 'scene_heading', false],
    ['screenplay', 'scene_heading', false],
    ['stageplay', 'scene_heading', true],
    ['comic', 'page', true],
  ] as const)('format %s starts with %s (format kept: %s)', (format, start, kept) => {
    const content = createContent('Title', 'de', 'screenplay-a4', format);
    expect(content.elements).toHaveLength(1);
    expect(content.elements[0]).toMatchObject({ type: start, content: [] });
    expect('scriptFormat' in content.meta).toBe(kept);
    expect(content.meta.titlePage).toEqual({ title: 'Title', credit: '', authors: [], source: '', draftDate: '', contact: '' });
    expect(parseContent(serializeContent(content)).ok).toBe(true);
  });

  it('creates elements with one run only for non-empty text', () => {
    expect(createElement('action', 'x').content).toEqual([{ text: 'x' }]);
    expect(createElement('action', '').content).toEqual([]);
  });
});

describe('runs', () => {
  it('stores marks in canonical order without repeats and merges equal neighbours', () => {
    const runs: TextRun[] = [];
    appendRun(runs, 'a', ['underline', 'bold', 'bold']);
    appendRun(runs, 'b', ['bold', 'underline']);
    appendRun(runs, '', ['italic']);
    expect(runs).toEqual([{ text: 'ab', marks: ['bold', 'underline'] }]);
  });

  it('starts a new run when the revision differs, and never copies tags', () => {
    const runs: TextRun[] = [{ text: 'a', revision: 2, tags: ['t'] }];
    appendRun(runs, 'x');
    appendRun(runs, 'y', [], 2);
    expect(runs).toEqual([{ text: 'a', revision: 2, tags: ['t'] }, { text: 'x' }, { text: 'y', revision: 2 }]);
    const tagged: TextRun[] = [{ text: 'a', tags: ['t'] }];
    appendRun(tagged, 'b');
    expect(tagged).toEqual([{ text: 'ab', tags: ['t'] }]);
  });

  it.each<[string, TextRun[], TextRun[]]>([
    ['bold, breaks, bold', [{ text: 'A', marks: ['bold'] }, { text: '\n\n' }, { text: 'B', marks: ['bold'] }], [{ text: 'A\n\nB', marks: ['bold'] }]],
    ['bold, break, italic', [{ text: 'A', marks: ['bold'] }, { text: '\n' }, { text: 'B', marks: ['italic'] }], [{ text: 'A', marks: ['bold'] }, { text: '\n' }, { text: 'B', marks: ['italic'] }]],
    ['plain, break, plain', [{ text: 'A' }, { text: '\n' }, { text: 'B' }], [{ text: 'A' }, { text: '\n' }, { text: 'B' }]],
    ['bold, break and text, bold', [{ text: 'A', marks: ['bold'] }, { text: '\nx' }, { text: 'B', marks: ['bold'] }], [{ text: 'A', marks: ['bold'] }, { text: '\nx' }, { text: 'B', marks: ['bold'] }]],
    ['a break at the end', [{ text: 'A', marks: ['bold'] }, { text: '\n' }], [{ text: 'A', marks: ['bold'] }, { text: '\n' }]],
  ])('joinMarkedLineBreaks: %s', (_, runs, joined) => {
    const before = structuredClone(runs);
    expect(joinMarkedLineBreaks(runs)).toEqual(joined);
    expect(runs).toEqual(before);
  });
});

describe('ids', () => {
  it('makes element ids of 12 characters from the alphabet', () => {
    const ids = new Set(Array.from({ length: 200 }, newElementId));
    expect(ids.size).toBe(200);
    for (const id of ids) {
      expect(id).toHaveLength(12);
      for (const char of id) expect(elementIdAlphabet).toContain(char);
    }
  });

  it('makes version 7 UUIDs that carry the time', () => {
    const time = 0x0123456789ab;
    const id = newUuidV7(time);
    expect(id).toMatch(/^01234567-89ab-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(newUuidV7(time + 1) > newUuidV7(time)).toBe(true);
  });
});

describe('currentScriptTitle', () => {
  it('follows the project while the title page reads the title the script was made with', () => {
    const cases: [string, string, string | undefined, string, string][] = [
      ['made with the project, renamed since', 'Pilot', 'Pilot', ' Pilot Night ', 'Pilot Night'],
      ['not renamed', 'Pilot', 'Pilot', 'Pilot', 'Pilot'],
      ['a title of its own on the page', ' Der Fährmann ', 'Pilot', 'Pilot Night', 'Der Fährmann'],
      ['an empty page', '  ', 'Pilot', 'Pilot Night', 'Pilot Night'],
      ['no document known', 'Pilot', undefined, 'Pilot Night', 'Pilot'],
      ['no project title', 'Pilot', 'Pilot', '', 'Pilot'],
      ['neither', '', undefined, ' ', ''],
    ];
    for (const [name, page, document, project, expected] of cases) expect([name, currentScriptTitle(page, document, project)]).toEqual([name, expected]);
  });
});
