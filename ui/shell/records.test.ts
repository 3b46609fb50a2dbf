import { describe, expect, it } from 'vitest';
import type { z } from 'zod';
import { cloudStructureSchema } from './cloudStructure';
import {
  assetRefSchema,
  documentSummarySchema,
  libraryEntrySchema,
  projectStructureSchema,
  snapshotInfoSchema,
  yAppendResultSchema,
  yDocLoadResultSchema,
} from './records';

const summary = { sceneCount: 3, wordCount: 420, pageEstimate: 2.5, characterCount: 2100 };
const stats = {
  documentCount: 1,
  sceneCount: 3,
  wordCount: 420,
  pageEstimate: 2.5,
  lastEditedDocumentId: null,
  lastEditedDocumentTitle: null,
};
const libraryEntry = (extra: Record<string, unknown> = {}) => ({
  id: 'p1',
  title: 'Nachtzug',
  kind: 'feature',
  createdAt: 1,
  updatedAt: 2,
  lastOpenedAt: null,
  stats,
  missing: false,
  ...extra,
});
const structure = (extra: Record<string, unknown> = {}) => ({
  id: 'p1',
  title: 'Nachtzug',
  kind: 'feature',
  logline: '',
  createdAt: 1,
  updatedAt: 2,
  primaryDocumentId: 'd1',
  documents: [{ id: 'd1', kind: 'screenplay', title: 'Nachtzug', revision: 4, updatedAt: 2, summary }],
  seasons: [],
  trash: [],
  ...extra,
});
const snapshot = (extra: Record<string, unknown> = {}) => ({
  id: 's1',
  documentId: 'd1',
  kind: 'manual',
  label: '',
  revision: 3,
  createdAt: 5,
  byteSize: 100,
  ...extra,
});
const cloud = (extra: Record<string, unknown> = {}) => ({
  title: 'Serie',
  logline: '',
  kind: 'series',
  primaryDocumentId: null,
  documents: [{ id: 'd1', title: 'Folge 1', deleted: false }],
  seasons: [{ id: 's1', number: 1, title: 'Staffel 1', position: 0 }],
  episodes: [
    { id: 'e1', seasonId: 's1', documentId: 'd1', number: 1, title: 'Folge 1', position: 0, trashedAt: null, deleted: false },
  ],
  ...extra,
});
const { primaryDocumentId: _dropped, ...cloudWithoutPrimary } = cloud();
const hex = (length: number, digit = 'a') => digit.repeat(length);

type Case = [name: string, schema: z.ZodType, value: unknown, fits: boolean];

describe('command records', () => {
  const cases: Case[] = [
    ['a structure without drafts', projectStructureSchema, structure(), true],
    ['a structure with drafts null', projectStructureSchema, structure({ drafts: null }), false],
    ['a structure with an empty drafts list', projectStructureSchema, structure({ drafts: [] }), true],
    ['a structure with an unknown kind', projectStructureSchema, structure({ kind: 'pilot' }), false],
    ['a library entry without cloudOwnerId', libraryEntrySchema, libraryEntry(), true],
    ['a library entry with cloudOwnerId null', libraryEntrySchema, libraryEntry({ cloudOwnerId: null }), true],
    ['a library entry with an empty cloudOwnerId', libraryEntrySchema, libraryEntry({ cloudOwnerId: '' }), false],
    ['a library entry without missing', libraryEntrySchema, { ...libraryEntry(), missing: undefined }, false],
    ['a library entry with a negative page estimate', libraryEntrySchema, libraryEntry({ stats: { ...stats, pageEstimate: -1 } }), false],
    ['an asset ref of 64 lower-case digits', assetRefSchema, { id: hex(64) }, true],
    ['an asset ref with upper-case digits', assetRefSchema, { id: hex(64, 'A') }, false],
    ['an asset ref of 63 digits', assetRefSchema, { id: hex(63) }, false],
    ['an append result with seq 0', yAppendResultSchema, { seq: 0 }, false],
    ['an append result with seq 1', yAppendResultSchema, { seq: 1 }, true],
    ['a load result with lastSeq 0', yDocLoadResultSchema, { state: null, updates: [], lastSeq: 0 }, true],
    ['a load result without state', yDocLoadResultSchema, { updates: [], lastSeq: 0 }, false],
    ['a summary with a fractional page estimate', documentSummarySchema, summary, true],
    ['a summary with a fractional word count', documentSummarySchema, { ...summary, wordCount: 1.5 }, false],
    ['a snapshot of kind before_restore', snapshotInfoSchema, snapshot({ kind: 'before_restore' }), true],
    ['a snapshot of kind restore', snapshotInfoSchema, snapshot({ kind: 'restore' }), false],
    ['a cloud structure without drafts', cloudStructureSchema, cloud(), true],
    ['a cloud structure without primaryDocumentId', cloudStructureSchema, cloudWithoutPrimary, false],
    [
      'a cloud episode at position -1',
      cloudStructureSchema,
      cloud({ episodes: [{ ...cloud().episodes[0], position: -1 }] }),
      true,
    ],
    ['a cloud season numbered -1', cloudStructureSchema, cloud({ seasons: [{ ...cloud().seasons[0], number: -1 }] }), false],
    [
      'a cloud episode without trashedAt',
      cloudStructureSchema,
      cloud({ episodes: [{ ...cloud().episodes[0], trashedAt: undefined }] }),
      false,
    ],
  ];

  it.each(cases)('%s fits: %s', (_name, schema, value, fits) => {
    expect(schema.safeParse(value).success).toBe(fits);
  });

  it('drops fields the record does not name, also in nested records', () => {
    const parsed = projectStructureSchema.parse(
      structure({ extra: 1, documents: [{ ...structure().documents[0], secret: 'x' }] }),
    );
    expect(parsed).not.toHaveProperty('extra');
    expect(parsed.documents[0]).not.toHaveProperty('secret');
    expect(cloudStructureSchema.parse(cloud({ owner: 'x' }))).not.toHaveProperty('owner');
  });
});
