/**
 * The cloud entry of an open project: the upload button while it is local, the status menu once
 * it is in the cloud. The menu shows the live connection's state and offers what can be done in
 * it; moving and removal open their dialogs.
 */
import { useState } from 'react';
import { CloudArrowUp, CloudCheck, CloudSlash, CloudWarning } from '@phosphor-icons/react';
import { Button as AriaButton, Dialog as AriaDialog, DialogTrigger, Heading } from 'react-aria-components';
import { useTranslation } from 'react-i18next';
import { useAccountStore } from '../account/AccountContext';
import { useServices } from '../shell/services';
import { useWorkspaceStore } from '../documents/storeHooks';
import { Button, MenuPopover } from '../shell/controls';
import type { ProjectStructure } from '../shell/records';
import { CloudMoveDialog, CloudRemoveDialog, CloudUploadDialog, useCloudStructureChange } from './cloudDialogs';
import { moveTargets, statusActions, statusLook, type StatusAction, type StatusIcon } from './cloudPanels';
import { useCloudOverview } from './useCloudOverview';
import { BarLabel, BarTooltip } from '../shell/controls/shortBar';
import styles from './cloudPanels.module.css';

const iconOf: Record<StatusIcon, typeof CloudCheck> = { up: CloudArrowUp, check: CloudCheck, slash: CloudSlash, warning: CloudWarning };

const actionLabels: Record<StatusAction, string> = {
  renew: 'account.renew',
  keepLocal: 'cloud.keepLocal',
  move: 'cloud.teams.move',
  remove: 'cloud.remove',
};

export function ProjectCloudButton({ structure }: { structure: ProjectStructure }) {
  const { cloud } = useServices();
  if (!cloud.available) return null;
  return structure.cloudOwnerId ? <CloudStatusMenu structure={structure} /> : <CloudUploadButton projectId={structure.id} />;
}

export function CloudUploadButton({ projectId }: { projectId: string }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  return (
    <>
      <BarTooltip label={t('cloud.upload')}>
        <Button onPress={() => setOpen(true)}>
          <CloudArrowUp size={14} aria-hidden="true" />
          <BarLabel>{t('cloud.upload')}</BarLabel>
        </Button>
      </BarTooltip>
      {open && <CloudUploadDialog projectId={projectId} onClose={() => setOpen(false)} />}
    </>
  );
}

/** The documents not in step yet, while the panel is open. */
function PendingCount() {
  const { t } = useTranslation();
  const pending = useWorkspaceStore((store) => store.syncStatus?.pending ?? 0);
  return pending > 0 ? <p className={styles.muted}>{t('cloud.pending', { count: pending })}</p> : null;
}

export function CloudStatusMenu({ structure }: { structure: ProjectStructure }) {
  const { t } = useTranslation();
  const { cloud } = useServices();
  // The state alone: the count of pending documents changes with every script a sweep opens and
  // closes, and only the open panel shows it.
  const state = useWorkspaceStore((store) => store.syncStatus?.state ?? 'connecting');
  const quotaExceeded = useWorkspaceStore((store) => store.syncStatus?.quotaExceeded === true);
  const role = useWorkspaceStore((state) => state.cloudRole);
  // The host takes the team from the project's overview entry; a move sets it at once.
  const teamId = useWorkspaceStore((state) => state.cloudTeamId);
  const signIn = useAccountStore((state) => state.signIn);
  const change = useCloudStructureChange();
  const { overview } = useCloudOverview();
  const [open, setOpen] = useState(false);
  const [dialog, setDialog] = useState<'move' | 'remove' | null>(null);

  const label = t(`cloud.state.${state}`);
  const { icon, tone } = statusLook(state);
  const Icon = iconOf[icon];
  const targets = moveTargets(overview?.teams ?? [], teamId);
  const actions = statusActions(state, role, targets.length > 0 || teamId !== null);

  const act = (action: StatusAction) => {
    setOpen(false);
    if (action === 'renew') void signIn();
    else if (action === 'keepLocal') {
      change((id) => cloud.unlink(id)).catch((error: unknown) => console.error('The project could not be kept on this device only.', error));
    } else setDialog(action);
  };

  const name = t('cloud.menu', { status: label });
  return (
    <>
      <DialogTrigger isOpen={open} onOpenChange={setOpen}>
        <BarTooltip label={label}>
          <AriaButton className={styles.statusButton} aria-label={name} data-tone={tone} data-icon={icon}>
            <Icon size={16} aria-hidden="true" />
            <BarLabel>{label}</BarLabel>
          </AriaButton>
        </BarTooltip>
        <MenuPopover placement="bottom end" className={styles.panel}>
          <AriaDialog aria-label={name} className={styles.panelBody}>
            <Heading slot="title" className={styles.panelTitle}>
              {label}
            </Heading>
            <p className={styles.text}>{t(`cloud.explain.${state}`)}</p>
            {state === 'syncing' && <PendingCount />}
            {quotaExceeded && <p className={styles.muted}>{t('cloud.imagesWait')}</p>}
            <div className={styles.panelActions}>
              {actions.map((action) => (
                <Button key={action} variant={action === 'renew' ? 'primary' : 'secondary'} size="sm" onPress={() => act(action)}>
                  {t(actionLabels[action])}
                </Button>
              ))}
            </div>
          </AriaDialog>
        </MenuPopover>
      </DialogTrigger>
      {dialog === 'move' && (
        <CloudMoveDialog projectId={structure.id} title={structure.title} inTeam={teamId !== null} targets={targets} onClose={() => setDialog(null)} />
      )}
      {dialog === 'remove' && <CloudRemoveDialog onClose={() => setDialog(null)} />}
    </>
  );
}
