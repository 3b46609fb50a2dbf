/**
 * The drafts switch of the editor's top bar and the banner over an open side draft. The menu
 * lists the members of the open document's group and the actions on drafts; a dialog asked for
 * by another view (the store's `draftDialog`) opens here when that action is allowed.
 */
import { useState, type Key } from 'react';
import { GitBranch } from '@phosphor-icons/react';
import { MenuTrigger } from 'react-aria-components';
import { useTranslation } from 'react-i18next';
import { useStores } from '../shell/services';
import { useWorkspaceStore } from '../documents/storeHooks';
import { isSeriesKind } from '../documents/projectInputs';
import { Button, Menu, MenuItem, MenuPopover, MenuSection } from '../shell/controls';
import { BarTooltip, useShortBar } from '../shell/controls/shortBar';
import { toStorageError } from '../shell/errors';
import { useProjectAccess } from '../cloud/useProjectAccess';
import { nextDraftName } from '../documents/drafts';
import { useDraftActions } from './draftActions';
import { CompareDraftsDialog, DeleteDraftDialog, DraftErrorDialog, DraftNameDialog, useOpenDraft } from './DraftDialogs';
import { useDraftGroup, useDraftLabel } from './useDrafts';
import styles from './drafts.module.css';

export type DraftDialogKind = 'new' | 'rename' | 'delete' | 'compare';
const dialogKinds: readonly unknown[] = ['new', 'rename', 'delete', 'compare'] satisfies DraftDialogKind[];

