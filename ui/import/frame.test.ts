// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { DOMParser as XmlDomParser } from '@xmldom/xmldom';
import type { SceneHeadingElement } from '../screenplay/contentSchema';
import { readFileSync } from 'node:fs';
import {
  checkImportResult,
  decodeText,
  guessScriptLanguage,
  ImportFormatError,
  isCreditLine,
  lockImportedSceneNumbers,
  numberUnlockedScenes,
  optionsFor,
  parseXml,
  titleFromFile,
  titlePageFromBlocks,
} from './frame';
import { ImportInput, importExtensions, readerForFile, readImport } from './registry';
import { readXml } from './xml';

vi.mock('./xml', async (original) => {
  const actual = await original<typeof import('./xml')>();
  return { ...actual, readXml: vi.fn(actual.readXml) };
});

const heading = (): SceneHeadingElement => ({ id: Math.random().toString(36).slice(2), type: 'scene_heading', content: [] });

afterEach(() => {
  vi.restoreAllMocks();
});

describe('reader lookup and fallback titles', () => {
  it.each([
    ['Script.FDX', 'fdx', 'Script'],
    ['.fountain', 'fountain', '.fountain'],
    ['notes.spmd', 'fountain', 'notes'],
    ['my_first__script.v2.fountain', 'fountain', 'my first script.v2'],
    ['README', undefined, 'README'],
    ['draft.docx', 'docx', 'draft'],
    ['Scan.PDF', 'pdf', 'Scan'],
    ['pages.txt', 'text', 'pages'],
    ['Harbour.celtx', 'celtx', 'Harbour'],
  ])('%s', (name, format, title) => {
    expect(readerForFile(name)?.format).toBe(format);
    expect(titleFromFile(name)).toBe(title);
  });

  it('lists the extensions of the built readers in registry order', () => {
    expect(importExtensions).toEqual(['fdx', 'celtx', 'docx', 'fountain', 'spmd', 'pdf', 'txt']);
  });
});

describe('language guess and decoding', () => {
  it.each([
    ['Der Hund und die Katze. Not really.', 'de'],
    ['Xyz qrs.', 'en'],
    ['INNEN. KÜCHE - NACHT', 'de'],
    ['The night is dark. CUT TO:', 'en'],
    ['thecut tonight', 'en'],
  ])('%s is %s', (text, language) => {
    expect(guessScriptLanguage(text)).toBe(language);
  });

  it('reads UTF-8 strictly and falls back to Windows-1252', () => {
    expect(decodeText(new TextEncoder().encode('Straße “x”'))).toBe('Straße “x”');
    expect(decodeText(new Uint8Array([0x53, 0x74, 0x72, 0x61, 0xdf, 0x65, 0x20, 0x93, 0x78, 0x94]))).toBe('Straße “x”');
  });
});

describe('parseXml', () => {
  it('refuses entity declarations before the parser sees the text', () => {
    const parse = vi.spyOn(XmlDomParser.prototype, 'parseFromString');
    const bytes = readFileSync(`${import.meta.dirname}/testing/billion-laughs.fdx`);
    expect(() => parseXml(bytes)).toThrowError(expect.objectContaining({ name: 'ImportFormatError', reason: 'unreadable', message: 'entity declarations' }));
    expect(parse).not.toHaveBeenCalled();
  });

  it.each(['<FinalDraft><Content>', 'plain text', ''])('refuses %j as no XML', (text) => {
    expect(() => parseXml(new TextEncoder().encode(text))).toThrowError('no XML');
  });

  it('parses a well-formed document', () => {
    expect(parseXml(new TextEncoder().encode('<a><b/></a>')).documentElement.nodeName).toBe('a');
  });
});

