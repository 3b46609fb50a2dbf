/**
 * The coverage forms that came back: the entries of the project's coverage send-outs, their
 * averages and reader names, and the printed document of one form or of all of them.
 */
import type { PrintBlock, PrintDocument } from '../export/printed';
import { coverageScoreNames, type Coverage, type Sendout } from './records';

export type CoverageEntry = {
  /** The send-out's id, "/", the recipient's address. */
  key: string;
  title: string;
  name: string;
  email: string;
  answeredAt: string | null;
  coverage: Coverage;
};
export type CoverageSendout = { sendout: Sendout; entries: CoverageEntry[] };

type Translate = (key: string, options?: Record<string, unknown>) => string;

/** Every coverage send-out, withdrawn ones too, with the recipients that handed in a form. */
export function coverageEntries(sendouts: readonly Sendout[]): CoverageSendout[] {
  return sendouts
    .filter((sendout) => sendout.kind === 'coverage')
    .map((sendout) => ({
      sendout,
      entries: sendout.recipients.flatMap((recipient) =>
        recipient.coverage
          ? [
              {
                key: `${sendout.id}/${recipient.email}`,
                title: sendout.title,
                name: recipient.name,
                email: recipient.email,
                answeredAt: recipient.answeredAt,
                coverage: recipient.coverage,
              },
            ]
          : [],
      ),
    }));
}

/** The mean of the scores given; null when none is. */
export function coverageAverage(scores: Coverage['scores']): number | null {
  const given = coverageScoreNames.map((name) => scores[name]).filter((score): score is number => score !== null);
  return given.length === 0 ? null : given.reduce((sum, score) => sum + score, 0) / given.length;
}

export const readerName = (entry: Pick<CoverageEntry, 'name' | 'email'>): string => entry.name.trim() || entry.email;

export const averageText = (average: number, locale: string): string =>
  new Intl.NumberFormat(locale, { minimumFractionDigits: 1, maximumFractionDigits: 1 }).format(average);

/** A reader's form in a list: the first form of that send-out with exactly the same address. */
export const entryOfRecipient = (entries: readonly CoverageEntry[], email: string): CoverageEntry | undefined =>
  entries.find((entry) => entry.email === email);

/** The text fields of a form, in reading order. */
export const coverageTextFields = ['logline', 'synopsis', 'strengths', 'weaknesses', 'comment'] as const;

const lines = (text: string) => text.replace(/\r\n?/gu, '\n');

function handedInText(text: string | null, locale: string): string {
  const instant = text === null ? Number.NaN : Date.parse(text);
  return Number.isNaN(instant) ? '' : new Intl.DateTimeFormat(locale, { dateStyle: 'medium', timeStyle: 'short' }).format(instant);
}

export function coverageBlocks(entry: CoverageEntry, t: Translate, locale: string, withHeading: boolean): PrintBlock[] {
  const { coverage } = entry;
  const noScore = t('coverage.noScore');
  const average = coverageAverage(coverage.scores);
  const name = entry.name.trim();
  const blocks: PrintBlock[] = [];
  if (withHeading) blocks.push({ kind: 'heading', text: readerName(entry) });
  blocks.push({
    kind: 'fields',
    entries: [
      [t('coverage.pdf.from'), name === '' ? entry.email : `${name} <${entry.email}>`],
      [t('coverage.pdf.on'), entry.title],
      [t('coverage.pdf.handedIn'), handedInText(entry.answeredAt, locale)],
      [t('coverage.fields.verdict'), t(`coverage.verdicts.${coverage.verdict}`)],
    ],
  });
  blocks.push({
    kind: 'fields',
    columns: 2,
    entries: [
      ...coverageScoreNames.map((score): [string, string] => [t(`coverage.scores.${score}`), String(coverage.scores[score] ?? noScore)]),
      [t('coverage.pdf.average'), average === null ? noScore : averageText(average, locale)],
    ],
  });
  for (const field of coverageTextFields) {
    const text = lines(coverage[field]).trim();
    if (text === '') continue;
    blocks.push({ kind: 'text', runs: [{ text: t(`coverage.fields.${field}`), marks: ['bold'] }], gapAfter: 0 });
    blocks.push({ kind: 'paragraph', text });
  }
  return blocks;
}

/** The printed document of the entries and its file name: one form alone, or an overview and every form. */
export function coverageDocument(
  entries: readonly CoverageEntry[],
  scriptTitle: string,
  t: Translate,
  locale: string,
): { document: PrintDocument; fileName: string } {
  const title = t('coverage.pdf.title');
  const noScore = t('coverage.noScore');
  if (entries.length === 1) {
    const entry = entries[0]!;
    return {
      document: { title, subtitle: t('coverage.pdf.one', { title: entry.title, reader: readerName(entry) }), blocks: coverageBlocks(entry, t, locale, false) },
      fileName: [t('coverage.pdf.fileName'), entry.title, readerName(entry)].filter((part) => part.trim() !== '').join(' – '),
    };
  }
  const blocks: PrintBlock[] = [
    { kind: 'heading', text: t('coverage.pdf.overview') },
    {
      kind: 'table',
      columns: [
        { title: t('coverage.pdf.from'), flex: 2 },
        { title: t('coverage.fields.verdict'), width: 14 },
        { title: t('coverage.fields.scores'), width: 11 },
        { title: t('coverage.pdf.average'), width: 7, align: 'right' },
      ],
      rows: entries.map((entry) => {
        const average = coverageAverage(entry.coverage.scores);
        return [
          readerName(entry),
          t(`coverage.verdicts.${entry.coverage.verdict}`),
          coverageScoreNames.map((score) => String(entry.coverage.scores[score] ?? noScore)).join(' '),
          average === null ? noScore : averageText(average, locale),
        ];
      }),
    },
    { kind: 'paragraph', text: t('coverage.pdf.scoresLegend') },
  ];
  entries.forEach((entry, index) => {
    if (index > 0) blocks.push({ kind: 'rule' });
    blocks.push(...coverageBlocks(entry, t, locale, true));
  });
  return {
    document: { title, subtitle: t('coverage.pdf.all', { title: scriptTitle, count: entries.length }), blocks },
    fileName: [t('coverage.pdf.fileName'), scriptTitle].filter((part) => part.trim() !== '').join(' – '),
  };
}