export function DraftsMenu({ documentId }: { documentId: string }) {
  const { t } = useTranslation();
  const { workspace } = useStores();
  const projectId = useWorkspaceStore((state) => state.projectId);
  const requested = useWorkspaceStore((state) => state.draftDialog);
  const { canEdit } = useProjectAccess();
  const { manifest, group, isSide, mainId } = useDraftGroup(documentId);
  const label = useDraftLabel();
  const short = useShortBar();
  const actions = useDraftActions();
  const switcher = useOpenDraft(actions.open);
  const [chosen, setChosen] = useState<DraftDialogKind | null>(null);
  const [error, setError] = useState<string | null>(null);
  if (manifest === null || projectId === null) return null;

  const own = group?.members.find((member) => member.documentId === documentId);
  const others = group?.members.filter((member) => member.documentId !== documentId) ?? [];
  const allowed: Record<DraftDialogKind, boolean> = {
    new: canEdit,
    compare: others.length > 0,
    rename: canEdit && own !== undefined,
    delete: canEdit && isSide,
  };
  const request = dialogKinds.includes(requested) ? (requested as DraftDialogKind) : null;
  const dialog = chosen ?? (request !== null && allowed[request] ? request : null);
  const close = () => {
    setChosen(null);
    workspace.getState().setDraftDialog(null);
  };
  const promote = () =>
    actions.promote(documentId).catch((failure: unknown) => setError(t('drafts.failed', { message: toStorageError(failure).message })));

  const buttonText = isSide && own ? t('drafts.button', { name: label(own.name) }) : own ? `${label(own.name)} · ${t('drafts.main')}` : t('drafts.main');
  const sourceLabel = own ? label(own.name) : t('drafts.main');
  const disabledKeys = [
    ...(canEdit ? [] : ['drafts:new']),
    ...(allowed.rename ? [] : ['drafts:rename']),
    ...(canEdit && isSide ? [] : ['drafts:main', 'drafts:delete']),
  ];

  const onAction = (key: Key) => {
    const id = String(key);
    if (id.startsWith('draft:')) {
      const target = id.slice('draft:'.length);
      if (target !== documentId) switcher.open(target);
    } else if (id === 'drafts:main') void promote();
    else setChosen(id.slice('drafts:'.length) as DraftDialogKind);
  };

  return (
    <>
      <MenuTrigger>
        <BarTooltip label={buttonText}>
          <Button variant="ghost" size="sm" aria-label={buttonText} data-side={isSide ? 'true' : undefined} className={styles.switch}>
            <GitBranch size={14} aria-hidden="true" />
            {short ? (
              <span className="visually-hidden">{buttonText}</span>
            ) : (
              <span className={styles.switchText} title={buttonText}>
                {buttonText}
              </span>
            )}
          </Button>
        </BarTooltip>
        <MenuPopover placement="bottom end">
          <Menu aria-label={t('drafts.label')} onAction={onAction} disabledKeys={disabledKeys}>
            {group ? (
              <MenuSection title={t('drafts.listTitle')}>
                {group.members.map((member) => (
                  <MenuItem
                    key={member.documentId}
                    id={`draft:${member.documentId}`}
                    label={`${member.documentId === documentId ? '✓ ' : ''}${label(member.name)}`}
                    description={member.documentId === group.mainId ? t('drafts.main') : undefined}
                  />
                ))}
              </MenuSection>
            ) : null}
            <MenuSection title={t('drafts.actions')}>
              <MenuItem id="drafts:new" label={t('drafts.newDraft')} description={t('drafts.newDraftDescription')} />
              {others.length > 0 ? <MenuItem id="drafts:compare" label={t('drafts.compare')} /> : null}
              {own ? <MenuItem id="drafts:rename" label={t('drafts.rename')} /> : null}
              {isSide ? (
                <MenuItem
                  id="drafts:main"
                  label={t('drafts.makeMain')}
                  description={isSeriesKind(manifest.kind) ? t('drafts.makeMainDescription') : t('drafts.makeMainFilm')}
                />
              ) : null}
              {isSide ? <MenuItem id="drafts:delete" label={t('drafts.delete')} /> : null}
            </MenuSection>
          </Menu>
        </MenuPopover>
      </MenuTrigger>
      {dialog === 'new' ? (
        <DraftNameDialog
          heading={t('drafts.newTitle')}
          hint={t('drafts.newHint', { source: sourceLabel })}
          initialName={nextDraftName(group, (number) => t('drafts.nextName', { number }))}
          submitLabel={t('drafts.create')}
          onSubmit={async (name) => {
            const created = await actions.create(documentId, name, t('drafts.firstName'));
            close();
            switcher.open(created);
          }}
          onClose={close}
        />
      ) : null}
      {dialog === 'rename' && own ? (
        <DraftNameDialog
          heading={t('drafts.renameTitle')}
          initialName={own.name}
          submitLabel={t('drafts.renameSubmit')}
          onSubmit={async (name) => {
            await actions.rename(documentId, name);
            close();
          }}
          onClose={close}
        />
      ) : null}
      {dialog === 'delete' && own ? (
        <DeleteDraftDialog
          label={label(own.name)}
          onConfirm={async () => {
            await actions.remove(documentId, true);
            close();
          }}
          onClose={close}
        />
      ) : null}
      {dialog === 'compare' && group && others.length > 0 ? (
        <CompareDraftsDialog
          projectId={projectId}
          group={group}
          first={isSide && group.mainId !== null ? mainId : others[0]!.documentId}
          second={documentId}
          onClose={close}
        />
      ) : null}
      {error !== null ? <DraftErrorDialog message={error} onClose={() => setError(null)} /> : null}
      {switcher.dialog}
    </>
  );
}

export function SideDraftBanner({ documentId }: { documentId: string }) {
  const { t } = useTranslation();
  const { canEdit } = useProjectAccess();
  const { group, isSide, mainId } = useDraftGroup(documentId);
  const label = useDraftLabel();
  const actions = useDraftActions();
  const switcher = useOpenDraft(actions.open);
  const [error, setError] = useState<string | null>(null);
  if (!isSide || group === null || group.mainId === null) return null;
  const own = group.members.find((member) => member.documentId === documentId);
  const main = group.members.find((member) => member.documentId === mainId);

  return (
    <div role="status" className={styles.banner} data-testid="side-draft-banner">
      <p className={styles.bannerText}>
        {error ?? t('drafts.banner', { name: label(own?.name ?? ''), main: label(main?.name ?? '') })}
      </p>
      <Button size="sm" onPress={() => switcher.open(mainId)}>
        {t('drafts.bannerOpenMain')}
      </Button>
      {canEdit ? (
        <Button
          size="sm"
          variant="primary"
          onPress={() => {
            setError(null);
            actions.promote(documentId).catch((failure: unknown) => setError(t('drafts.failed', { message: toStorageError(failure).message })));
          }}
        >
          {t('drafts.bannerMakeMain')}
        </Button>
      ) : null}
      {switcher.dialog}
    </div>
  );
}
