/**
 * The project-wide assumptions of the scene cost: eighths per shooting day, the night premium,
 * and per budget line the location that carries it and whether it is pay.
 */
import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { useStores } from '../../shell/services';
import { useProjectAccess } from '../../cloud/useProjectAccess';
import { useProjectDocState } from '../../documents/projectDoc';
import { Button, Dialog, DialogActions, Select } from '../../shell/controls';
import { useSettingsStore } from '../../shell/frame';
import { useInputValue } from '../labels';
import { useTypedNumbers } from '../typedNumbers';
import { lineNumber } from './budgetExport';
import { linesOfAccount, sortedAccounts } from './budgetMath';
import { emptyFringeSet, type BudgetLine } from './budgetData';
import { NIGHT_PREMIUM, payByDefault, setEighthsPerDay, setNightPercent, setPlace, setWage, spreadTarget } from './sceneCost';
import type { SceneCostModel } from './sceneCostModel';
import styles from '../Breakdown.module.css';
import own from './sceneCost.module.css';

const noPlace = '__none__';
const placeCollator = new Intl.Collator('de', { sensitivity: 'base' });

/** The places of the scenes, each with the first location text met for it, then assigned places no scene has any more. */
export function placeChoices(model: Pick<SceneCostModel, 'scenes' | 'assumptions'>): { key: string; text: string; missing: boolean }[] {
  const texts = new Map<string, string>();
  for (const scene of model.scenes) if (scene.place !== null && !texts.has(scene.place)) texts.set(scene.place, scene.location.trim());
  const present = [...texts].map(([key, text]) => ({ key, text: text === '' ? key : text, missing: false })).sort((a, b) => placeCollator.compare(a.text, b.text));
  const missing = [...new Set(model.assumptions.assignments.places.values())].filter((key) => !texts.has(key)).map((key) => ({ key, text: key, missing: true }));
  return [...present, ...missing];
}

type Props = { projectId: string; model: SceneCostModel; onClose: () => void };

