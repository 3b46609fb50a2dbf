/**
 * The proof service `server.proof`: one back-end command per operation. Each operation checks
 * its input first (a failed check rejects at once, nothing is invoked), copies only the named
 * fields into the command's arguments and checks the reply against its record. Every failure
 * is a `ServerError`.
 */
import { ServerError } from '../../shell/errors';
import type { HostBridge } from '../../shell/bridge';
import { invokeServerChecked, recordReader, type ReplyReader } from '../../shell/invoke';
import { proofSchema, proofStampSchema, proofSummarySchema, type Proof, type ProofStamp, type ProofSummary } from './records';
import { z } from 'zod';

export const invalidStampMessage = 'Dieser Zeitstempel ist ungültig.';
export const invalidProofMessage = 'Diese Angaben nimmt der Server nicht an.';

const maxCount = 100_000_000;
const maxTitleLength = 200;
const idPattern = /^[A-Za-z0-9_-]{1,100}$/;
const hashPattern = /^[0-9a-f]{64}$/;

export type StampRequest = { projectId: string; documentId: string; hash: string; words: number; characters: number };
export type ProofRequest = { projectId: string; documentId: string; title: string | null; showName: boolean };

export interface ProofService {
  stamp(request: StampRequest): Promise<ProofStamp>;
  stamps(projectId: string, documentId: string): Promise<ProofStamp[]>;
  create(request: ProofRequest): Promise<Proof>;
  list(projectId: string, documentId: string): Promise<ProofSummary[]>;
  load(id: string): Promise<Proof>;
  withdraw(id: string): Promise<void>;
}

const isId = (value: unknown): boolean => typeof value === 'string' && idPattern.test(value);
const isCount = (value: unknown): boolean => Number.isInteger(value) && (value as number) >= 0 && (value as number) <= maxCount;

const stampReader = recordReader(proofStampSchema);
const stampsReader = recordReader(z.array(proofStampSchema));
const proofReader = recordReader(proofSchema);
const summariesReader = recordReader(z.array(proofSummarySchema));
const anyReply: ReplyReader<void> = () => undefined;

function refuse(message: string): Promise<never> {
  return Promise.reject(new ServerError('invalid_input', message));
}

declare module '../../shell/services' {
  interface ServerAdapter {
    proof: ProofService;
  }
}

export function createProofService(bridge: HostBridge): ProofService {
  return {
    stamp({ projectId, documentId, hash, words, characters }) {
      if (!isId(projectId) || !isId(documentId) || typeof hash !== 'string' || !hashPattern.test(hash)) {
        return refuse(invalidStampMessage);
      }
      if (!isCount(words) || !isCount(characters)) return refuse(invalidStampMessage);
      const input = { projectId, documentId, hash, words, characters };
      return invokeServerChecked(bridge, 'proof_stamp', { input }, stampReader);
    },
    stamps(projectId, documentId) {
      return invokeServerChecked(bridge, 'proof_stamps', { projectId, documentId }, stampsReader);
    },
    create({ projectId, documentId, title, showName }) {
      const trimmed = title === null ? null : title.trim();
      if (!isId(projectId) || !isId(documentId) || (trimmed !== null && trimmed.length > maxTitleLength)) {
        return refuse(invalidProofMessage);
      }
      const input = { projectId, documentId, title: trimmed === '' ? null : trimmed, showName };
      return invokeServerChecked(bridge, 'proof_create', { input }, proofReader);
    },
    list(projectId, documentId) {
      return invokeServerChecked(bridge, 'proof_list', { projectId, documentId }, summariesReader);
    },
    load(id) {
      return invokeServerChecked(bridge, 'proof_load', { id }, proofReader);
    },
    withdraw(id) {
      return invokeServerChecked(bridge, 'proof_withdraw', { id }, anyReply);
    },
  };
}
