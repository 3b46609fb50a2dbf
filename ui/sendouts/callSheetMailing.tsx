/**
 * The mailing of a day's call sheet, in the place the call-sheet dialog keeps for it: the sheets
 * mailed so far, the send button and the mail dialog, with the notice of the last mailing.
 */
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSendoutAccess } from '../account/sendoutAccess';
import type { CallSheetMailingProps } from '../production/callsheets/slots';
import styles from '../production/labor/labor.module.css';
import { Button } from '../shell/controls';
import { CallSheetMailDialog, PersonalCallSheetList } from './CallSheetMail';
import { splitCallSheetSendouts } from './callSheetSendouts';
import { useSendouts } from './hooks';
import { SendoutListView } from './SendoutListView';

export function CallSheetMailing({ projectId, sendoutTitle, documentName, people, contacts, render, personalMail, children }: CallSheetMailingProps) {
  const { t } = useTranslation();
  const access = useSendoutAccess();
  const mailed = useSendouts(projectId, access.canSend);
  const [mailOpen, setMailOpen] = useState(false);
  const [notice, setNotice] = useState<string | null>(null);
  const dayMail = splitCallSheetSendouts(mailed.sendouts ?? [], sendoutTitle);
  const showMailed = access.hint !== null || mailed.error !== null || dayMail.general.length > 0 || dayMail.personal.length > 0;
  const section = showMailed && (
    <section className={styles.section}>
      <h3 className={styles.sectionTitle}>{t('sendouts.callSheet.mailed')}</h3>
      {access.hint !== null && <p className={styles.hint}>{access.hint}</p>}
      {mailed.error !== null && (
        <p role="alert" className={styles.hint}>
          {mailed.error}
        </p>
      )}
      {dayMail.general.length > 0 && <SendoutListView sendouts={dayMail.general} onWithdraw={mailed.withdraw} />}
      {dayMail.personal.length > 0 && <PersonalCallSheetList entries={dayMail.personal} onWithdraw={mailed.withdraw} />}
    </section>
  );
  const dialog = mailOpen && contacts !== null && (
    <CallSheetMailDialog
      projectId={projectId}
      sendoutTitle={sendoutTitle}
      documentName={documentName}
      people={people}
      contacts={contacts}
      render={render}
      {...(personalMail === undefined ? {} : { personalMail })}
      onSent={(count, personalSheets) => {
        setMailOpen(false);
        setNotice(personalSheets ? t('personalCallSheets.mail.sent', { count }) : t('sendouts.callSheet.sent', { count }));
        mailed.reload();
      }}
      onClose={() => {
        setMailOpen(false);
        mailed.reload();
      }}
    />
  );
  const sendButton = (
    <Button isDisabled={!access.canSend || contacts === null} onPress={() => setMailOpen(true)}>
      {t('sendouts.callSheet.send')}
    </Button>
  );
  return <>{children({ section, sendButton, dialog, notice })}</>;
}