export function SceneCostAssumptionsDialog({ projectId, model, onClose }: Props) {
  const { t } = useTranslation();
  const typed = useTypedNumbers();
  const { settings } = useStores();
  const { doc } = useProjectDocState(projectId);
  const { canEdit } = useProjectAccess();
  const edit = canEdit && doc !== null;
  const inspector = useSettingsStore((state) => state.settings['sceneCost.inspector']);
  const { eighthsPerDay, nightPercent } = model.assumptions.settings;
  const commitEighths = (text: string) => {
    if (doc === null) return;
    if (text.trim() === '') return setEighthsPerDay(doc, null);
    const value = typed.readDecimal(text);
    if (value !== null && value >= 0) setEighthsPerDay(doc, value);
  };
  const commitNight = (text: string) => {
    if (doc === null) return;
    const bare = text.replace(/%/gu, '');
    if (bare.trim() === '') return setNightPercent(doc, null);
    const value = typed.readDecimal(bare);
    if (value !== null && value >= 0) setNightPercent(doc, value);
  };
  const eighths = useInputValue(eighthsPerDay === null ? '' : typed.decimalText(eighthsPerDay), commitEighths, !edit);
  const night = useInputValue(typed.decimalText(nightPercent), commitNight, !edit);
  const places = useMemo(() => placeChoices(model), [model]);
  const budget = model.budget;
  const rows = useMemo(
    () => (budget === null ? [] : sortedAccounts(budget).flatMap((account) => linesOfAccount(budget, account.id).map((line, at) => ({ line, number: lineNumber(account.number, at + 1) })))),
    [budget],
  );
  const placeOptions = [
    { value: noPlace, label: t('sceneCost.assumptions.noPlace') },
    ...places.map((place) => ({ value: place.key, label: place.missing ? t('sceneCost.assumptions.missingPlace', { place: place.text }) : place.text })),
  ];
  const spreadText = (line: BudgetLine) => {
    const target = spreadTarget(line, model.assumptions.assignments.places);
    const nameOf = (id: string) => model.elementName(id) ?? line.description;
    if (target.kind === 'role') return t('sceneCost.assumptions.spreads.role', { role: target.role });
    if (target.kind === 'elementDays' || target.kind === 'element') return t(`sceneCost.assumptions.spreads.${target.kind}`, { name: nameOf(target.element) });
    return t(`sceneCost.assumptions.spreads.${target.kind}`);
  };
  const wageDefault = (line: BudgetLine) => payByDefault(line, model.fringes ?? emptyFringeSet);

  return (
    <Dialog title={t('sceneCost.assumptions.title')} isOpen onOpenChange={(isOpen) => !isOpen && onClose()} size="large">
      <p className={styles.hint}>{t('sceneCost.assumptions.intro')}</p>
      <label className={styles.field}>
        <span>{t('sceneCost.assumptions.eighthsPerDay')}</span>
        <input
          {...eighths}
          className={own.input}
          inputMode="decimal"
          readOnly={!edit}
          placeholder={model.index.averageDay === null ? '40' : t('sceneCost.assumptions.eighthsAuto', { eighths: model.index.averageDay })}
        />
        <span className={styles.hint}>{t('sceneCost.assumptions.eighthsHint')}</span>
      </label>
      <label className={styles.field}>
        <span>{t('sceneCost.assumptions.nightPercent')}</span>
        <span className={own.suffixed}>
          <input {...night} className={own.input} inputMode="decimal" readOnly={!edit} placeholder="25" />%
        </span>
        <span className={styles.hint}>{t('sceneCost.assumptions.nightHint', { percent: NIGHT_PREMIUM.percent, source: NIGHT_PREMIUM.source, hours: NIGHT_PREMIUM.hours })}</span>
      </label>
      <h3 className={styles.groupTitle}>{t('sceneCost.assumptions.lines')}</h3>
      <p className={styles.hint}>{t('sceneCost.assumptions.linesHint')}</p>
      {rows.length === 0 ? (
        <p className={styles.hint}>{t('sceneCost.assumptions.noLines')}</p>
      ) : (
        <table className={own.table}>
          <thead>
            <tr>
              <th>{t('sceneCost.assumptions.columns.line')}</th>
              <th>{t('sceneCost.assumptions.columns.spread')}</th>
              <th>{t('sceneCost.assumptions.columns.place')}</th>
              <th>{t('sceneCost.assumptions.columns.wage')}</th>
            </tr>
          </thead>
          <tbody>
            {rows.map(({ line, number }) => {
              const wage = model.assumptions.assignments.wages.get(line.id) ?? wageDefault(line);
              return (
                <tr key={line.id}>
                  <td>
                    {number} {line.description.trim() || t('sceneCost.unnamedLine')}
                  </td>
                  <td>{spreadText(line)}</td>
                  <td>
                    <Select
                      label={t('sceneCost.assumptions.placeOf', { number })}
                      hideLabel
                      value={model.assumptions.assignments.places.get(line.id) ?? noPlace}
                      options={placeOptions}
                      isDisabled={!edit}
                      onChange={(value) => doc !== null && setPlace(doc, line.id, value === noPlace ? null : value)}
                    />
                  </td>
                  <td>
                    <input
                      type="checkbox"
                      aria-label={t('sceneCost.assumptions.wageOf', { number })}
                      checked={wage}
                      disabled={!edit}
                      onChange={(event) => doc !== null && setWage(doc, line.id, event.target.checked === wageDefault(line) ? null : event.target.checked)}
                    />
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
      <label className={styles.check}>
        <input type="checkbox" checked={inspector} onChange={(event) => settings.getState().set('sceneCost.inspector', event.target.checked)} />
        {t('sceneCost.assumptions.inspector')}
      </label>
      <DialogActions>
        <Button onPress={onClose}>{t('sceneCost.assumptions.close')}</Button>
      </DialogActions>
    </Dialog>
  );
}
