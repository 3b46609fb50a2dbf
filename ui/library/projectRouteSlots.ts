/**
 * The place of the project folder in the project route: the composition root sets its view
 * (`app/projectRoute.ts`) before the route first draws; while it is empty the route shows none.
 */
import type { ComponentType } from 'react';
import type { ProjectStructure } from '../shell/records';

export type FolderViewProps = {
  structure: ProjectStructure;
  onBack(): void;
  onOpenScript(documentId: string): void;
  onOpenScene(documentId: string, sceneId: string): void;
};

export const projectRouteSlots: { folder: ComponentType<FolderViewProps> | null } = { folder: null };
