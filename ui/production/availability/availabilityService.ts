/**
 * The availability methods of the desktop `server` object: one back-end command each. `ask`
 * runs the interface's checks first (a failure rejects at once, nothing is invoked) and copies
 * only the named fields into the command's input; every reply is read strictly. Every failure
 * is a `ServerError`. Loaded with its first call: it brings zod.
 */
import { z } from 'zod';
import type { HostBridge } from '../../shell/bridge';
import { invokeServerChecked, recordReader, type ReplyReader } from '../../shell/invoke';
import type { MailLanguage } from '../../shell/serverAdapter';
import { checkAvailabilityAsk, type AvailabilityAsk } from './availabilityAsk';
import { availabilityAnswers } from './availability';
import { isValidDate } from '../dates';

const answerEntry = z.object({ answer: z.enum(availabilityAnswers).nullable(), at: z.string() });

/** Days whose key is a calendar day and whose value is an answer entry; every other entry is left out. */
const daysSchema = z.record(z.string(), z.unknown()).transform((days) => {
  const kept: Record<string, z.output<typeof answerEntry>> = {};
  for (const [day, value] of Object.entries(days)) {
    const entry = answerEntry.safeParse(value);
    if (isValidDate(day) && entry.success) kept[day] = entry.data;
  }
  return kept;
});

export const availabilityRecipientSchema = z.object({
  email: z.string(),
  name: z.string(),
  contactId: z.string(),
  days: daysSchema,
  note: z.string(),
  noteAt: z.string().nullable(),
  answeredAt: z.string().nullable(),
});

export const availabilityRequestSchema = z.object({
  id: z.string(),
  projectId: z.string(),
  title: z.string(),
  firstDay: z.string(),
  lastDay: z.string(),
  shootingDays: z.array(z.string()),
  createdAt: z.string(),
  expiresAt: z.string(),
  withdrawn: z.boolean(),
  recipients: z.array(availabilityRecipientSchema),
});

export type AvailabilityRequest = z.output<typeof availabilityRequestSchema>;
export type AvailabilityRecipient = z.output<typeof availabilityRecipientSchema>;

export interface AvailabilityService {
  ask(ask: AvailabilityAsk): Promise<AvailabilityRequest>;
  requests(projectId: string): Promise<AvailabilityRequest[]>;
  withdraw(id: string): Promise<void>;
}

const requestReader = recordReader(availabilityRequestSchema);
const requestsReader = recordReader(z.array(availabilityRequestSchema));
const anyReply: ReplyReader<void> = () => undefined;

declare module '../../shell/services' {
  interface ServerAdapter {
    availability: AvailabilityService;
  }
}

export function createAvailabilityService(bridge: HostBridge, language: () => MailLanguage): AvailabilityService {
  return {
    ask(ask) {
      try {
        checkAvailabilityAsk(ask);
      } catch (refusal) {
        return Promise.reject(refusal);
      }
      const input = {
        projectId: ask.projectId,
        title: ask.title.trim(),
        message: ask.message,
        firstDay: ask.firstDay,
        lastDay: ask.lastDay,
        shootingDays: [...ask.shootingDays],
        recipients: ask.recipients.map(({ email, name, contactId }) => ({ email, name, contactId })),
        language: language(),
      };
      return invokeServerChecked(bridge, 'server_ask_availability', { input }, requestReader);
    },
    requests(projectId) {
      return invokeServerChecked(bridge, 'server_availability_requests', { projectId }, requestsReader);
    },
    withdraw(id) {
      return invokeServerChecked(bridge, 'server_withdraw_availability', { id }, anyReply);
    },
  };
}
