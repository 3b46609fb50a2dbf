/**
 * The PDF option form: scenes, actor's copy, watermark, numbers, colours and password. The export
 * dialog shows it, and the send-out dialogs embed it with their own protection description.
 */
import { Check } from '@phosphor-icons/react';
import type { ReactNode } from 'react';
import { Checkbox, Text } from 'react-aria-components';
import { useTranslation } from 'react-i18next';
import { SegmentedControl, Select, TextInput } from '../shell/controls';
import {
  minPasswordLength,
  noRole,
  passwordMaxLength,
  passwordProblem,
  selectionMaxLength,
  watermarkMaxLength,
  type PdfChoiceCheck,
  type PdfExportChoice,
} from './pdfChoice';
import styles from './ExportMenu.module.css';

export function CheckBox({
  label,
  description,
  isSelected,
  onChange,
  isDisabled,
}: {
  label: string;
  description?: string | undefined;
  isSelected: boolean;
  onChange: (value: boolean) => void;
  isDisabled?: boolean;
}) {
  return (
    <Checkbox isSelected={isSelected} onChange={onChange} isDisabled={isDisabled} className={styles.check}>
      {({ isSelected: on }) => (
        <>
          <span className={styles.box} aria-hidden="true">
            {on ? <Check size={12} weight="bold" /> : null}
          </span>
          <span className={styles.checkText}>
            <span>{label}</span>
            {description ? <Text className={styles.note}>{description}</Text> : null}
          </span>
        </>
      )}
    </Checkbox>
  );
}

export type PdfOptionsFormProps = {
  choice: PdfExportChoice;
  onChange: (choice: PdfExportChoice) => void;
  roles: readonly string[];
  hasRevisions: boolean;
  /** Errors show only after the first attempt to save. */
  submitted: boolean;
  check: PdfChoiceCheck;
  protectDescription?: string;
  children?: ReactNode;
};

export function PdfOptionsForm({ choice, onChange, roles, hasRevisions, submitted, check, protectDescription, children }: PdfOptionsFormProps) {
  const { t } = useTranslation();
  const set = (change: Partial<PdfExportChoice>) => onChange({ ...choice, ...change });
  const setPassword = (change: Partial<PdfExportChoice['password']>) => set({ password: { ...choice.password, ...change } });

  let sceneError: string | undefined;
  if (submitted && 'unknown' in check) {
    sceneError = check.unknown.length > 0 ? t('pdfExport.unknownScenes', { scenes: check.unknown.join(', ') }) : t('pdfExport.noScenes');
  }
  const problem = submitted ? passwordProblem(choice.password) : undefined;
  const passwordError = problem === undefined ? undefined : t(`protection.pdf.${problem}`, { min: minPasswordLength });

  return (
    <div className={styles.form}>
      <SegmentedControl
        label={t('pdfExport.scenes')}
        value={choice.which}
        options={[
          { value: 'all', label: t('pdfExport.allScenes') },
          { value: 'some', label: t('pdfExport.someScenes') },
        ]}
        onChange={(which) => set({ which })}
      />
      {choice.which === 'some' ? (
        <TextInput
          label={t('pdfExport.selection')}
          value={choice.selection}
          onChange={(selection) => set({ selection })}
          placeholder={t('pdfExport.selectionPlaceholder')}
          description={t('pdfExport.selectionHint')}
          errorMessage={sceneError}
          maxLength={selectionMaxLength}
          focusOnMount
        />
      ) : null}
      <Select
        label={t('pdfExport.actor')}
        value={choice.role}
        options={[{ value: noRole, label: t('pdfExport.noActor') }, ...roles.map((role) => ({ value: role, label: role }))]}
        onChange={(role) => set({ role })}
      />
      <TextInput
        label={t('pdfExport.watermark')}
        value={choice.watermark}
        onChange={(watermark) => set({ watermark })}
        placeholder={t('pdfExport.watermarkPlaceholder')}
        maxLength={watermarkMaxLength}
      />
      <CheckBox label={t('pdfExport.sceneNumbers')} isSelected={choice.sceneNumbers} onChange={(sceneNumbers) => set({ sceneNumbers })} />
      <CheckBox
        label={t('pdfExport.revisionColors')}
        description={hasRevisions ? undefined : t('pdfExport.noRevisions')}
        isSelected={hasRevisions && choice.revisionColors}
        isDisabled={!hasRevisions}
        onChange={(revisionColors) => set({ revisionColors })}
      />
      <CheckBox
        label={t('protection.pdf.protect')}
        description={protectDescription ?? t('protection.pdf.protectDescription')}
        isSelected={choice.password.protect}
        onChange={(protect) => setPassword({ protect })}
      />
      {choice.password.protect ? (
        <>
          <TextInput
            label={t('protection.pdf.password')}
            type="password"
            autoComplete="new-password"
            value={choice.password.password}
            onChange={(password) => setPassword({ password })}
            description={t('protection.pdf.passwordHint', { min: minPasswordLength })}
            errorMessage={problem === 'missing' || problem === 'short' ? passwordError : undefined}
            maxLength={passwordMaxLength}
          />
          <TextInput
            label={t('protection.pdf.again')}
            type="password"
            autoComplete="new-password"
            value={choice.password.again}
            onChange={(again) => setPassword({ again })}
            errorMessage={problem === 'mismatch' ? passwordError : undefined}
            maxLength={passwordMaxLength}
          />
        </>
      ) : null}
      {children}
    </div>
  );
}
