// @vitest-environment jsdom
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { elementText } from '../screenplay/content';
import type { ScriptElement } from '../screenplay/contentSchema';
import { todayIso } from '../screenplay/revisions';
import { writeFdx } from '../export/fdx';
import { el, script as content } from '../screenplay/testing/scripts';
import type { FormatProfile, ScriptLanguage } from '../screenplay/contentSchema';
import { fdxGuessText, readFdx } from './fdx';
import { optionsFor, parseXml } from './frame';
import { readXml, type XmlElement } from './xml';

const xml = (text: string) => parseXml(new TextEncoder().encode(text));
const script = (paragraphs: string, extra = '') => xml(`<FinalDraft><Content>${paragraphs}</Content>${extra}</FinalDraft>`);
const read = (document: Document) => readFdx(document, optionsFor('en', 'Fallback'));

function brief(element: ScriptElement): unknown[] {
  const out: unknown[] = [element.type, elementText(element)];
  if (element.type === 'scene_heading' && element.scene !== undefined) out.push(element.scene);
  if ('dual' in element && element.dual) out.push('dual');
  return out;
}

describe('the element fixture', () => {
  const result = read(parseXml(readFileSync(`${import.meta.dirname}/testing/elements.fdx`)));
  const elements = result.document.elements;

  it('maps every paragraph', () => {
    expect(elements.map(brief)).toEqual([
      ['scene_heading', 'INT. KITCHEN - NIGHT', { synopsis: 'They meet.\nRain.', lockedNumber: '5' }],
      ['action', 'Loud and soft.\nNext line.'],
      ['centered', 'THE END'],
      ['transition', 'CUT TO:'],
      ['centered', 'centred general'],
      ['character', 'Noah'],
      ['parenthetical', '(beat)'],
      ['dialogue', 'Changed twice zero hundred'],
      ['dialogue', 'Hi'],
      ['action', 'odd'],
      ['scene_heading', 'EXT. YARD - DAY', { lockedNumber: '5A' }],
      ['character', 'ANA'],
      ['dialogue', 'Yes.'],
      ['character', 'BEN', 'dual'],
      ['dialogue', 'No.'],
      ['character', 'ANA'],
      ['dialogue', 'Alone.'],
      ['lyrics', 'La la'],
      ['shot', 'CLOSE ON'],
      ['centered', 'ACT TWO'],
      ['action', 'ANA, BEN'],
      ['dialogue', ''],
      ['note', 'Check this'],
    ]);
    expect(result.warnings).toEqual(['unknown_paragraphs', 'notes_at_end']);
  });

  it('keeps emphasis and revisions', () => {
    expect(elements[1]!.type === 'action' && elements[1]!.content).toEqual([
      { text: 'Loud', marks: ['bold'] },
      { text: ' and ' },
      { text: 'soft', marks: ['italic', 'underline'] },
      { text: '.\nNext line.' },
    ]);
    expect(elements[7]!.type === 'dialogue' && elements[7]!.content).toEqual([
      { text: 'Changed', revision: 3 },
      { text: ' twice', revision: 7 },
      { text: ' zero hundred' },
    ]);
    expect(result.document.meta.revisions).toEqual({ rounds: [{ round: 3, date: todayIso() }, { round: 7, date: todayIso() }], tracking: false });
  });

  it('reads the title page blocks', () => {
    expect(result.document.meta.titlePage).toEqual({
      title: 'The Kitchen', credit: 'Written by', authors: ['Ana Autor', 'Ben Autor'], source: '', draftDate: 'Draft 2', contact: 'ana@example.org\n555 1234',
    });
  });
});

