/**
 * The nodes of the screenplay editor: the top node, text, the hard break and one block node per
 * screenplay element type, all built by `createElementNode`.
 */
import { Node, mergeAttributes, type Attributes } from '@tiptap/core';
import type { Node as PMNode, TagParseRule } from '@tiptap/pm/model';
import { assetPattern, elementTypes, sceneDataSchema, type ElementType } from '../../screenplay/contentSchema';
import { nearestImageWidth, normalizeCaption } from '../../screenplay/images';
import { groupName } from './elements';

/** The element types in the order they are registered: action first, as the default block. */
export const registeredElementTypes: readonly ElementType[] = ['action', ...elementTypes.filter((type) => type !== 'action')];

export const atomTypes: ReadonlySet<string> = new Set(['page_break', 'image']);

/** Element types whose text is never spell-checked: their node renders with spellcheck off. */
export const spellcheckExemptTypes: ReadonlySet<string> = new Set(['scene_heading', 'character', 'transition', 'shot']);

const positiveInteger = (value: string | null): number | null => {
  if (value === null || value.trim() === '') return null;
  const number = Number(value);
  return Number.isInteger(number) && number > 0 ? number : null;
};

const commonAttributes: Attributes = {
  id: {
    default: null,
    keepOnSplit: false,
    parseHTML: (element) => element.getAttribute('data-id'),
    renderHTML: (attributes) => (typeof attributes.id === 'string' ? { 'data-id': attributes.id } : {}),
  },
  revised: {
    default: null,
    keepOnSplit: false,
    parseHTML: (element) => positiveInteger(element.getAttribute('data-revised')),
    renderHTML: (attributes) => (typeof attributes.revised === 'number' ? { 'data-revised': String(attributes.revised) } : {}),
  },
  pageStart: {
    default: null,
    keepOnSplit: false,
    parseHTML: (element) => {
      const page = positiveInteger(element.getAttribute('data-page-start'));
      if (page === null || page <= 1) return null;
      const line = Number(element.getAttribute('data-page-line') ?? '0');
      return { page, line: Number.isFinite(line) ? line : 0 };
    },
    renderHTML: (attributes) => {
      const start = attributes.pageStart as { page?: unknown; line?: unknown } | null;
      if (start === null || typeof start !== 'object') return {};
      return { 'data-page-start': String(start.page), 'data-page-line': String(start.line) };
    },
  },
};

export function validSceneData(value: unknown) {
  const checked = sceneDataSchema.safeParse(value);
  return checked.success ? checked.data : undefined;
}

const sceneAttributes: Attributes = {
  scene: {
    default: null,
    keepOnSplit: false,
    parseHTML: (element) => {
      const raw = element.getAttribute('data-scene');
      if (raw === null) return null;
      try {
        return validSceneData(JSON.parse(raw)) ?? null;
      } catch {
        return null;
      }
    },
    renderHTML: (attributes) => {
      const scene = validSceneData(attributes.scene);
      if (scene === undefined) return {};
      return {
        'data-scene': JSON.stringify(scene),
        ...(scene.color !== undefined ? { 'data-scene-color': scene.color } : {}),
        ...(scene.status !== undefined ? { 'data-scene-status': scene.status } : {}),
      };
    },
  },
};

const characterAttributes: Attributes = {
  dual: {
    default: null,
    keepOnSplit: false,
    parseHTML: (element) => (element.getAttribute('data-dual-cue') === 'true' ? true : null),
    renderHTML: (attributes) => (attributes.dual === true ? { 'data-dual-cue': 'true' } : {}),
  },
};

const sectionAttributes: Attributes = {
  level: {
    default: 1,
    parseHTML: (element) => {
      const level = element.getAttribute('data-level');
      return level === '2' ? 2 : level === '3' ? 3 : 1;
    },
    renderHTML: (attributes) => ({ 'data-level': String(attributes.level) }),
  },
};

const choiceAttributes: Attributes = {
  target: {
    default: null,
    parseHTML: (element) => element.getAttribute('data-target'),
    renderHTML: (attributes) => (typeof attributes.target === 'string' ? { 'data-target': attributes.target } : {}),
  },
};

export { assetPattern };

const pixelSize = (value: unknown): number | null => {
  const number = typeof value === 'string' ? Number(value) : value;
  return typeof number === 'number' && Number.isInteger(number) && number >= 1 && number <= 100000 ? number : null;
};

