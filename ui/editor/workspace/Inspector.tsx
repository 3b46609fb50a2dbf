/**
 * The inspector's scene tab: the scene at the cursor with its form, the sections of other areas
 * and its facts, the document's figures with the scene-number and page locks, and the cast with
 * highlight toggles. The comments and suggestions tabs follow, then the tabs of other areas.
 */
import { ChatCircleText, FilmSlate, PencilSimpleLine } from '@phosphor-icons/react';
import { Fragment, memo, Suspense, useLayoutEffect, useRef, useState, type ReactNode, type RefObject } from 'react';
import { useTranslation } from 'react-i18next';
import { Tab, TabList, TabPanel, Tabs } from 'react-aria-components';
import { useStore } from 'zustand';
import { useProjectAccess } from '../../cloud/useProjectAccess';
import { emptySuggestionList } from '../suggestions/listStore';
import { SuggestionsPanel } from '../suggestions/SuggestionsPanel';
import { Select } from '../../shell/controls';
import { useStores } from '../../shell/services';
import { useWorkspaceStore } from '../../documents/storeHooks';
import { sceneColors, sceneStatuses, type SceneData } from '../../screenplay/contentSchema';
import { emptyIndex, type SceneEntry, type ScriptIndex } from '../../screenplay/sceneIndex';
import { formatEighths, runtimeEstimate } from '../../screenplay/pageMeasures';
import { highlightColorOf, toggleHighlight } from '../../screenplay/highlights';
import type { OpenDocument as DocumentSession } from '../../documents/openDocument';
import { useOpenDocumentField as useSessionField } from '../../documents/useOpenDocument';
import styles from './workspace.module.css';
import { CommentsPanel } from '../comments/CommentsPanel';
import { tabForms, type TabForm } from './tabFit';
import { inspectorSlots, type InspectorTabView } from './slots';

const blankIndex = emptyIndex();

/** The inspector's own tabs; those of the slots follow while offered. A tab id that is not offered shows the scene tab. */
const ownTabs = ['scene', 'comments', 'suggestions'] as const;

/** `opening`: the script is being opened and its session is not there yet, so its figures are not known. */
export function Inspector({ session, canEdit, opening = false }: { session: DocumentSession | null; canEdit: boolean; opening?: boolean }) {
  const { t } = useTranslation();
  const { workspace, account } = useStores();
  const stored = useWorkspaceStore((state) => state.inspectorTab);
  const slotTabs = useSlotTabs();
  const offered: readonly string[] = [...ownTabs, ...slotTabs.map((slot) => slot.id)];
  const tab = offered.includes(stored) ? stored : 'scene';
  const suggestions = useStore(session?.suggestions ?? emptySuggestionList, (state) => state.items);
  const openSuggestions = suggestions.filter((item) => item.status === 'open').length;
  const openComments = useSessionField(session, (state) => (state.comments as { resolved?: boolean }[] | undefined)?.filter((thread) => thread.resolved !== true).length ?? 0, 0);
  const access = useProjectAccess();
  const userId = useStore(account, (state) => state.user?.id ?? '');
  const faces: TabFace[] = [
    { id: 'scene', icon: <FilmSlate size={16} />, text: t('inspector.tabs.scene'), count: '' },
    {
      id: 'comments',
      icon: <ChatCircleText size={16} />,
      text: openComments > 0 ? t('inspector.tabs.commentsCount', { count: openComments }) : t('inspector.tabs.comments'),
      count: openComments > 0 ? String(openComments) : '',
    },
    {
      id: 'suggestions',
      icon: <PencilSimpleLine size={16} />,
      text: openSuggestions > 0 ? t('suggestions.tabCount', { count: openSuggestions }) : t('suggestions.tab'),
      count: openSuggestions > 0 ? String(openSuggestions) : '',
    },
    ...slotTabs.map(({ id, view }) => ({ id, icon: view.icon, text: view.text, count: view.count, name: view.name })),
  ];
  const list = useRef<HTMLDivElement | null>(null);
  const measure = useRef<HTMLDivElement | null>(null);
  const chosen = faces.findIndex((face) => face.id === tab);
  const forms = useTabForms(list, measure, chosen, faces.map((face) => `${face.text}\u0000${face.count}`).join('\u0001'));
  return (
    <Tabs
      className={styles.inspectorTabs}
      selectedKey={tab}
      onSelectionChange={(key) => workspace.getState().setInspectorTab(offered.includes(String(key)) ? String(key) : 'scene')}
    >
      <TabList ref={list} aria-label={t('inspector.tabs.label')} className={styles.tabList}>
        {faces.map((face, at) => (
          <Tab key={face.id} id={face.id} className={styles.tab}>
            <InspectorTabFace face={face} short={forms[at] === 'icon'} />
          </Tab>
        ))}
      </TabList>
      {/* The width of each tab with its label and as an icon, drawn unseen. */}
      <div className={styles.tabMeasure} aria-hidden="true">
        <div ref={measure} className={styles.tabMeasureRow}>
          {faces.map((face) => (
            <Fragment key={face.id}>
              <span className={styles.tab} data-text={face.text}>
                {face.icon}
              </span>
              <span className={styles.tab} data-text={face.count}>
                {face.icon}
              </span>
            </Fragment>
          ))}
        </div>
      </div>
      <TabPanel id="scene">
        {opening ? (
          <div className={styles.inspector}>
            <p className={styles.hint} role="status">
              {t('editor.loading')}
            </p>
          </div>
        ) : (
          <SceneInspector session={session} canEdit={canEdit} />
        )}
      </TabPanel>
      <TabPanel id="comments">
        <CommentsPanel store={session?.store} operations={session?.comments} access={access} />
      </TabPanel>
      <TabPanel id="suggestions">
        <SuggestionsPanel list={session?.suggestions} access={access} userId={userId} />
      </TabPanel>
      {slotTabs.map(({ id, view }) => (
        <TabPanel key={id} id={id} className={view.fills ? styles.fillingTab : undefined}>
          <Suspense fallback={null}>{view.panel}</Suspense>
        </TabPanel>
      ))}
    </Tabs>
  );
}

