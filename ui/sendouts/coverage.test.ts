import { beforeAll, describe, expect, it } from 'vitest';
import { exportDocumentPdf } from '../export/printed';
import { run, writeTemp } from '../export/testing/pdfTools';
import { createTextService } from '../i18n/textService';
import { resolveProfile } from '../screenplay/profiles';
import { averageText, coverageAverage, coverageDocument, coverageEntries, entryOfRecipient, readerName } from './coverage';
import type { Coverage, Sendout, SendoutRecipient } from './records';

const form = (change: Partial<Coverage> = {}): Coverage => ({
  logline: 'Eine Fähre, ein Sturm.',
  synopsis: 'Zwei Fremde auf der letzten Fahrt.\r\nDann Nebel.',
  scores: { premise: 4, characters: null, structure: 5, dialogue: null, originality: 3 },
  verdict: 'consider',
  strengths: 'Dialoge',
  weaknesses: '',
  comment: 'Gern wieder.',
  ...change,
});
const recipient = (email: string, name: string, coverage?: Coverage): SendoutRecipient => ({
  email,
  name,
  status: coverage ? 'reviewed' : 'open',
  note: '',
  answeredAt: coverage ? '2026-05-02T09:30:00Z' : null,
  ...(coverage ? { coverage } : {}),
});
const sendout = (id: string, kind: Sendout['kind'], recipients: SendoutRecipient[], withdrawn = false): Sendout => ({
  id,
  kind,
  projectId: 'p1',
  title: `Fassung ${id}`,
  createdAt: '2026-05-01T10:00:00Z',
  expiresAt: '2026-05-31T10:00:00Z',
  withdrawn,
  recipients,
});

let t: (key: string, options?: Record<string, unknown>) => string;
beforeAll(async () => {
  const texts = await createTextService('de');
  t = (key, options) => texts.t(key, options ?? {});
});

describe('coverageEntries', () => {
  it('takes coverage send-outs only, withdrawn ones too, and the recipients with a form', () => {
    const groups = coverageEntries([
      sendout('1', 'approval', [recipient('a@b.de', 'A', form())]),
      sendout('2', 'coverage', [recipient('a@b.de', 'Ada', form()), recipient('b@b.de', 'Bea')], true),
      sendout('3', 'revision', [recipient('a@b.de', 'A', form())]),
    ]);
    expect(groups.map((group) => [group.sendout.id, group.entries.map((entry) => entry.key)])).toEqual([['2', ['2/a@b.de']]]);
  });

  it('gives two recipients of one address the first one’s form', () => {
    const first = form({ verdict: 'recommend' });
    const [group] = coverageEntries([sendout('1', 'coverage', [recipient('a@b.de', 'Ada', first), recipient('a@b.de', 'Zweite', form({ verdict: 'pass' }))])]);
    expect(entryOfRecipient(group!.entries, 'a@b.de')?.coverage.verdict).toBe('recommend');
  });
});

describe('averages and names', () => {
  it.each([
    [{ premise: 4, characters: null, structure: 5, dialogue: null, originality: 3 }, 4, '4,0', '4.0'],
    [{ premise: 1, characters: 2, structure: null, dialogue: null, originality: null }, 1.5, '1,5', '1.5'],
    [{ premise: null, characters: null, structure: null, dialogue: null, originality: null }, null, null, null],
  ] as const)('%o', (scores, average, german, english) => {
    const value = coverageAverage(scores);
    expect(value).toBe(average);
    if (value !== null) expect([averageText(value, 'de-DE'), averageText(value, 'en-US')]).toEqual([german, english]);
  });

  it.each([
    [' Ada ', 'a@b.de', 'Ada'],
    ['   ', 'a@b.de', 'a@b.de'],
  ])('reads %j as the reader', (name, email, expected) => {
    expect(readerName({ name, email })).toBe(expected);
  });
});

describe('coverageDocument', () => {
  const [group] = coverageEntries([
    sendout('1', 'coverage', [recipient('ada@b.de', 'Ada', form()), recipient('bea@b.de', '  ', form({ logline: '   ', verdict: 'pass' }))]),
  ]);
  const entries = group!.entries;

  it('prints one form alone, without overview and heading', () => {
    const { document, fileName } = coverageDocument(entries.slice(0, 1), 'Die Fähre', t, 'de-DE');
    expect(fileName).toBe('Coverage – Fassung 1 – Ada');
    expect(document.subtitle).toBe('„Fassung 1“ · Ada');
    expect(document.blocks.map((block) => block.kind)).not.toContain('heading');
    expect(document.blocks.map((block) => block.kind)).not.toContain('table');
  });

  it('prints all forms with an overview, the legend and a rule between forms', () => {
    const { document, fileName } = coverageDocument(entries, 'Die Fähre', t, 'de-DE');
    expect(fileName).toBe('Coverage – Die Fähre');
    expect(document.subtitle).toBe('„Die Fähre“ · 2 Bögen');
    expect(document.blocks.filter((block) => block.kind === 'heading').map((block) => (block as { text: string }).text)).toEqual(['Übersicht', 'Ada', 'bea@b.de']);
    expect(document.blocks.filter((block) => block.kind === 'rule')).toHaveLength(1);
  });

  it.each([
    ['one form', 1],
    ['all forms', 2],
  ])('writes %s as a PDF that the tools read', async (_name, count) => {
    const { document } = coverageDocument(entries.slice(0, count), 'Die Fähre', t, 'de-DE');
    const bytes = await exportDocumentPdf(document, resolveProfile('screenplay-a4'), 'portrait', { title: 'Coverage', author: '', creator: 'Quillhaven', language: 'de-DE' }, (page, pages) => t('reports.page', { page, pages }));
    const path = writeTemp(bytes);
    expect(run('qpdf', ['--check', path]).status).toBe(0);
    const text = run('pdftotext', ['-layout', path, '-']).stdout;
    expect(text).toContain('Seite 1 von');
    expect(text).toContain('Eine Fähre, ein Sturm.');
    expect(text).toMatch(/Zwei Fremde auf der letzten Fahrt\.\n\s*Dann Nebel\./u);
    expect(text).not.toMatch(/\r/u);
    expect(text).toMatch(/Gesamturteil:\s+Prüfen/u);
    expect(text).toMatch(/Schnitt:\s+4,0/u);
    if (count === 2) {
      expect(text).toMatch(/Ada\s+Prüfen\s+4 – 5 – 3\s+4,0/u);
      expect(text).toContain('Noten von 1 bis 5: Prämisse, Figuren, Struktur, Dialog, Originalität.');
      // The second form's blank logline is left out: the logline shows once.
      expect(text.match(/Logline/gu)).toHaveLength(1);
    }
  });
});
