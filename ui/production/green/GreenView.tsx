/**
 * The green production tab: the ecological standards with their check and the requirement editor,
 * and the CO₂ estimate with its inputs, under one header with undo, redo and the PDF papers. Every
 * write goes through the green edits; everything shown is derived from the stored data again.
 */
import { useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useSearchParams } from 'react-router';
import { FilePdf, Warning } from '@phosphor-icons/react';
import { useServices } from '../../shell/services';
import { useProjectAccess } from '../../cloud/useProjectAccess';
import { useSaveStatus } from '../../material/saveStatus';
import type { FolderTabViewProps } from '../../documents/folderTabTypes';
import { Typeahead } from '../../shell/controls/ledgerKeys';
import type { FormatProfile, ScriptLanguage } from '../../screenplay/contentSchema';
import { Button, SegmentedControl, Select, useDateLocale } from '../../shell/controls';
import { UndoButtons, useUndoKeys, useUndoState } from '../../shell/undo';
import type { BoardScript } from '../schedule/board';
import type { Contact } from '../contacts/contacts';
import { useInputValue } from '../labels';
import { useProjectSchedule } from '../schedule/ScheduleView';
import { editionIds, requirementStatuses, type GreenData, type GreenEdit, type RequirementState, type RequirementStatus } from './greenData';
import { estimateEmissions } from './greenEstimate';
import { estimateFormats, problemText, statusLabel, type Translate } from './greenFormats';
import { responsibleOptions, saveGreenPaper, type GreenPart } from './greenPaper';
import {
  checkStandards,
  mandatoryRequirements,
  problemsOf,
  requirementById,
  requirements,
  requirementTexts,
  standardsAreas,
  targetRequirements,
  type Requirement,
  type StandardsCheck,
  type StandardsProblem,
} from './greenStandards';
import { EstimatePane } from './EstimatePane';
import { useGreen } from './useGreen';
import { useProjectFacts } from './useProjectFacts';
import breakdown from '../Breakdown.module.css';
import schedule from '../schedule/schedule.module.css';
import styles from './green.module.css';

export type GreenViewProps = {
  projectId: string;
  scripts: readonly BoardScript[];
  projectTitle: string;
  language: ScriptLanguage;
  formatProfile: FormatProfile;
};

/** The query key of the view's part: "estimate" opens the estimate, anything else the standards. */
export const greenPartParam = 'green';

const view = (key: string) => `greenShooting.view.${key}`;
const pane = (key: string) => `greenShooting.pane.${key}`;

export function GreenView({ projectId, scripts, projectTitle, language, formatProfile }: GreenViewProps) {
  const { t, i18n } = useTranslation();
  const translate: Translate = t;
  const uiLanguage = i18n.language === 'de' ? 'de' : 'en';
  const { platform } = useServices();
  const { canEdit } = useProjectAccess();
  const locale = useDateLocale();
  const [search, setSearch] = useSearchParams();
  const part: GreenPart = search.get(greenPartParam) === 'estimate' ? 'estimate' : 'standards';
  const { data, error, apply, undoManager } = useGreen(projectId);
  const collected = useProjectFacts(projectId, scripts, locale);
  const { status, busy, run } = useSaveStatus('reports');
  const [statusShown, setStatusShown] = useState(true);
  const root = useRef<HTMLElement>(null);

  const check = useMemo(() => (data === null ? null : checkStandards(data.standards, data.settings.funded)), [data]);
  const result = useMemo(() => (data === null || collected === null ? null : estimateEmissions(data.estimate, collected.facts)), [data, collected]);
  const formats = useMemo(() => estimateFormats(uiLanguage === 'de' ? 'de-DE' : 'en-US', translate), [uiLanguage, translate]);

  const undoState = useUndoState(undoManager, canEdit);
  const names = { group: t(view('title')), undo: t(view('undo')), redo: t(view('redo')) };
  useUndoKeys(root, undoState, names);

  const switchPart = (next: GreenPart) => {
    setStatusShown(false);
    setSearch(
      (current) => {
        const updated = new URLSearchParams(current);
        if (next === 'estimate') updated.set(greenPartParam, 'estimate');
        else updated.delete(greenPartParam);
        return updated;
      },
      { replace: true },
    );
  };
  const edit = (edits: GreenEdit | readonly GreenEdit[]) => {
    if (canEdit) apply(edits);
  };
  const save = () => {
    setStatusShown(true);
    void saveGreenPaper(
      part,
      { data, check, result, facts: collected?.facts ?? null, contacts: collected?.contacts ?? [] },
      { t: translate, language: uiLanguage, projectTitle, scriptLanguage: language === 'de' ? 'de' : 'en', formatProfile, platform, run },
    );
  };

  const ready = data !== null && check !== null && result !== null && collected !== null;
  return (
    <section ref={root} className={schedule.view} aria-labelledby="green-title">
      <header className={schedule.header}>
        <div className={schedule.heading}>
          <h2 id="green-title" className={schedule.title}>
            {t(view('title'))}
          </h2>
          {ready && (
            <span className={schedule.facts} data-testid="green-facts">
              {t(view('facts'), { fulfilled: check.must.fulfilled, total: check.must.total, amount: formats.tonnes(result.total) })}
            </span>
          )}
        </div>
        <div className={schedule.tools}>
          <SegmentedControl<GreenPart>
            label={t(view('part'))}
            hideLabel
            size="sm"
            value={part}
            options={[
              { value: 'standards', label: t(view('parts.standards')) },
              { value: 'estimate', label: t(view('parts.estimate')) },
            ]}
            onChange={switchPart}
          />
          <UndoButtons state={undoState} names={names} />
          <Button size="sm" isDisabled={!ready || busy} aria-label={t(view(`saveNamed.${part}`))} onPress={save}>
            <FilePdf size={16} aria-hidden="true" />
            {t(view('save'))}
          </Button>
        </div>
      </header>
      <p role="status" aria-live="polite" className={schedule.status} data-kind={status?.kind}>
        {statusShown ? (status?.text ?? '') : ''}
      </p>
      {error !== null && (
        <p role="alert" className={breakdown.notice}>
          {t(view('loadFailed'))}
        </p>
      )}
      {!ready ? (
        <p className={breakdown.notice}>{t(view('loading'))}</p>
      ) : part === 'standards' ? (
        <StandardsPane data={data} check={check} contacts={collected.contacts} canEdit={canEdit} edit={edit} onEstimate={() => switchPart('estimate')} />
      ) : (
        <EstimatePane data={data} result={result} facts={collected.facts} formats={formats} canEdit={canEdit} edit={edit} />
      )}
    </section>
  );
}