describe('title page alignments', () => {
  const page = (...paragraphs: [string | null, string][]) =>
    read(
      script(
        '',
        `<TitlePage><Content>${paragraphs
          .map(([alignment, text]) => `<Paragraph${alignment === null ? '' : ` Alignment="${alignment}"`}><Text>${text}</Text></Paragraph>`)
          .join('')}</Content></TitlePage>`,
      ),
    ).document.meta.titlePage;

  it('keeps every paragraph whatever its alignment', () => {
    expect(
      page(
        ['Center', 'Harbour'],
        ['Full', 'Ana Autor'],
        ['Full', 'Hafenstraße 1'],
        [null, 'ana@example.org'],
        ['Left', '+49 30 1234'],
        ['Justified', 'Agentur Nord'],
        ['Right', 'Draft 3'],
      ),
    ).toMatchObject({ title: 'Harbour', contact: 'Ana Autor\nHafenstraße 1\nana@example.org\n+49 30 1234\nAgentur Nord', draftDate: 'Draft 3' });
  });

  it.each<[string, [string | null, string][], Record<string, string>]>([
    [
      'a note above the contact, the date at the right',
      [['Center', 'Harbour'], ['Left', 'Second draft.'], ['Left', 'Mara Lund'], ['Left', 'mara@example.com'], ['Right', '3 March 2026']],
      { source: 'Second draft.', contact: 'Mara Lund\nmara@example.com', draftDate: '3 March 2026' },
    ],
    [
      'a labelled note under the contact',
      [['Center', 'Harbour'], ['Left', 'Mara Lund'], ['Left', 'mara@example.com'], ['Left', 'Notes: for the cast only'], ['Right', 'Draft 3']],
      { source: 'Notes: for the cast only', contact: 'Mara Lund\nmara@example.com', draftDate: 'Draft 3' },
    ],
    [
      'the only draft at the left, above the contact',
      [['Center', 'Harbour'], ['Left', 'Second draft'], ['Left', 'Mara Lund'], ['Left', '+49 30 1234567']],
      { source: '', contact: 'Mara Lund\n+49 30 1234567', draftDate: 'Second draft' },
    ],
  ])('keeps %s on the title page and out of the contact', (_name, paragraphs, fields) => {
    expect(page(...paragraphs)).toMatchObject(fields);
  });
});

describe('capitals, page breaks and numbers', () => {
  it('upper-cases by element settings only where the geometry is not upper case already', () => {
    const settings = '<ElementSettings Type="Action"><FontSpec Style="Bold+AllCaps"/></ElementSettings>';
    const document = script('<Paragraph Type="Action"><Text>straße</Text></Paragraph><Paragraph Type="Dialogue"><Text Style="AllCaps">yes</Text></Paragraph><Paragraph Type="Dialogue"><Text>no</Text></Paragraph>', settings);
    expect(read(document).document.elements.map(brief)).toEqual([['action', 'STRASSE'], ['dialogue', 'YES'], ['dialogue', 'no']]);
  });

  it('adds page breaks before later new-page paragraphs only', () => {
    const settings = '<ElementSettings Type="Shot"><ParagraphSpec StartsNewPage="Yes"/></ElementSettings>';
    const paragraphs = '<Paragraph Type="Action" StartsNewPage="Yes"><Text>a</Text></Paragraph><Paragraph Type="Action" StartsNewPage="Yes"><Text>b</Text></Paragraph><Paragraph Type="Shot"><Text>C</Text></Paragraph>';
    expect(read(script(paragraphs, settings)).document.elements.map((e) => e.type)).toEqual(['action', 'page_break', 'action', 'page_break', 'shot']);
  });

  it.each<[string[], (string | undefined)[], string[]]>([
    [['1', '2', '3'], [undefined, undefined, undefined], []],
    [['5', '5A', ''], ['5', '5A', undefined], []],
    [['1', 'X'.repeat(20), '3'], ['1', undefined, '3'], ['scene_numbers_dropped']],
  ])('scene numbers %j', (numbers, locked, warnings) => {
    const paragraphs = numbers.map((n) => `<Paragraph Type="Scene Heading" Number="${n}"><Text>INT. A</Text></Paragraph>`).join('');
    const result = read(script(paragraphs));
    expect(result.document.elements.map((e) => (e.type === 'scene_heading' ? e.scene?.lockedNumber : 'x'))).toEqual(locked);
    expect(result.warnings).toEqual(warnings);
  });
});

