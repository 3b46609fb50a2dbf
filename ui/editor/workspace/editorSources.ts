/** The outside sources the page plugins follow: the project's highlight list and the structure colours. */
import type * as Y from 'yjs';
import { observeStructureColors, readStructureColors } from '../../documents/structureColors';
import type { SceneColor } from '../../screenplay/contentSchema';
import type { WorkspaceStore } from '../../documents/workspaceStore';
import type { MapSource } from '../pageView/writingAidPlugins';
import { highlightsOf } from '../../screenplay/highlights';

export function highlightSource(workspace: WorkspaceStore): MapSource<string> {
  return {
    current: () => {
      const { highlights, projectId } = workspace.getState();
      return new Map(highlightsOf(highlights, projectId).map((character) => [character.name, character.color]));
    },
    subscribe: (listener) => workspace.subscribe((state, previous) => {
      if (state.highlights !== previous.highlights || state.projectId !== previous.projectId) listener();
    }),
  };
}

export function structureColorSource(doc: Y.Doc): MapSource<SceneColor> {
  return { current: () => readStructureColors(doc), subscribe: (listener) => observeStructureColors(doc, listener) };
}