/** A tab as drawn: its icon and label, the label's text as its visible form, and the count that stands beside the icon alone. */
type TabFace = { id: string; icon: ReactNode; text: string; count: string; name?: ReactNode };

/** A tab with its label, or short of room its icon and count, the label kept for assistive technology and as tooltip. */
function InspectorTabFace({ face, short }: { face: TabFace; short: boolean }) {
  const name = face.name ?? face.text;
  if (!short)
    return (
      <span className={styles.tabFace}>
        {face.icon}
        <span>{name}</span>
      </span>
    );
  return (
    <span className={styles.tabFace} title={face.text}>
      {face.icon}
      <span className="visually-hidden">{name}</span>
      {face.count !== '' && <span aria-hidden="true">{face.count}</span>}
    </span>
  );
}

/**
 * The slots' tabs that are offered now. The table is filled before the inspector first draws and
 * does not change after: every drawing calls the same hooks in the same order.
 */
function useSlotTabs(): { id: string; view: InspectorTabView }[] {
  return inspectorSlots.tabs.flatMap((slot) => {
    const view = slot.useTab();
    return view === null ? [] : [{ id: slot.id, view }];
  });
}

/**
 * The form of each tab of `list` from the widths drawn in `measure` (a label and an icon form per
 * tab): measured again when the row's width or a label (`labels`) changes.
 */
function useTabForms(list: RefObject<HTMLElement | null>, measure: RefObject<HTMLElement | null>, chosen: number, labels: string): readonly TabForm[] {
  const [forms, setForms] = useState<readonly TabForm[]>([]);
  useLayoutEffect(() => {
    const row = list.current;
    const widths = measure.current;
    if (row === null || widths === null || typeof ResizeObserver === 'undefined') return;
    const check = () => {
      const style = getComputedStyle(row);
      const available = row.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
      const drawn = [...widths.children].map((node) => node.getBoundingClientRect().width);
      const sizes = Array.from({ length: drawn.length / 2 }, (_, at) => ({ label: drawn[2 * at]!, icon: drawn[2 * at + 1]! }));
      const next = tabForms(available, parseFloat(style.columnGap) || 0, sizes, chosen);
      setForms((shown) => (shown.length === next.length && shown.every((form, at) => form === next[at]) ? shown : next));
    };
    check();
    const sizes = new ResizeObserver(check);
    sizes.observe(row);
    sizes.observe(widths);
    return () => sizes.disconnect();
  }, [list, measure, chosen, labels]);
  return forms;
}

