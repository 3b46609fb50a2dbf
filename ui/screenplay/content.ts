/**
 * Reading, writing and building content JSON. `parseContent` is the one gate for stored content:
 * it never throws, and it answers either checked content (with repeated element ids replaced) or
 * a coded refusal. Everything here returns new values; only `appendRun` fills a run list in place,
 * for the readers that build one.
 */
import { z } from 'zod';
import {
  marks as markOrder,
  screenplayContentSchema,
  scriptElementSchema,
  type FormatProfile,
  type Mark,
  type ScreenplayContent,
  type ScreenplayMeta,
  type ScriptElement,
  type ScriptFormat,
  type ScriptLanguage,
  type TextElementType,
  type TextRun,
  type TitlePage,
} from './contentSchema';
import { formatDefinition } from './formats';
import { newElementId } from './ids';
import { inTasks } from '../shell/nextTask';

export type ContentErrorCode = 'invalid_json' | 'unsupported_version' | 'invalid_document';

export type ParseContentResult =
  | { ok: true; document: ScreenplayContent; repairedIds: number }
  | { ok: false; code: ContentErrorCode; detail: string };

const reportedProblems = 3;

export function parseContent(text: string): ParseContentResult {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch (error) {
    return { ok: false, code: 'invalid_json', detail: error instanceof Error ? error.message : String(error) };
  }

  // A newer format is reported as such even when the rest would not pass this version's rules.
  if (typeof value === 'object' && value !== null && !Array.isArray(value) && 'formatVersion' in value) {
    const version = (value as { formatVersion: unknown }).formatVersion;
    if (typeof version === 'number' && version > 1) {
      return { ok: false, code: 'unsupported_version', detail: `formatVersion ${version}` };
    }
  }

  const checked = screenplayContentSchema.safeParse(value);
  if (!checked.success) {
    const detail = checked.error.issues
      .slice(0, reportedProblems)
      .map((issue) => {
        const path = issue.path.map(String).join('.');
        return path === '' ? issue.message : `${path}: ${issue.message}`;
      })
      .join('; ');
    return { ok: false, code: 'invalid_document', detail };
  }

  const { document, repaired } = repairIds(checked.data);
  return { ok: true, document, repairedIds: repaired };
}

/** A list of elements, checked as the content checks them. */
export const elementsSchema = z.array(scriptElementSchema);
/** Elements checked between two looks at the clock in `parseContentInTasks`. */
const checkedBatch = 64;

/**
 * `parseContent` with the check of the elements in tasks of about `taskMs` each, `between`
 * waiting for the next: a long script's check held the page longer than a frame may wait. The
 * same answer, a refusal's detail aside: a refusal is worked out from what was already read,
 * never by reading the whole text once more in one task.
 */
export async function parseContentInTasks(text: string, between: () => Promise<void>, taskMs = 20): Promise<ParseContentResult> {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch (error) {
    return { ok: false, code: 'invalid_json', detail: error instanceof Error ? error.message : String(error) };
  }
  // Reading a long text takes a task of its own.
  await between();
  const record = typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
  if (record !== null && typeof record.formatVersion === 'number' && record.formatVersion > 1) {
    return { ok: false, code: 'unsupported_version', detail: `formatVersion ${record.formatVersion}` };
  }
  const elements = record !== null && Array.isArray(record.elements) ? (record.elements as unknown[]) : null;
  if (record === null) return parseContent(JSON.stringify(Array.isArray(value) ? [] : standIn(value)));
  // A stand-in of the same kind says what the value itself would, however long it is.
  if (elements === null) return parseContent(JSON.stringify({ ...record, elements: standIn(record.elements) }));
  const head = screenplayContentSchema.safeParse({ ...record, elements: [] });
  if (!head.success) return parseContent(JSON.stringify({ ...record, elements: [] }));
  const checked: ScriptElement[] = [];
  let refused: { from: number; part: unknown[] } | null = null;
  const check = (from: number) => {
    const part = elementsSchema.safeParse(elements.slice(from, from + checkedBatch));
    if (part.success) for (const element of part.data) checked.push(element);
    else refused = { from, part: elements.slice(from, from + checkedBatch) };
    return part.success;
  };
  if (!(await inTasks(elements.length, checkedBatch, check, { between, taskMs }))) {
    const { from, part } = refused ?? { from: 0, part: elements };
    // The refused batch alone, placed where it stood, says what the whole text would.
    const answer = parseContent(JSON.stringify({ ...record, elements: part }));
    if (answer.ok) return { ok: false, code: 'invalid_document', detail: 'elements' };
    return { ...answer, detail: answer.detail.replace(/(^|; )elements\.(\d+)/g, (_all, before: string, at: string) => `${before}elements.${from + Number(at)}`) };
  }
  const { document, repaired } = repairIds({ ...head.data, elements: checked });
  return { ok: true, document, repairedIds: repaired };
}

function standIn(value: unknown): unknown {
  if (typeof value === 'string') return '';
  if (typeof value === 'object' && value !== null) return {};
  return value;
}

