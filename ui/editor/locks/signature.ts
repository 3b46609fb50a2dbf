/**
 * What a line lock protects of an element: its type, its attributes except bookkeeping ones, and
 * its inline content as runs of equally formatted text. Tags, comment anchors and revision marks
 * are not part of it, so they may still be added to a locked line.
 */
import type { Mark, Node as PMNode } from '@tiptap/pm/model';

const ignoredAttributes = new Set(['id', 'revised', 'pageStart', 'scene']);
const ignoredMarks = new Set(['tag', 'comment', 'revision']);

const sortedEntries = (attrs: Record<string, unknown>, ignore: ReadonlySet<string>): [string, unknown][] =>
  Object.keys(attrs)
    .filter((key) => !ignore.has(key))
    .sort()
    .map((key) => [key, attrs[key]]);

const markKey = (marks: readonly Mark[]): string =>
  JSON.stringify(
    marks
      .filter((mark) => !ignoredMarks.has(mark.type.name))
      .map((mark) => [mark.type.name, sortedEntries(mark.attrs, new Set())])
      .sort((a, b) => (a[0] as string).localeCompare(b[0] as string)),
  );

export function elementSignature(node: PMNode): string {
  const runs: unknown[] = [];
  let text = '';
  let textMarks: string | null = null;
  const flush = () => {
    if (textMarks !== null) runs.push(['text', textMarks, text]);
    text = '';
    textMarks = null;
  };
  node.forEach((child) => {
    if (child.isText) {
      const key = markKey(child.marks);
      if (textMarks !== null && key !== textMarks) flush();
      textMarks = key;
      text += child.text!;
      return;
    }
    flush();
    runs.push([child.type.name, sortedEntries(child.attrs, new Set()), markKey(child.marks)]);
  });
  flush();
  return JSON.stringify([node.type.name, sortedEntries(node.attrs, ignoredAttributes), runs]);
}

export function sameLine(a: PMNode, b: PMNode): boolean {
  return a === b || elementSignature(a) === elementSignature(b);
}
