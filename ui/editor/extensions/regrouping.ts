/** The regrouping of a grouped editor document (`schema/regroup.ts`), in the history as its change is. */
import { Extension } from '@tiptap/core';
import { regroupPlugin } from '../schema/regroup';
import { idsJoinHistory } from './elementId';

export const Regrouping = Extension.create({
  name: 'regrouping',
  addProseMirrorPlugins: () => [regroupPlugin(idsJoinHistory)],
});