describe('title page from blocks', () => {
  it.each([
    [[['Die', 'Reise'], ['Drehbuch von'], ['Ana', 'Ben'], ['nach einem Roman'], ['von X']], 'Die Reise', 'Drehbuch von', ['Ana', 'Ben'], 'nach einem Roman\nvon X'],
    [[['Title'], ['Ana']], 'Title', '', ['Ana'], ''],
    [[], 'Fallback', '', [], ''],
    [[['']], 'Fallback', '', [], ''],
  ])('%j', (centred, title, credit, authors, source) => {
    const page = titlePageFromBlocks(centred, ['a@b.c', '555'], ['May 1', '2026'], 'Fallback');
    expect(page).toEqual({ title, credit, authors, source, draftDate: 'May 1 2026', contact: 'a@b.c\n555' });
  });

  it.each([
    ['Written by', true],
    ['screenplay', true],
    ['  Story and characters', true],
    ['Ein Film von :', true],
    ['by', true],
    ['Storyboard', false],
    ['Nearby', false],
    ['Anna Vonberg', false],
  ])('%j is a credit line: %s', (text, credit) => {
    expect(isCreditLine(text)).toBe(credit);
  });
});

describe('lockImportedSceneNumbers', () => {
  it.each([
    [['1', '2', '3'], 3, [undefined, undefined, undefined], false],
    [['1', '2', '2A'], 3, ['1', '2', '2A'], false],
    [['1', '3', '4'], 3, ['1', '3', '4'], false],
    [['1', '2'], 3, ['1', '2', undefined], false],
    [['1', 'X'.repeat(17), '3'], 3, ['1', undefined, '3'], true],
  ])('%j of %i headings', (numbers, count, locked, dropped) => {
    const headings = Array.from({ length: count }, heading);
    const entries = numbers.map((number, i) => ({ heading: headings[i]!, number }));
    expect(lockImportedSceneNumbers(entries, count)).toBe(dropped);
    expect(headings.map((h) => h.scene?.lockedNumber)).toEqual(locked);
  });
});

describe('reading through the registry', () => {
  it('refuses a result the content schema would not store', () => {
    const result = { document: { formatVersion: 1, meta: {}, elements: [] }, warnings: [] } as never;
    expect(() => checkImportResult(result)).toThrow(ImportFormatError);
  });

  it('parses an FDX input once for the guess and the read, with the own XML reader', async () => {
    vi.mocked(readXml).mockClear();
    const dom = vi.spyOn(XmlDomParser.prototype, 'parseFromString');
    const input = new ImportInput(new TextEncoder().encode('<FinalDraft><Content><Paragraph Type="Action"><Text>Die Tür ist zu.</Text></Paragraph></Content></FinalDraft>'));
    const reader = readerForFile('a.fdx')!;
    const language = await reader.guessLanguage(input);
    const result = await readImport(reader, input, optionsFor(language, 'a'));
    expect(language).toBe('de');
    expect(result.document.meta.formatProfile).toBe('screenplay-a4');
    expect(result.document.elements.map((e) => e.type)).toEqual(['action']);
    expect(readXml).toHaveBeenCalledTimes(1);
    expect(dom).not.toHaveBeenCalled();
  });
});

describe('numberUnlockedScenes', () => {
  it.each<[string, (string | undefined)[], (string | undefined)[]]>([
    ['nothing locked stays automatic', [undefined, undefined], [undefined, undefined]],
    ['everything locked stays', ['5', '5A'], ['5', '5A']],
    ['one forced number among position numbers', [undefined, undefined, '3B', undefined], ['1', '2', '3B', '4']],
    ['a position the file gave elsewhere stays unlocked', ['2', undefined, undefined], ['2', undefined, '3']],
    ['numbers out of order', [undefined, '10', undefined], ['1', '10', '3']],
    ['numbers that come out as 1 to n are left automatic', ['1', undefined, '3'], [undefined, undefined, undefined]],
  ])('%s', (_case, given, locked) => {
    const headings = given.map((number) => ({ ...heading(), ...(number === undefined ? {} : { scene: { lockedNumber: number } }) }) as SceneHeadingElement);
    numberUnlockedScenes([...headings, { id: 'actionAAAAAA', type: 'action', content: [] }]);
    expect(headings.map((h) => h.scene?.lockedNumber)).toEqual(locked);
  });
});
