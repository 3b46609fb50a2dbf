/**
 * The edit arithmetic of the suggesting mode: how typing, deleting and replacing inside one
 * element become writes on the writer's own pending suggestions, merged where they touch. Pure:
 * positions are editor positions, the element is given as its content range and its text (one
 * character per position, inline leaves as U+FFFC).
 */

export type RefusalReason = 'structure' | 'format' | 'tooLong';

export interface OwnPlaced {
  id: string;
  from: number;
  to: number;
  inserted: string;
}

export type EditWrite =
  | { kind: 'create'; from: number; to: number; inserted: string }
  | { kind: 'update'; id: string; from: number; to: number; inserted: string }
  | { kind: 'remove'; id: string };

export type EditResult = { ok: true; writes: EditWrite[]; cursor: number } | { ok: false; reason: RefusalReason };

export interface ElementSpan {
  start: number;
  end: number;
  text: string;
}

const refuse = (reason: RefusalReason): EditResult => ({ ok: false, reason });
const byPlace = (a: OwnPlaced, b: OwnPlaced) => a.from - b.from || a.to - b.to;

function merged(list: readonly OwnPlaced[], from: number, to: number, inserted: string): EditWrite[] {
  if (list.length === 0) return [{ kind: 'create', from, to, inserted }];
  return [{ kind: 'update', id: list[0]!.id, from, to, inserted }, ...list.slice(1).map((s): EditWrite => ({ kind: 'remove', id: s.id }))];
}

export function rangeDeletion(own: readonly OwnPlaced[], from: number, to: number, side: 'start' | 'end'): EditResult {
  const touching = own.filter((s) => s.from <= to && s.to >= from).sort(byPlace);
  const start = Math.min(from, ...touching.map((s) => s.from));
  const end = Math.max(to, ...touching.map((s) => s.to));
  return { ok: true, writes: merged(touching, start, end, touching.map((s) => s.inserted).join('')), cursor: side === 'start' ? start : end };
}

/** `text` replacing from..to inside `element` (null when from and to are not in one text element). */
export function textEdit(element: ElementSpan | null, own: readonly OwnPlaced[], from: number, to: number, text: string): EditResult {
  if (element === null || from < element.start || to > element.end || from > to || /[\n\r]/.test(text)) return refuse('structure');
  if (text === '' && from === to) return { ok: true, writes: [], cursor: from };
  if (text === '') return rangeDeletion(own, from, to, 'start');
  const sorted = [...own].sort(byPlace);
  if (from === to) {
    const ending = sorted.find((s) => s.to === from);
    if (ending !== undefined) return { ok: true, writes: [{ kind: 'update', id: ending.id, from: ending.from, to: ending.to, inserted: ending.inserted + text }], cursor: ending.to };
    const deletion = sorted.find((s) => s.inserted === '' && s.from === from && s.to > s.from);
    if (deletion !== undefined) return { ok: true, writes: [{ kind: 'update', id: deletion.id, from: deletion.from, to: deletion.to, inserted: text }], cursor: deletion.to };
    return { ok: true, writes: [{ kind: 'create', from, to, inserted: text }], cursor: from };
  }
  const overlapping = sorted.filter((s) => (s.from === s.to ? from < s.from && s.from < to : s.from < to && s.to > from));
  const start = Math.min(from, ...overlapping.map((s) => s.from));
  const end = Math.max(to, ...overlapping.map((s) => s.to));
  const beyond = overlapping.find((s) => s.to > to);
  return { ok: true, writes: merged(overlapping, start, end, text + (beyond?.inserted ?? '')), cursor: end };
}

const isBlank = (char: string) => /\s/u.test(char);
const classOf = (char: string) => (/[\p{L}\p{N}_]/u.test(char) ? 'word' : 'other');

