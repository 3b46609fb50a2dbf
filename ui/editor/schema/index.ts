/**
 * `screenplaySchema`: the editor's schema as a plain list of extensions, also used without a view
 * (the shared-document conversions build their ProseMirror schema from it).
 */
import { getSchema, type AnyExtension } from '@tiptap/core';
import type { Schema } from '@tiptap/pm/model';
import { Bold, Comment, Italic, Revision, Tag, Underline } from './marks';
import { Doc, Group, HardBreak, Text, elementNodes } from './nodes';

export const screenplaySchema: readonly AnyExtension[] = [
  Doc,
  Group,
  Text,
  HardBreak,
  ...elementNodes,
  Bold,
  Italic,
  Underline,
  Revision,
  Comment,
  Tag,
];

let cached: Schema | null = null;

/** The ProseMirror schema of `screenplaySchema`, built once. */
export function editorSchema(): Schema {
  cached ??= getSchema([...screenplaySchema]);
  return cached;
}