describe('refusals', () => {
  it.each(['<Script><Content/></Script>', '<FinalDraft><TitlePage/></FinalDraft>'])('%s is no Final Draft script', (text) => {
    expect(() => read(xml(text))).toThrowError(expect.objectContaining({ reason: 'unreadable', message: 'no Final Draft script' }));
  });

  it('gives the fallback title and one empty heading for an empty script', () => {
    const { document } = read(script(''));
    expect(document.meta.titlePage.title).toBe('Fallback');
    expect(document.elements.map(brief)).toEqual([['scene_heading', '']]);
  });
});

describe('the own XML reader', () => {
  it('gives the same result as the DOM parser on the element fixture', () => {
    const bytes = readFileSync(`${import.meta.dirname}/testing/elements.fdx`);
    const withoutIds = (document: Document | XmlElement) => {
      const result = readFdx(document, optionsFor('en', 'Fallback'));
      return { ...result, document: { ...result.document, elements: result.document.elements.map(({ id: _id, ...rest }) => rest) } };
    };
    expect(withoutIds(readXml(bytes))).toEqual(withoutIds(parseXml(bytes)));
    expect(fdxGuessText(readXml(bytes))).toBe(fdxGuessText(parseXml(bytes)));
  });
});

describe('the paper comes from the page layout', () => {
  const layout = (size: string) => `<PageLayout><PageSize ${size}/></PageLayout>`;
  const heading = '<Paragraph Type="Scene Heading"><Text>INT. A</Text></Paragraph>';
  it.each<[string, string, ScriptLanguage, FormatProfile]>([
    ['A4 of another program in an English script', 'Height="11.69" Width="8.26"', 'en', 'screenplay-a4'],
    ['A4 as we write it', 'Height="11.69" Width="8.27"', 'en', 'screenplay-a4'],
    ['Letter in a German script', 'Height="11.00" Width="8.50"', 'de', 'screenplay-us-letter'],
    ['Letter a little off, within the tolerance', 'Height="11.10" Width="8.40"', 'de', 'screenplay-us-letter'],
    ['A4 turned on its side', 'Height="8.27" Width="11.69"', 'en', 'screenplay-a4'],
    ['Legal, no paper of ours: the language', 'Height="14.00" Width="8.50"', 'de', 'screenplay-a4'],
    ['just outside the tolerance: the language', 'Height="11.69" Width="8.00"', 'en', 'screenplay-us-letter'],
    ['a size that is no number: the language', 'Height="tall" Width="8.27"', 'en', 'screenplay-us-letter'],
    ['a decimal comma', 'Height="11,69" Width="8,27"', 'en', 'screenplay-a4'],
  ])('%s', (_name, size, language, profile) => {
    const document = readFdx(script(heading, layout(size)), optionsFor(language, 'F')).document;
    expect(document.meta.formatProfile).toBe(profile);
    expect(document.meta.language).toBe(language);
  });

  it.each<[ScriptLanguage, FormatProfile]>([
    ['de', 'screenplay-a4'],
    ['en', 'screenplay-us-letter'],
  ])('without a page layout a %s script gets %s', (language, profile) => {
    expect(readFdx(script(heading), optionsFor(language, 'F')).document.meta.formatProfile).toBe(profile);
  });

  it.each<[FormatProfile, ScriptLanguage, string]>([
    ['screenplay-a4', 'en', 'Height="11.69" Width="8.27"'],
    ['screenplay-us-letter', 'de', 'Height="11.00" Width="8.50"'],
  ])('our own FDX of a %s script in %s says its paper and reads back on it', (profile, language, size) => {
    const source = content([el('scene_heading', 'INT. KITCHEN - DAY'), el('action', 'Rain.')], { language, profile });
    const written = writeFdx(source);
    expect(written).toContain(`<PageSize ${size}/>`);
    // The script's language would give the other paper: the file's own wins.
    expect(readFdx(parseXml(new TextEncoder().encode(written)), optionsFor(language, 'F')).document.meta.formatProfile).toBe(profile);
  });
});
