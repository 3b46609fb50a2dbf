import { afterAll, describe, expect, it } from 'vitest';
import type { HeaderFooter } from '../screenplay/headerFooter';
import type { ScreenplayContent, ScriptElement } from '../screenplay/contentSchema';
import { el, image, sampleScreenplay, script } from '../screenplay/testing/scripts';
import { hasTool, runTool, scratchFolder, toolOutput } from '../screenplay/testing/tools';
import { writeFdx, type FdxOptions } from './fdx';
import { exportFormat } from './registry';

const available = hasTool('xmllint');
const scratch = scratchFolder('fdx');
afterAll(() => scratch.dispose());

let written = 0;
/** Writes the script, checks that it is well-formed XML and answers a function that runs XPath on it. */
function fdx(content: ScreenplayContent, options: FdxOptions = {}) {
  const text = writeFdx(content, { date: '2026-03-09', ...options });
  written += 1;
  const path = scratch.file(`script-${written}.fdx`, text);
  const lint = runTool('xmllint', ['--noout', path]);
  expect(lint.stderr).toBe('');
  expect(lint.status).toBe(0);
  const xpath = (expression: string) => toolOutput('xmllint', ['--xpath', expression, path]).trim();
  /** The values of the attribute nodes the expression selects, in document order. */
  const values = (expression: string) => [...xpath(expression).matchAll(/\w+="([^"]*)"/g)].map((match) => match[1]!);
  const number = (expression: string) => Number(xpath(expression));
  return { text, xpath, values, number };
}

