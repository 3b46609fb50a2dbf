import { describe, expect, it } from 'vitest';
import { createContent, createElement } from '../../screenplay/content';
import type { ScreenplayContent, ScriptElement } from '../../screenplay/contentSchema';
import { conventionsFor } from '../../screenplay/conventions';
import { indexContent } from '../../screenplay/sceneIndex';
import { resolveProfile } from '../../screenplay/profiles';
import { lineStartOffsets } from '../../screenplay/wrap';
import { gapKey, pageGaps, type GapElement } from './pageGaps';

const profile = resolveProfile('screenplay-a4');

function script(language: 'de' | 'en', elements: [string, string][]): ScreenplayContent {
  const content = createContent('Test', language, 'screenplay-a4');
  content.elements = elements.map(([type, text]) => createElement(type as 'action', text) as ScriptElement);
  return content;
}

const gapElements = (content: ScreenplayContent): GapElement[] =>
  content.elements.map((element) => ({
    type: element.type,
    text: 'content' in element ? element.content.map((run) => run.text).join('') : '',
  }));

const words = (count: number) => Array.from({ length: count }, (_, i) => `Wort${i}`).join(' ');

describe('page gaps', () => {
  it('has only the closing gap for a script without printable lines', () => {
    const content = script('de', [['note', 'Nur eine Notiz']]);
    const index = indexContent(content);
    const gaps = pageGaps(gapElements(content), index.pagination, profile, conventionsFor('de'));
    expect(gaps.gaps).toEqual([]);
    expect(gaps.sheetTop).toBeNull();
    expect(gaps.closing).toEqual({ page: 0, foot: profile.linesPerPage + profile.marginBottom, head: 0, inline: false, footer: [] });
  });

  it.each([
    ['de', 'WEITER', 'ANNA (FORTS.)'],
    ['en', 'MORE', "ANNA (CONT'D)"],
  ] as const)('splits a long speech with its more label and continued cue (%s)', (language, more, continued) => {
    const filler: [string, string][] = Array.from({ length: 12 }, () => ['action', words(20)] as [string, string]);
    const content = script(language, [['scene_heading', 'INT. KÜCHE – NACHT'], ...filler, ['character', 'Anna ^'], ['dialogue', words(90)]]);
    const index = indexContent(content);
    const conventions = conventionsFor(language);
    const pageBreak = index.pagination.breaks.find((entry) => entry.continuesSpeech);
    expect(pageBreak, 'the fixture splits the speech').toBeDefined();
    const gaps = pageGaps(gapElements(content), index.pagination, profile, conventions);
    const placed = gaps.gaps.find((entry) => entry.elementIndex === pageBreak!.elementIndex)!;
    const dialogue = gapElements(content)[pageBreak!.elementIndex]!;
    expect(placed.offset).toBe(lineStartOffsets(dialogue.text, profile.elements.dialogue.width)[pageBreak!.lineOffset]);
    expect(placed.gap).toMatchObject({
      page: 2,
      foot: profile.linesPerPage - pageBreak!.usedBefore + profile.marginBottom,
      head: profile.marginTop + 1,
      more: `(${more})`,
      inline: true,
      footer: [],
    });
    expect(placed.gap.continued).toBe(continued);
    expect(placed.gap.header).toBeUndefined();
  });

  it('starts a page before an element with its space taken off the head, and skips what it cannot place', () => {
    const filler: [string, string][] = Array.from({ length: 30 }, () => ['action', words(8)] as [string, string]);
    const content = script('en', [['scene_heading', 'INT. A – DAY'], ...filler, ['scene_heading', 'EXT. B – NIGHT'], ...filler]);
    const index = indexContent(content);
    const elements = gapElements(content);
    const first = index.pagination.breaks[0]!;
    expect(first.lineOffset).toBe(0);
    const gaps = pageGaps(elements, index.pagination, profile, conventionsFor('en'));
    const type = elements[first.elementIndex]!.type as 'action';
    expect(gaps.gaps[0]).toEqual({
      elementIndex: first.elementIndex,
      lineOffset: 0,
      offset: null,
      gap: {
        page: 2,
        foot: profile.linesPerPage - first.usedBefore + profile.marginBottom,
        head: profile.marginTop - profile.elements[type].spaceBefore,
        inline: false,
        footer: [],
      },
    });
    const noElement = elements.map((element, at) => (at === first.elementIndex ? null : element));
    expect(pageGaps(noElement, index.pagination, profile, conventionsFor('en')).gaps).toHaveLength(index.pagination.breaks.length - 1);
    const missingLine = { ...index.pagination, breaks: [{ ...first, lineOffset: 40 }] };
    expect(pageGaps(elements, missingLine, profile, conventionsFor('en')).gaps).toEqual([]);
  });

  it('carries the header of the starting and the footer of the ending sheet', () => {
    const filler: [string, string][] = Array.from({ length: 70 }, () => ['action', words(8)] as [string, string]);
    const content = script('en', [['scene_heading', 'INT. A – DAY'], ...filler]);
    const index = indexContent(content);
    const bandsOf = (page: number) => ({
      header: page === 1 ? [] : [{ line: 0, column: 58, text: `${page}.` }],
      footer: [{ line: 0, column: 0, text: `foot ${page}` }],
    });
    const gaps = pageGaps(gapElements(content), index.pagination, profile, conventionsFor('en'), bandsOf);
    expect(gaps.sheetTop).toBeNull();
    expect(gaps.gaps[0]!.gap.header).toEqual([{ line: 0, column: 58, text: '2.' }]);
    expect(gaps.gaps[0]!.gap.footer).toEqual([{ line: 0, column: 0, text: 'foot 1' }]);
    expect(gaps.closing.footer).toEqual([{ line: 0, column: 0, text: `foot ${index.pagination.pageCount}` }]);
    const withTop = pageGaps(gapElements(content), index.pagination, profile, conventionsFor('en'), (page) => ({
      header: [{ line: 0, column: 0, text: `top ${page}` }],
      footer: [],
    }));
    expect(withTop.sheetTop).toEqual([{ line: 0, column: 0, text: 'top 1' }]);
  });

  it('keys every field of a gap', () => {
    const gap = { page: 3, foot: 4, head: 6, inline: false, footer: [] };
    const variants = [
      { ...gap, page: 4 },
      { ...gap, label: '3A' },
      { ...gap, foot: 5 },
      { ...gap, head: 7 },
      { ...gap, more: '(MORE)' },
      { ...gap, continued: 'ANNA' },
      { ...gap, inline: true },
      { ...gap, header: [] },
      { ...gap, footer: [{ line: 0, column: 1, text: 'x' }] },
    ];
    const keys = new Set([gap, ...variants].map(gapKey));
    expect(keys.size).toBe(variants.length + 1);
  });
});
