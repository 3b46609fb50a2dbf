/**
 * The two conversions between content JSON and an editor document. Every object is written with a
 * fixed key order, so two conversions of equal documents give equal JSON text.
 */
import type { JSONContent } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import type { Mark, ScreenplayContent, ScreenplayMeta, ScriptElement, TextRun } from '../../screenplay/contentSchema';
import { newElementId } from '../../screenplay/ids';
import { forEachElement } from './elements';
import { groupedEditor, groupedJSON } from './groups';
import { wholeOf } from './lenient';
import { formatMarks } from './marks';
import { elementIdOf, elementTypeOf, imageFieldsOf, sceneDataOf, sectionLevelOf } from './queries';

/** The editor document of the content, its elements in groups when `grouped`. */
export function contentToEditorDoc(content: ScreenplayContent, grouped = groupedEditor): JSONContent {
  const elements = content.elements.map(elementToEditorNode);
  return { type: 'doc', content: grouped ? groupedJSON(elements) : elements };
}

export function elementToEditorNode(element: ScriptElement): JSONContent {
  const node = editorNodeHead(element);
  if (element.type === 'page_break' || element.type === 'image') return node;
  const inline = runsToInline(element.content);
  if (inline.length > 0) node.content = inline;
  return node;
}

/** `elementToEditorNode` without the content: the node's type and attributes alone. */
export function editorNodeHead(element: ScriptElement): { type: ScriptElement['type']; attrs: Record<string, unknown>; content?: JSONContent[] } {
  if (element.type === 'page_break') return { type: 'page_break', attrs: { id: element.id } };
  const tail: Record<string, unknown> = {};
  if (element.revised !== undefined) tail.revised = element.revised;
  if (element.pageStart !== undefined) tail.pageStart = { ...element.pageStart };
  if (element.type === 'image') {
    return {
      type: 'image',
      attrs: {
        id: element.id,
        asset: element.asset,
        pixelWidth: element.pixelWidth,
        pixelHeight: element.pixelHeight,
        width: element.width,
        caption: element.caption ?? '',
        ...tail,
      },
    };
  }
  const attrs: Record<string, unknown> = { id: element.id };
  if (element.type === 'scene_heading') attrs.scene = element.scene ?? null;
  if (element.type === 'section') attrs.level = element.level;
  if (element.type === 'choice' && element.target !== undefined) attrs.target = element.target;
  if (element.type === 'character' && element.dual === true) attrs.dual = true;
  Object.assign(attrs, tail);
  return { type: element.type, attrs };
}

export function runsToInline(runs: readonly TextRun[]): JSONContent[] {
  const out: JSONContent[] = [];
  for (const run of runs) {
    const marks: { type: string; attrs?: Record<string, unknown> }[] = (run.marks ?? []).map((type) => ({ type }));
    if (run.revision !== undefined) marks.push({ type: 'revision', attrs: { round: run.revision } });
    for (const element of run.tags ?? []) marks.push({ type: 'tag', attrs: { element } });
    run.text.split('\n').forEach((piece, i) => {
      if (i > 0) out.push({ type: 'hardBreak' });
      if (piece === '') return;
      const text: JSONContent = { type: 'text', text: piece };
      if (marks.length > 0) text.marks = marks.map((mark) => ({ ...mark }));
      out.push(text);
    });
  }
  return out;
}

export function editorDocToContent(doc: PMNode, meta: ScreenplayMeta): ScreenplayContent {
  const elements: ScriptElement[] = [];
  forEachElement(doc, (node) => {
    const element = editorNodeToElement(wholeOf(node));
    if (element !== undefined) elements.push(element);
  });
  return { formatVersion: 1, meta, elements };
}

/**
 * `editorDocToContent` for the successive documents of one editor. Nodes are immutable and an
 * edit keeps every node it does not touch, so an element is converted once per node and reused,
 * the very same object, in every later content: a keystroke's save converts one element, not the
 * whole script. The elements are shared between contents and must not be changed.
 */
export class EditorContentBuilder {
  private readonly made = new WeakMap<PMNode, ScriptElement | null>();

