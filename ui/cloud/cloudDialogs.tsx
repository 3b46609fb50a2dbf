/**
 * The cloud dialogs of an open project: upload, move to a team and take out of the cloud. Each
 * runs one operation at a time; while it runs the dialog cannot be dismissed and its buttons
 * are disabled, and a failure shows as an alert in the dialog, which stays usable.
 */
import { useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useServices, useStores } from '../shell/services';
import { branding } from '../i18n/branding';
import { Button, Dialog, DialogActions, Select } from '../shell/controls';
import type { ProjectStructure } from '../shell/records';
import { CloudError, toCloudError } from './cloudError';
import { cloudFailureText, defaultCloudLimit, uploadLimit, uploadTargets } from './cloudPanels';
import type { CloudTeam } from './records';
import { rememberRole, rememberTeam } from './roleCache';
import type { CloudRole } from './roles';
import { useCloudOverview } from './useCloudOverview';
import styles from './cloudPanels.module.css';

const personal = 'personal';

type Busy = { busy: boolean; failure: string | null; run(operation: () => Promise<void>, failureText: (error: CloudError) => string): Promise<void> };

/** One operation at a time with its failure text; the dialog closes itself on success. */
function useBusy(): Busy {
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  return {
    busy,
    failure,
    async run(operation, failureText) {
      setBusy(true);
      setFailure(null);
      try {
        await operation();
      } catch (error) {
        setFailure(failureText(toCloudError(error)));
      } finally {
        setBusy(false);
      }
    },
  };
}

/**
 * Runs a cloud command through the workspace's structure queue, so that the open project takes
 * the structure it answers. The queue turns failures into storage errors; the cloud's own error
 * is kept, since its code picks the text.
 */
export function useCloudStructureChange(): (command: (projectId: string) => Promise<ProjectStructure>) => Promise<ProjectStructure> {
  const { workspace } = useStores();
  return async (command) => {
    let cloudFailure: unknown = null;
    try {
      return await workspace.getState().changeStructure((projectId) =>
        command(projectId).catch((error: unknown) => {
          cloudFailure = error;
          throw error;
        }),
      );
    } catch (error) {
      throw toCloudError(cloudFailure ?? error);
    }
  };
}

type CloudDialogProps = {
  title: string;
  role?: 'dialog' | 'alertdialog';
  busy: boolean;
  failure: string | null;
  confirm: ReactNode;
  onConfirm(): void;
  confirmDisabled?: boolean;
  danger?: boolean;
  onClose(): void;
  children: ReactNode;
};

function CloudDialog({ title, role, busy, failure, confirm, onConfirm, confirmDisabled = false, danger = false, onClose, children }: CloudDialogProps) {
  const { t } = useTranslation();
  return (
    <Dialog
      title={title}
      role={role}
      isOpen
      isDismissable={!busy}
      onOpenChange={(open) => {
        if (!open && !busy) onClose();
      }}
    >
      <div className={styles.dialogBody}>
        {children}
        {failure !== null && (
          <p role="alert" className={styles.failure}>
            {failure}
          </p>
        )}
      </div>
      <DialogActions>
        <Button isDisabled={busy} onPress={onClose}>
          {t('common.cancel')}
        </Button>
        <Button variant={danger ? 'danger' : 'primary'} isDisabled={busy || confirmDisabled} onPress={onConfirm}>
          {confirm}
        </Button>
      </DialogActions>
    </Dialog>
  );
}

function TargetSelect({ teams, withPersonal, value, onChange, isDisabled }: { teams: CloudTeam[]; withPersonal: boolean; value: string; onChange(value: string): void; isDisabled: boolean }) {
  const { t } = useTranslation();
  const options = [...(withPersonal ? [{ value: personal, label: t('cloud.teams.uploadToPersonal') }] : []), ...teams.map((team) => ({ value: team.id, label: team.name }))];
  return <Select label={t('cloud.teams.uploadTo')} value={value} options={options} onChange={onChange} isDisabled={isDisabled} />;
}

