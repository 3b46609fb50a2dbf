/**
 * The open screenplay's versions dialog and revision menu in the workspace toolbar, connected to
 * the document session and its store.
 */
import { ClockCounterClockwise } from '@phosphor-icons/react';
import { useCallback, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useServices, useStores } from '../../shell/services';
import { useWorkspaceStore } from '../../documents/storeHooks';
import { useSendoutAccess } from '../../account/sendoutAccess';
import { useToolRequest } from '../../shell/useToolRequest';
import type { ElementType, RevisionRounds, ScreenplayContent, TitlePage } from '../../screenplay/contentSchema';
import { Button } from '../../shell/controls';
import { useProjectAccess } from '../../cloud/useProjectAccess';
import { RevisionMenu } from '../revisions/RevisionMenu';
import { clearRevisions, setRevisionTracking, startRevisionRound, type RevisionTarget } from '../revisions/revisionRounds';
import { VersionsDialog } from '../versions/VersionsDialog';
import { scriptSlots } from '../scriptSlots';
import { restoreVersion } from '../versions/versions';
import type { OpenDocument } from '../../documents/openDocument';
import { BarLabel, BarTooltip } from '../../shell/controls/shortBar';
import { useOpenDocument, useOpenDocumentField } from '../../documents/useOpenDocument';

/** What these tools use of the editor's session beyond the workspace's own fields. */
type ToolSession = OpenDocument & {
  replaceDocument?(content: ScreenplayContent): boolean;
  clearRevisions?(): boolean;
  updateTitlePage?(titlePage: TitlePage): void;
};

const asContent = (value: unknown): ScreenplayContent | null =>
  typeof value === 'object' && value !== null && Array.isArray((value as ScreenplayContent).elements) ? (value as ScreenplayContent) : null;

export function ScriptTools() {
  const { t, i18n } = useTranslation();
  const { storage } = useServices();
  const { workspace, ui } = useStores();
  const sending = useSendoutAccess();
  const session = useOpenDocument() as ToolSession | null;
  const projectId = useWorkspaceStore((state) => state.projectId);
  const access = useProjectAccess();
  const revisions = useOpenDocumentField<RevisionRounds | undefined>(session, (state) => state.meta.revisions, undefined);
  const [versions, setVersions] = useState(false);

  // The content is converted only when the dialog opens, never on a toolbar render.
  const [opened, setOpened] = useState<ScreenplayContent | null>(null);
  const documentId = session?.documentId;
  const listVersions = useCallback(
    () => (projectId !== null && documentId !== undefined ? storage.listSnapshots(projectId, documentId) : Promise.resolve([])),
    [storage, projectId, documentId],
  );

  const target: RevisionTarget | null =
    session?.doc && session.store
      ? {
          canEdit: access.canEdit,
          read: () => session.store?.getState().meta.revisions,
          write: (value) => {
            const doc = session.doc!;
            doc.transact(() => doc.getMap('meta').set('revisions', { rounds: value.rounds.map((round) => ({ ...round })), tracking: value.tracking }));
          },
          clearMarks: () => session.clearRevisions?.(),
        }
      : null;

  const openVersions = () => {
    const content = asContent(session?.getDocument?.());
    setOpened(content);
    setVersions(content !== null);
  };
  // The versions dialog asked for elsewhere (the command palette).
  useToolRequest('versions', openVersions, session?.getDocument !== undefined && projectId !== null);

  const hasRounds = (revisions?.rounds.length ?? 0) > 0;
  const mail = {
    isEnabled: sending.canSend && hasRounds && projectId !== null && projectId !== '',
    description: sending.hint ?? (hasRounds ? t('revisionMail.menuDescription') : t('revisionMail.noRounds')),
    onOpen: () => ui.getState().openSendouts('revisionPages'),
  };

  const shortName = (type: ElementType) => t(`editor.elements.${type}`, { defaultValue: type });

  return (
    <>
      <BarTooltip label={t('workspace.versions.button')}>
        <Button variant="ghost" size="sm" isDisabled={session?.getDocument === undefined || projectId === null} onPress={openVersions}>
          <ClockCounterClockwise size={14} aria-hidden="true" />
          <BarLabel>{t('workspace.versions.button')}</BarLabel>
        </Button>
      </BarTooltip>
      <RevisionMenu
        revisions={revisions}
        isDisabled={target === null || !access.canEdit}
        canEdit={access.canEdit}
        onTracking={(on) => target && setRevisionTracking(target, on)}
        onStartRound={() => target && startRevisionRound(target)}
        onClear={session?.clearRevisions && target ? () => clearRevisions(target) : undefined}
        mail={target !== null ? mail : undefined}
      />
      {versions && session !== null && opened !== null && projectId !== null && documentId !== undefined ? (
        <VersionsDialog
          key={`${i18n.language}-${documentId}`}
          getDocument={() => opened}
          listVersions={listVersions}
          proof={{
            open: () => {
              setVersions(false);
              workspace.getState().setProofDialog(true);
            },
            panel: (info, version, busy) => {
              const VersionProof = scriptSlots.versionProof;
              return VersionProof === null ? null : (
                <VersionProof projectId={projectId} documentId={documentId} title={opened.meta.titlePage.title} info={info} version={version} busy={busy} />
              );
            },
          }}
          readVersion={(snapshotId) => storage.loadSnapshot(projectId, documentId, snapshotId)}
          keepVersion={async (label) => {
            if (session.createSnapshot) return session.createSnapshot(label);
            await session.flush();
            return storage.createSnapshot({ projectId, documentId, kind: 'manual', label });
          }}
          restoreVersion={
            session.replaceDocument
              ? (snapshotId) =>
                  restoreVersion(
                    {
                      canEdit: access.canEdit,
                      read: (id) => storage.loadSnapshot(projectId, documentId, id),
                      flush: () => session.flush(),
                      keepCurrent: () => storage.createSnapshot({ projectId, documentId, kind: 'before_restore', label: '' }),
                      replaceElements: (elements) => {
                        const current = asContent(session.getDocument?.()) ?? opened;
                        return session.replaceDocument!({ ...current, elements });
                      },
                      writeTitlePage: (titlePage) => session.updateTitlePage?.(titlePage),
                      setLastSnapshotAt: (instant) => workspace.setState({ lastSnapshotAt: instant }),
                    },
                    snapshotId,
                  )
              : undefined
          }
          canEdit={access.canEdit}
          shortName={shortName}
          onClose={() => setVersions(false)}
          onRestored={() => requestAnimationFrame(() => session.focus?.())}
        />
      ) : null}
    </>
  );
}