function SceneInspector({ session, canEdit }: { session: DocumentSession | null; canEdit: boolean }) {
  const { t } = useTranslation();
  const index = useSessionField(session, (state) => state.index, blankIndex);
  const activeSceneId = useSessionField(session, (state) => state.activeSceneId, null);
  // Only a choice at the caret shows here: a caret moved between other elements draws nothing anew.
  const choice = useSessionField(session, (state) => (state.current?.type === 'choice' ? state.current : null), null);
  const scene = index.scenes.find((entry) => entry.id === activeSceneId) ?? null;
  return (
    <div className={styles.inspector}>
      <section className={styles.inspectorSection} aria-labelledby="inspector-scene">
        <h2 id="inspector-scene" className={styles.sectionTitle}>
          {scene ? t('inspector.scene', { number: scene.number }) : t('inspector.title')}
        </h2>
        {choice !== null && <ChoiceTarget session={session} index={index} choiceId={choice.id} target={choice.target ?? null} canEdit={canEdit} />}
        {scene ? (
          <>
            <p className={styles.headingText}>{scene.headingText}</p>
            <SceneForm key={scene.id} session={session} scene={scene} canEdit={canEdit} />
            {inspectorSlots.sceneSections.map((Section, at) => (
              <Section key={at} session={session} scene={scene} canEdit={canEdit} />
            ))}
            <SceneFacts scene={scene} />
          </>
        ) : (
          <p className={styles.hint}>{t('inspector.beforeFirstScene')}</p>
        )}
      </section>
      <DocumentFigures session={session} index={index} canEdit={canEdit} />
      <Cast index={index} />
    </div>
  );
}

function ChoiceTarget(props: { session: DocumentSession | null; index: ScriptIndex; choiceId: string; target: string | null; canEdit: boolean }) {
  const { t } = useTranslation();
  const none = '__none__';
  return (
    <div className={styles.field}>
      <h3 className={styles.subTitle}>{t('inspector.choice')}</h3>
      <Select
        label={t('inspector.choiceTarget')}
        value={props.target ?? none}
        isDisabled={!props.canEdit}
        options={[
          { value: none, label: t('inspector.noTarget') },
          ...props.index.scenes.map((scene) => ({ value: scene.id, label: `${scene.number}  ${scene.headingText}` })),
        ]}
        onChange={(value) => props.session?.setChoiceTarget?.(props.choiceId, value === none ? null : value)}
      />
    </div>
  );
}

/** A text field that keeps its own text while focused and follows outside changes otherwise. */
function MetaText(props: { label: string; placeholder: string; value: string; multiline?: boolean; readOnly: boolean; onChange: (text: string) => void }) {
  const [text, setText] = useState(props.value);
  const [editing, setEditing] = useState(false);
  const common = {
    className: styles.textArea,
    placeholder: props.placeholder,
    value: editing ? text : props.value,
    readOnly: props.readOnly,
    onFocus: () => {
      setText(props.value);
      setEditing(true);
    },
    onBlur: () => setEditing(false),
    onChange: (event: { target: { value: string } }) => {
      setText(event.target.value);
      props.onChange(event.target.value);
    },
  };
  return (
    <label className={styles.field}>
      <span className={styles.label}>{props.label}</span>
      {props.multiline ? <textarea rows={3} {...common} /> : <input {...common} />}
    </label>
  );
}

type Changes = Partial<{ [K in keyof SceneData]: SceneData[K] | null }>;

type SceneFormProps = { session: DocumentSession | null; scene: SceneEntry; canEdit: boolean };

const sameForm = (a: SceneFormProps, b: SceneFormProps) =>
  a.session === b.session &&
  a.canEdit === b.canEdit &&
  a.scene.id === b.scene.id &&
  (a.scene.meta === b.scene.meta ||
    (a.scene.meta?.synopsis === b.scene.meta?.synopsis &&
      a.scene.meta?.notes === b.scene.meta?.notes &&
      a.scene.meta?.status === b.scene.meta?.status &&
      a.scene.meta?.color === b.scene.meta?.color &&
      a.scene.meta?.omitted === b.scene.meta?.omitted));

/**
 * The scene's own fields. The pause after typing republishes the scene with its new words and
 * length, which the form does not show: it is drawn again only when its fields change.
 */
