/**
 * Dialogue alternates as stored in the shared map `dialogueAlternates` (element id → record) and
 * the four operations on them. A record lists the versions of one dialogue; the entry whose
 * content is null is the one in the script, whose words are the element's own text. Whatever a
 * peer stored is read again here: what does not fit is dropped, never an error.
 */
import * as Y from 'yjs';
import { textRunSchema, type TextRun } from '../../screenplay/contentSchema';
import { newElementId } from '../../screenplay/ids';

export const alternatesMapName = 'dialogueAlternates';
export const alternatesOrigin: unique symbol = Symbol('dialogueAlternates');
export const maxAlternates = 20;

export interface Alternate {
  id: string;
  content: TextRun[] | null;
}

export interface AlternatesRecord {
  alternates: Alternate[];
  /** Index of the entry in the script. */
  active: number;
}

export type Operation =
  | { kind: 'add' }
  | { kind: 'choose'; id: string }
  | { kind: 'step'; delta: 1 | -1 }
  | { kind: 'remove'; id: string };

export interface OperationResult {
  /** The record to store; null deletes it. */
  record: AlternatesRecord | null;
  /** The runs that become the element's text, when it changes. */
  text?: TextRun[];
}

const validId = (value: unknown): value is string => typeof value === 'string' && value.length >= 1 && value.length <= 64;

const copyRun = (run: TextRun): TextRun => {
  const copy: TextRun = { text: run.text };
  if (run.marks !== undefined) copy.marks = [...run.marks];
  if (run.revision !== undefined) copy.revision = run.revision;
  if (run.tags !== undefined) copy.tags = [...run.tags];
  return copy;
};

function readRuns(value: unknown): TextRun[] | undefined {
  if (!Array.isArray(value)) return undefined;
  const runs: TextRun[] = [];
  for (const run of value) {
    const parsed = textRunSchema.safeParse(run);
    if (!parsed.success) return undefined;
    runs.push(copyRun(parsed.data));
  }
  return runs;
}

export function readAlternates(value: unknown): AlternatesRecord | null {
  const plain = value instanceof Y.Map ? value.toJSON() : value;
  if (typeof plain !== 'object' || plain === null || !Array.isArray((plain as { alternates?: unknown }).alternates)) return null;
  const alternates: Alternate[] = [];
  const seen = new Set<string>();
  let active = -1;
  for (const entry of (plain as { alternates: unknown[] }).alternates) {
    if (typeof entry !== 'object' || entry === null) continue;
    const { id, content } = entry as { id?: unknown; content?: unknown };
    if (!validId(id) || seen.has(id)) continue;
    if (content === null) {
      if (active >= 0) continue;
      active = alternates.length;
      alternates.push({ id, content: null });
    } else {
      const runs = readRuns(content);
      if (runs === undefined) continue;
      alternates.push({ id, content: runs });
    }
    seen.add(id);
  }
  if (active < 0) {
    let n = 1;
    while (seen.has(`script-${n}`)) n += 1;
    alternates.unshift({ id: `script-${n}`, content: null });
    active = 0;
  }
  return alternates.length >= 2 ? { alternates, active } : null;
}

function newId(used: readonly Alternate[]): string {
  let id = newElementId();
  while (used.some((entry) => entry.id === id)) id = newElementId();
  return id;
}

/** Answers null when the operation is refused or changes nothing. */
export function applyOperation(record: AlternatesRecord | null, current: readonly TextRun[], operation: Operation): OperationResult | null {
  const words = current.map(copyRun);
  if (operation.kind === 'add') {
    if (record === null) {
      const kept = { id: newId([]), content: words };
      const alternates = [kept, { id: newId([kept]), content: null }];
      return { record: { alternates, active: 1 }, text: [] };
    }
    if (record.alternates.length >= maxAlternates) return null;
    const alternates = record.alternates.map((entry, i) => (i === record.active ? { id: entry.id, content: words } : entry));
    alternates.push({ id: newId(alternates), content: null });
    return { record: { alternates, active: alternates.length - 1 }, text: [] };
  }
  if (record === null) return null;
  if (operation.kind === 'step') {
    const count = record.alternates.length;
    const target = record.alternates[(((record.active + operation.delta) % count) + count) % count]!;
    return applyOperation(record, current, { kind: 'choose', id: target.id });
  }
  const index = record.alternates.findIndex((entry) => entry.id === operation.id);
  if (index < 0) return null;
  if (operation.kind === 'choose') {
    if (index === record.active) return null;
    const chosen = record.alternates[index]!.content ?? [];
    const alternates = record.alternates.map((entry, i) =>
      i === record.active ? { id: entry.id, content: words } : i === index ? { id: entry.id, content: null } : entry,
    );
    return { record: { alternates, active: index }, text: chosen.map(copyRun) };
  }
  const rest = record.alternates.filter((_, i) => i !== index);
  if (index !== record.active) {
    const active = index < record.active ? record.active - 1 : record.active;
    return { record: rest.length >= 2 ? { alternates: rest, active } : null };
  }
  const next = index < rest.length ? index : index - 1;
  const text = (rest[next]!.content ?? []).map(copyRun);
  const alternates = rest.map((entry, i) => (i === next ? { id: entry.id, content: null } : entry));
  return { record: alternates.length >= 2 ? { alternates, active: next } : null, text };
}

export function alternatesMap(doc: Y.Doc): Y.Map<unknown> {
  return doc.getMap(alternatesMapName);
}

export function readRecord(doc: Y.Doc, elementId: string): AlternatesRecord | null {
  return readAlternates(alternatesMap(doc).get(elementId));
}

export function writeRecord(doc: Y.Doc, elementId: string, record: AlternatesRecord | null): void {
  doc.transact(() => {
    const map = alternatesMap(doc);
    if (record === null) map.delete(elementId);
    else map.set(elementId, { alternates: record.alternates.map((entry) => ({ id: entry.id, content: entry.content === null ? null : entry.content.map(copyRun) })) });
  }, alternatesOrigin);
}
