/**
 * Reads Fountain text into content: title page, scene headings with numbers, transitions, cues
 * and their speeches, lyrics, centred text, sections, synopses, notes, page breaks and emphasis.
 * It never fails: any text gives content.
 */
import { emptyTitlePage } from '../screenplay/content';
import type {
  ScriptElement,
  SceneHeadingElement,
  TextElement,
  TextElementType,
  TitlePage,
} from '../screenplay/contentSchema';
import { looksLikeCue, looksLikeTransition } from '../screenplay/cues';
import { looksLikeHeading } from '../screenplay/headings';
import { newElementId } from '../screenplay/ids';
import { importedSceneNumber } from '../screenplay/sceneNumbers';
import {
  buildImportedContent,
  chargeImportWork,
  ImportFormatError,
  numberUnlockedScenes,
  WarningList,
  type ImportOptions,
  type ImportResult,
} from './frame';
import { fountainPlain, fountainRuns } from './fountainInline';
import { elementsRefusal, maxImportElements } from './refusals';

export { fountainPlain, fountainRuns } from './fountainInline';

const keptKeys = ['title', 'credit', 'author', 'authors', 'source', 'notes', 'draft date', 'date', 'contact', 'contact info'];
const droppedKeys = ['copyright', 'revision', 'font', 'watermark', 'header', 'footer', 'tl', 'tc', 'tr', 'cc', 'bl', 'br'];
const knownKeys = new Set([...keptKeys, ...droppedKeys]);
const keyLine = /^(\p{L}[\p{L} ]*):[ \t]*(.*)$/u;

function prepare(text: string, warnings: WarningList): string {
  const body = text.replace(/^\uFEFF/u, '').replace(/\r\n?/gu, '\n');
  const withoutBoneyard = cutPairs(body, '/*', '*/', () => '');
  if (withoutBoneyard !== body) warnings.add('boneyard');
  return withoutBoneyard;
}

/**
 * The text's lines in parts of about `size` characters, each cut at an empty line: no element
 * goes on over an empty line, so the parts read one after the other as the whole would, and a
 * file that is refused early is never split whole.
 */
function* lineParts(text: string, size: number): Generator<string[]> {
  let from = 0;
  for (;;) {
    const cut = text.length - from > size ? text.indexOf('\n\n', from + size) : -1;
    yield text.slice(from, cut < 0 ? text.length : cut).split('\n');
    if (cut < 0) return;
    from = cut + 2;
  }
}

/**
 * The text with every `open` … `close` pair (the nearest close after an open) replaced by what
 * `replace` makes of it, in one pass: an open without a close ends the search.
 */
function cutPairs(text: string, open: string, close: string, replace: (inner: string) => string): string {
  let out = '';
  let from = 0;
  for (;;) {
    const start = text.indexOf(open, from);
    if (start < 0) break;
    const end = text.indexOf(close, start + open.length);
    if (end < 0) break;
    out += text.slice(from, start) + replace(text.slice(start + open.length, end));
    from = end + close.length;
  }
  return from === 0 ? text : out + text.slice(from);
}

function knownKeyLine(line: string): boolean {
  const match = keyLine.exec(line);
  return match !== null && knownKeys.has(match[1]!.toLowerCase());
}

/** The title page's keys and values, and the index of the first body line. */
function readTitleKeys(lines: readonly string[]): { keys: Map<string, string[]>; bodyStart: number } {
  const keys = new Map<string, string[]>();
  if (lines.length === 0 || !knownKeyLine(lines[0]!)) return { keys, bodyStart: 0 };
  let current: string[] | undefined;
  let i = 0;
  for (; i < lines.length; i++) {
    const line = lines[i]!;
    if (line.trim() === '') break;
    const match = /^(?: {3}|\t)/u.test(line) ? null : keyLine.exec(line);
    if (match === null) {
      current?.push(line.trim());
      continue;
    }
    const key = match[1]!.trim().toLowerCase();
    current = keys.get(key) ?? [];
    keys.set(key, current);
    if (match[2]!.trim() !== '') current.push(match[2]!.trim());
  }
  return { keys, bodyStart: i };
}

function titlePageOf(keys: Map<string, string[]>, fallbackTitle: string, warnings: WarningList): TitlePage {
  const values = (key: string) => (keys.get(key) ?? []).map((value) => fountainPlain(value).trim()).filter((value) => value !== '');
  const page = emptyTitlePage(fallbackTitle);
  // A title written on several lines keeps its lines.
  const title = values('title').join('\n');
  page.title = title === '' ? fallbackTitle : title;
  page.credit = values('credit').join(' ');
  page.authors = [...values('author'), ...values('authors')];
  // The title page has no field for notes: they stand under the source, as the page prints them.
  page.source = [...values('source'), ...values('notes')].join('\n');
  const draftDate = values('draft date');
  page.draftDate = (keys.has('draft date') ? draftDate : values('date')).join(' ');
  page.contact = [...values('contact'), ...values('contact info')].join('\n');
  for (const key of keys.keys()) {
    const dropped = !keptKeys.includes(key) || (key === 'date' && keys.has('draft date'));
    if (dropped && values(key).length > 0) warnings.add('unknown_title_fields');
  }
  return page;
}