type StandardsPaneProps = {
  data: GreenData;
  check: StandardsCheck;
  contacts: readonly Contact[];
  canEdit: boolean;
  edit: (edits: GreenEdit | readonly GreenEdit[]) => void;
  onEstimate: () => void;
};

function StandardsPane({ data, check, contacts, canEdit, edit, onEstimate }: StandardsPaneProps) {
  const { t, i18n } = useTranslation();
  const texts = requirementTexts(i18n.language);
  const [selected, setSelected] = useState('I.1');
  const requirement = requirementById(selected) ?? requirements[0]!;
  const { must } = check;
  const openCount = [
    ...(must.notApplicable > 0 ? [t(pane('notApplicable'), { number: must.notApplicable })] : []),
    t(pane('open'), { number: must.open }),
  ].join(' · ');

  return (
    <div className={styles.standards}>
      <section className={styles.list} aria-label={t(pane('list'))}>
        <div className={styles.summary}>
          <p>{t(pane('fulfilled'), { fulfilled: must.fulfilled, total: must.total })}</p>
          <p>{t(pane('exceptions'), { number: must.exceptions, max: check.maxExceptions })}</p>
          <meter className={styles.meter} min={0} max={must.total} value={must.fulfilled} aria-label={t(pane('fulfilled'), { fulfilled: must.fulfilled, total: must.total })} />
          <p className={breakdown.hint}>{openCount}</p>
        </div>
        <div className={styles.settings}>
          <label className={styles.check}>
            <input type="checkbox" checked={data.settings.funded} disabled={!canEdit} onChange={(event) => edit({ kind: 'settings', funded: event.target.checked })} />
            <span>
              {t(pane('funded'))}
              <span className={breakdown.hint}>{t(pane('fundedHint'))}</span>
            </span>
          </label>
          <Select
            label={t(pane('edition'))}
            value={data.settings.edition}
            isDisabled={!canEdit}
            options={editionIds.map((id) => ({ value: id, label: t(`greenShooting.standards.editions.${id}`) }))}
            onChange={(edition) => edit({ kind: 'settings', edition })}
          />
          <p className={breakdown.hint}>{t(pane('editionHint'))}</p>
        </div>
        {check.problems.length > 0 && (
          <div role="status" className={styles.problems} data-testid="green-problems">
            <p className={styles.problemsTitle}>
              <Warning size={16} aria-hidden="true" />
              {t(pane('notes'), { count: check.problems.length })}
            </p>
            <ul>
              {check.problems.map((problem) => (
                <li key={problemKey(problem)}>
                  {problem.kind === 'tooManyExceptions' ? (
                    problemText(t, problem)
                  ) : (
                    <button type="button" className={styles.problemLink} onClick={() => setSelected(problem.id)}>
                      {problemText(t, problem)}
                    </button>
                  )}
                </li>
              ))}
            </ul>
          </div>
        )}
        {(['must', 'should'] as const).map((kind) => (
          <RequirementList key={kind} kind={kind} data={data} check={check} selected={selected} canEdit={canEdit} edit={edit} onSelect={setSelected} />
        ))}
      </section>
      <RequirementEditor
        key={requirement.id}
        requirement={requirement}
        state={data.standards[requirement.id]!}
        check={check}
        texts={texts}
        contacts={contacts}
        canEdit={canEdit}
        edit={edit}
        onEstimate={onEstimate}
      />
    </div>
  );
}

