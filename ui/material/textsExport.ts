/**
 * A project text (the rich-text editor's JSON document) as Markdown, as plain text and as the
 * blocks of a printed document. All three walk the block tree with the indentation of the
 * enclosing quotes and lists.
 */
import type { PrintBlock, PrintDocument } from '../export/printed';
import type { TextRun } from '../screenplay/contentSchema';

export type RichNode = {
  type?: string;
  text?: string;
  attrs?: Record<string, unknown>;
  marks?: { type: string }[];
  content?: RichNode[];
};

const children = (node: RichNode): RichNode[] => (Array.isArray(node.content) ? node.content : []);
const hasMark = (node: RichNode, mark: string) => (node.marks ?? []).some((entry) => entry.type === mark);
const headingLevel = (node: RichNode) => {
  const level = Number(node.attrs?.level);
  return Number.isInteger(level) && level >= 1 && level <= 6 ? level : 1;
};
const listStart = (node: RichNode) => {
  const start = Number(node.attrs?.start);
  return Number.isInteger(start) ? start : 1;
};
const plainInline = (node: RichNode): string =>
  children(node)
    .map((child) => (child.type === 'hardBreak' ? '\n' : child.type === 'text' ? (child.text ?? '') : plainInline(child)))
    .join('');

function finish(lines: readonly string[]): string {
  // Leading blank lines go, but not the indent of the first line (a text opening with a quote).
  const text = lines.join('\n').replace(/\n{3,}/gu, '\n\n').replace(/^(?:[ \t]*\n)+/u, '').trimEnd();
  return `${text}\n`;
}

/** Drops the lines among `lines` that are blank or only `prefix`. */
const withoutEmpty = (lines: readonly string[], prefix: string) => lines.filter((line) => line.trimEnd() !== prefix.trimEnd());

function splitItem(item: RichNode): { first: RichNode | null; rest: RichNode[] } {
  const [head, ...tail] = children(item);
  if (head?.type === 'paragraph') return { first: head, rest: tail };
  return { first: null, rest: children(item) };
}

// Markdown

const escapeMarkdown = (text: string) => text.replace(/[\\*_`[\]]/gu, (char) => `\\${char}`);

function markdownInline(node: RichNode): string {
  return children(node)
    .map((child) => {
      if (child.type === 'hardBreak') return '  \n';
      if (child.type !== 'text') return markdownInline(child);
      let text = escapeMarkdown(child.text ?? '');
      if (text === '') return '';
      if (hasMark(child, 'italic')) text = `*${text}*`;
      if (hasMark(child, 'bold')) text = `**${text}**`;
      return text;
    })
    .join('');
}

/** A backslash keeps a leading "#", ">", "+", "-" or "3." from starting a block. */
function escapeLeading(text: string): string {
  const numbered = /^(\d+)\./u.exec(text);
  if (numbered) return `${numbered[1]}\\.${text.slice(numbered[0].length)}`;
  return /^[#>+-]/u.test(text) ? `\\${text}` : text;
}

function markdownBlocks(nodes: readonly RichNode[], prefix: string, out: string[]): void {
  const prefixLine = prefix.trimEnd();
  for (const node of nodes) {
    switch (node.type) {
      case 'heading':
        out.push(`${prefix}${'#'.repeat(headingLevel(node))} ${markdownInline(node)}`, prefixLine);
        break;
      case 'paragraph':
        out.push(`${prefix}${escapeLeading(markdownInline(node))}`, prefixLine);
        break;
      case 'codeBlock':
        out.push(`${prefix}\`\`\``, ...plainInline(node).split('\n').map((line) => `${prefix}${line}`), `${prefix}\`\`\``, prefixLine);
        break;
      case 'blockquote': {
        const inner = `${prefix}> `;
        const lines: string[] = [];
        markdownBlocks(children(node), inner, lines);
        while (lines.length > 0 && (lines.at(-1) as string).trimEnd() === inner.trimEnd()) lines.pop();
        out.push(...lines, prefixLine);
        break;
      }
      case 'bulletList':
      case 'orderedList': {
        let number = listStart(node);
        for (const item of children(node)) {
          const marker = node.type === 'bulletList' ? '- ' : `${number++}. `;
          const { first, rest } = splitItem(item);
          out.push(`${prefix}${marker}${first ? markdownInline(first) : ''}`);
          const inner = prefix + ' '.repeat(marker.length);
          const lines: string[] = [];
          markdownBlocks(rest, inner, lines);
          out.push(...withoutEmpty(lines, inner));
        }
        out.push(prefixLine);
        break;
      }
      case 'horizontalRule':
        out.push(`${prefix}---`, prefixLine);
        break;
      default:
        markdownBlocks(children(node), prefix, out);
    }
  }
}

