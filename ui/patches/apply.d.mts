export interface Hunk {
  before: string;
  after: string;
}
export function parsePatch(text: string): { path: string; hunks: Hunk[] }[];
export function applyHunks(source: string, hunks: readonly Hunk[], where: string): { text: string; changed: boolean };
export function patchTarget(fileName: string): { name: string; version: string };
export function applyAll(folder?: string, installed?: string, write?: boolean): string[];
