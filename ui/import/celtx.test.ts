// Without a DOM, as in the import's worker.
import { readFileSync } from 'node:fs';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { elementText } from '../screenplay/content';
import type { ScreenplayContent } from '../screenplay/contentSchema';
import { breakdownCategoryOf, celtxPlainText, readCeltx, readCeltxProject } from './celtx';
import { readDocxPackage } from './docx';
import { checkImportResult, ImportFormatError, optionsFor } from './frame';
import { rawZip } from './testing/zipBytes';

const options = optionsFor('en', 'Fallback');
// The fixture holds a broken drawing, which the reader skips with a console warning.
let warn: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  warn.mockRestore();
});
const fixture = (name: string) => new Uint8Array(readFileSync(`${import.meta.dirname}/testing/celtx/${name}`));
const read = async (name: string) => readCeltx(await readCeltxProject(fixture(name)), options);
const brief = (content: ScreenplayContent) =>
  content.elements.map((element) => {
    const out: unknown[] = [element.type, elementText(element)];
    if (element.type === 'scene_heading' && element.scene?.lockedNumber !== undefined) out.push(element.scene.lockedNumber);
    return out;
  });

describe('a Celtx project of three scripts', () => {
  it('reads the scripts in project order as parts, each once, the unreachable one last', async () => {
    const result = checkImportResult(await read('harbour.celtx'));
    expect(result.title).toBe('Harbour Stories');
    expect(result.parts?.map((part) => [part.title, part.document.meta.scriptFormat])).toEqual([
      ['Harbour', undefined],
      ['Quay', 'stageplay'],
      ['Radio', 'audio'],
    ]);
    expect(result.document).toBe(result.parts![0]!.document);
    expect(result.warnings).toEqual(['unknown_paragraphs', 'unknown_title_fields']);
  });

  it('turns the screenplay’s paragraphs into elements with marks, notes, page breaks and locked numbers', async () => {
    const { document } = await read('harbour.celtx');
    expect(brief(document)).toEqual([
      ['scene_heading', 'EXT. HARBOUR - NIGHT', '4A'],
      ['action', 'Hello big world'],
      ['character', 'MIA'],
      ['parenthetical', '(to herself)'],
      ['dialogue', 'It was here.\nI tied it myself.'],
      ['note', 'check the knot'],
      ['page_break', ''],
      ['transition', 'CUT TO:'],
      ['action', 'psst'],
      ['scene_heading', 'INT. SHED - NIGHT', '7'],
      ['action', 'Nets hang low.'],
    ]);
    const runs = (i: number) => (document.elements[i] as { content: unknown }).content;
    expect(runs(1)).toEqual([{ text: 'Hello ' }, { text: 'big', marks: ['bold'] }, { text: ' world' }]);
    expect(runs(10)).toEqual([{ text: 'Nets', marks: ['bold'] }, { text: ' hang ' }, { text: 'low', marks: ['underline'] }, { text: '.' }]);
    expect(document.meta.titlePage).toEqual({
      title: 'Harbour', credit: 'Written by', authors: ['Mia Lund', 'Ana Berg'], source: 'After a story', draftDate: '', contact: 'mia@example.com\n555 0101',
    });
  });

  it('reads the other formats by their columns', async () => {
    const { parts } = await read('harbour.celtx');
    expect(brief(parts![1]!.document)).toEqual([['scene_heading', 'ACT ONE - A QUAY'], ['character', 'MIA'], ['dialogue', 'Who is there?']]);
    expect(parts![1]!.document.meta.titlePage.title).toBe('Quay');
    expect(brief(parts![2]!.document)).toEqual([['sound', 'Waves.'], ['music', 'A slow waltz.'], ['character', 'NARRATOR'], ['dialogue', 'Night.']]);
  });

  it('gathers the cast and the breakdown items once each, and the drawings that have shapes', async () => {
    const { catalog } = await read('harbour.celtx');
    // The blank drawing has no shapes; the broken one is skipped with a console warning.
    expect(warn).toHaveBeenCalledOnce();
    expect(warn).toHaveBeenCalledWith('A Celtx sketch could not be read.', expect.any(ImportFormatError));
    expect(catalog?.sketches).toEqual([{ name: 'Map', shapes: [{ id: expect.any(String), kind: 'line', color: 'ink', width: 3, from: [785, 435], to: [815, 465] }] }]);
    expect({ ...catalog, sketches: undefined }).toEqual({
      sketches: undefined,
      roles: [
        { name: 'Noah', description: 'The ferryman', fullName: 'Noah Berg', function: 'Lead', keywords: 'old, quiet' },
        { name: 'Mia', description: '', fullName: '', function: '', keywords: '' },
      ],
      elements: [
        { category: 'props', name: 'Lantern', description: 'Brass' },
        { category: 'setDressing', name: 'Nets', description: '' },
        { category: 'effects', name: 'Horn', description: '' },
      ],
    });
  });

  it('the body texts of all scripts serve the language guess', async () => {
    const text = celtxPlainText(await readCeltxProject(fixture('harbour.celtx')));
    expect(text).toContain('Who is there?');
    expect(text).toContain('A slow waltz.');
  });
});

