/**
 * A project's send-outs with their recipients' answers, and the withdrawal of one through a
 * confirmation. Every text from the service is shown as text.
 */
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Dialog, DialogActions } from '../shell/controls';
import { useDateLocale } from '../shell/controls/useDateLocale';
import { useSendoutErrorText } from './hooks';
import { mediumDateText, momentText } from './moments';
import type { Sendout, SendoutKind } from './records';
import styles from './Sendouts.module.css';

export type SendoutListViewProps = {
  sendouts: readonly Sendout[];
  onWithdraw: (id: string) => Promise<void>;
  showKinds?: boolean;
};

const kindLabelKey: Partial<Record<SendoutKind, string>> = {
  callsheet: 'callSheet.title',
  revision: 'sendouts.kinds.revision',
  coverage: 'sendouts.kinds.coverage',
};

/** How many recipients answered, worded by kind. */
function answerCount(sendout: Sendout, t: (key: string, values: Record<string, number>) => string): string {
  const total = sendout.recipients.length;
  const done = sendout.recipients.filter((recipient) => recipient.status !== 'open').length;
  if (sendout.kind === 'callsheet' || sendout.kind === 'revision') return t('sendouts.callSheet.confirmed', { confirmed: done, total });
  if (sendout.kind === 'coverage') return t('sendouts.list.reviewed', { reviewed: done, total });
  return t('sendouts.list.answered', { answered: done, total });
}

export function SendoutListView({ sendouts, onWithdraw, showKinds = false }: SendoutListViewProps) {
  const { t } = useTranslation();
  const locale = useDateLocale();
  const words = { today: t('common.today'), yesterday: t('common.yesterday') };
  const { setConfirming, withdrawing, error, confirmation } = useWithdrawal(onWithdraw);

  return (
    <>
      {error !== null ? (
        <p className={styles.problem} role="alert">
          {error}
        </p>
      ) : null}
      <ul className={styles.list}>
        {sendouts.map((sendout) => {
          const kindKey = showKinds ? kindLabelKey[sendout.kind] : undefined;
          const facts = [
            t('sendouts.list.sent', { moment: momentText(sendout.createdAt, locale, words) }),
            sendout.withdrawn ? '' : mediumDateText(sendout.expiresAt, locale) && t('sendouts.list.expires', { date: mediumDateText(sendout.expiresAt, locale) }),
            answerCount(sendout, t),
          ].filter((fact) => fact.trim() !== '');
          return (
            <li key={sendout.id} className={styles.sendout} data-withdrawn={sendout.withdrawn || undefined}>
              <div className={styles.head}>
                <h3>
                  {kindKey !== undefined ? <span className={styles.kind}>{t(kindKey)}</span> : null}
                  {sendout.title}
                </h3>
                {sendout.withdrawn ? (
                  <span className={styles.badge}>{t('sendouts.list.withdrawn')}</span>
                ) : (
                  <Button
                    size="sm"
                    variant="secondary"
                    isDisabled={withdrawing}
                    aria-label={`${t('sendouts.list.withdraw')}: ${sendout.title}`}
                    onPress={() => setConfirming(sendout)}
                  >
                    {t('sendouts.list.withdraw')}
                  </Button>
                )}
              </div>
              <p className={styles.muted}>{facts.join(' · ')}</p>
              <ul className={styles.recipients}>
                {sendout.recipients.map((recipient, position) => (
                  <li key={`${recipient.email}/${position}`} className={styles.recipient}>
                    <span>{recipient.name === '' ? recipient.email : `${recipient.name} ${recipient.email}`}</span>
                    <span className={styles.status} data-status={recipient.status}>
                      {recipient.status === 'open'
                        ? t('sendouts.status.open')
                        : t('sendouts.list.answeredAt', {
                            status: t(`sendouts.status.${recipient.status}`),
                            moment: momentText(recipient.answeredAt, locale, words),
                          }).trim()}
                    </span>
                    {recipient.note !== '' ? <blockquote className={styles.note}>{recipient.note}</blockquote> : null}
                  </li>
                ))}
              </ul>
            </li>
          );
        })}
      </ul>
      {confirmation}
    </>
  );
}

/**
 * Withdrawing a send-out through a confirmation that cannot be dismissed while it runs; a
 * failure closes it and is kept to show above the list.
 */
export function useWithdrawal(onWithdraw: (id: string) => Promise<void>) {
  const { t } = useTranslation();
  const errorText = useSendoutErrorText();
  const [confirming, setConfirming] = useState<Sendout | null>(null);
  const [withdrawing, setWithdrawing] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const withdraw = async (sendout: Sendout) => {
    setWithdrawing(true);
    setError(null);
    try {
      await onWithdraw(sendout.id);
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setWithdrawing(false);
      setConfirming(null);
    }
  };

  const confirmation =
    confirming === null ? null : (
      <Dialog
        title={t('sendouts.list.withdrawTitle')}
        role="alertdialog"
        isOpen
        isDismissable={!withdrawing}
        onOpenChange={(open) => (open || withdrawing ? undefined : setConfirming(null))}
      >
        <p>{t('sendouts.list.withdrawText', { title: confirming.title })}</p>
        <DialogActions>
          <Button variant="secondary" isDisabled={withdrawing} onPress={() => setConfirming(null)}>
            {t('common.cancel')}
          </Button>
          <Button variant="danger" isDisabled={withdrawing} onPress={() => void withdraw(confirming)}>
            {t('sendouts.list.withdraw')}
          </Button>
        </DialogActions>
      </Dialog>
    );
  return { confirming, setConfirming, withdrawing, error, confirmation };
}
