/** The personal message every send-out dialog offers, cut at the service's limit as it is typed. */
import { memo } from 'react';
import { Label, TextArea, TextField } from 'react-aria-components';
import { useTranslation } from 'react-i18next';
import { cutText } from '../documents/beatBoard';
import { maxSendoutMessage } from './records';
import styles from './Sendouts.module.css';

// Memoised: the dialogs hold it beside other fields, and a key typed elsewhere leaves it alone.
export const SendoutMessageField = memo(function SendoutMessageField({ value, onChange, isReadOnly }: { value: string; onChange(text: string): void; isReadOnly: boolean }) {
  const { t } = useTranslation();
  return (
    <TextField className={styles.message} value={value} onChange={(text) => onChange(cutText(text, maxSendoutMessage))} isReadOnly={isReadOnly} name="message">
      <Label className={styles.label}>{t('sendouts.message')}</Label>
      <TextArea rows={3} placeholder={t('sendouts.messagePlaceholder')} />
    </TextField>
  );
});
