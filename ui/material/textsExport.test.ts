import { describe, expect, it } from 'vitest';
import { textsToMarkdown, textsToPlainText, textsToReport, type RichNode } from './textsExport';
import { hasTool, toolOutput } from '../screenplay/testing/tools';

const text = (value: string, ...marks: string[]): RichNode => ({ type: 'text', text: value, marks: marks.map((type) => ({ type })) });
const br: RichNode = { type: 'hardBreak' };
const p = (...content: RichNode[]): RichNode => ({ type: 'paragraph', content });
const h = (level: number, value: string): RichNode => ({ type: 'heading', attrs: { level }, content: [text(value)] });
const li = (...content: RichNode[]): RichNode => ({ type: 'listItem', content });
const ul = (...items: RichNode[]): RichNode => ({ type: 'bulletList', content: items });
const ol = (start: number | undefined, ...items: RichNode[]): RichNode => ({ type: 'orderedList', attrs: start === undefined ? {} : { start }, content: items });
const quote = (...content: RichNode[]): RichNode => ({ type: 'blockquote', content });
const hr: RichNode = { type: 'horizontalRule' };
const doc = (...content: RichNode[]): RichNode => ({ type: 'doc', content });

const cases: [string, RichNode, string, string][] = [
  ['escapes', doc(p(text('a*b_c`d[e]f\\g'))), 'a\\*b\\_c\\`d\\[e\\]f\\\\g\n', 'a*b_c`d[e]f\\g\n'],
  ['bold outside italic, underline dropped', doc(p(text('x', 'italic', 'bold'), text(' '), text('u', 'underline'))), '***x*** u\n', 'x u\n'],
  ['leading block characters', doc(p(text('- Punkt')), p(text('3. Akt')), p(text('# nicht')), p(text('> auch')), p(text('+ so'))), '\\- Punkt\n\n3\\. Akt\n\n\\# nicht\n\n\\> auch\n\n\\+ so\n', '- Punkt\n\n3. Akt\n\n# nicht\n\n> auch\n\n+ so\n'],
  ['hard breaks', doc(p(text('eins'), br, text('zwei'))), 'eins  \nzwei\n', 'eins\nzwei\n'],
  ['headings', doc(h(1, 'Titel'), h(3, 'Klein'), p(text('Text'))), '# Titel\n\n### Klein\n\nText\n', 'Titel\n\nKlein\n\nText\n'],
  ['a heading without level', doc({ type: 'heading', content: [text('Ohne')] }), '# Ohne\n', 'Ohne\n'],
  [
    'lists from their start',
    doc(ul(li(p(text('a'))), li(p(text('b')))), ol(3, li(p(text('c'))), li(p(text('d'))))),
    '- a\n- b\n\n3. c\n4. d\n',
    '• a\n• b\n\n3. c\n4. d\n',
  ],
  [
    'an item with further paragraphs and a nested list',
    doc(ol(undefined, li(p(text('eins')), p(text('mehr')), ul(li(p(text('tief'))))), li(p(text('zwei'))))),
    '1. eins\n   mehr\n   - tief\n2. zwei\n',
    '1. eins\n   mehr\n   • tief\n2. zwei\n',
  ],
  [
    'a quote containing a list',
    doc(quote(p(text('Zitat')), ul(li(p(text('x'))), li(p(text('y'))))), p(text('danach'))),
    '> Zitat\n>\n> - x\n> - y\n\ndanach\n',
    '    Zitat\n\n    • x\n    • y\n\ndanach\n',
  ],
  ['a nested quote', doc(quote(quote(p(text('tief'))))), '> > tief\n', '        tief\n'],
  ['rules and runs of blank lines', doc(p(), p(), hr, p(), p(text('Ende'))), '---\n\nEnde\n', '* * *\n\nEnde\n'],
  ['code pasted in', doc({ type: 'codeBlock', content: [text('a*b\nc')] }), '```\na*b\nc\n```\n', 'a*b\nc\n'],
];

describe('text exports', () => {
  it.each(cases)('Markdown: %s', (_name, input, markdown) => {
    expect(textsToMarkdown(input)).toBe(markdown);
  });
  it.each(cases)('plain text: %s', (_name, input, _markdown, plain) => {
    expect(textsToPlainText(input)).toBe(plain);
  });

  it('reads back through an independent Markdown parser', () => {
    if (!hasTool('pandoc')) return;
    const markdown = textsToMarkdown(
      doc(h(2, 'Treatment'), p(text('Sie ist '), text('mutig', 'bold'), text(' und 3*4 [x]')), p(text('3. Akt')), ul(li(p(text('Anfang'))), li(p(text('Ende')))), quote(p(text('Zitat')))),
    );
    const html = toolOutput('pandoc', ['-f', 'commonmark', '-t', 'html'], { input: markdown });
    expect(html).toContain('<h2>Treatment</h2>');
    expect(html).toContain('<strong>mutig</strong> und 3*4 [x]');
    expect(html).toContain('<p>3. Akt</p>');
    expect(html).toMatch(/<ul>\s*<li>Anfang<\/li>\s*<li>Ende<\/li>\s*<\/ul>/u);
    expect(html).toMatch(/<blockquote>\s*<p>Zitat<\/p>\s*<\/blockquote>/u);
  });
});

describe('textsToReport', () => {
  it('turns blocks into printed blocks with indents, markers and gaps', () => {
    const report = textsToReport(
      'Exposé',
      'Film · Stand 1. Jan.',
      doc(
        h(1, 'Teil'),
        h(3, 'Klein'),
        p(text('fett', 'bold'), br, text('u', 'underline', 'italic')),
        quote(h(2, 'Im Zitat'), p(text('z'))),
        ol(9, li(p(text('neun'))), li(p(text('zehn')))),
        ul(li(p(text('a')), p(text('weiter')))),
        hr,
      ),
    );
    expect(report.title).toBe('Exposé');
    expect(report.blocks).toEqual([
      { kind: 'heading', text: 'Teil' },
      { kind: 'text', runs: [{ text: 'Klein', marks: ['bold'] }], indent: 0 },
      { kind: 'text', runs: [{ text: 'fett', marks: ['bold'] }, { text: '\n' }, { text: 'u', marks: ['italic', 'underline'] }], indent: 0 },
      { kind: 'text', runs: [{ text: 'Im Zitat', marks: ['bold'] }], indent: 4 },
      { kind: 'text', runs: [{ text: 'z' }], indent: 4 },
      { kind: 'text', runs: [{ text: 'neun' }], indent: 3, marker: '9.', gapAfter: 0 },
      { kind: 'text', runs: [{ text: 'zehn' }], indent: 4, marker: '10.', gapAfter: 1 },
      { kind: 'text', runs: [{ text: 'a' }], indent: 3, marker: '•', gapAfter: 0 },
      { kind: 'text', runs: [{ text: 'weiter' }], indent: 3 },
      { kind: 'rule' },
    ]);
  });
});