/** Cuts inline notes out of an element's text. */
function cutNotes(text: string): { text: string; notes: string[] } {
  const notes: string[] = [];
  if (!text.includes('[[') && !text.includes('\n')) return { text: text.trim(), notes };
  // Blanks and tabs around a note go with it.
  const cut = cutPairs(text, '[[', ']]', (note) => {
    if (note.trim() !== '') notes.push(note.trim());
    return '\u0000';
  }).replace(/[ \t]*\u0000[ \t]*/gu, (match, offset: number, whole: string) =>
    offset === 0 || offset + match.length === whole.length ? '' : ' ',
  );
  const trimmed = cut
    .split('\n')
    .map((line) => line.trim())
    .join('\n')
    .trim();
  return { text: trimmed, notes };
}

class Builder {
  readonly elements: ScriptElement[] = [];

  constructor(private readonly warnings: WarningList) {}

  note(text: string): void {
    if (text.trim() === '') return;
    this.elements.push({ id: newElementId(), type: 'note', content: fountainRuns(text.trim()) });
  }

  /** An element through the inline-note step; answers it when text remained. */
  text<T extends TextElementType | 'scene_heading'>(type: T, source: string): ScriptElement | undefined {
    const { text, notes } = cutNotes(source);
    let made: ScriptElement | undefined;
    if (text !== '') {
      made = { id: newElementId(), type, content: fountainRuns(text) } as ScriptElement;
      this.elements.push(made);
    }
    for (const note of notes) this.note(note);
    return made;
  }

  heading(source: string): void {
    let text = source;
    let number: string | undefined;
    const numbered = /\s*#([\p{L}\p{N}_.-]+)#$/u.exec(text);
    if (numbered !== null) {
      text = text.slice(0, numbered.index);
      number = numbered[1]!;
    }
    const heading = this.text('scene_heading', text) as SceneHeadingElement | undefined;
    if (heading === undefined || number === undefined) return;
    const locked = importedSceneNumber(number);
    if (locked === undefined) this.warnings.add('scene_numbers_dropped');
    else heading.scene = { lockedNumber: locked };
  }

  last(): ScriptElement | undefined {
    return this.elements[this.elements.length - 1];
  }

  /** The scene heading that stands last but for notes after it. */
  headingBeforeNotes(): SceneHeadingElement | undefined {
    for (let i = this.elements.length - 1; i >= 0; i--) {
      const element = this.elements[i]!;
      if (element.type === 'note') continue;
      return element.type === 'scene_heading' ? element : undefined;
    }
    return undefined;
  }
}

type Group = { kind: 'dialogue' | 'lyrics'; lines: string[] };

// No named transition is this long, even with its blanks collapsed.
const transitionNameMaximum = 80;

/**
 * `looksLikeTransition` of a trimmed line, without collapsing the blanks of a long one: more
 * characters than any named transition leave only the rule of an upper-case line ending in
 * "TO:" (a line of megabytes took seconds to collapse).
 */
function transitionLine(e: string): boolean {
  if (e.length <= transitionNameMaximum) return looksLikeTransition(e);
  let visible = 0;
  for (let i = 0; i < e.length && visible <= transitionNameMaximum; i++) if (!/\s/u.test(e[i]!)) visible += 1;
  if (visible <= transitionNameMaximum) return looksLikeTransition(e);
  return e.endsWith('TO:') && !/\p{Ll}/u.test(e);
}

