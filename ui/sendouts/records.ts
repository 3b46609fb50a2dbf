/**
 * The send-out records as the interface accepts them from the back end, and the constants the
 * send-out views share. Keys the schemas do not name are dropped; any other deviation rejects
 * the whole reply.
 */
import { z } from 'zod';

export const sendoutKinds = ['approval', 'callsheet', 'revision', 'coverage'] as const;
export type SendoutKind = (typeof sendoutKinds)[number];
export const recipientStatuses = ['open', 'approved', 'rejected', 'confirmed', 'reviewed'] as const;
export const coverageScoreNames = ['premise', 'characters', 'structure', 'dialogue', 'originality'] as const;
export const coverageVerdicts = ['pass', 'consider', 'recommend'] as const;
/** The longest message of a send-out; the message fields cut what is typed here. */
export const maxSendoutMessage = 2000;

const score = z.number().int().min(1).max(5).nullable();

export const coverageSchema = z.object({
  logline: z.string(),
  synopsis: z.string(),
  scores: z.object({
    premise: score,
    characters: score,
    structure: score,
    dialogue: score,
    originality: score,
  }),
  verdict: z.enum(coverageVerdicts),
  strengths: z.string(),
  weaknesses: z.string(),
  comment: z.string(),
});

export const sendoutRecipientSchema = z.object({
  email: z.string(),
  name: z.string(),
  status: z.enum(recipientStatuses),
  note: z.string(),
  answeredAt: z.string().nullable(),
  coverage: coverageSchema.nullish(),
});

export const sendoutSchema = z.object({
  id: z.string(),
  kind: z.enum(sendoutKinds),
  projectId: z.string().nullable(),
  title: z.string(),
  createdAt: z.string(),
  expiresAt: z.string(),
  withdrawn: z.boolean(),
  recipients: z.array(sendoutRecipientSchema),
});

export const teamMemberListSchema = z.array(z.object({ id: z.string(), name: z.string() }));

export type Coverage = z.output<typeof coverageSchema>;
export type SendoutRecipient = z.output<typeof sendoutRecipientSchema>;
export type Sendout = z.output<typeof sendoutSchema>;
