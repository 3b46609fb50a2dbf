/**
 * Places in the workspace that other areas fill: tools in the top bar, banners over the editor,
 * parts that live as long as the workspace (dialogs, bars, feeds), and in the inspector the
 * sections of the scene at the cursor and tabs after its own. The composition root fills them
 * (`app/workspace.tsx`) before the workspace is first drawn; an empty place shows nothing.
 */
import type { ComponentType, ReactNode } from 'react';
import type { ProjectStructure } from '../../shell/records';
import type { SceneEntry } from '../../screenplay/sceneIndex';
import type { OpenDocument } from '../../documents/openDocument';

export type DocumentSlotProps = { documentId: string };
export type WorkspaceToolProps = { session: OpenDocument | null; structure: ProjectStructure; onEditHeaderFooter: () => void };
export type WorkspacePartProps = { session: OpenDocument | null; projectId: string };
export type SceneSectionProps = { session: OpenDocument | null; scene: SceneEntry; canEdit: boolean };

/** A tab of the inspector as drawn while it is offered. */
export type InspectorTabView = {
  icon: ReactNode;
  /** The label as text: shown, measured for the fit, and the tooltip of the icon alone. */
  text: string;
  /** What stands beside the icon alone; '' for nothing. */
  count: string;
  /** The label as drawn, where it is more than its text. */
  name?: ReactNode;
  panel: ReactNode;
  /** The panel fills the tab's height (a view that scrolls by itself). */
  fills?: boolean;
};

export type InspectorTabSlot = {
  /** The tab's id, as the workspace store keeps the chosen tab. */
  id: string;
  /** The tab while it is offered, else null; called as a hook each time the inspector draws. */
  useTab: () => InspectorTabView | null;
};

export const workspaceSlots: {
  /** After the breadcrumb, while a document is chosen. */
  crumbTools: ComponentType<DocumentSlotProps>[];
  /** In the top bar after the title page button, before the suggestion switch. */
  tools: ComponentType<WorkspaceToolProps>[];
  /** In the top bar after the suggestion switch. */
  lateTools: ComponentType<WorkspaceToolProps>[];
  /** Over the editor, outside focus mode. */
  editorBanners: ComponentType<DocumentSlotProps>[];
  /** Drawn after the regions while the workspace shows. */
  parts: ComponentType<WorkspacePartProps>[];
} = { crumbTools: [], tools: [], lateTools: [], editorBanners: [], parts: [] };

export const inspectorSlots: {
  /** Between the scene's form and its facts. */
  sceneSections: ComponentType<SceneSectionProps>[];
  /** After the inspector's own tabs, in this order. */
  tabs: InspectorTabSlot[];
} = { sceneSections: [], tabs: [] };