const problemKey = (problem: StandardsProblem) => (problem.kind === 'tooManyExceptions' ? problem.kind : `${problem.kind}:${problem.id}`);

type ListProps = {
  kind: 'must' | 'should';
  data: GreenData;
  check: StandardsCheck;
  selected: string;
  canEdit: boolean;
  edit: (edits: GreenEdit) => void;
  onSelect: (id: string) => void;
};

function RequirementList({ kind, data, check, selected, canEdit, edit, onSelect }: ListProps) {
  const { t, i18n } = useTranslation();
  const texts = requirementTexts(i18n.language);
  const ofKind = kind === 'must' ? mandatoryRequirements : targetRequirements;
  const count = check[kind];
  const headingId = `green-list-${kind}`;
  const typeahead = useRef<Typeahead | null>(null);
  // Typed letters select by the id, a blank and the title, in the order the list shows them.
  const onType = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.ctrlKey || event.metaKey || event.altKey || event.key.length !== 1) return;
    if (event.key === ' ' && !(typeahead.current?.active(event.timeStamp) ?? false)) return;
    typeahead.current ??= new Typeahead(i18n.language);
    const shown = standardsAreas.flatMap((area) => ofKind.filter((requirement) => requirement.area === area));
    const names = shown.map((requirement) => `${requirement.id} ${texts.requirements[requirement.id]!.title}`);
    const at = typeahead.current.type(event.key, event.timeStamp, names, Math.max(0, shown.findIndex((requirement) => requirement.id === selected)));
    if (at === null) return;
    event.preventDefault();
    const id = shown[at]!.id;
    onSelect(id);
    event.currentTarget.querySelector<HTMLElement>(`[role="option"][data-id="${CSS.escape(id)}"]`)?.focus();
  };
  return (
    <section aria-labelledby={headingId} className={styles.kindList}>
      <h3 id={headingId} className={styles.listTitle}>
        {t(`greenShooting.standards.kinds.${kind}`)} <span className={breakdown.hint}>{t(pane('done'), { done: count.fulfilled, total: count.total })}</span>
      </h3>
      {kind === 'should' && <p className={breakdown.hint}>{t(pane('targetIntro'))}</p>}
      <div role="listbox" aria-labelledby={headingId} className={styles.rows} onKeyDown={onType}>
        {standardsAreas.map((area) => {
          const inArea = ofKind.filter((requirement) => requirement.area === area);
          if (inArea.length === 0) return null;
          return (
            <div key={area} role="group" aria-label={texts.areas[area]}>
              <p className={styles.areaTitle} aria-hidden="true">
                {texts.areas[area]}
              </p>
              {inArea.map((requirement) => {
                const state = data.standards[requirement.id]!;
                const title = texts.requirements[requirement.id]!.title;
                const problems = problemsOf(check, requirement.id, state);
                return (
                  <div
                    key={requirement.id}
                    role="option"
                    aria-selected={selected === requirement.id}
                    tabIndex={selected === requirement.id ? 0 : -1}
                    className={styles.row}
                    data-id={requirement.id}
                    onClick={() => onSelect(requirement.id)}
                    onKeyDown={(event) => {
                      if (event.key === 'Enter' || event.key === ' ') onSelect(requirement.id);
                    }}
                  >
                    <input
                      type="checkbox"
                      checked={state.status === 'met'}
                      disabled={!canEdit}
                      aria-label={t(pane(`metBox.${kind}`), { id: requirement.id })}
                      onClick={(event) => event.stopPropagation()}
                      onChange={(event) => edit({ kind: 'requirement', id: requirement.id, status: event.target.checked ? 'met' : 'open' })}
                    />
                    <span className={styles.rowId}>{requirement.id}</span>
                    <span className={styles.rowTitle} title={title}>
                      {title}
                    </span>
                    <span className={styles.rowStatus}>
                      {problems.length > 0 && (
                        <span className={styles.warning}>
                          <Warning size={14} aria-hidden="true" />
                          <span className="visually-hidden">{t(pane('note'))}</span>
                        </span>
                      )}
                      {(state.status === 'exception' || state.status === 'notApplicable') && statusLabel(t, requirement.kind, state.status, 'short')}
                    </span>
                  </div>
                );
              })}
            </div>
          );
        })}
      </div>
    </section>
  );
}

