/** The edit guard: drops the editor's own document changes while editing is not allowed. */
import { Plugin, PluginKey } from '@tiptap/pm/state';
import { ySyncPluginKey } from '@tiptap/y-tiptap';
import { isRegroup } from '../schema/regroup';

export interface EditPermission {
  allowed(): boolean;
  set(value: boolean): void;
}

export function editPermission(initial = true): EditPermission {
  let value = initial;
  return { allowed: () => value, set: (next) => (value = next) };
}

export const readOnlyGuardKey = new PluginKey('readOnlyGuard');

export function readOnlyGuard(allowed: () => boolean): Plugin {
  return new Plugin({
    key: readOnlyGuardKey,
    filterTransaction(tr) {
      if (!tr.docChanged || allowed() || isRegroup(tr)) return true;
      return (tr.getMeta(ySyncPluginKey) as { isChangeOrigin?: boolean } | undefined)?.isChangeOrigin === true;
    },
  });
}