const SceneForm = memo(function SceneForm({ session, scene, canEdit }: SceneFormProps) {
  const { t } = useTranslation();
  const update = (changes: Changes) => {
    if (canEdit) session?.updateSceneMeta?.(scene.id, changes);
  };
  const readOnly = !canEdit || session?.updateSceneMeta === undefined;
  return (
    <div className={styles.form}>
      <MetaText
        label={t('inspector.form.synopsis')}
        placeholder={t('inspector.form.synopsisPlaceholder')}
        value={scene.meta?.synopsis ?? ''}
        multiline
        readOnly={readOnly}
        onChange={(synopsis) => update({ synopsis })}
      />
      <MetaText
        label={t('inspector.form.notes')}
        placeholder={t('inspector.form.notesPlaceholder')}
        value={scene.meta?.notes ?? ''}
        multiline
        readOnly={readOnly}
        onChange={(notes) => update({ notes })}
      />
      <Select
        label={t('inspector.form.status')}
        value={scene.meta?.status ?? 'none'}
        isDisabled={readOnly}
        options={[{ value: 'none', label: t('inspector.form.statusNone') }, ...sceneStatuses.map((value) => ({ value, label: t(`inspector.statuses.${value}`) }))]}
        onChange={(value) => update({ status: value === 'none' ? null : value })}
      />
      <Select
        label={t('inspector.form.color')}
        value={scene.meta?.color ?? 'none'}
        isDisabled={readOnly}
        options={[
          { value: 'none', label: t('inspector.colors.none') },
          ...sceneColors.map((value) => ({ value, label: t(`inspector.colors.${value}`), color: `var(--scene-${value})` })),
        ]}
        onChange={(value) => update({ color: value === 'none' ? null : value })}
      />
      <label className={styles.check}>
        <input type="checkbox" checked={scene.meta?.omitted === true} disabled={readOnly} onChange={(event) => update({ omitted: event.target.checked ? true : null })} />
        <span>
          {t('inspector.omitted')}
          <span className={styles.hint}>{t('inspector.omittedHint')}</span>
        </span>
      </label>
    </div>
  );
}, sameForm);

function Facts({ rows }: { rows: [string, string][] }) {
  return (
    <dl className={styles.facts}>
      {rows.map(([term, value]) => (
        <div key={term} className={styles.fact}>
          <dt>{term}</dt>
          <dd>{value}</dd>
        </div>
      ))}
    </dl>
  );
}

function SceneFacts({ scene }: { scene: SceneEntry }) {
  const { t, i18n } = useTranslation();
  const notSet = t('inspector.notSet');
  const number = new Intl.NumberFormat(i18n.language);
  return (
    <Facts
      rows={[
        [t('inspector.facts.setting'), scene.heading.setting ? t(`inspector.settings.${scene.heading.setting}`) : notSet],
        [t('inspector.facts.location'), scene.heading.location || notSet],
        [t('inspector.facts.time'), scene.heading.time || notSet],
        [t('inspector.facts.startsOn'), scene.page > 0 ? t('inspector.facts.startsOnValue', { page: scene.page }) : notSet],
        [t('inspector.facts.length'), t('inspector.facts.lengthValue', { length: formatEighths(scene.eighths), count: scene.eighths === 8 ? 1 : 2 })],
        [t('inspector.facts.words'), number.format(scene.wordCount)],
        [t('inspector.facts.characters'), scene.characters.length > 0 ? scene.characters.join(', ') : t('inspector.facts.noCharacters')],
      ]}
    />
  );
}

/** The document's figures, as the inspector shows them. */
export function documentFigures(index: ScriptIndex, currentPage: number) {
  const pages = index.pagination.pageCount;
  const runtime = runtimeEstimate(index.totals.pages);
  return {
    page: currentPage > 0 ? { page: currentPage, count: pages } : null,
    extent: formatEighths(Math.round(index.totals.pages * 8)),
    runtime: { min: runtime.minMinutes, max: runtime.maxMinutes },
    sceneNumbersLocked: index.scenes.some((scene) => scene.meta?.lockedNumber !== undefined),
    showPageLock: pages > 1 || index.pagination.labels !== undefined,
    pagesLocked: index.pagination.labels !== undefined,
  };
}

