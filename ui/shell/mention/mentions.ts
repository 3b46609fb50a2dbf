/**
 * Mentions in a text: finding the "@" query at the caret, matching team members, inserting a
 * mention, and splitting a text into plain and mention segments. All pure.
 */
export interface Mention {
  userId: string;
  name: string;
}

export interface MentionDraft {
  text: string;
  mentions: Mention[];
}

export interface TeamMember {
  id: string;
  name: string;
}

export type MentionSegment = { text: string; mention?: Mention };

export const emptyDraft: MentionDraft = { text: '', mentions: [] };
export const maxMentions = 50;
export const queryReach = 41;

const wordCharacter = /[\p{L}\p{N}_]/u;
const isWordCharacter = (char: string | undefined) => char !== undefined && wordCharacter.test(char);

/** Characters before which an inserted mention gets no blank. */
const closers = new Set(['.', ',', ';', ':', '!', '?', ')', ']', '}', '»', '“', '”', '"', "'"]);

export function normalizeMentions(value: unknown): Mention[] {
  if (!Array.isArray(value)) return [];
  const out: Mention[] = [];
  const seen = new Set<string>();
  for (const entry of value) {
    if (out.length >= maxMentions) break;
    if (typeof entry !== 'object' || entry === null) continue;
    const { userId, name } = entry as { userId?: unknown; name?: unknown };
    if (typeof userId !== 'string' || userId === '' || userId.length > 100 || seen.has(userId)) continue;
    const clean = typeof name === 'string' ? name.trim().slice(0, 60) : '';
    if (clean === '') continue;
    seen.add(userId);
    out.push({ userId, name: clean });
  }
  return out;
}

export function normalizeMemberName(name: string): string {
  return name.replace(/\s+/g, ' ').trim().slice(0, 60).trim();
}

export function normalizeTeamMembers(members: readonly { id?: unknown; name?: unknown }[]): TeamMember[] {
  const out: TeamMember[] = [];
  const seen = new Set<string>();
  for (const member of members) {
    if (typeof member.id !== 'string' || member.id === '' || seen.has(member.id)) continue;
    const name = typeof member.name === 'string' ? normalizeMemberName(member.name) : '';
    if (name === '') continue;
    seen.add(member.id);
    out.push({ id: member.id, name });
  }
  return out;
}

export function mentionQueryAt(text: string, caret: number): { start: number; query: string } | null {
  const end = Math.max(0, Math.min(caret, text.length));
  for (let i = end - 1; i >= 0 && i >= end - queryReach; i--) {
    const char = text[i]!;
    if (char === '\n' || char === '\r') return null;
    if (char !== '@') continue;
    const before = text[i - 1];
    if (isWordCharacter(before) || before === '@') return null;
    const query = text.slice(i + 1, end);
    if (/^\s/.test(query) || query.includes('  ')) return null;
    return { start: i, query };
  }
  return null;
}

export function foldForSearch(text: string): string {
  return text.normalize('NFD').replace(/\p{M}/gu, '').replace(/-/g, ' ').toLowerCase();
}

export function matchMembers(members: readonly TeamMember[], query: string, limit = 8, locale?: string): TeamMember[] {
  const needle = ` ${foldForSearch(query)}`;
  return members
    .filter((member) => ` ${foldForSearch(member.name)}`.includes(needle))
    .sort((a, b) => a.name.localeCompare(b.name, locale))
    .slice(0, limit);
}

export function insertMention(text: string, query: { start: number; query: string }, caret: number, name: string): { text: string; caret: number } {
  const restStart = Math.max(caret, query.start);
  const rest = text.slice(restStart);
  const blank = rest !== '' && (/^\s/.test(rest) || closers.has(rest[0]!)) ? '' : ' ';
  const inserted = `@${name}${blank}`;
  return { text: text.slice(0, query.start) + inserted + rest, caret: query.start + inserted.length };
}

export function addMention(mentions: readonly Mention[], mention: Mention): Mention[] {
  return [...mentions.filter((entry) => entry.userId !== mention.userId), mention];
}

export function mentionAt(text: string, at: number, name: string): boolean {
  if (text[at] !== '@' || name === '' || !text.startsWith(name, at + 1)) return false;
  const before = text[at - 1];
  if (isWordCharacter(before) || before === '@') return false;
  return !isWordCharacter(text[at + 1 + name.length]);
}

export function splitMentions(text: string, mentions: readonly Mention[]): MentionSegment[] {
  if (text === '') return [];
  if (mentions.length === 0 || !text.includes('@')) return [{ text }];
  const byLength = [...mentions].sort((a, b) => b.name.length - a.name.length);
  const segments: MentionSegment[] = [];
  let last = 0;
  let at = text.indexOf('@');
  while (at >= 0) {
    const found = byLength.find((mention) => mentionAt(text, at, mention.name));
    if (found === undefined) {
      at = text.indexOf('@', at + 1);
      continue;
    }
    if (at > last) segments.push({ text: text.slice(last, at) });
    const end = at + 1 + found.name.length;
    segments.push({ text: text.slice(at, end), mention: found });
    last = end;
    at = text.indexOf('@', end);
  }
  if (last < text.length) segments.push({ text: text.slice(last) });
  return segments;
}

export function keptMentions(text: string, mentions: readonly Mention[]): Mention[] {
  const kept: Mention[] = [];
  for (const segment of splitMentions(text, mentions)) {
    if (segment.mention !== undefined && !kept.some((entry) => entry.userId === segment.mention!.userId)) kept.push(segment.mention);
  }
  return kept;
}