const imageAttributes: Attributes = {
  asset: {
    default: null,
    parseHTML: (element) => element.getAttribute('data-asset'),
    renderHTML: (attributes) => (typeof attributes.asset === 'string' ? { 'data-asset': attributes.asset } : {}),
  },
  pixelWidth: {
    default: null,
    parseHTML: (element) => pixelSize(element.getAttribute('data-pixel-width')),
    renderHTML: (attributes) => {
      const value = pixelSize(attributes.pixelWidth);
      return value === null ? {} : { 'data-pixel-width': String(value) };
    },
  },
  pixelHeight: {
    default: null,
    parseHTML: (element) => pixelSize(element.getAttribute('data-pixel-height')),
    renderHTML: (attributes) => {
      const value = pixelSize(attributes.pixelHeight);
      return value === null ? {} : { 'data-pixel-height': String(value) };
    },
  },
  width: {
    default: 50,
    parseHTML: (element) => nearestImageWidth(Number(element.getAttribute('data-width') ?? 0)),
    renderHTML: (attributes) => ({ 'data-width': String(nearestImageWidth(attributes.width)) }),
  },
  caption: {
    default: '',
    parseHTML: (element) => normalizeCaption(element.getAttribute('data-caption')),
    renderHTML: (attributes) => {
      const caption = normalizeCaption(attributes.caption);
      return caption === '' ? {} : { 'data-caption': caption };
    },
  },
};

export function createElementNode(
  type: ElementType,
  atom = false,
  attributes: Attributes = {},
  parseRules: readonly TagParseRule[] = [],
) {
  const tag = atom ? 'div' : 'p';
  return Node.create({
    name: type,
    group: 'block element',
    content: atom ? '' : 'inline*',
    marks: atom ? '' : '_',
    atom,
    selectable: atom,
    draggable: false,
    defining: true,
    addAttributes: () => ({ ...commonAttributes, ...attributes }),
    parseHTML: () => [{ tag: `${tag}[data-element="${type}"]` }, ...parseRules],
    renderHTML: ({ HTMLAttributes }) =>
      atom
        ? [tag, mergeAttributes({ 'data-element': type, contenteditable: 'false' }, HTMLAttributes)]
        : [tag, mergeAttributes({ 'data-element': type, ...(spellcheckExemptTypes.has(type) ? { spellcheck: 'false' } : {}) }, HTMLAttributes), 0],
  });
}

const ownAttributes: Partial<Record<ElementType, Attributes>> = {
  scene_heading: sceneAttributes,
  character: characterAttributes,
  section: sectionAttributes,
  choice: choiceAttributes,
};

function elementNode(type: ElementType) {
  if (type === 'action') return createElementNode('action', false, {}, [{ tag: 'p', priority: 10 }]);
  if (type === 'image') {
    return createElementNode('image', true, imageAttributes).extend({
      draggable: true,
      parseHTML: () => [
        {
          tag: 'div[data-element="image"]',
          getAttrs: (element: HTMLElement) => (assetPattern.test(element.getAttribute('data-asset') ?? '') ? null : false),
        },
      ],
    });
  }
  return createElementNode(type, atomTypes.has(type), ownAttributes[type] ?? {});
}

export const elementNodes = registeredElementTypes.map(elementNode);

/** The elements themselves, or groups of them (`elements.ts` reads either; the two never mix). */
export const Doc = Node.create({ name: 'doc', topNode: true, content: `element+ | ${groupName}+` });

/**
 * Set on a group's box while its last element is a page break: the page style places the next
 * group's first element by it. Read through `:has()` on every group instead, the browser checked
 * the groups after every group or child inserted and restyled their elements (for a paste of
 * 2,000 elements, 9,962 restyled instead of 4,262).
 */
export const groupEndsWithBreak = 'data-ends-break';

const endsWithBreak = (group: PMNode) => group.lastChild?.type.name === 'page_break';

/**
 * A run of elements of no meaning of its own: no attributes, no marks, never read from HTML (what
 * is pasted is elements). Drawn as a plain block, which lets the elements' margins pass through;
 * `data-group` is what the page style finds it by.
 */
export const Group = Node.create({
  name: groupName,
  content: 'element+',
  marks: '',
  parseHTML: () => [],
  renderHTML: ({ node }) => ['div', { 'data-group': '', ...(endsWithBreak(node) ? { [groupEndsWithBreak]: '' } : {}) }, 0],
  addNodeView: () => ({ node }) => {
    const dom = document.createElement('div');
    dom.setAttribute('data-group', '');
    dom.toggleAttribute(groupEndsWithBreak, endsWithBreak(node));
    return {
      dom,
      contentDOM: dom,
      // Any group takes any other's place, as one without a view of its own would.
      update(next) {
        if (next.type.name !== groupName) return false;
        dom.toggleAttribute(groupEndsWithBreak, endsWithBreak(next));
        return true;
      },
    };
  },
});

export const Text = Node.create({ name: 'text', group: 'inline' });

export const HardBreak = Node.create({
  name: 'hardBreak',
  inline: true,
  group: 'inline',
  selectable: false,
  parseHTML: () => [{ tag: 'br' }],
  renderHTML: () => ['br'],
  renderText: () => '\n',
});