describe('single scripts', () => {
  it('a comic numbers its own pages and panels: label-only texts are dropped, the elements kept', async () => {
    const result = await read('comic.celtx');
    expect(result.parts).toBeUndefined();
    expect(result.title).toBeUndefined();
    expect(result.catalog).toBeUndefined();
    expect(result.document.meta.scriptFormat).toBe('comic');
    expect(brief(result.document)).toEqual([
      ['page', ''],
      ['panel', 'Panel two with a dog'],
      ['panel', ''],
      ['dialogue', 'Woof.'],
      ['sound', 'BANG'],
      ['caption', 'Later.'],
      ['action', 'Plain.'],
    ]);
    expect(result.warnings).toEqual([]);
  });

  it('a manifest without documents falls back to the script files by name', async () => {
    const result = await read('unlisted.celtx');
    expect(result.title).toBe('Loose');
    expect(brief(result.document)).toEqual([['scene_heading', 'INT. ROOM - DAY']]);
    expect(result.document.meta.titlePage.title).toBe('Fallback');
  });
});

describe('breakdown categories by element name', () => {
  it.each<[string, string | undefined]>([
    ['SetDressing', 'setDressing'], ['SoundEffects', 'effects'], ['Props', 'props'], ['Costumes', 'wardrobe'], ['HairAndMakeup', 'makeup'],
    ['Livestock', 'animals'], ['VisualEffects', 'vfx'], ['Greenery', 'greenery'], ['Labour', 'labor'], ['CameraGear', 'equipment'], ['Gadget', undefined],
  ])('%s', (name, category) => {
    expect(breakdownCategoryOf(name)).toBe(category);
  });
});

const encode = (text: string) => new TextEncoder().encode(text);
const manifest = (documents: string) =>
  encode(`<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" xmlns:cx="http://celtx.com/NS/v1/">${documents}</rdf:RDF>`);

describe('refusals', () => {
  it.each<[string, Uint8Array, string]>([
    ['no manifest', rawZip([{ name: 'script-a.html', data: encode('<p>x</p>') }]), 'no Celtx project'],
    [
      'a listed script whose file is missing',
      rawZip([{ name: 'project.rdf', data: manifest('<cx:Document cx:localFile="gone.html"><cx:doctype rdf:resource="http://celtx.com/NS/v1/ScriptDocument"/></cx:Document>') }]),
      'no script in the project',
    ],
    ['a manifest that declares entities', rawZip([{ name: 'project.rdf', data: encode('<!DOCTYPE x [<!ENTITY a "b">]><x/>') }]), 'entity declarations'],
  ])('%s', async (_name, bytes, message) => {
    await expect(readCeltxProject(bytes)).rejects.toMatchObject({ reason: 'unreadable', message });
  });

  it('a manifest of more documents than a project holds is refused before it is parsed', async () => {
    const documents = (count: number) =>
      Array.from({ length: count }, (_, i) => `<cx:Document rdf:about="d${i}" cx:localFile="script-${i}.html"><cx:doctype rdf:resource="http://celtx.com/NS/v1/ScriptDocument"/></cx:Document>`).join('');
    await expect(readCeltxProject(rawZip([{ name: 'project.rdf', data: manifest(documents(20000)) }]))).rejects.toMatchObject({ reason: 'too_large', message: 'documents' });
    // At the limit the manifest is read: its scripts are missing here.
    await expect(readCeltxProject(rawZip([{ name: 'project.rdf', data: manifest(documents(1000)) }]))).rejects.toMatchObject({ reason: 'unreadable', message: 'no script in the project' });
  });

  it('Celtx and Word packages whose entries share their bytes are refused by the archive budget', async () => {
    const entries = [
      { name: 'project.rdf', data: encode('<x/>') },
      { name: 'word/document.xml', data: encode('<x/>'), offset: 0 },
    ];
    for (const open of [readCeltxProject, readDocxPackage]) {
      const failure = await open(rawZip(entries)).catch((error: unknown) => error);
      expect(failure).toBeInstanceOf(ImportFormatError);
      expect((failure as Error).message).toBe('ZIP: overlapping entries');
    }
  });
});
