import { describe, expect, it, vi } from 'vitest';
import { createTextService } from '../../i18n/textService';
import { run, writeTemp } from '../../export/testing/pdfTools';
import type { SaveFileOutcome, SaveFileRequest } from '../../shell/platformAdapter';
import type { WritingRecord } from '../writingRecord';
import type { Proof, ProofStamp } from './records';
import { saveWritingProofReport, utcText } from './report';

const key = 'p1/d1';
const stamp = (i: number): ProofStamp => ({
  id: `s${i}`,
  projectId: 'p1',
  documentId: 'd1',
  hash: i.toString(16).padStart(64, 'a'),
  words: 1200 + i,
  characters: 6500 + i,
  receivedAt: `2026-05-01T10:${String(i % 60).padStart(2, '0')}:00.000Z`,
});
// Created at noon local time on 2 May: the record's 3 May is left out.
const createdAt = new Date(2026, 4, 2, 12).toISOString();
const proof = (extra: Partial<Proof> = {}): Proof => ({
  id: 'pr1',
  projectId: 'p1',
  documentId: 'd1',
  url: 'https://proof.example.invalid/p/pr1',
  title: 'Nachtzug',
  author: 'Ada <b>Autorin</b>',
  createdAt,
  stamps: [stamp(1), stamp(2)],
  ...extra,
});
const record: WritingRecord = {
  [key]: { '2026-05-01': [1200, 300, 1, 300, 0, 40], '2026-05-02': [600, 0, 0, 0, 900, 10], '2026-05-03': [5, 0, 0, 0, 0, 0] },
};

async function report(input: Proof, stored: WritingRecord = record) {
  const t = (await createTextService('de')).t;
  const save = vi.fn<(request: SaveFileRequest) => Promise<SaveFileOutcome>>(async () => ({ saved: true, fileName: 'x.pdf' }));
  await saveWritingProofReport({ proof: input, record: stored, scriptKey: key, t, locale: 'de', language: 'de', formatProfile: 'screenplay-a4', platform: { saveFile: save } });
  const [request] = save.mock.calls[0]!;
  const path = writeTemp(request.data);
  expect(run('qpdf', ['--check', path]).status).toBe(0);
  const text = run('pdftotext', ['-layout', path, '-']).stdout;
  // Paragraphs wrap: sentences are looked for in the text with its white space runs joined.
  return { request, text: `${text}\n${text.replace(/\s+/gu, ' ')}` };
}

describe('the writing proof report', { timeout: 60_000 }, () => {
  it('shows the fields, the days up to the cut-off, the sum, the shares and the numbered stamps', async () => {
    const { request, text } = await report(proof());
    expect(request.suggestedName).toBe('Schreibnachweis Nachtzug.pdf');
    expect(request.title).toBe('Schreibnachweis als PDF speichern');
    for (const expected of [
      'SCHREIBNACHWEIS',
      'Nachweis:',
      'https://proof.example.invalid/p/pr1',
      'Konto:',
      'Ada <b>Autorin</b>',
      '01.05.2026 – 02.05.2026',
      'Summe',
      '1.800',
      'Von 3.000 Zeichen, die hinzukamen, sind 60 % getippt, 10 % eingefügt und 30 % importiert. Gelöscht wurden 50 Zeichen.',
      '2026-05-01 10:01:00 UTC · 1.201 Wörter · 6.501 Zeichen',
      stamp(2).hash,
      'Seite 1 von',
    ])
      expect(text).toContain(expected);
    expect(text).not.toContain('03.05.2026');
    expect(text).toMatch(/1\.\s+2026-05-01 10:01:00 UTC/);
    expect(text).toMatch(/2\.\s+2026-05-01 10:02:00 UTC/);
  });

  it('without a title names the record by its id, and a created time that is no time lists every day', async () => {
    const { request, text } = await report(proof({ title: null, author: null, createdAt: 'gestern' }));
    expect(request.suggestedName).toBe('Schreibnachweis pr1.pdf');
    expect(text).toContain('Nachweis pr1');
    expect(text).toContain('gestern');
    expect(text).toContain('03.05.2026');
    expect(text).not.toContain('Drehbuch:');
    expect(text).not.toContain('Konto:');
  });

  it('says so when there are no stamps and nothing was measured', async () => {
    const { text } = await report(proof({ stamps: [] }), {});
    expect(text).toContain('Für dieses Drehbuch hat der Server keine Zeitstempel.');
    expect(text).toContain('Für dieses Drehbuch hat dieses Gerät nichts gemessen.');
  });

  it('gives the deletions alone when nothing came in', async () => {
    const { text } = await report(proof(), { [key]: { '2026-05-01': [0, 0, 0, 0, 0, 7] } });
    expect(text).toContain('Auf diesem Gerät kam nichts hinzu. Gelöscht wurden 7 Zeichen.');
  });

  it('lets many stamps flow over several pages', async () => {
    const { text } = await report(proof({ stamps: Array.from({ length: 40 }, (_, i) => stamp(i + 1)) }));
    expect(text).toContain('Seite 2 von 3');
    expect(text).toContain('Seite 3 von 3');
    expect(text).toContain(stamp(40).hash);
  });

  it.each([
    ['2024-05-01T12:34:56.789Z', '2024-05-01 12:34:56 UTC'],
    ['2024-05-01T14:34:56+02:00', '2024-05-01 12:34:56 UTC'],
    ['kein Zeitpunkt', 'kein Zeitpunkt'],
  ])('writes %s as %s', (time, text) => {
    expect(utcText(time)).toBe(text);
  });
});
