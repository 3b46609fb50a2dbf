/**
 * The CO₂ estimate's pane: the result with its breakdown, then every input section in the order the
 * estimate adds them up, the split per shooting day and the factors with their sources. Each entry
 * writes at once; amounts follow from the stored data.
 */
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Info, Plus, Trash } from '@phosphor-icons/react';
import { Button, IconButton, Select } from '../../shell/controls';
import { newElementId } from '../../screenplay/ids';
import { dateLabeller } from '../dates';
import { useInputValue } from '../labels';
import { fuels, generatorInputs, roadVehicles, travelModes, type GreenData, type GreenEdit, type NumericKind, type RoadVehicle } from './greenData';
import { estimateAreas, type EstimateArea, type EstimateResult, type ProjectFacts } from './greenEstimate';
import { emissionFactors, factorSources } from './greenFactors';
import { areaShare, type EstimateFormats } from './greenFormats';
import { comparisonTonnes } from './greenPaper';
import { NumberField } from './NumberField';
import breakdown from '../Breakdown.module.css';
import styles from './green.module.css';

type EstimatePaneProps = {
  data: GreenData;
  result: EstimateResult;
  facts: ProjectFacts;
  formats: EstimateFormats;
  canEdit: boolean;
  edit: (edits: GreenEdit | readonly GreenEdit[]) => void;
};

const form = (key: string) => `greenShooting.form.${key}`;
const paperText = (key: string) => `greenShooting.paper.${key}`;
const isRoad = (mode: string) => (roadVehicles as readonly string[]).includes(mode);