export function CloudUploadDialog({ projectId, onClose }: { projectId: string; onClose(): void }) {
  const { t } = useTranslation();
  const { cloud } = useServices();
  const change = useCloudStructureChange();
  const { overview } = useCloudOverview();
  const { busy, failure, run } = useBusy();
  const [target, setTarget] = useState(personal);
  const targets = uploadTargets(overview?.teams ?? []);
  const team = targets.find((candidate) => candidate.id === target) ?? null;
  const limit = uploadLimit(overview, team !== null);

  const upload = () =>
    void run(
      async () => {
        await change((id) => cloud.upload(id, team?.id ?? null));
        if (team !== null) rememberRole(projectId, team.role);
        onClose();
      },
      (error) => cloudFailureText(error, t, limit.limit),
    );

  return (
    <CloudDialog
      title={t('cloud.uploadTitle')}
      busy={busy}
      failure={failure}
      confirm={busy ? t('cloud.uploading') : t('cloud.uploadConfirm')}
      confirmDisabled={limit.reached}
      onConfirm={upload}
      onClose={onClose}
    >
      {targets.length > 0 && <TargetSelect teams={targets} withPersonal value={team?.id ?? personal} onChange={setTarget} isDisabled={busy} />}
      <p className={styles.text}>{team !== null ? t('cloud.teams.uploadTeamText', { team: team.name }) : t('cloud.uploadText', { name: branding.productName })}</p>
      {limit.slots !== null && <p className={styles.muted}>{t('cloud.uploadSlots', limit.slots)}</p>}
      {limit.reached && <p role="alert" className={styles.failure}>{t('cloud.limitReached', { limit: limit.limit })}</p>}
    </CloudDialog>
  );
}

export type CloudMoveDialogProps = { projectId: string; title: string; inTeam: boolean; targets: CloudTeam[]; onClose(): void };

export function CloudMoveDialog({ projectId, title, inTeam, targets, onClose }: CloudMoveDialogProps) {
  const { t } = useTranslation();
  const { cloud } = useServices();
  const { workspace } = useStores();
  const { busy, failure, run } = useBusy();
  const [target, setTarget] = useState(inTeam ? personal : (targets[0]?.id ?? personal));
  const team = targets.find((candidate) => candidate.id === target) ?? null;

  const move = () =>
    void run(
      async () => {
        const teamId = team?.id ?? null;
        await cloud.moveToTeam(projectId, teamId);
        const role: CloudRole = team?.role ?? 'owner';
        rememberRole(projectId, role);
        rememberTeam(projectId, teamId);
        // Only while the same project is open: the move may end after the user left it.
        const state = workspace.getState();
        if (state.projectId === projectId) {
          state.setCloudRole(role);
          state.setCloudTeam(teamId);
        }
        onClose();
      },
      (error) => cloudFailureText(error, t, defaultCloudLimit),
    );

  return (
    <CloudDialog title={t('cloud.teams.moveTitle')} busy={busy} failure={failure} confirm={t('cloud.teams.moveConfirm')} onConfirm={move} onClose={onClose}>
      <p className={styles.text}>{t('cloud.teams.moveText', { title })}</p>
      <TargetSelect teams={targets} withPersonal={inTeam} value={team?.id ?? personal} onChange={setTarget} isDisabled={busy} />
    </CloudDialog>
  );
}

export function CloudRemoveDialog({ onClose }: { onClose(): void }) {
  const { t } = useTranslation();
  const { cloud } = useServices();
  const change = useCloudStructureChange();
  const { busy, failure, run } = useBusy();
  const remove = () =>
    void run(
      async () => {
        await change((id) => cloud.remove(id));
        onClose();
      },
      (error) => cloudFailureText(error, t, defaultCloudLimit),
    );
  return (
    <CloudDialog title={t('cloud.removeTitle')} role="alertdialog" busy={busy} failure={failure} confirm={t('cloud.removeConfirm')} danger onConfirm={remove} onClose={onClose}>
      <p className={styles.text}>{t('cloud.removeText')}</p>
    </CloudDialog>
  );
}
