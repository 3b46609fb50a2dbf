/** The templates dialog of the beat board: the five structures, their sizes, and inserting one. */
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Radio, RadioGroup } from 'react-aria-components';
import { Button, Dialog, DialogActions } from '../shell/controls';
import { newElementId } from '../screenplay/ids';
import { beatLimits, type BeatEdit } from '../documents/beatBoard';
import { beatTemplateKeys, beatTemplates, defaultTemplate, templateEdits, templateFits, templateSize, type BeatTemplateKey } from './beatTemplates';
import styles from './boards.module.css';

type Props = { existingColumns: number; language: string; onInsert: (edits: BeatEdit[]) => void; onClose: () => void };

export function TemplatesDialog({ existingColumns, language, onInsert, onClose }: Props) {
  const { t } = useTranslation();
  const [chosen, setChosen] = useState<BeatTemplateKey>(defaultTemplate);
  const template = beatTemplates[chosen];
  const fits = templateFits(existingColumns, template);
  return (
    <Dialog title={t('beats.templates.title')} size="large" isOpen onOpenChange={(open) => !open && onClose()}>
      <RadioGroup aria-label={t('beats.templates.title')} value={chosen} onChange={(value) => setChosen(value as BeatTemplateKey)} className={styles.templates}>
        {beatTemplateKeys.map((key) => {
          const size = templateSize(beatTemplates[key]);
          return (
            <Radio key={key} value={key} className={styles.template}>
              <span className={styles.templateName}>{t(`beats.templates.names.${key}`)}</span>
              <span className={styles.templateFacts}>
                {t('beats.facts', { beats: t('beats.count', { count: size.beats }), columns: t('beats.columns', { count: size.columns }) })}
              </span>
              <span className={styles.templateText}>{t(`beats.templates.descriptions.${key}`)}</span>
            </Radio>
          );
        })}
      </RadioGroup>
      {!fits ? (
        <p className={styles.error} role="alert">
          {t('beats.templates.tooMany', { max: beatLimits.columns })}
        </p>
      ) : (
        existingColumns > 0 && <p className={styles.note}>{t('beats.templates.append')}</p>
      )}
      <DialogActions>
        <Button onPress={onClose}>{t('common.cancel')}</Button>
        <Button
          variant="primary"
          isDisabled={!fits}
          onPress={() => {
            onInsert(templateEdits(template, language, newElementId));
            onClose();
          }}
        >
          {t('beats.templates.insert')}
        </Button>
      </DialogActions>
    </Dialog>
  );
}
