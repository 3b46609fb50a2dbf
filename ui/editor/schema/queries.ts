/** Pure questions asked of one top-level node of an editor document. */
import type { Node as PMNode } from '@tiptap/pm/model';
import { elementTypes, type ElementType, type SceneData } from '../../screenplay/contentSchema';
import { nearestImageWidth, normalizeCaption } from '../../screenplay/images';
import { forEachElement } from './elements';
import { assetPattern, validSceneData } from './nodes';

const typeNames: ReadonlySet<string> = new Set(elementTypes);

export function elementTypeOf(node: PMNode): ElementType | undefined {
  return typeNames.has(node.type.name) ? (node.type.name as ElementType) : undefined;
}

export function elementIdOf(node: PMNode): string | undefined {
  const id: unknown = node.attrs.id;
  return typeof id === 'string' && id !== '' ? id : undefined;
}

export function sceneDataOf(node: PMNode): SceneData | undefined {
  return validSceneData(node.attrs.scene);
}

export function sectionLevelOf(node: PMNode): 1 | 2 | 3 {
  const level: unknown = node.attrs.level;
  return level === 2 || level === 3 ? level : 1;
}

/** The element's text; a hard break (and any other inline leaf) reads as a line feed. */
export function elementNodeText(node: PMNode): string {
  let text = '';
  node.forEach((child) => {
    text += child.isText ? child.text! : '\n';
  });
  return text;
}

export function elementTags(node: PMNode): string[] {
  const tags: string[] = [];
  node.forEach((child) => {
    for (const mark of child.marks) {
      const element: unknown = mark.attrs.element;
      if (mark.type.name === 'tag' && typeof element === 'string' && element !== '' && !tags.includes(element)) tags.push(element);
    }
  });
  return tags;
}

export function findElementPos(doc: PMNode, id: string): number | undefined {
  let found: number | undefined;
  forEachElement(doc, (child, offset) => {
    if (found === undefined && child.attrs.id === id) found = offset;
  });
  return found;
}

const defaultPixels = { pixelWidth: 1600, pixelHeight: 1200 } as const;

const pixelValue = (value: unknown): number | undefined =>
  typeof value === 'number' && Number.isInteger(value) && value >= 1 && value <= 100000 ? value : undefined;

export interface ImageFields {
  asset: string;
  pixelWidth: number;
  pixelHeight: number;
  width: 25 | 50 | 75 | 100;
  caption?: string;
}

export function imageFieldsOf(node: PMNode): ImageFields | undefined {
  if (node.type.name !== 'image') return undefined;
  const asset: unknown = node.attrs.asset;
  if (typeof asset !== 'string' || !assetPattern.test(asset)) return undefined;
  const pixelWidth = pixelValue(node.attrs.pixelWidth);
  const pixelHeight = pixelValue(node.attrs.pixelHeight);
  const pixels = pixelWidth !== undefined && pixelHeight !== undefined ? { pixelWidth, pixelHeight } : defaultPixels;
  const fields: ImageFields = { asset, ...pixels, width: nearestImageWidth(node.attrs.width) };
  const caption = normalizeCaption(node.attrs.caption);
  if (caption !== '') fields.caption = caption;
  return fields;
}

export { isFormatMark } from './marks';
