/**
 * The proof records as the user interface checks them when they arrive from the back end:
 * `ProofStamp`, `ProofSummary` and `Proof`. Members the records do not name are dropped.
 */
import '../../shell/zodConfig';
import { z } from 'zod';

const text = z.string();
const count = z.number().int().min(0).max(Number.MAX_SAFE_INTEGER);

export const proofStampSchema = z.object({
  id: text,
  projectId: text,
  documentId: text,
  hash: text,
  words: count,
  characters: count,
  receivedAt: text,
});

const proofPage = {
  id: text,
  projectId: text,
  documentId: text,
  url: text,
  title: text.nullable(),
  author: text.nullable(),
  createdAt: text,
};

export const proofSummarySchema = z.object({ ...proofPage, stampCount: count });
export const proofSchema = z.object({ ...proofPage, stamps: z.array(proofStampSchema) });

export type ProofStamp = z.output<typeof proofStampSchema>;
export type ProofSummary = z.output<typeof proofSummarySchema>;
export type Proof = z.output<typeof proofSchema>;