export function EstimatePane({ data, result, facts, formats, canEdit, edit }: EstimatePaneProps) {
  const { t, i18n } = useTranslation();
  const language = i18n.language === 'de' ? 'de' : 'en';
  const { fields, trips, generators, locations } = data.estimate;
  const tonnes = formats.tonnes;
  const area = (id: EstimateArea) => tonnes(result.areas[id]);
  const readOnly = !canEdit;
  const number = (label: string, kind: NumericKind, value: number | null, commit: (value: number | null) => void, clearable = false) => (
    <NumberField label={label} kind={kind} value={value} readOnly={readOnly} clearable={clearable} onCommit={commit} />
  );
  // In the tables the column heads name the fields; their labels stay for assistive technology.
  const cellNumber = (label: string, kind: NumericKind, value: number | null, commit: (value: number | null) => void) => (
    <NumberField label={label} kind={kind} value={value} readOnly={readOnly} hideLabel onCommit={commit} />
  );
  const estimate = (patch: Omit<Extract<GreenEdit, { kind: 'estimate' }>, 'kind'>) => edit({ kind: 'estimate', ...patch });
  const modeOptions = travelModes.map((mode) => ({ value: mode, label: formats.factorName(mode) }));
  const vehicleOptions = roadVehicles.map((mode) => ({ value: mode, label: formats.factorName(mode) }));
  const shortDate = dateLabeller(language === 'de' ? 'de-DE' : 'en-US', 'short');
  const groupNames = new Map(facts.places.map((group) => [group.key, group.name]));

  return (
    <div className={styles.estimate} data-testid="green-estimate">
      <p className={styles.notice}>
        <Info size={16} aria-hidden="true" />
        {t('greenShooting.estimate.notice')}
      </p>

      <Section title={t(form('result'))}>
        <p className={styles.total} aria-live="polite" aria-atomic="true" data-testid="green-total">
          <span className="visually-hidden">{t(form('total'))}: </span>
          {t(form('totalValue'), { amount: tonnes(result.total) })}
        </p>
        <p>
          {/* Each basis with its amount: the market-based one is the total above. */}
          {t(form('marketBased'))} {tonnes(result.total)} · {t(form('locationBased'), { amount: tonnes(result.totalLocationBased) })}
        </p>
        <p data-testid="green-per-day">
          {result.perDay === null ? t(form('noPerDay')) : t(form('perDay'), { amount: tonnes(result.perDay), count: result.days })}
        </p>
        <p className={breakdown.hint}>{t(form('bases'))}</p>
        <p className={breakdown.hint}>{t('greenShooting.estimate.comparison', comparisonTonnes)}</p>
        <table className={styles.table} aria-label={t(paperText('byArea'))}>
          <caption>{t(paperText('byArea'))}</caption>
          <Head titles={['area', 'tonnesColumn', 'share'].map((key) => t(paperText(key)))} />
          <tbody>
            {estimateAreas.map((id) => (
              <tr key={id}>
                <th scope="row">{t(`greenShooting.estimate.areas.${id}`)}</th>
                <td>{area(id)}</td>
                <td>{formats.percent(areaShare(result.areas[id], result.total))}</td>
              </tr>
            ))}
            <tr className={styles.sum}>
              <th scope="row">{t(paperText('total'))}</th>
              <td>{tonnes(result.total)}</td>
              <td />
            </tr>
          </tbody>
        </table>
      </Section>

      <Section title={t(form('basis'))}>
        <div className={styles.fields}>
          <div>
            {number(t(form('days')), 'days', fields.days ?? result.plannedDays, (days) => estimate({ days }), true)}
            <Basis note={t(form('plannedDays'), { count: result.plannedDays })} overridden={fields.days !== null} readOnly={readOnly} onReset={() => estimate({ days: null })} />
          </div>
          <div>
            {number(t(form('people')), 'people', fields.people ?? facts.crew + facts.cast, (people) => estimate({ people }), true)}
            <Basis note={t(form('contacts'), { crew: facts.crew, cast: facts.cast })} overridden={fields.people !== null} readOnly={readOnly} onReset={() => estimate({ people: null })} />
          </div>
        </div>
      </Section>

      <Section title={t('greenShooting.estimate.areas.travel')} amount={area('travel')}>
        <p className={breakdown.hint}>{t(form('tripsIntro'))}</p>
        {trips.length === 0 ? (
          <p className={breakdown.hint}>{t('greenShooting.estimate.noTrips')}</p>
        ) : (
          <table className={styles.table}>
            <Head titles={['transport', 'for', 'km', 'number', 'trips', 'tonnesColumn'].map((key) => t(paperText(key)))} removable />
            <tbody>
              {trips.map((trip, index) => {
                const at = index + 1;
                const named = (field: string) => t(form('tripField'), { field, number: at });
                return (
                  <tr key={trip.id} aria-label={t(form('trip'), { number: at })}>
                    <td>
                      <Select
                        label={named(t(paperText('transport')))}
                        hideLabel
                        value={trip.mode}
                        isDisabled={readOnly}
                        options={modeOptions}
                        onChange={(mode) => edit({ kind: 'trip', id: trip.id, mode })}
                      />
                    </td>
                    <td>
                      <LabelField label={named(t(paperText('for')))} stored={trip.label} placeholder={t(form('forPlaceholder'))} readOnly={readOnly} commit={(label) => edit({ kind: 'trip', id: trip.id, label })} />
                    </td>
                    <td>{cellNumber(named(t(paperText('km'))), 'km', trip.km, (km) => edit({ kind: 'trip', id: trip.id, km: km ?? 0 }))}</td>
                    <td>
                      {cellNumber(named(t(form(isRoad(trip.mode) ? 'vehicles' : 'persons'))), 'count', trip.count, (count) => edit({ kind: 'trip', id: trip.id, count: count ?? 0 }))}
                    </td>
                    <td>{cellNumber(named(t(paperText('trips'))), 'trips', trip.trips, (value) => edit({ kind: 'trip', id: trip.id, trips: value ?? 0 }))}</td>
                    <td>{tonnes(result.trips.get(trip.id) ?? 0)}</td>
                    <td>
                      <IconButton size="sm" icon={<Trash size={14} aria-hidden="true" />} label={t(form('removeTrip'), { number: at })} isDisabled={readOnly} onPress={() => edit({ kind: 'removeTrip', id: trip.id })} />
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        )}
        <div>
          <Button size="sm" isDisabled={readOnly} onPress={() => edit({ kind: 'addTrip', id: newElementId(), createdAt: Date.now() })}>
            <Plus size={14} aria-hidden="true" />
            {t(form('addTrip'))}
          </Button>
        </div>
      </Section>

      <Section title={t(paperText('runs'))} amount={area('locations')}>
        <p className={breakdown.hint}>{t(form('runsIntro'))}</p>
        {facts.places.length === 0 ? (
          <p className={breakdown.hint}>{t('greenShooting.estimate.noGroups')}</p>
        ) : (
          <table className={styles.table}>
            <Head titles={['location', 'days', 'km', 'vehiclesPerDay', 'vehicle', 'tonnesColumn'].map((key) => t(paperText(key)))} />
            <tbody>
              {facts.places.map((group) => {
                const runs = locations.get(group.key) ?? { km: 0, vehicles: 0, vehicle: 'carDiesel' as RoadVehicle };
                const named = (field: string) => t(form('runField'), { field, place: group.name });
                const joined = group.places.join(', ');
                return (
                  <tr key={group.key} aria-label={group.name}>
                    <th scope="row">
                      {group.name}
                      {joined !== group.name && <span className={breakdown.hint}> · {joined}</span>}
                    </th>
                    <td>{group.days}</td>
                    <td>{cellNumber(named(t(paperText('km'))), 'km', runs.km, (km) => edit({ kind: 'location', key: group.key, km: km ?? 0 }))}</td>
                    <td>{cellNumber(named(t(paperText('vehiclesPerDay'))), 'vehicles', runs.vehicles, (vehicles) => edit({ kind: 'location', key: group.key, vehicles: vehicles ?? 0 }))}</td>
                    <td>
                      <Select
                        label={named(t(paperText('vehicle')))}
                        hideLabel
                        value={runs.vehicle}
                        isDisabled={readOnly}
                        options={vehicleOptions}
                        onChange={(vehicle) => edit({ kind: 'location', key: group.key, vehicle })}
                      />
                    </td>
                    <td>{tonnes(result.locations.get(group.key) ?? 0)}</td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        )}
      </Section>

      <Section title={t('greenShooting.estimate.areas.lodging')} amount={area('lodging')}>
        <div className={styles.fields}>
          {number(t(paperText('roomNights')), 'roomNights', fields.roomNights, (roomNights) => estimate({ roomNights: roomNights ?? 0 }))}
          {number(t(paperText('certified')), 'share', fields.certifiedShare, (certifiedShare) => estimate({ certifiedShare: certifiedShare ?? 0 }))}
        </div>
        <p className={breakdown.hint}>{t(form('lodgingHint'))}</p>
      </Section>

      <Section title={t('greenShooting.estimate.areas.power')} amount={tonnes(result.power.marketBased)}>
        <div className={styles.fields}>
          {number(t(paperText('kWh')), 'gridKwh', fields.gridKwh, (gridKwh) => estimate({ gridKwh: gridKwh ?? 0 }))}
          <label className={styles.check}>
            <input type="checkbox" checked={fields.greenPower} disabled={readOnly} onChange={(event) => estimate({ greenPower: event.target.checked })} />
            {t(paperText('greenPower'))}
          </label>
        </div>
        <p className={breakdown.hint}>
          {t(form('powerLine'), { market: tonnes(result.power.marketBased), location: tonnes(result.power.locationBased) })} {t(form('powerHint'))}
        </p>
      </Section>

      <Section title={t('greenShooting.estimate.areas.generators')} amount={area('generators')}>
        {generators.length === 0 ? (
          <p className={breakdown.hint}>{t('greenShooting.estimate.noGenerators')}</p>
        ) : (
          <table className={styles.table}>
            <Head titles={[paperText('fuel'), paperText('for'), form('input'), form('litresHours'), form('perHour'), paperText('tonnesColumn')].map((key) => t(key))} removable />
            <tbody>
              {generators.map((generator, index) => {
                const at = index + 1;
                const named = (field: string) => t(form('generatorField'), { field, number: at });
                const used = result.generators.get(generator.id) ?? { litres: 0, kg: 0 };
                const write = (patch: Omit<Extract<GreenEdit, { kind: 'generator' }>, 'kind' | 'id'>) => edit({ kind: 'generator', id: generator.id, ...patch });
                return (
                  <tr key={generator.id} aria-label={t(form('generator'), { number: at })}>
                    <td>
                      <Select
                        label={named(t(paperText('fuel')))}
                        hideLabel
                        value={generator.fuel}
                        isDisabled={readOnly}
                        options={fuels.map((fuel) => ({ value: fuel, label: formats.factorName(fuel) }))}
                        onChange={(fuel) => write({ fuel })}
                      />
                    </td>
                    <td>
                      <LabelField label={named(t(paperText('for')))} stored={generator.label} readOnly={readOnly} commit={(label) => write({ label })} />
                    </td>
                    <td>
                      <Select
                        label={named(t(form('input')))}
                        hideLabel
                        value={generator.input}
                        isDisabled={readOnly}
                        options={generatorInputs.map((input) => ({ value: input, label: t(`greenShooting.estimate.inputs.${input}`) }))}
                        onChange={(input) => write({ input })}
                      />
                    </td>
                    {generator.input === 'hours' ? (
                      <>
                        <td>{cellNumber(named(t(form('hours'))), 'hours', generator.hours, (hours) => write({ hours: hours ?? 0 }))}</td>
                        <td>{cellNumber(named(t(form('perHour'))), 'perHour', generator.perHour, (perHour) => write({ perHour: perHour ?? 0 }))}</td>
                      </>
                    ) : (
                      <>
                        <td>{cellNumber(named(t(paperText('litres'))), 'litres', generator.litres, (litres) => write({ litres: litres ?? 0 }))}</td>
                        <td className={breakdown.hint}>{formats.number(used.litres)}</td>
                      </>
                    )}
                    <td>{tonnes(used.kg)}</td>
                    <td>
                      <IconButton size="sm" icon={<Trash size={14} aria-hidden="true" />} label={t(form('removeGenerator'), { number: at })} isDisabled={readOnly} onPress={() => edit({ kind: 'removeGenerator', id: generator.id })} />
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        )}
        <div>
          <Button size="sm" isDisabled={readOnly} onPress={() => edit({ kind: 'addGenerator', id: newElementId(), createdAt: Date.now() })}>
            <Plus size={14} aria-hidden="true" />
            {t(form('addGenerator'))}
          </Button>
        </div>
      </Section>

      <Section title={t('greenShooting.estimate.areas.catering')} amount={area('catering')}>
        <div className={styles.fields}>
          {number(t(paperText('mealsPerDay')), 'mealsPerDay', fields.mealsPerDay, (mealsPerDay) => estimate({ mealsPerDay: mealsPerDay ?? 0 }))}
          {number(t(form('vegetarian')), 'share', fields.vegetarianShare, (vegetarianShare) => estimate({ vegetarianShare: vegetarianShare ?? 0 }))}
          {number(t(form('vegan')), 'share', fields.veganShare, (veganShare) => estimate({ veganShare: veganShare ?? 0 }))}
        </div>
        <p className={breakdown.hint} data-testid="green-catering">
          {t(form('cateringLine'), {
            count: result.meals,
            mixed: formats.percent(result.shares.mixed),
            meals: formats.number(result.meals),
            people: formats.number(result.people),
            days: formats.number(result.days),
            perDay: formats.number(fields.mealsPerDay),
          })}
          {fields.vegetarianShare + fields.veganShare > 100 && ` ${t(form('overflow'))}`}
        </p>
      </Section>

      <Section title={t(paperText('perShootingDay'))} amount={result.perDay === null ? undefined : t(form('average'), { amount: tonnes(result.perDay) })}>
        {result.perPlannedDay.length === 0 ? (
          <p className={breakdown.hint}>{t('greenShooting.estimate.noDays')}</p>
        ) : (
          <>
            <table className={styles.table} data-testid="green-days">
              <Head titles={['day', 'date', 'locations', 'tonnesColumn'].map((key) => t(paperText(key)))} />
              <tbody>
                {result.perPlannedDay.map((day) => (
                  <tr key={day.day}>
                    <th scope="row">{t('schedule.day', { day: day.day })}</th>
                    <td>{day.date === null ? '' : shortDate(day.date)}</td>
                    <td>{day.places.map((key) => groupNames.get(key) ?? key).join(', ')}</td>
                    <td>{tonnes(day.kg)}</td>
                  </tr>
                ))}
              </tbody>
            </table>
            <p className={breakdown.hint}>
              {t('greenShooting.estimate.perDayNote')}
              {result.days !== result.plannedDays && ` ${t('greenShooting.estimate.mismatch', { count: result.plannedDays, used: result.days })}`}
            </p>
          </>
        )}
      </Section>

      <Section title={t(paperText('factors'))}>
        <p className={breakdown.hint}>{t('greenShooting.estimate.boundary')}</p>
        <table className={styles.table}>
          <Head titles={['item', 'value', 'year', 'sourceColumn', 'basis'].map((key) => t(paperText(key)))} />
          <tbody>
            {emissionFactors.map((factor) => (
              <tr key={factor.id}>
                <th scope="row">{formats.factorName(factor.id)}</th>
                <td>{formats.factorValue(factor)}</td>
                <td>{factor.year}</td>
                <td>{factor.sources.join(', ')}</td>
                <td>{formats.factorDerivation(factor)}</td>
              </tr>
            ))}
          </tbody>
        </table>
        <h4 className={styles.sourcesTitle}>{t(paperText('sources'))}</h4>
        <ul className={styles.sources}>
          {factorSources.map((source) => (
            <li key={source.id}>
              <strong>{source.id}</strong> {source.title}
            </li>
          ))}
        </ul>
      </Section>
    </div>
  );
}

/** A table's column heads; a table of removable rows ends with a hidden head over the remove buttons. */
function Head({ titles, removable = false }: { titles: readonly string[]; removable?: boolean }) {
  const { t } = useTranslation();
  return (
    <thead>
      <tr>
        {titles.map((title) => (
          <th key={title} scope="col">
            {title}
          </th>
        ))}
        {removable && (
          <th scope="col" className="visually-hidden">
            {t(form('remove'))}
          </th>
        )}
      </tr>
    </thead>
  );
}

function Section({ title, amount, children }: { title: string; amount?: string | undefined; children: ReactNode }) {
  return (
    <section className={styles.section} aria-label={title}>
      <h3 className={styles.sectionTitle}>
        {title}
        {amount !== undefined && <span className={styles.sectionAmount}>{amount}</span>}
      </h3>
      {children}
    </section>
  );
}

function Basis({ note, overridden, readOnly, onReset }: { note: string; overridden: boolean; readOnly: boolean; onReset: () => void }) {
  const { t } = useTranslation();
  return (
    <p className={breakdown.hint}>
      {note}
      {overridden && (
        <>
          {' · '}
          <button type="button" className={styles.linkButton} disabled={readOnly} onClick={onReset}>
            {t(form('takeProject'))}
          </button>
        </>
      )}
    </p>
  );
}

function LabelField({ label, stored, placeholder, readOnly, commit }: { label: string; stored: string; placeholder?: string; readOnly: boolean; commit: (text: string) => void }) {
  const input = useInputValue(stored, commit, readOnly);
  return <input {...input} aria-label={label} className={breakdown.input} maxLength={300} readOnly={readOnly} placeholder={placeholder} />;
}