export function textsToMarkdown(doc: RichNode): string {
  const lines: string[] = [];
  markdownBlocks(children(doc), '', lines);
  return finish(lines);
}

// Plain text

function plainBlocks(nodes: readonly RichNode[], prefix: string, out: string[]): void {
  for (const node of nodes) {
    switch (node.type) {
      case 'heading':
      case 'paragraph':
      case 'codeBlock':
        out.push(...plainInline(node).split('\n').map((line) => `${prefix}${line}`), '');
        break;
      case 'blockquote':
        plainBlocks(children(node), `${prefix}    `, out);
        break;
      case 'bulletList':
      case 'orderedList': {
        let number = listStart(node);
        for (const item of children(node)) {
          const marker = node.type === 'bulletList' ? '• ' : `${number++}. `;
          const { first, rest } = splitItem(item);
          const inner = prefix + ' '.repeat(marker.length);
          const [head = '', ...more] = first ? plainInline(first).split('\n') : [''];
          out.push(`${prefix}${marker}${head}`, ...more.map((line) => `${inner}${line}`));
          const lines: string[] = [];
          plainBlocks(rest, inner, lines);
          out.push(...withoutEmpty(lines, inner));
        }
        out.push('');
        break;
      }
      case 'horizontalRule':
        out.push(`${prefix}* * *`, '');
        break;
      default:
        plainBlocks(children(node), prefix, out);
    }
  }
}

export function textsToPlainText(doc: RichNode): string {
  const lines: string[] = [];
  plainBlocks(children(doc), '', lines);
  return finish(lines);
}

// Printed document

function runsOf(node: RichNode, allBold = false): TextRun[] {
  const runs: TextRun[] = [];
  for (const child of children(node)) {
    if (child.type === 'hardBreak') {
      runs.push({ text: '\n' });
      continue;
    }
    if (child.type !== 'text') {
      runs.push(...runsOf(child, allBold));
      continue;
    }
    if (!child.text) continue;
    const marks = (['bold', 'italic', 'underline'] as const).filter((mark) => (mark === 'bold' && allBold) || hasMark(child, mark));
    runs.push(marks.length > 0 ? { text: child.text, marks: [...marks] } : { text: child.text });
  }
  return runs;
}

function reportBlocks(nodes: readonly RichNode[], indent: number, topLevel: boolean, out: PrintBlock[]): void {
  for (const node of nodes) {
    switch (node.type) {
      case 'heading': {
        const level = headingLevel(node);
        if (topLevel && level <= 2) out.push({ kind: 'heading', text: plainInline(node) });
        else out.push({ kind: 'text', runs: runsOf(node, true), indent });
        break;
      }
      case 'paragraph':
      case 'codeBlock':
        out.push({ kind: 'text', runs: runsOf(node), indent });
        break;
      case 'blockquote':
        reportBlocks(children(node), indent + 4, false, out);
        break;
      case 'bulletList':
      case 'orderedList': {
        let number = listStart(node);
        const items = children(node);
        items.forEach((item, index) => {
          const marker = node.type === 'bulletList' ? '•' : `${number++}.`;
          const itemIndent = indent + Math.max(3, marker.length + 1);
          const { first, rest } = splitItem(item);
          const last = index === items.length - 1;
          out.push({ kind: 'text', runs: first ? runsOf(first) : [], indent: itemIndent, marker, gapAfter: last && rest.length === 0 ? 1 : 0 });
          reportBlocks(rest, itemIndent, false, out);
        });
        break;
      }
      case 'horizontalRule':
        out.push({ kind: 'rule' });
        break;
      default:
        reportBlocks(children(node), indent, topLevel, out);
    }
  }
}

export function textsToReport(title: string, subtitle: string, doc: RichNode): PrintDocument {
  const blocks: PrintBlock[] = [];
  reportBlocks(children(doc), 0, true, blocks);
  return { title, subtitle, blocks };
}