/** Length in UTF-16 units of the last word of `text` (trailing blanks included), at least one character. */
export function wordBefore(text: string): number {
  const chars = Array.from(text);
  let i = chars.length;
  while (i > 0 && isBlank(chars[i - 1]!)) i -= 1;
  if (i === 0) return text.length;
  const kind = classOf(chars[i - 1]!);
  while (i > 0 && !isBlank(chars[i - 1]!) && classOf(chars[i - 1]!) === kind) i -= 1;
  return chars.slice(i).join('').length;
}

/** Length in UTF-16 units of the first word of `text` (leading blanks included), at least one character. */
export function wordAfter(text: string): number {
  const chars = Array.from(text);
  let i = 0;
  while (i < chars.length && isBlank(chars[i]!)) i += 1;
  if (i === chars.length) return text.length;
  const kind = classOf(chars[i]!);
  while (i < chars.length && !isBlank(chars[i]!) && classOf(chars[i]!) === kind) i += 1;
  return chars.slice(0, i).join('').length;
}

const charBefore = (text: string) => (Array.from(text).pop() ?? '').length;
const charAfter = (text: string) => (Array.from(text)[0] ?? '').length;

export function deleteBackward(element: ElementSpan | null, own: readonly OwnPlaced[], from: number, to: number, byWord: boolean): EditResult {
  if (from !== to) return rangeDeletion(own, from, to, 'start');
  if (element === null || from < element.start || from > element.end) return refuse('structure');
  const sorted = [...own].sort(byPlace);
  const ending = sorted.find((s) => s.to === from && s.inserted !== '');
  if (ending !== undefined) {
    const rest = ending.inserted.slice(0, ending.inserted.length - (byWord ? wordBefore(ending.inserted) : charBefore(ending.inserted)));
    const write: EditWrite = rest === '' && ending.from === ending.to ? { kind: 'remove', id: ending.id } : { kind: 'update', id: ending.id, from: ending.from, to: ending.to, inserted: rest };
    return { ok: true, writes: [write], cursor: from };
  }
  if (from === element.start) return refuse('structure');
  let point = from;
  for (let inside = sorted.find((s) => s.from < point && s.to >= point); inside !== undefined; inside = sorted.find((s) => s.from < point && s.to >= point)) point = inside.from;
  if (point <= element.start) return { ok: true, writes: [], cursor: element.start };
  const before = element.text.slice(0, point - element.start);
  return rangeDeletion(own, point - (byWord ? wordBefore(before) : charBefore(before)), point, 'start');
}

export function deleteForward(element: ElementSpan | null, own: readonly OwnPlaced[], from: number, to: number, byWord: boolean): EditResult {
  if (from !== to) return rangeDeletion(own, from, to, 'start');
  if (element === null || from < element.start || from >= element.end) return refuse('structure');
  const sorted = [...own].sort(byPlace);
  let point = from;
  for (let inside = sorted.find((s) => s.from <= point && s.to > point); inside !== undefined; inside = sorted.find((s) => s.from <= point && s.to > point)) point = inside.to;
  if (point >= element.end) return { ok: true, writes: [], cursor: element.end };
  const after = element.text.slice(point - element.start);
  return rangeDeletion(own, point, point + (byWord ? wordAfter(after) : charAfter(after)), 'end');
}

/** The one replacement that turns `before` into `after`, never cutting a surrogate pair. */
export function textReplacement(before: string, after: string): { start: number; end: number; text: string } | null {
  if (before === after) return null;
  let head = 0;
  const most = Math.min(before.length, after.length);
  while (head < most && before.charCodeAt(head) === after.charCodeAt(head)) head += 1;
  if (head > 0 && (isLowSurrogate(before.charCodeAt(head)) || isLowSurrogate(after.charCodeAt(head)))) head -= 1;
  let tail = 0;
  while (tail < most - head && before.charCodeAt(before.length - 1 - tail) === after.charCodeAt(after.length - 1 - tail)) tail += 1;
  if (tail > 0 && isLowSurrogate(before.charCodeAt(before.length - tail))) tail -= 1;
  return { start: head, end: before.length - tail, text: after.slice(head, after.length - tail) };
}

const isLowSurrogate = (unit: number) => unit >= 0xdc00 && unit <= 0xdfff;
