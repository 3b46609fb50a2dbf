/** Page format and script language side by side, as every dialog that makes a screenplay asks for them. */
import { useTranslation } from 'react-i18next';
import { formatProfiles, scriptLanguages, type FormatProfile, type ScriptLanguage } from '../screenplay/contentSchema';
import { SegmentedControl } from '../shell/controls';
import styles from './LibraryView.module.css';

export function ScriptSettingsFields(props: {
  format: FormatProfile;
  onFormat(format: FormatProfile): void;
  language: ScriptLanguage;
  onLanguage(language: ScriptLanguage): void;
}) {
  const { t } = useTranslation();
  return (
    <div className={styles.formRow}>
      <SegmentedControl
        label={t('newProject.formatLabel')}
        value={props.format}
        onChange={props.onFormat}
        options={formatProfiles.map((value) => ({ value, label: t(`format.${value}`) }))}
      />
      <SegmentedControl
        label={t('newProject.languageLabel')}
        value={props.language}
        onChange={props.onLanguage}
        options={scriptLanguages.map((value) => ({ value, label: t(`scriptLanguage.${value}`) }))}
      />
    </div>
  );
}