/** Later occurrences of a repeated id get fresh ids; the first occurrence keeps its id. */
function repairIds(content: ScreenplayContent): { document: ScreenplayContent; repaired: number } {
  const all = new Set(content.elements.map((element) => element.id));
  if (all.size === content.elements.length) return { document: content, repaired: 0 };

  const seen = new Set<string>();
  let repaired = 0;
  const elements = content.elements.map((element) => {
    if (!seen.has(element.id)) {
      seen.add(element.id);
      return element;
    }
    let id = newElementId();
    while (all.has(id)) id = newElementId();
    all.add(id);
    seen.add(id);
    repaired += 1;
    return { ...element, id };
  });
  return { document: { ...content, elements }, repaired };
}

export function serializeContent(content: ScreenplayContent): string {
  return JSON.stringify(content);
}

export function emptyTitlePage(title: string): TitlePage {
  return { title, credit: '', authors: [], source: '', draftDate: '', contact: '' };
}

/** The meta of a screenplay known by its title alone. */
export function defaultMetaForTitle(title: string): ScreenplayMeta {
  return { titlePage: emptyTitlePage(title), language: 'en', formatProfile: 'screenplay-us-letter' };
}

export type CreatableType = TextElementType | 'scene_heading' | 'choice';

export function createElement<T extends CreatableType>(
  type: T,
  text: string,
): { id: string; type: T; content: TextRun[] } {
  return { id: newElementId(), type, content: text === '' ? [] : [{ text }] };
}

/**
 * The title a script goes by while its project has the title `projectTitle`. A new script's title
 * page takes the title its document is created with (`createContent`); while the page still reads
 * its document's title (`documentTitle`) it holds no title of the script's own, and the project's
 * title as it is now stands for it, so that renaming the project reaches everything named after
 * the script. A title of the writer's own on the page stays; an empty one gives the project's.
 */
export function currentScriptTitle(titlePageTitle: string, documentTitle: string | undefined, projectTitle: string): string {
  const page = titlePageTitle.trim();
  const project = projectTitle.trim();
  if (project !== '' && (page === '' || (documentTitle !== undefined && page === documentTitle.trim()))) return project;
  return page;
}

export function createContent(
  title: string,
  language: ScriptLanguage,
  formatProfile: FormatProfile,
  scriptFormat?: ScriptFormat,
): ScreenplayContent {
  const start = formatDefinition(scriptFormat).start;
  return {
    formatVersion: 1,
    meta: {
      titlePage: emptyTitlePage(title),
      language,
      formatProfile,
      ...(scriptFormat !== undefined && scriptFormat !== 'screenplay' ? { scriptFormat } : {}),
    },
    elements: [createElement(start, '') as ScriptElement],
  };
}

export function runsText(runs: readonly TextRun[]): string {
  let text = '';
  for (const run of runs) text += run.text;
  return text;
}

export function elementText(element: ScriptElement): string {
  if (element.type === 'page_break' || element.type === 'image') return '';
  return runsText(element.content);
}

/** The members of `marks` in canonical order, each once. */
export function canonicalMarks(marks: readonly string[] | undefined): Mark[] {
  if (marks === undefined || marks.length === 0) return [];
  return markOrder.filter((mark) => marks.includes(mark));
}

function sameMarks(a: readonly Mark[], b: readonly Mark[]): boolean {
  return a.length === b.length && a.every((mark, i) => mark === b[i]);
}

/** Appends text to a run list in place, merging into the last run when marks and revision agree. */
export function appendRun(runs: TextRun[], text: string, marks: readonly string[] = [], revision = 0): void {
  if (text === '') return;
  const set = canonicalMarks(marks);
  const last = runs[runs.length - 1];
  if (last !== undefined && sameMarks(canonicalMarks(last.marks), set) && (last.revision ?? 0) === revision) {
    runs[runs.length - 1] = { ...last, text: last.text + text };
    return;
  }
  const run: TextRun = { text };
  if (set.length > 0) run.marks = set;
  if (revision > 0) run.revision = revision;
  runs.push(run);
}

/** Folds an unmarked line-break run into the equally marked runs on both sides of it. */
export function joinMarkedLineBreaks(runs: readonly TextRun[]): TextRun[] {
  const out: TextRun[] = [];
  for (let i = 0; i < runs.length; i++) {
    const run = runs[i]!;
    const before = out[out.length - 1];
    const after = runs[i + 1];
    const beforeMarks = canonicalMarks(before?.marks);
    if (
      before !== undefined &&
      after !== undefined &&
      /^\n+$/.test(run.text) &&
      canonicalMarks(run.marks).length === 0 &&
      beforeMarks.length > 0 &&
      sameMarks(canonicalMarks(after.marks), beforeMarks)
    ) {
      out[out.length - 1] = { ...before, text: before.text + run.text + after.text };
      i += 1;
      continue;
    }
    out.push(run);
  }
  return out;
}
