/**
 * The writing proof report "Schreibnachweis": a proof page's data, this device's writing record
 * of the script up to the day the page was made, the page's time stamps with their fingerprints,
 * how to check a version, a statement and the method's limits, as a block document for the
 * printed-document writer and saved through the platform's save dialog.
 */
import type { TFunction } from 'i18next';
import { branding } from '../../i18n/branding';
import { exportPrintDocument, type PrintBlock, type PrintDocument } from '../../export/printed';
import type { FormatProfile, ScriptLanguage } from '../../screenplay/contentSchema';
import type { SaveFileOutcome, SaveFileRequest } from '../../shell/platformAdapter';
import { localDay } from '../../shell/localDays';
import { recordDays, recordShares, sharePercents, sumRecordDays, type WritingRecord } from '../writingRecord';
import type { Proof } from './records';

export type ReportInputs = {
  proof: Proof;
  record: WritingRecord;
  scriptKey: string;
  t: TFunction;
  locale: 'de' | 'en';
  language: ScriptLanguage;
  formatProfile: FormatProfile;
  platform: { saveFile(request: SaveFileRequest): Promise<SaveFileOutcome> };
};

const pad = (value: number) => String(value).padStart(2, '0');

/** "2024-05-01 12:34:56 UTC"; a text that is no time stays as it is. */
export function utcText(time: string): string {
  const instant = Date.parse(time);
  if (Number.isNaN(instant)) return time;
  const date = new Date(instant);
  return `${date.getUTCFullYear()}-${pad(date.getUTCMonth() + 1)}-${pad(date.getUTCDate())} ${pad(date.getUTCHours())}:${pad(date.getUTCMinutes())}:${pad(date.getUTCSeconds())} UTC`;
}

function dayText(day: string, locale: string): string {
  const [year, month, date] = day.split('-').map(Number);
  return new Intl.DateTimeFormat(locale, { day: '2-digit', month: '2-digit', year: 'numeric', timeZone: 'UTC' }).format(new Date(Date.UTC(year!, month! - 1, date!)));
}

export function writingProofReport({ proof, record, scriptKey, t, locale }: Omit<ReportInputs, 'platform' | 'language' | 'formatProfile'>): PrintDocument {
  const productName = branding.productName;
  const number = new Intl.NumberFormat(locale);
  const created = Date.parse(proof.createdAt);
  const days = recordDays(record, scriptKey, Number.isNaN(created) ? null : localDay(created));
  const first = days[0];
  const last = days.at(-1);
  const period =
    first === undefined || last === undefined ? '–' : first.day === last.day ? dayText(first.day, locale) : `${dayText(first.day, locale)} – ${dayText(last.day, locale)}`;

  const fields: [string, string][] = [
    [t('writingProof.pdf.fields.id'), proof.id],
    [t('writingProof.pdf.fields.address'), proof.url],
    [t('writingProof.pdf.fields.created'), utcText(proof.createdAt)],
  ];
  if (proof.title !== null) fields.push([t('writingProof.pdf.fields.script'), proof.title]);
  if (proof.author !== null) fields.push([t('writingProof.pdf.fields.account'), proof.author]);
  fields.push([t('writingProof.pdf.fields.period'), period]);

  const blocks: PrintBlock[] = [{ kind: 'fields', entries: fields }, { kind: 'heading', text: t('writingProof.pdf.recordHeading') }];
  if (days.length === 0) {
    blocks.push({ kind: 'paragraph', text: t('writingProof.pdf.recordNone') });
  } else {
    const sum = sumRecordDays(days);
    const column = (key: string, width: number, align: 'left' | 'right' = 'right') => ({ title: t(`writingProof.pdf.columns.${key}`), width, align });
    blocks.push(
      { kind: 'paragraph', text: t('writingProof.pdf.recordLegend') },
      {
        kind: 'table',
        columns: [
          column('day', 10, 'left'),
          column('typed', 9),
          column('pasted', 9),
          column('pastes', 5),
          column('largest', 8),
          column('imported', 8),
          column('deleted', 8),
        ],
        rows: [
          ...days.map(({ day, counts }) => [dayText(day, locale), ...counts.map((count) => number.format(count))]),
          [t('writingProof.pdf.sum'), ...sum.map((count) => number.format(count))],
        ],
        strongRows: [days.length],
      },
    );
    const shares = recordShares(sum);
    const deleted = number.format(sum[5]);
    if (shares === null) {
      blocks.push({ kind: 'paragraph', text: t('writingProof.pdf.sharesNone', { deleted }) });
    } else {
      const percents = sharePercents(shares);
      blocks.push({
        kind: 'paragraph',
        text: t('writingProof.pdf.shares', { all: number.format(sum[0] + sum[1] + sum[4]), ...percents, deleted }),
      });
    }
  }

  blocks.push({ kind: 'heading', text: t('writingProof.pdf.stampsHeading') });
  if (proof.stamps.length === 0) {
    blocks.push({ kind: 'paragraph', text: t('writingProof.pdf.stampsNone') });
  } else {
    blocks.push({ kind: 'paragraph', text: t('writingProof.pdf.stampsLegend', { productName }) });
    proof.stamps.forEach((stamp, i) => {
      const counts = t('writingProof.pdf.stampCounts', { words: number.format(stamp.words), characters: number.format(stamp.characters) });
      blocks.push(
        { kind: 'text', runs: [{ text: `${utcText(stamp.receivedAt)} · ${counts}` }], indent: 5, marker: `${i + 1}.`, gapAfter: 0 },
        { kind: 'text', runs: [{ text: stamp.hash }], indent: 5, gapAfter: 1 },
      );
    });
  }
  blocks.push(
    { kind: 'heading', text: t('writingProof.pdf.checkHeading') },
    { kind: 'paragraph', text: t('writingProof.pdf.checkText', { url: proof.url, productName }) },
    { kind: 'heading', text: t('writingProof.pdf.statementHeading') },
    { kind: 'paragraph', text: t('writingProof.pdf.statement', { productName }) },
    { kind: 'heading', text: t('writingProof.pdf.limitsHeading') },
    { kind: 'paragraph', text: t('writingProof.pdf.limits', { productName }) },
  );
  return {
    title: t('writingProof.title'),
    subtitle: proof.title ?? t('writingProof.pdf.subtitleId', { id: proof.id }),
    blocks,
  };
}

export async function saveWritingProofReport(inputs: ReportInputs): Promise<SaveFileOutcome> {
  const { proof, t } = inputs;
  const document = writingProofReport(inputs);
  return exportPrintDocument(document, 'portrait', {
    formatProfile: inputs.formatProfile,
    name: t('writingProof.pdf.fileName', { name: proof.title ?? proof.id }),
    language: inputs.language === 'de' ? 'de' : 'en',
    pageLabel: (page, pages) => t('writingProof.pdf.page', { page, pages }),
    platform: inputs.platform,
    dialogTitle: t('writingProof.pdf.dialogTitle'),
    typeName: t('writingProof.pdf.typeName'),
  });
}