function DocumentFigures({ session, index, canEdit }: { session: DocumentSession | null; index: ScriptIndex; canEdit: boolean }) {
  const { t, i18n } = useTranslation();
  const currentPage = useSessionField(session, (state) => state.currentPage, 0);
  const formatProfile = useSessionField(session, (state) => state.meta.formatProfile, null);
  const figures = documentFigures(index, currentPage);
  const number = new Intl.NumberFormat(i18n.language);
  const rows: [string, string][] = [];
  if (figures.page) rows.push([t('inspector.figures.page'), t('inspector.figures.pageValue', figures.page)]);
  rows.push(
    [t('inspector.figures.extent'), t('inspector.figures.extentValue', { pages: figures.extent })],
    [t('inspector.figures.runtime'), t('inspector.figures.runtimeValue', figures.runtime)],
    [t('inspector.figures.scenes'), number.format(index.totals.scenes)],
    [t('inspector.figures.words'), number.format(index.totals.words)],
    [t('inspector.figures.dialogueWords'), number.format(index.totals.dialogueWords)],
    [t('inspector.figures.actionWords'), number.format(index.totals.actionWords)],
  );
  if (formatProfile) rows.push([t('inspector.figures.format'), t(`format.${formatProfile}`)]);
  const disabled = !canEdit || session === null;
  return (
    <section className={styles.inspectorSection} aria-labelledby="inspector-document" data-testid="document-figures">
      <h2 id="inspector-document" className={styles.sectionTitle}>
        {t('inspector.document')}
      </h2>
      <Facts rows={rows} />
      {index.scenes.length > 0 && (
        <LockRow
          label={t('inspector.locks.sceneNumbers')}
          state={figures.sceneNumbersLocked ? t('inspector.locks.locked') : t('inspector.locks.running')}
          locked={figures.sceneNumbersLocked}
          disabled={disabled}
          onLock={() => session?.lockSceneNumbers?.()}
          onUnlock={() => session?.unlockSceneNumbers?.()}
        />
      )}
      {figures.showPageLock && (
        <LockRow
          label={t('inspector.locks.pages')}
          state={figures.pagesLocked ? t('inspector.locks.pagesLocked') : t('inspector.locks.pagesRunning')}
          locked={figures.pagesLocked}
          disabled={disabled}
          onLock={() => session?.lockPages?.()}
          onUnlock={() => session?.unlockPages?.()}
        />
      )}
      <p className={styles.hint}>{t('inspector.runtimeHint')}</p>
    </section>
  );
}

function LockRow(props: { label: string; state: string; locked: boolean; disabled: boolean; onLock: () => void; onUnlock: () => void }) {
  const { t } = useTranslation();
  return (
    <div className={styles.lockRow}>
      <span>
        {props.label} <span className={styles.muted}>{props.state}</span>
      </span>
      <button type="button" className={styles.textTool} disabled={props.disabled} onClick={props.locked ? props.onUnlock : props.onLock}>
        {props.locked ? t('inspector.locks.unlock') : t('inspector.locks.lock')}
      </button>
    </div>
  );
}

function Cast({ index }: { index: ScriptIndex }) {
  const { t } = useTranslation();
  const { workspace } = useStores();
  const projectId = useWorkspaceStore((state) => state.projectId);
  const highlights = useWorkspaceStore((state) => state.highlights);
  if (index.characters.length === 0 || projectId === null) return null;
  return (
    <section className={styles.inspectorSection} aria-labelledby="inspector-cast">
      <h2 id="inspector-cast" className={styles.sectionTitle}>
        {t('inspector.cast')}
      </h2>
      <ul className={styles.cast}>
        {index.characters.slice(0, 10).map((character) => {
          const color = highlightColorOf(highlights, projectId, character.name);
          return (
            <li key={character.name} className={styles.castRow}>
              <button
                type="button"
                className={styles.castToggle}
                aria-pressed={color !== null}
                aria-label={t('writingAids.highlight.toggle', { name: character.name })}
                style={color ? ({ '--marker': `var(--scene-${color})` } as React.CSSProperties) : undefined}
                onClick={() => workspace.getState().setHighlights(toggleHighlight(workspace.getState().highlights, projectId, character.name))}
              >
                <span className={styles.marker} aria-hidden="true" />
              </button>
              <span className={styles.castName}>{character.name}</span>
              <span className={styles.muted}>{t('inspector.cues', { count: character.cueCount })}</span>
            </li>
          );
        })}
      </ul>
    </section>
  );
}
