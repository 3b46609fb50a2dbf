/**
 * The export menu's send-outs: for approval, the approvals, coverage and its forms. Each entry
 * sets the `ui` store's dialog, which the palette can set as well; the dialog shows while the
 * store names it, and the menu going away clears it.
 */
import { lazy, Suspense, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useStore } from 'zustand';
import type { ExportSectionContext, ExportSectionView } from '../export/menuSections';
import { pdfFormat } from '../export/registry';
import { useWorkspaceStore } from '../documents/storeHooks';
import { useStores } from '../shell/services';
import { useSendoutAccess } from './hooks';

const SendoutDialog = lazy(async () => ({ default: (await import('./SendoutDialog')).ProjectSendoutDialog }));
const CoverageDialog = lazy(async () => ({ default: (await import('./CoverageDialog')).CoverageDialog }));
const RevisionMailDialog = lazy(async () => ({ default: (await import('./RevisionMailDialog')).RevisionMailDialog }));
const ApprovalsDialog = lazy(async () => ({ default: (await import('./ApprovalsDialog')).ApprovalsDialog }));

const sendoutEntries = [
  { id: 'sendouts:send', dialog: 'send', label: 'sendouts.menu.send', description: 'sendouts.menu.sendDescription' },
  { id: 'sendouts:list', dialog: 'list', label: 'sendouts.menu.list', description: 'sendouts.menu.listDescription' },
  { id: 'coverage:request', dialog: 'coverage', label: 'coverage.menu.request', description: 'coverage.menu.requestDescription' },
  { id: 'coverage:forms', dialog: 'coverageForms', label: 'coverage.menu.forms', description: 'coverage.menu.formsDescription' },
] as const;

export function useSendoutsSection({ script, projectId, scriptTitle, sceneNumbers, creator, loadImage, titleOf, announce }: ExportSectionContext): ExportSectionView {
  const { t } = useTranslation();
  const { ui } = useStores();
  const sendouts = useStore(ui, (state) => state.sendouts);
  const access = useSendoutAccess();
  // A send that started stays on screen when the right to send goes away meanwhile.
  const [sendPinned, setSendPinned] = useState(false);
  useEffect(() => () => ui.getState().closeSendouts(), [ui]);
  const documentTitle = useWorkspaceStore((state) => {
    const documentId = state.session?.documentId ?? null;
    return state.manifest?.documents.find((entry) => entry.id === documentId)?.title;
  });

  const closeSendouts = () => {
    setSendPinned(false);
    ui.getState().closeSendouts();
  };
  const sendKind = sendouts === 'send' ? 'approval' : sendouts === 'coverage' ? 'coverage' : null;
  const hasProject = projectId !== null && projectId !== '';
  const showSend = sendKind !== null && script !== null && hasProject && (access.canSend || sendPinned);
  // Only asked while the revision pages' mail is wanted: the script's content is built from the whole editor.
  const hasRounds = () => (script?.content().meta.revisions?.rounds.length ?? 0) > 0;
  const showRevisionMail = sendouts === 'revisionPages' && script !== null && hasProject && ((access.canSend && hasRounds()) || sendPinned);

  return {
    title: t('sendouts.menu.section'),
    entries: sendoutEntries.map((entry) => ({
      id: entry.id,
      label: t(entry.label),
      description: access.hint ?? t(entry.description),
      disabled: !access.canSend || !hasProject,
      choose: () => ui.getState().openSendouts(entry.dialog),
    })),
    dialogs: (
      <>
        {showSend && script !== null && projectId !== null ? (
          <Suspense fallback={null}>
            <SendoutDialog
              key={sendKind}
              kind={sendKind}
              documentTitle={titleOf(script.content())}
              projectId={projectId}
              content={script.content()}
              sceneNumbers={sceneNumbers}
              render={(copy) =>
                pdfFormat.render(script.content(), {
                  creator,
                  loadImage,
                  headerFooter: script.headerFooter(),
                  ...copy,
                })
              }
              onBusy={() => setSendPinned(true)}
              onSent={(count) => {
                closeSendouts();
                announce(sendKind === 'coverage' ? t('coverage.request.sent', { count }) : t('sendouts.approval.sent', { count }));
              }}
              onClose={closeSendouts}
            />
          </Suspense>
        ) : null}
        {sendouts === 'coverageForms' && script !== null && projectId !== null && hasProject ? (
          <Suspense fallback={null}>
            <CoverageDialog
              projectId={projectId}
              scriptTitle={titleOf(script.content())}
              language={script.content().meta.language}
              formatProfile={script.content().meta.formatProfile}
              onClose={closeSendouts}
            />
          </Suspense>
        ) : null}
        {showRevisionMail && script !== null && projectId !== null ? (
          <Suspense fallback={null}>
            <RevisionMailDialog
              projectId={projectId}
              projectTitle={scriptTitle}
              documentTitle={documentTitle}
              content={script.content()}
              headerFooter={script.headerFooter()}
              sceneNumbers={sceneNumbers}
              loadImage={loadImage}
              onBusy={() => setSendPinned(true)}
              onClose={closeSendouts}
            />
          </Suspense>
        ) : null}
        {sendouts === 'list' && hasProject && projectId !== null ? (
          <Suspense fallback={null}>
            <ApprovalsDialog projectId={projectId} onClose={closeSendouts} />
          </Suspense>
        ) : null}
      </>
    ),
  };
}
