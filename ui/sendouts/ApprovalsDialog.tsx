/** The project's send-outs of every kind with their answers, loaded while sending is allowed. */
import { useTranslation } from 'react-i18next';
import { Button, Dialog, DialogActions } from '../shell/controls';
import { useSendoutAccess, useSendouts } from './hooks';
import { SendoutListView } from './SendoutListView';
import styles from './Sendouts.module.css';

export function ApprovalsDialog({ projectId, onClose }: { projectId: string; onClose: () => void }) {
  const { t } = useTranslation();
  const access = useSendoutAccess();
  const list = useSendouts(projectId, access.canSend);
  return (
    <Dialog title={t('sendouts.list.title')} size="large" isOpen onOpenChange={(open) => (open ? undefined : onClose())}>
      <div className={styles.toolbar}>
        <span className={styles.muted} role="status">
          {list.loading ? t('sendouts.list.loading') : ''}
        </span>
        <Button size="sm" isDisabled={!access.canSend} onPress={list.reload}>
          {t('sendouts.list.reload')}
        </Button>
      </div>
      {access.hint !== null ? <p className={styles.muted}>{access.hint}</p> : null}
      {list.error !== null ? (
        <p className={styles.problem} role="alert">
          {list.error}
        </p>
      ) : null}
      {list.sendouts !== null && list.sendouts.length === 0 ? <p className={styles.muted}>{t('sendouts.list.empty')}</p> : null}
      {list.sendouts !== null && list.sendouts.length > 0 ? <SendoutListView sendouts={list.sendouts} onWithdraw={list.withdraw} showKinds /> : null}
      <DialogActions>
        <Button variant="secondary" onPress={onClose}>
          {t('common.close')}
        </Button>
      </DialogActions>
    </Dialog>
  );
}
