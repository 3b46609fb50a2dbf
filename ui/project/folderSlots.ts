/**
 * Places in the project folder that other areas fill: tools among the actions of its header,
 * after the cloud entry. The composition root fills them (`app/projectRoute.ts`); an empty
 * place shows nothing.
 */
import type { ComponentType } from 'react';
import type { ProjectStructure } from '../shell/records';

export type FolderToolProps = { structure: ProjectStructure };

export const folderSlots: { tools: ComponentType<FolderToolProps>[] } = { tools: [] };
