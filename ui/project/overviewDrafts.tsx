/**
 * The drafts in the overview's script lists: after each entry whose screenplay has a group with a
 * main draft, one row per other member with its own actions; every entry gets "New draft" last.
 * After a new draft the overview stays; deleting removes the draft without moving the editor
 * first unless the editor shows it.
 */
import { useCallback, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useWorkspaceStore } from '../documents/storeHooks';
import { toStorageError } from '../shell/errors';
import type { DocumentEntry, DraftEntry, ProjectStructure } from '../shell/records';
import { useProjectAccess } from '../cloud/useProjectAccess';
import { draftEntries, draftGroup, nextDraftName } from '../documents/drafts';
import { useDraftActions } from './draftActions';
import { DeleteDraftDialog, DraftErrorDialog, DraftNameDialog, useOpenDraft } from './DraftDialogs';
import type { LedgerAction, LedgerEntry } from './ScriptLedger';
import { useDraftLabel } from './useDrafts';

type Dialog = { kind: 'new'; sourceId: string; source: string } | { kind: 'rename' | 'delete'; draft: DraftEntry } | { kind: 'error'; message: string };

export function useOverviewDrafts(structure: ProjectStructure) {
  const { t } = useTranslation();
  const { canEdit } = useProjectAccess();
  const label = useDraftLabel();
  const actions = useDraftActions();
  const switcher = useOpenDraft(actions.open);
  const manifest = useWorkspaceStore((state) => state.manifest);
  const [dialog, setDialog] = useState<Dialog | null>(null);
  const close = () => setDialog(null);
  const failed = useCallback(
    (failure: unknown) => setDialog({ kind: 'error', message: t('drafts.failed', { message: toStorageError(failure).message }) }),
    [t],
  );

  const documents = useMemo((): DocumentEntry[] => {
    const listed = new Set(structure.documents.map((document) => document.id));
    const sides = draftEntries(structure).filter((entry) => !listed.has(entry.documentId));
    return [
      ...structure.documents,
      ...sides.map((entry) => ({ id: entry.documentId, kind: 'screenplay' as const, title: entry.title, revision: entry.revision, updatedAt: entry.updatedAt, summary: entry.summary })),
    ];
  }, [structure]);

  // Menu items are made when a menu opens, a menu's name when its entry's row is drawn.
  const openDraft = switcher.open;
  const withDrafts = useCallback(
    (entries: readonly LedgerEntry[]): LedgerEntry[] =>
    entries.flatMap((entry) => {
      const newDraft = (): LedgerAction => ({
        id: 'drafts:new',
        label: t('drafts.newDraft'),
        isDisabled: !canEdit,
        onAction: () => setDialog({ kind: 'new', sourceId: entry.documentId, source: entry.title }),
      });
      const own: LedgerEntry = {
        ...entry,
        actions: {
          label: entry.actions?.label ?? (() => t('drafts.folder.scriptActions', { name: entry.title })),
          items: () => [...(entry.actions?.items() ?? []), newDraft()],
        },
      };
      const group = draftGroup(structure, entry.documentId);
      if (group === null || group.mainId === null) return [own];
      const rows = group.members
        .filter((member) => member.documentId !== group.mainId)
        .map(
          (member): LedgerEntry => ({
            id: `draft:${member.documentId}`,
            documentId: member.documentId,
            number: null,
            title: label(member.name),
            draft: true,
            actions: {
              label: () => t('drafts.folder.actions', { name: label(member.name) }),
              items: () => [
                { id: 'drafts:open', label: t('drafts.folder.open'), isDisabled: false, onAction: () => void openDraft(member.documentId) },
                { id: 'drafts:rename', label: t('drafts.rename'), isDisabled: !canEdit, onAction: () => setDialog({ kind: 'rename', draft: member }) },
                { id: 'drafts:main', label: t('drafts.makeMain'), isDisabled: !canEdit, onAction: () => void actions.promote(member.documentId).catch(failed) },
                { id: 'drafts:delete', label: t('drafts.delete'), isDisabled: !canEdit, onAction: () => setDialog({ kind: 'delete', draft: member }) },
              ],
            },
          }),
        );
      return [own, ...rows];
    }),
    [structure, canEdit, label, t, openDraft, actions, failed],
  );

  let dialogs = null;
  if (dialog?.kind === 'new') {
    const group = manifest ? draftGroup(manifest, dialog.sourceId) : null;
    dialogs = (
      <DraftNameDialog
        heading={t('drafts.newTitle')}
        hint={t('drafts.newHint', { source: dialog.source })}
        initialName={nextDraftName(group, (number) => t('drafts.nextName', { number }))}
        submitLabel={t('drafts.create')}
        onSubmit={async (name) => {
          await actions.create(dialog.sourceId, name, t('drafts.firstName'));
          close();
        }}
        onClose={close}
      />
    );
  } else if (dialog?.kind === 'rename') {
    dialogs = (
      <DraftNameDialog
        heading={t('drafts.renameTitle')}
        initialName={label(dialog.draft.name)}
        submitLabel={t('drafts.renameSubmit')}
        onSubmit={async (name) => {
          await actions.rename(dialog.draft.documentId, name);
          close();
        }}
        onClose={close}
      />
    );
  } else if (dialog?.kind === 'delete') {
    dialogs = (
      <DeleteDraftDialog
        label={label(dialog.draft.name)}
        onConfirm={async () => {
          await actions.remove(dialog.draft.documentId, false);
          close();
        }}
        onClose={close}
      />
    );
  } else if (dialog?.kind === 'error') {
    dialogs = <DraftErrorDialog message={dialog.message} onClose={close} />;
  }

  return {
    documents,
    withDrafts,
    dialogs: (
      <>
        {dialogs}
        {switcher.dialog}
      </>
    ),
  };
}