  build(doc: PMNode, meta: ScreenplayMeta): ScreenplayContent {
    const elements: ScriptElement[] = [];
    forEachElement(doc, (node) => {
      let element = this.made.get(node);
      if (element === undefined) {
        element = editorNodeToElement(wholeOf(node)) ?? null;
        this.made.set(node, element);
      }
      if (element !== null) elements.push(element);
    });
    return { formatVersion: 1, meta, elements };
  }
}

function optionalTail(node: PMNode): { revised?: number; pageStart?: { page: number; line: number } } {
  const tail: { revised?: number; pageStart?: { page: number; line: number } } = {};
  const revised: unknown = node.attrs.revised;
  if (typeof revised === 'number' && revised > 0) tail.revised = revised;
  const start = node.attrs.pageStart as { page?: unknown; line?: unknown } | null | undefined;
  if (
    typeof start === 'object' &&
    start !== null &&
    typeof start.page === 'number' &&
    start.page > 1 &&
    typeof start.line === 'number' &&
    start.line >= 0
  ) {
    tail.pageStart = { page: start.page, line: start.line };
  }
  return tail;
}

export function editorNodeToElement(node: PMNode): ScriptElement | undefined {
  const type = elementTypeOf(node);
  if (type === undefined) return undefined;
  const id = elementIdOf(node) ?? newElementId();
  if (type === 'page_break') return { id, type };
  const tail = optionalTail(node);
  if (type === 'image') {
    const fields = imageFieldsOf(node);
    return fields === undefined ? undefined : { id, type, ...fields, ...tail };
  }
  const content = inlineToRuns(node);
  if (type === 'section') return { id, type, level: sectionLevelOf(node), content, ...tail };
  if (type === 'scene_heading') {
    const scene = sceneDataOf(node);
    return { id, type, content, ...(scene !== undefined ? { scene } : {}), ...tail };
  }
  if (type === 'choice') {
    const target: unknown = node.attrs.target;
    return { id, type, content, ...(typeof target === 'string' && target !== '' ? { target } : {}), ...tail };
  }
  if (type === 'character') return { id, type, content, ...(node.attrs.dual === true ? { dual: true as const } : {}), ...tail };
  return { id, type, content, ...tail };
}

type Formatting = { marks: Mark[]; revision: number; tags: string[] };

const noFormatting: Formatting = { marks: [], revision: 0, tags: [] };

function formattingOf(node: PMNode): Formatting {
  const names = new Set(node.marks.map((mark) => mark.type.name));
  const marks = formatMarks.filter((name) => names.has(name));
  let revision = 0;
  const tags = new Set<string>();
  for (const mark of node.marks) {
    const round: unknown = mark.attrs.round;
    if (mark.type.name === 'revision' && typeof round === 'number' && round > 0) revision = round;
    const element: unknown = mark.attrs.element;
    if (mark.type.name === 'tag' && typeof element === 'string' && element !== '') tags.add(element);
  }
  return { marks, revision, tags: [...tags].sort() };
}

const sameList = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((value, i) => value === b[i]);

const sameFormatting = (a: Formatting, b: Formatting) =>
  a.revision === b.revision && sameList(a.marks, b.marks) && sameList(a.tags, b.tags);

export function inlineToRuns(node: PMNode): TextRun[] {
  const runs: TextRun[] = [];
  let last: Formatting | null = null;
  node.forEach((child) => {
    let text: string;
    let formatting: Formatting;
    if (child.isText) {
      text = child.text!;
      formatting = formattingOf(child);
    } else if (child.type.name === 'hardBreak') {
      text = '\n';
      formatting = last ?? noFormatting;
    } else {
      return;
    }
    if (last !== null && sameFormatting(last, formatting)) {
      runs[runs.length - 1]!.text += text;
      return;
    }
    const run: TextRun = { text };
    if (formatting.marks.length > 0) run.marks = [...formatting.marks];
    if (formatting.revision > 0) run.revision = formatting.revision;
    if (formatting.tags.length > 0) run.tags = [...formatting.tags];
    runs.push(run);
    last = formatting;
  });
  return runs;
}
