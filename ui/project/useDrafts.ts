/** The draft group of a document in the open project, and the labels of drafts. */
import { useCallback } from 'react';
import { useTranslation } from 'react-i18next';
import { useWorkspaceStore } from '../documents/storeHooks';
import type { ProjectStructure } from '../shell/records';
import { draftGroup, draftLabel, isSideDraft, mainDraftOf, type DraftGroup } from '../documents/drafts';

export type DraftGroupView = { manifest: ProjectStructure | null; group: DraftGroup | null; isSide: boolean; mainId: string };

export function useDraftGroup(documentId: string): DraftGroupView {
  const manifest = useWorkspaceStore((state) => state.manifest);
  if (manifest === null) return { manifest, group: null, isSide: false, mainId: documentId };
  return {
    manifest,
    group: draftGroup(manifest, documentId),
    isSide: isSideDraft(manifest, documentId),
    mainId: mainDraftOf(manifest, documentId),
  };
}

export function useDraftLabel(): (name: string) => string {
  const { t } = useTranslation();
  return useCallback((name: string) => draftLabel(name, t('drafts.unnamed')), [t]);
}