type EditorProps = {
  requirement: Requirement;
  state: RequirementState;
  check: StandardsCheck;
  texts: ReturnType<typeof requirementTexts>;
  contacts: readonly Contact[];
  canEdit: boolean;
  edit: (edits: GreenEdit) => void;
  onEstimate: () => void;
};

function RequirementEditor({ requirement, state, check, texts, contacts, canEdit, edit, onEstimate }: EditorProps) {
  const { t, i18n } = useTranslation();
  const { id, kind } = requirement;
  const text = texts.requirements[id]!;
  const problems = problemsOf(check, id, state);
  const write = (patch: Omit<Extract<GreenEdit, { kind: 'requirement' }>, 'kind' | 'id'>) => edit({ kind: 'requirement', id, ...patch });
  const reason = useInputValue(state.reason, (typed) => write({ reason: typed }), !canEdit);
  const note = useInputValue(state.note, (typed) => write({ note: typed }), !canEdit);
  const options = responsibleOptions(t, contacts, state.contact);
  const asksReason = state.status === 'exception' || state.status === 'notApplicable';
  return (
    <section className={styles.detail} aria-label={t(pane('detail'))} data-testid="green-requirement">
      <p className={styles.overline}>{[id, t(`greenShooting.standards.kind.${kind}`), texts.areas[requirement.area]].join(' · ')}</p>
      <h3 className={styles.detailTitle}>{text.title}</h3>
      {kind === 'must' && requirement.deviation !== 'allowed' && <p>{t(`greenShooting.standards.deviation.${requirement.deviation}`)}</p>}
      {requirement.justify && <p>{t('greenShooting.standards.justify')}</p>}
      {text.wording !== '' && (
        <blockquote className={breakdown.quote} lang={i18n.language === 'de' ? 'de' : 'en'}>
          {text.wording}
        </blockquote>
      )}
      <p className={breakdown.hint}>{t(pane('source'), { edition: texts.edition, page: requirement.page })}</p>
      {/* The wording's source is named only over a wording: the edition's text is not supplied yet. */}
      <p className={breakdown.hint}>{text.wording === '' ? t(pane('disclaimer')) : `${t(pane('wordingOf'))} ${t(pane('disclaimer'))}`}</p>
      {(id === 'I.3' || id === 'I.4') && (
        <div>
          <p>{t(pane('toEstimateText'))}</p>
          <Button size="sm" onPress={onEstimate}>
            {t(pane('toEstimate'))}
          </Button>
        </div>
      )}
      {problems.map((problem) => (
        <p key={problemKey(problem)} className={styles.problem}>
          <Warning size={16} aria-hidden="true" />
          {problemText(t, problem)}
        </p>
      ))}
      <Select<RequirementStatus>
        label={t(pane('state'))}
        value={state.status}
        isDisabled={!canEdit}
        options={requirementStatuses.map((status) => ({ value: status, label: statusLabel(t, kind, status, 'long') }))}
        onChange={(status) => write({ status })}
      />
      {asksReason && (
        <label className={breakdown.field}>
          <span className={breakdown.label}>{t(pane('reason'))}</span>
          <textarea
            {...reason}
            className={breakdown.textArea}
            readOnly={!canEdit}
            rows={3}
            placeholder={t(pane(state.status === 'exception' ? 'reasonException' : 'reasonNotApplicable'))}
          />
        </label>
      )}
      <Select
        label={t(pane('responsible'))}
        value={state.contact ?? ''}
        isDisabled={!canEdit}
        options={options}
        onChange={(contact) => write({ contact: contact === '' ? null : contact })}
      />
      <label className={breakdown.field}>
        <span className={breakdown.label}>{t(pane('evidence'))}</span>
        <textarea {...note} className={breakdown.textArea} readOnly={!canEdit} rows={3} placeholder={t(pane('evidencePlaceholder'))} />
      </label>
    </section>
  );
}

export function GreenTab({ structure }: FolderTabViewProps) {
  const { t } = useTranslation();
  const project = useProjectSchedule(structure);
  if (project.status === 'loading' && project.scripts.length === 0) return <p className={breakdown.notice}>{t(view('loading'))}</p>;
  return <GreenView projectId={structure.id} scripts={project.scripts} projectTitle={structure.title} language={project.language} formatProfile={project.formatProfile} />;
}
