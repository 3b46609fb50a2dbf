/** What a tab of the project folder is and what its view is given; the views import it, and so does the folder's table, which the composition root fills. */
import type { ComponentType } from 'react';
import type { ProjectStructure } from '../shell/records';

export type FolderTabViewProps = {
  structure: ProjectStructure;
  onOpenScript(documentId: string): void;
  onOpenScene(documentId: string, sceneId: string): void;
  /** Shows another tab of the folder. */
  onShowTab(id: string): void;
  /** Shows the characters tab at one role. */
  onShowCharacter(name: string): void;
};

export type FolderTab = {
  id: string;
  /** The text key of the tab's label. */
  labelKey: string;
  /** The text key of the words the command palette also finds the tab by. */
  keywordsKey?: string;
  load?: () => Promise<ComponentType<FolderTabViewProps>>;
};

/** The query key of the role the characters tab shows first. */
export const characterParam = 'character';