function readBody(lines: readonly string[], builder: Builder): void {
  const blank = (i: number) => i < 0 || i >= lines.length || lines[i]!.trim() === '';
  let f = 0;
  while (f < lines.length) {
    chargeImportWork(1);
    // A file of more elements than any script ends here, not after reading all of it.
    if (builder.elements.length > maxImportElements) throw new ImportFormatError('too_large', elementsRefusal);
    const line = lines[f]!;
    const e = line.trim();
    if (e === '') {
      f += 1;
      continue;
    }

    if (e.startsWith('[[')) {
      let end = f;
      while (end < lines.length && (!blank(end) || lines[end] === '  ')) end += 1;
      const joined = lines
        .slice(f, end)
        .map((taken) => taken.trim())
        .join('\n');
      if (joined.endsWith(']]') && joined.indexOf(']]') === joined.length - 2) {
        const note = joined.slice(2, -2).trim();
        const last = builder.last();
        if (last?.type === 'scene_heading' && last.scene?.notes === undefined) {
          if (note !== '') last.scene = { ...last.scene, notes: note };
        } else {
          builder.note(note);
        }
        f = end;
        continue;
      }
    }

    if (/^={3,}$/u.test(e)) {
      builder.elements.push({ id: newElementId(), type: 'page_break' });
      f += 1;
      continue;
    }

    if (e.startsWith('#')) {
      const hashes = /^#+/u.exec(e)![0].length;
      builder.elements.push({
        id: newElementId(),
        type: 'section',
        level: Math.min(hashes, 3) as 1 | 2 | 3,
        content: fountainRuns(e.slice(hashes).trim()),
      });
      f += 1;
      continue;
    }

    if (e.startsWith('=') && !e.startsWith('==')) {
      const text = e.slice(1).replace(/^ /u, '').trim();
      const heading = builder.headingBeforeNotes();
      if (heading !== undefined) {
        const plain = fountainPlain(text);
        const synopsis = heading.scene?.synopsis;
        heading.scene = { ...heading.scene, synopsis: synopsis === undefined ? plain : `${synopsis}\n${plain}` };
      } else {
        builder.note(text);
      }
      f += 1;
      continue;
    }

    if (/^>.*<$/su.test(e) && e.length >= 2) {
      const inner: string[] = [];
      while (f < lines.length && /^>.*<$/su.test(lines[f]!.trim()) && lines[f]!.trim().length >= 2) {
        inner.push(lines[f]!.trim().slice(1, -1).trim());
        f += 1;
      }
      builder.text('centered', inner.join('\n'));
      continue;
    }

    if ((e.startsWith('.') && !e.startsWith('..')) || (blank(f - 1) && looksLikeHeading(e))) {
      builder.heading(e.startsWith('.') && !e.startsWith('..') ? e.slice(1) : e);
      f += 1;
      continue;
    }

    if (e.startsWith('>') || (!e.startsWith('!') && blank(f - 1) && blank(f + 1) && transitionLine(e))) {
      builder.text('transition', e.startsWith('>') ? e.slice(1) : e);
      f += 1;
      continue;
    }

    if (blank(f - 1) && (e.startsWith('@') || (!e.startsWith('!') && !blank(f + 1) && looksLikeCue(e)))) {
      let cue = e.startsWith('@') ? e.slice(1) : e;
      const dual = /\^\s*$/u.test(cue);
      if (dual) cue = cue.replace(/\s*\^\s*$/u, '');
      const made = builder.text('character', cue) as TextElement | undefined;
      if (made !== undefined && dual) made.dual = true;
      f = readSpeech(lines, f + 1, builder);
      continue;
    }

    if (e.startsWith('~')) {
      const taken: string[] = [];
      while (f < lines.length && lines[f]!.trim().startsWith('~')) {
        taken.push(lines[f]!.trim().replace(/^~\s*/u, ''));
        f += 1;
      }
      builder.text('lyrics', taken.join('\n'));
      continue;
    }

    const taken: string[] = [];
    while (f < lines.length && !blank(f)) {
      taken.push(lines[f]!.trim());
      f += 1;
    }
    taken[0] = taken[0]!.replace(/^!/u, '');
    builder.text('action', taken.join('\n'));
  }
}

/** Reads the speech after a cue; answers the index of the first line after it. */
function readSpeech(lines: readonly string[], start: number, builder: Builder): number {
  let group: Group | undefined;
  const close = () => {
    if (group === undefined) return;
    const kept = [...group.lines];
    while (kept.length > 0 && kept[kept.length - 1] === '') kept.pop();
    if (kept.length > 0) builder.text(group.kind, kept.join('\n'));
    group = undefined;
  };
  const add = (kind: Group['kind'], text: string) => {
    if (group?.kind !== kind) {
      close();
      group = { kind, lines: [] };
    }
    group.lines.push(text);
  };

  let g = start;
  while (g < lines.length) {
    const line = lines[g]!;
    if (line === '  ') {
      group?.lines.push('');
      g += 1;
      continue;
    }
    const e = line.trim();
    if (e === '') break;
    if (e.startsWith('(')) {
      let end = g;
      while (end < lines.length && lines[end]!.trim() !== '' && !lines[end]!.includes(')')) end += 1;
      const collected = lines.slice(g, Math.min(end + 1, lines.length)).map((taken) => taken.trim());
      const lastLine = collected[collected.length - 1] ?? '';
      if (end < lines.length && lastLine.endsWith(')')) {
        close();
        builder.text('parenthetical', collected.join(' '));
        g = end + 1;
        continue;
      }
    }
    if (e.startsWith('~')) add('lyrics', e.replace(/^~\s*/u, ''));
    else add('dialogue', e);
    g += 1;
  }
  close();
  return g;
}

/** `partSize`: the characters of text split into lines at a time (a test's choice). */
export function readFountain(text: string, options: ImportOptions, partSize = 1 << 20): ImportResult {
  const warnings = new WarningList();
  const parts = lineParts(prepare(text, warnings), partSize);
  // The title page ends at the first blank line, so within the first part.
  const lines = parts.next().value!;
  const { keys, bodyStart } = readTitleKeys(lines);
  const titlePage = bodyStart === 0 ? emptyTitlePage(options.fallbackTitle) : titlePageOf(keys, options.fallbackTitle, warnings);
  const builder = new Builder(warnings);
  readBody(lines.slice(bodyStart), builder);
  for (const part of parts) readBody(part, builder);
  numberUnlockedScenes(builder.elements);
  return { document: buildImportedContent(builder.elements, titlePage, options), warnings: warnings.list() };
}