describe.skipIf(!available)('writeFdx, checked with xmllint', () => {
  it('writes the paragraph types, the scene numbers, the synopsis and one dual block for the sample script', () => {
    const { values, xpath, number, text } = fdx(sampleScreenplay());
    expect(text.startsWith('<?xml version="1.0" encoding="UTF-8" standalone="no" ?>\n<FinalDraft DocumentType="Script" Template="No" Version="4">\n')).toBe(true);
    expect(text.endsWith('</FinalDraft>\n')).toBe(true);
    expect(values('/FinalDraft/Content/Paragraph/@Type')).toEqual([
      'Scene Heading',
      'Action',
      'Character',
      'Parenthetical',
      'Dialogue',
      // The speeches of MIA and the dual NOAH form one block, written as one paragraph without a type.
      'Character',
      'Dialogue',
      'Lyric',
      'Transition',
      'Scene Heading',
      'Action',
    ]);
    // The locked number and, after it, the number the next heading shows.
    expect(values('/FinalDraft/Content/Paragraph[@Type="Scene Heading"]/@Number')).toEqual(['12A', '12B']);
    expect(xpath('string(/FinalDraft/Content/Paragraph[1]/SceneProperties/Summary/Paragraph/Text)')).toBe('Noah returns.');
    expect(values('/FinalDraft/Content/Paragraph[1]/SceneProperties/Summary/Paragraph/@RightIndent')).toEqual(['1.39']);
    expect(number('count(/FinalDraft/Content/Paragraph/DualDialogue)')).toBe(1);
    expect(values('//DualDialogue/Paragraph/@Type')).toEqual(['Character', 'Dialogue', 'Character', 'Dialogue']);
    expect(values('/FinalDraft/Content/Paragraph[last()]/@Alignment')).toEqual(['Center']);
    expect(xpath('string(//Paragraph[@Type="Action"][1]/Text[@Style="Bold"])')).toBe('screams');
  });

  it('writes text styles, revision ids, a cue without its caret, escaping and dropped characters', () => {
    const { values, xpath, text } = fdx(
      script([
        el('action', '', {
          content: [
            { text: 'all', marks: ['underline', 'bold', 'italic'] },
            { text: 'changed', revision: 2 },
            { text: 'a\u0001<b> & "c" \'d\'' },
          ],
        }),
        el('character', 'ANNA'),
        el('dialogue', 'Eins.'),
        el('character', 'MUTTER ^'),
        el('dialogue', 'Zwei.'),
      ]),
    );
    expect(values('//Paragraph[@Type="Action"]/Text/@Style')).toEqual(['Bold+Italic+Underline']);
    expect(values('//Paragraph[@Type="Action"]/Text/@RevisionID')).toEqual(['2']);
    expect(xpath('string(//Paragraph[@Type="Action"]/Text[3])')).toBe('a<b> & "c" \'d\'');
    expect(text).toContain('<Text>a&lt;b&gt; &amp; &quot;c&quot; \'d\'</Text>');
    expect(xpath('string(//DualDialogue/Paragraph[@Type="Character"][2])')).toBe('MUTTER');
    // A paragraph without runs still has one Text element.
    expect(fdx(script([el('action', '')])).number('count(//Content/Paragraph/Text)')).toBe(1);
  });

  it.each<[string, ScriptElement[], string[]]>([
    ['drops a page break before the first paragraph', [el('page_break'), el('action', 'A'), el('action', 'B')], ['', '']],
    ['sets one new page for two breaks in a row', [el('action', 'A'), el('page_break'), el('page_break'), el('action', 'B')], ['', 'Yes']],
    ['keeps a break across elements that are not written', [el('action', 'A'), el('page_break'), el('note', 'n'), el('section', 's'), el('action', 'B')], ['', 'Yes']],
    [
      'puts a new page on a dual block',
      [el('action', 'A'), el('page_break'), el('character', 'ANNA'), el('dialogue', 'Eins.'), el('character', 'BEN', { dual: true }), el('dialogue', 'Zwei.')],
      ['', 'Yes'],
    ],
  ])('%s', (_, elements, expected) => {
    const { xpath, number } = fdx(script(elements));
    const count = number('count(/FinalDraft/Content/Paragraph)');
    const flags = Array.from({ length: count }, (__, i) => xpath(`string(/FinalDraft/Content/Paragraph[${i + 1}]/@StartsNewPage)`));
    expect(flags).toEqual(expected);
  });

  it('writes the column pairs of the AV format as plain paragraphs, not as dual dialogue', () => {
    const av = script([el('shot', 'TOTALE'), el('action', 'Der Raum.'), el('character', 'ANNA'), el('dialogue', 'Hallo.')], { format: 'av' });
    const { values, number } = fdx(av);
    expect(number('count(//DualDialogue)')).toBe(0);
    expect(values('/FinalDraft/Content/Paragraph/@Type')).toEqual(['Shot', 'Action', 'Character', 'Dialogue']);
  });

  it('writes the number every heading shows, counted or locked', () => {
    const heading = (text: string, lockedNumber?: string) => el('scene_heading', text, lockedNumber === undefined ? {} : { scene: { lockedNumber } });
    const counted = script([heading('INT. A - DAY'), el('action', 'Rain.'), heading('EXT. B - NIGHT'), heading('INT. C - DAY')]);
    expect(fdx(counted).values('/FinalDraft/Content/Paragraph[@Type="Scene Heading"]/@Number')).toEqual(['1', '2', '3']);
    const locked = script([heading('INT. A - DAY', '1'), heading('INT. B - DAY', '1A'), heading('EXT. C - NIGHT')]);
    expect(fdx(locked).values('/FinalDraft/Content/Paragraph[@Type="Scene Heading"]/@Number')).toEqual(['1', '1A', '1B']);
  });

  it.each([
    ['screenplay-us-letter', ['11.00', '8.50']],
    ['screenplay-a4', ['11.69', '8.27']],
  ] as const)('writes the paper of the %s profile', (profile, size) => {
    const { values, number } = fdx(script([el('action', 'A')], { profile }));
    expect(number('count(/FinalDraft/PageLayout/PageSize)')).toBe(1);
    expect(values('/FinalDraft/PageLayout/PageSize/@*')).toEqual(size);
  });

  it('leaves out notes, sections and pictures', () => {
    const { number } = fdx(script([el('section', 'Akt'), el('note', 'n'), image('b'.repeat(64)), el('action', 'A')]));
    expect(number('count(/FinalDraft/Content/Paragraph)')).toBe(1);
  });

  it('writes the nine standard element settings from the US Letter profile', () => {
    const { values } = fdx(sampleScreenplay());
    expect(values('/FinalDraft/ElementSettings/@Type')).toEqual([
      'General',
      'Scene Heading',
      'Action',
      'Character',
      'Parenthetical',
      'Dialogue',
      'Transition',
      'Shot',
      'Lyric',
    ]);
    const spec = (type: string, attribute: string) => values(`/FinalDraft/ElementSettings[@Type="${type}"]/ParagraphSpec/@${attribute}`)[0];
    const style = (type: string) => values(`/FinalDraft/ElementSettings[@Type="${type}"]/FontSpec/@Style`)[0];
    expect([spec('Action', 'LeftIndent'), spec('Action', 'RightIndent'), spec('Action', 'SpaceBefore')]).toEqual(['1.50', '7.50', '12']);
    expect([spec('Character', 'LeftIndent'), spec('Character', 'RightIndent'), spec('Character', 'SpaceBefore')]).toEqual(['3.70', '7.50', '12']);
    expect([spec('Dialogue', 'LeftIndent'), spec('Dialogue', 'RightIndent'), spec('Dialogue', 'SpaceBefore')]).toEqual(['2.50', '6.00', '0']);
    expect([spec('Scene Heading', 'SpaceBefore'), spec('Transition', 'Alignment')]).toEqual(['24', 'Right']);
    expect([style('Scene Heading'), style('Lyric'), style('Action')]).toEqual(['AllCaps', 'Italic', '']);
    expect(values('/FinalDraft/ElementSettings[@Type="Lyric"]/Behavior/@*')).toEqual(['Dialogue', 'Action', ';']);
    expect(values('/FinalDraft/ElementSettings[@Type="Shot"]/Behavior/@*')).toEqual(['Scene Heading', 'Action', '7']);
    expect(values('/FinalDraft/ElementSettings[@Type="General"]/FontSpec/@Font')).toEqual(['Courier Final Draft']);
  });

  it('adds the settings of the custom types a script uses, with the geometry of its format and profile', () => {
    const audio = script([el('scene_heading', 'INT. STUDIO - DAY'), el('sound', 'Donner'), el('music', 'Geige')], { format: 'audio', profile: 'screenplay-a4' });
    const { values, xpath } = fdx(audio);
    expect(values('/FinalDraft/ElementSettings/@Type').slice(9)).toEqual(['Sound', 'Music']);
    expect(values('/FinalDraft/Content/Paragraph/@Type')).toEqual(['Scene Heading', 'Sound', 'Music']);
    // A4 has a left margin of 14 columns; the audio format indents sounds by 18 over 42 columns.
    expect(values('/FinalDraft/ElementSettings[@Type="Sound"]/ParagraphSpec/@LeftIndent')).toEqual(['3.20']);
    expect(values('/FinalDraft/ElementSettings[@Type="Sound"]/ParagraphSpec/@RightIndent')).toEqual(['7.40']);
    expect(xpath('string(/FinalDraft/ElementSettings[@Type="Music"]/FontSpec/@Style)')).toBe('Italic+AllCaps');
    expect(values('/FinalDraft/ElementSettings[@Type="Music"]/Behavior/@Shortcut')).toEqual(['']);
  });

  it('writes the standard header with the page number and an empty footer without a model', () => {
    const { values, number, xpath } = fdx(sampleScreenplay());
    expect(values('/FinalDraft/HeaderAndFooter/@*')).toEqual(['1', 'Yes', 'No', 'No', 'Yes']);
    expect(number('count(/FinalDraft/HeaderAndFooter/Header/Paragraph[@Alignment="Right"]/DynamicLabel[@Type="Page #"])')).toBe(1);
    expect(xpath('string(/FinalDraft/HeaderAndFooter/Header/Paragraph/Text)')).toBe('.');
    expect(values('/FinalDraft/HeaderAndFooter/Header/Paragraph/Text/@Font')).toEqual(['Courier Final Draft']);
    expect(values('/FinalDraft/HeaderAndFooter/Footer/Paragraph/@Alignment')).toEqual(['Right']);
  });

  it('writes a header and footer model with its fields filled in', () => {
    const model: HeaderFooter = {
      header: { left: '{title}', center: '', right: 'Seite {page} von {pages}' },
      footer: { left: '', center: '{revision}', right: '  ' },
      firstPage: true,
    };
    const german = script([el('scene_heading', 'INNEN. KÜCHE – TAG')], { language: 'de', titlePage: { title: ' Der Kessel ' } });
    const { values, xpath, number } = fdx(german, { headerFooter: model, date: '2026-03-09' });
    // The footer's only non-blank part expands to nothing: it counts as visible and prints empty.
    expect(values('/FinalDraft/HeaderAndFooter/@*')).toEqual(['1', 'Yes', 'Yes', 'Yes', 'Yes']);
    expect(values('/FinalDraft/HeaderAndFooter/Header/Paragraph/@Alignment')).toEqual(['Left', 'Right']);
    expect(xpath('string(/FinalDraft/HeaderAndFooter/Header/Paragraph[1])')).toBe('Der Kessel');
    expect(values('/FinalDraft/HeaderAndFooter/Header/Paragraph[2]/*/@Type')).toEqual(['Page #']);
    expect(xpath('concat("[", /FinalDraft/HeaderAndFooter/Header/Paragraph[2]/Text[1], "]")')).toBe('[Seite ]');
    expect(xpath('concat("[", /FinalDraft/HeaderAndFooter/Header/Paragraph[2]/Text[2], "]")')).toBe('[ von 1]');
    expect(values('/FinalDraft/HeaderAndFooter/Footer/Paragraph/@Alignment')).toEqual(['Center']);
    expect(xpath('concat("[", /FinalDraft/HeaderAndFooter/Footer/Paragraph, "]")')).toBe('[]');
    expect(number('count(/FinalDraft/HeaderAndFooter/Footer/Paragraph/Text)')).toBe(1);

    const dated = fdx(german, { headerFooter: { ...model, header: { left: '', center: '{date}', right: '' }, footer: { left: '', center: '', right: '' }, firstPage: false } });
    expect(dated.values('/FinalDraft/HeaderAndFooter/@*')).toEqual(['1', 'Yes', 'No', 'No', 'No']);
    // The date is written in the script language's form: German day, month and year with full stops.
    expect(dated.xpath('string(/FinalDraft/HeaderAndFooter/Header/Paragraph)')).toBe('09.03.2026');
    expect(dated.values('/FinalDraft/HeaderAndFooter/Footer/Paragraph/@Alignment')).toEqual(['Right']);
    // 60 one-line actions take 119 lines: three pages of 55.
    const long = fdx(script(Array.from({ length: 60 }, (_, i) => el('action', `Zeile ${i}`))), { headerFooter: { ...model, header: { left: '{pages}', center: '', right: '' } } });
    expect(long.xpath('string(/FinalDraft/HeaderAndFooter/Header/Paragraph)')).toBe('3');
    const english = fdx(script([el('action', 'A')]), { headerFooter: { header: { left: '{date}', center: '', right: '' }, footer: { left: '', center: '', right: '' }, firstPage: false } });
    expect(english.xpath('string(/FinalDraft/HeaderAndFooter/Header/Paragraph)')).toBe('03/09/2026');
  });

  it('puts the title on line 20 after 14 empty paragraphs and ends the bottom block on line 58', () => {
    const content = script([el('action', 'A')], {
      titlePage: { title: 'Der Kessel', authors: ['Ada Stone', ''], source: 'nach einer Idee', draftDate: '2. Fassung', contact: 'Ada\n\nada@example.org' },
    });
    const { values, xpath, number } = fdx(content);
    const paragraphs = '/FinalDraft/TitlePage/Content/Paragraph';
    // One paragraph per line from the top margin (line 6) to line 58.
    expect(number(`count(${paragraphs})`)).toBe(58 - 6 + 1);
    expect(number(`count(${paragraphs}[position() <= 14][string-length(.) = 0])`)).toBe(14);
    expect(xpath(`string(${paragraphs}[15])`)).toBe('Der Kessel');
    expect(values(`${paragraphs}[15]/@Alignment | ${paragraphs}[15]/Text/@Style`)).toEqual(['Center', 'AllCaps']);
    // Three empty lines, the default credit, one empty line, the author, one empty line, the source.
    expect([19, 21, 23].map((i) => xpath(`string(${paragraphs}[${i}])`))).toEqual(['Written by', 'Ada Stone', 'nach einer Idee']);
    expect([51, 52, 53].map((i) => xpath(`string(${paragraphs}[${i}])`))).toEqual(['2. Fassung', 'Ada', 'ada@example.org']);
    expect(values(`${paragraphs}[51]/@Alignment | ${paragraphs}[53]/@Alignment`)).toEqual(['Right', 'Left']);
    expect(values(`${paragraphs}[1]/@LeftIndent | ${paragraphs}[1]/@RightIndent`)).toEqual(['1.50', '7.50']);

    expect(fdx(script([el('action', 'A')], { titlePage: { title: '  ', authors: ['Ada'] } })).number('count(/FinalDraft/TitlePage)')).toBe(0);
    const plain = fdx(script([el('action', 'A')], { titlePage: { title: 'Solo' } }));
    expect(plain.number('count(/FinalDraft/TitlePage/Content/Paragraph)')).toBe(15);
  });

  it('writes the revision sets and the more and continued labels of the script language', () => {
    const tracking = script([el('action', 'A')], {
      language: 'de',
      revisions: { rounds: [{ round: 1, date: '2026-01-01' }, { round: 10, date: '2026-02-01' }], tracking: true },
    });
    const { values } = fdx(tracking);
    expect(values('/FinalDraft/Revisions/@*')).toEqual(['10', '7.75', 'Yes', 'Active', 'No', 'No', 'No']);
    expect(values('/FinalDraft/Revisions/Revision/@Color')).toEqual(['#C2E0FF', '#FFC2E0']);
    expect(values('/FinalDraft/Revisions/Revision/@Name')).toEqual(['Blau', 'Doppel-Rosa']);
    expect(values('/FinalDraft/Revisions/Revision[2]/@*')).toEqual(['#FFC2E0', 'No', '10', '*', 'Doppel-Rosa', '']);
    expect(values('/FinalDraft/MoresAndContinueds/DialogueBreaks/@DialogueBottom | /FinalDraft/MoresAndContinueds/DialogueBreaks/@DialogueTop')).toEqual(['(WEITER)', '(FORTS.)']);

    const paused = fdx(script([el('action', 'A')], { revisions: { rounds: [{ round: 1, date: '2026-01-01' }], tracking: false } }));
    expect(paused.values('/FinalDraft/Revisions/@ActiveSet | /FinalDraft/Revisions/@RevisionMode')).toEqual(['0', 'No']);
    expect(paused.values('/FinalDraft/MoresAndContinueds/DialogueBreaks/@DialogueTop')).toEqual(["(CONT'D)"]);
    expect(paused.values('/FinalDraft/MoresAndContinueds/SceneBreaks/@*')).toEqual(['No', '(CONTINUED)', 'No', 'CONTINUED:', 'No']);
    expect(fdx(script([el('action', 'A')])).number('count(/FinalDraft/Revisions)')).toBe(0);
  });

  it('is the Final Draft entry of the export menu, as UTF-8 without a byte-order mark, with the header model', async () => {
    const bytes = await exportFormat('fdx')!.render(script([el('action', 'Grüße')], { titlePage: { title: 'Menü' } }), {
      sceneNumbers: false,
      creator: 'Quillhaven',
      headerFooter: { header: { left: '{title}', center: '', right: '' }, footer: { left: '', center: '', right: '' }, firstPage: false },
    });
    expect([...bytes.subarray(0, 5)]).toEqual([...new TextEncoder().encode('<?xml')]);
    const path = scratch.file('menu.fdx', bytes);
    expect(toolOutput('xmllint', ['--xpath', 'string(/FinalDraft/HeaderAndFooter/Header/Paragraph)', path]).trim()).toBe('Menü');
    expect(toolOutput('xmllint', ['--xpath', 'string(/FinalDraft/Content/Paragraph)', path]).trim()).toBe('Grüße');
  });
});
