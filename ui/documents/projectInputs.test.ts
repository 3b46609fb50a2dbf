import { describe, expect, it } from 'vitest';
import { parseContent } from '../screenplay/content';
import { createProjectInputSchema, type ProjectKind } from '../shell/records';
import {
  filmProjectInput,
  fitImportedDocument,
  importedSeriesInput,
  isValidTitle,
  newEpisodeScreenplay,
  newSeriesInput,
  normalizeTitle,
} from './projectInputs';

const contentOf = (json: string) => {
  const parsed = parseContent(json);
  if (!parsed.ok) throw new Error('content does not parse');
  return parsed.document;
};

describe('titles', () => {
  it.each<[string, string, boolean]>([
    ['  Der   lange\tWeg \n', 'Der lange Weg', true],
    ['\u00a0\u2003', '', false],
    ['', '', false],
    ['x'.repeat(200), 'x'.repeat(200), true],
    [` ${'x'.repeat(200)} `, 'x'.repeat(200), true],
    ['x'.repeat(201), 'x'.repeat(201), false],
    ['😀'.repeat(101), '😀'.repeat(101), false],
  ])('%j normalizes to %j (valid: %s)', (text, normalized, valid) => {
    expect(normalizeTitle(text)).toBe(normalized);
    expect(isValidTitle(text)).toBe(valid);
  });
});

describe('project inputs', () => {
  it.each<[ProjectKind, 'de' | 'en', 'screenplay-a4' | 'screenplay-us-letter']>([
    ['feature', 'de', 'screenplay-a4'],
    ['short', 'en', 'screenplay-us-letter'],
  ])('a new %s film has one document "main" with the normalized title', (kind, language, format) => {
    const input = filmProjectInput('  Nacht  zug ', kind, language, format);
    expect(createProjectInputSchema.parse(input)).toEqual(input);
    expect(input).toMatchObject({ title: 'Nacht zug', kind, logline: '', structure: { type: 'film', documentKey: 'main' } });
    expect(input.documents.map((d) => [d.key, d.title, d.contentVersion])).toEqual([['main', 'Nacht zug', 1]]);
    const content = contentOf(input.documents[0]!.contentJson);
    expect(content.meta).toMatchObject({ language, formatProfile: format, titlePage: { title: 'Nacht zug' } });
    expect(content.meta.scriptFormat).toBeUndefined();
  });

  it('passes a script format other than screenplay into the content', () => {
    const input = filmProjectInput('Bühne', 'feature', 'de', 'screenplay-a4', 'stageplay');
    expect(contentOf(input.documents[0]!.contentJson).meta.scriptFormat).toBe('stageplay');
  });

  it.each<[string, string]>([
    ['', 'Serie'],
    ['  Pilot ', 'Serie – Pilot'],
  ])('a new series with first episode %j has one s1e1 document titled %j on its title page', (episode, titlePage) => {
    const input = newSeriesInput(' Serie ', 'series', 'de', 'screenplay-a4', episode);
    expect(createProjectInputSchema.parse(input)).toEqual(input);
    expect(input.documents.map((d) => d.key)).toEqual(['s1e1']);
    expect(input.structure).toEqual({
      type: 'series',
      seasons: [{ number: 1, title: '', episodes: [{ number: 1, title: episode.trim(), documentKey: 's1e1' }] }],
    });
    expect(contentOf(input.documents[0]!.contentJson).meta.titlePage.title).toBe(titlePage);
  });

  it('numbers imported episodes in order and keys them by season and episode', () => {
    const content = newEpisodeScreenplay('S', '', 'en', 'screenplay-us-letter');
    const input = importedSeriesInput('S', 'miniseries', [
      { title: 'A', content },
      { title: 'B', content },
    ]);
    expect(input.documents.map((d) => [d.key, d.title])).toEqual([
      ['s1e1', 'A'],
      ['s1e2', 'B'],
    ]);
  });

  it('fits an imported document: an empty title is filled, an existing one stays', () => {
    const empty = newEpisodeScreenplay('', '', 'en', 'screenplay-us-letter');
    const fitted = fitImportedDocument(empty, 'Neu', 'de', 'screenplay-a4');
    expect(fitted.meta).toMatchObject({ language: 'de', formatProfile: 'screenplay-a4', titlePage: { title: 'Neu' } });
    const named = newEpisodeScreenplay('Alt', '', 'en', 'screenplay-us-letter');
    expect(fitImportedDocument(named, 'Neu', 'de', 'screenplay-a4').meta.titlePage.title).toBe('Alt');
  });
});
