/**
 * Places in the story boards that other areas fill: tools in the header of the beat board and of
 * the cards, before their own. The composition root fills them (`app/workspace.tsx`); an empty
 * place shows nothing.
 */
import type { ComponentType } from 'react';
import type { SceneEntry } from '../screenplay/sceneIndex';
import type { ArrangedColumn } from '../documents/beatBoard';

export type BeatBoardToolProps = { columns: readonly ArrangedColumn[]; sceneNumber: (sceneId: string) => string | undefined };
export type CardsToolProps = { scenes: readonly SceneEntry[] };

export const boardSlots: { beatBoardTools: ComponentType<BeatBoardToolProps>[]; cardsTools: ComponentType<CardsToolProps>[] } = {
  beatBoardTools: [],
  cardsTools: [],
};
