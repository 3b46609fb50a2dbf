/** The six marks of the screenplay editor, in registration order (which orders a span's marks). */
import { Mark } from '@tiptap/core';
import { revisionColor } from '../../screenplay/revisions';

export const Bold = Mark.create({
  name: 'bold',
  inclusive: true,
  parseHTML: () => [{ tag: 'strong' }, { tag: 'b' }],
  renderHTML: () => ['strong', 0],
});

export const Italic = Mark.create({
  name: 'italic',
  inclusive: true,
  parseHTML: () => [{ tag: 'em' }, { tag: 'i' }],
  renderHTML: () => ['em', 0],
});

export const Underline = Mark.create({
  name: 'underline',
  inclusive: true,
  parseHTML: () => [{ tag: 'u' }],
  renderHTML: () => ['u', 0],
});

const roundOf = (value: unknown): number => (typeof value === 'number' && !Number.isNaN(value) ? value : 1);

export const Revision = Mark.create({
  name: 'revision',
  inclusive: false,
  addAttributes: () => ({
    round: {
      default: 1,
      parseHTML: (element) => {
        const round = Number(element.getAttribute('data-revision-round'));
        return Number.isNaN(round) || round === 0 ? 1 : round;
      },
      renderHTML: () => ({}),
    },
  }),
  parseHTML: () => [{ tag: 'span[data-revision-round]' }],
  renderHTML: ({ mark }) => {
    const round = roundOf(mark.attrs.round);
    return ['span', { 'data-revision-round': String(round), 'data-revision': revisionColor(round) }, 0];
  },
});

export const Comment = Mark.create({
  name: 'comment',
  inclusive: false,
  excludes: '',
  addAttributes: () => ({
    id: {
      default: null,
      parseHTML: (element) => element.getAttribute('data-comment-anchor') ?? element.getAttribute('data-comment'),
      renderHTML: (attributes) => (typeof attributes.id === 'string' ? { 'data-comment-anchor': attributes.id } : {}),
    },
  }),
  parseHTML: () => [{ tag: 'span[data-comment-anchor]' }, { tag: 'span[data-comment]' }],
  renderHTML: ({ HTMLAttributes }) => ['span', HTMLAttributes, 0],
});

export const Tag = Mark.create({
  name: 'tag',
  inclusive: false,
  excludes: '',
  addAttributes: () => ({
    element: {
      default: null,
      parseHTML: (element) => element.getAttribute('data-tag'),
      renderHTML: (attributes) => (typeof attributes.element === 'string' ? { 'data-tag': attributes.element } : {}),
    },
  }),
  parseHTML: () => [{ tag: 'span[data-tag]' }],
  renderHTML: ({ HTMLAttributes }) => ['span', HTMLAttributes, 0],
});

export const formatMarks = ['bold', 'italic', 'underline'] as const;

export function isFormatMark(name: string): boolean {
  return (formatMarks as readonly string[]).includes(name);
}
