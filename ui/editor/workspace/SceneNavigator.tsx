/**
 * The scene navigator: the open screenplay's scenes with number, place, time, status, synopsis,
 * start page and length; a search over them; a jump by activating a row; reordering while not
 * searching, by dragging a row or by Alt+Arrow keys on a row or its handle. Reads the session
 * store, acts through the session.
 *
 * The reordering is the page's own drag and drop, not the list library's: its drag hooks wrote
 * every drawn row's handle and drag description anew whenever the input's kind changed (the
 * first key after a click).
 */
import { useCallback, useDeferredValue, useEffect, useMemo, useRef, useState, type DragEvent, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, GridList, GridListItem, Virtualizer } from 'react-aria-components';
import { CheckCircle, CircleDashed, DotsSixVertical, PencilSimpleLine, X } from '@phosphor-icons/react';
import { sceneBands, bandsKey, type Bands, type StructureColors } from '../../documents/structureColors';
import { conventionsFor } from '../../screenplay/conventions';
import { formatEighths } from '../../screenplay/pageMeasures';
import { scrollParent } from '../../shell/scrolling';
import { useAfterFrame } from '../../shell/useAfterFrame';
import type { SceneEntry } from '../../screenplay/sceneIndex';
import { filterScenes } from './sceneSearch';
import { sceneSearchId } from './commands';
import { SceneRowsLayout } from './sceneRowsLayout';
import type { OpenDocument, ScenePlace } from '../../documents/openDocument';
import { useOpenDocumentField } from '../../documents/useOpenDocument';
import styles from './workspace.module.css';

const emptyScenes: SceneEntry[] = [];
const statusIcons = { draft: PencilSimpleLine, revise: CircleDashed, done: CheckCircle } as const;

export function SceneBandMarks({ bands, className }: { bands: Bands | undefined; className?: string }) {
  if (bands === undefined) return <span className={className ?? styles.bands} aria-hidden="true" />;
  return (
    <span className={className ?? styles.bands} aria-hidden="true" data-bands={bandsKey(bands)}>
      {bands.bands.map((color, slot) => (
        <span
          key={slot}
          className={styles.band}
          data-level={slot + 1}
          data-start={bands.starts.includes(slot + 1) ? 'true' : undefined}
          style={color ? { background: `var(--scene-${color})` } : undefined}
        />
      ))}
    </span>
  );
}

const sameBands = (a: ReadonlyMap<string, Bands>, b: ReadonlyMap<string, Bands>) => {
  if (a.size !== b.size) return false;
  for (const [id, bands] of a) {
    const other = b.get(id);
    if (other === undefined || bandsKey(other) !== bandsKey(bands)) return false;
  }
  return true;
};

/**
 * The bands of the last render while they hold the same colours. The list draws every row anew
 * when one of its dependencies changes; typing republishes the scenes (their words and lines)
 * without changing a band, and then only the rows of changed scenes are drawn again.
 */
function useSteadyBands(next: Map<string, Bands>): Map<string, Bands> {
  const [kept, keep] = useState(next);
  if (kept !== next && !sameBands(kept, next)) {
    keep(next);
    return next;
  }
  return kept;
}

/** Whether the list shows and finds a scene as it does another: it shows no words and no element positions. */
const sameRow = (a: SceneEntry, b: SceneEntry) =>
  a === b ||
  (a.id === b.id &&
    a.number === b.number &&
    a.headingText === b.headingText &&
    a.page === b.page &&
    a.eighths === b.eighths &&
    a.meta === b.meta &&
    a.characters.length === b.characters.length &&
    a.characters.every((name, i) => name === b.characters[i]));

/**
 * The scenes of the last render while every row would show the same. The list renders every
 * item anew when its items change (their shared state changes with them), which takes a second
 * and more on a long script in the desktop's web view; the pause after typing republishes the
 * scene typed in with its new words and every later scene with its new element positions, which
 * no row shows.
 */
function useSteadyRows(next: readonly SceneEntry[]): readonly SceneEntry[] {
  const [kept, keep] = useState(next);
  if (kept === next || (kept.length === next.length && kept.every((scene, i) => sameRow(scene, next[i]!)))) return kept;
  // Rows that show the same keep their scene, by which the list keeps their drawing.
  const before = new Map(kept.map((scene) => [scene.id, scene]));
  const rows = next.map((scene) => {
    const row = before.get(scene.id);
    return row !== undefined && sameRow(row, scene) ? row : scene;
  });
  keep(rows);
  return rows;
}

/** The row of the list that holds `node`. */
const rowOf = (node: EventTarget | null) => (node instanceof Element ? node.closest<HTMLElement>('[role="row"][data-scene-id]') : null);

/** A drag of a row in progress: the scene dragged and the row marked as the drop's target. */
type RowDrag = { sceneId: string; source: HTMLElement; target: HTMLElement | null; place: ScenePlace };

/**
 * Reordering by dragging rows with the browser's own drag and drop. The marks (the dragged row,
 * the drop target and its side) are set on the rows' elements directly, so that a drag draws no
 * row; a dragged row carries its scene id as plain text.
 */
function useRowDrag(enabled: boolean, move: (sceneId: string, targetId: string, place: ScenePlace) => void) {
  const drag = useRef<RowDrag | null>(null);
  const unmark = () => {
    const target = drag.current?.target;
    if (target) delete target.dataset.dropTarget;
    if (drag.current) drag.current.target = null;
  };
  const end = () => {
    unmark();
    if (drag.current) delete drag.current.source.dataset.dragging;
    drag.current = null;
  };
  return {
    onDragStart: (event: DragEvent) => {
      const row = rowOf(event.target);
      if (!enabled || row === null || row.dataset.sceneId === undefined) return;
      event.dataTransfer.setData('text/plain', row.dataset.sceneId);
      event.dataTransfer.effectAllowed = 'move';
      drag.current = { sceneId: row.dataset.sceneId, source: row, target: null, place: 'before' };
      row.dataset.dragging = 'true';
    },
    onDragOver: (event: DragEvent) => {
      const current = drag.current;
      const row = rowOf(event.target);
      if (current === null || row === null) return;
      event.preventDefault();
      event.dataTransfer.dropEffect = 'move';
      const box = row.getBoundingClientRect();
      const place: ScenePlace = event.clientY < box.top + box.height / 2 ? 'before' : 'after';
      if (current.target === row && current.place === place) return;
      unmark();
      current.target = row;
      current.place = place;
      row.dataset.dropTarget = place;
    },
    onDragLeave: (event: DragEvent) => {
      if (!(event.relatedTarget instanceof Node) || !event.currentTarget.contains(event.relatedTarget)) unmark();
    },
    onDrop: (event: DragEvent) => {
      const current = drag.current;
      if (current === null) return;
      event.preventDefault();
      const targetId = current.target?.dataset.sceneId;
      const { sceneId, place } = current;
      end();
      if (targetId !== undefined && targetId !== sceneId) move(sceneId, targetId, place);
    },
    onDragEnd: end,
  };
}

/**
 * Brings a scene's row into view. The list renders only the rows near the viewport, so a row far
 * away is reached by its place in the layout first and then aligned once it is drawn.
 */
function revealRow(list: HTMLElement, layout: SceneRowsLayout, sceneId: string) {
  const find = () => list.querySelector<HTMLElement>(`[data-scene-id="${CSS.escape(sceneId)}"]`);
  const drawn = find();
  if (drawn !== null) {
    drawn.scrollIntoView?.({ block: 'nearest' });
    return;
  }
  const rect = layout.getLayoutInfo(sceneId)?.rect;
  const scroller = scrollParent(list);
  if (rect === undefined || scroller === null) return;
  const top = list.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop + rect.y;
  scroller.scrollTop = Math.max(0, top - (scroller.clientHeight - rect.height) / 2);
  requestAnimationFrame(() => find()?.scrollIntoView?.({ block: 'nearest' }));
}

export type SceneNavigatorProps = {
  session: OpenDocument | null;
  /** The script is being opened and its session is not there yet: its scenes are not known. */
  opening?: boolean;
  canEdit: boolean;
  colors: StructureColors;
  onJumped?: () => void;
};

export function SceneNavigator({ session, opening = false, canEdit, colors, onJumped }: SceneNavigatorProps) {
  const { t } = useTranslation();
  // The list follows the scenes in a render of its own, after the page's: a script opening or
  // the pause after typing paints first, and a key pressed meanwhile breaks into the list's render.
  const published = useOpenDocumentField(session, (state) => state.index.scenes, emptyScenes);
  const scenes = useDeferredValue(published);
  const sections = useDeferredValue(useOpenDocumentField(session, (state) => state.index.sections, null));
  const activeSceneId = useOpenDocumentField(session, (state) => state.activeSceneId, null);
  const language = useOpenDocumentField(session, (state) => state.meta.language, 'de' as const);
  const locale = conventionsFor(language).locale;
  const [query, setQuery] = useState('');
  const searching = query.trim() !== '';
  const rows = useSteadyRows(scenes);
  const matches = useMemo(() => filterScenes(rows, query, locale), [rows, query, locale]);
  const bands = useSteadyBands(useMemo(() => sceneBands(scenes, sections ?? [], colors), [scenes, sections, colors]));
  const listRef = useRef<HTMLDivElement | null>(null);
  // Only the rows in view are drawn, at places known from their heights: a long script's first
  // list measured each drawn row (a layout of the page each), and every row renders again when the
  // list's input modality changes (the first key after a click).
  const layout = useMemo(() => new SceneRowsLayout(), []);

  const jump = (sceneId: string) => {
    session?.goToScene?.(sceneId);
    onJumped?.();
  };

  // The list draws the rows in view at once, in a synchronous render once it knows its size: its
  // first drawing with scenes comes in a task after the navigator's frame, not with the panels'.
  const drawn = useAfterFrame(scenes.length > 0, false);
  const listed = matches.length > 0 && drawn;
  useEffect(() => {
    if (activeSceneId !== null && listRef.current !== null) revealRow(listRef.current, layout, activeSceneId);
  }, [activeSceneId, layout, listed]);

  const dragEnabled = !searching && canEdit && session?.moveScene !== undefined;
  const move = useCallback((sceneId: string, targetId: string, place: ScenePlace) => session?.moveScene?.(sceneId, targetId, place), [session]);
  const rowDrag = useRowDrag(dragEnabled, move);

  // Alt+Arrow on a row or its handle moves its scene past the one above or below (taken before
  // the row's own arrow keys, which move the focus); once the list shows the new order the focus
  // is back in the moved scene's row (the move itself shows the scene in the editor).
  const refocus = useRef<string | null>(null);
  const onMoveKey = (event: KeyboardEvent) => {
    const step = event.key === 'ArrowUp' ? -1 : event.key === 'ArrowDown' ? 1 : 0;
    const sceneId = rowOf(event.target)?.dataset.sceneId;
    if (!dragEnabled || !event.altKey || step === 0 || sceneId === undefined) return;
    event.preventDefault();
    event.stopPropagation();
    const at = matches.findIndex((scene) => scene.id === sceneId);
    const next = matches[at + step];
    if (at < 0 || next === undefined) return;
    refocus.current = sceneId;
    move(sceneId, next.id, step < 0 ? 'before' : 'after');
  };
  useEffect(() => {
    const sceneId = refocus.current;
    if (sceneId === null || listRef.current === null) return;
    const row = listRef.current.querySelector<HTMLElement>(`[data-scene-id="${CSS.escape(sceneId)}"]`);
    const handle = row?.querySelector<HTMLElement>('[data-drag-handle]');
    if (!row || !handle) return;
    refocus.current = null;
    if (!row.contains(document.activeElement)) handle.focus();
    row.scrollIntoView?.({ block: 'nearest' });
  }, [matches]);

  const onSearchKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      const first = matches[0];
      if (first !== undefined) jump(first.id);
      event.preventDefault();
    } else if (event.key === 'ArrowDown') {
      const row = listRef.current?.querySelector<HTMLElement>('[role="row"]');
      if (row) {
        row.focus();
        event.preventDefault();
      }
    } else if (event.key === 'Escape') {
      if (query === '') session?.focus?.();
      else setQuery('');
      event.preventDefault();
      event.stopPropagation();
    }
  };

  return (
    <section className={styles.navigator} aria-labelledby="scene-navigator-title" onKeyDownCapture={onMoveKey} {...rowDrag}>
      <header className={styles.sectionHead}>
        <h2 id="scene-navigator-title" className={styles.sectionTitle}>
          {t('navigator.title')}
        </h2>
        <span className={styles.count} data-testid="scene-count">
          {opening ? '' : searching ? t('navigator.results', { count: matches.length, total: published.length }) : published.length}
        </span>
      </header>
      {published.length > 0 && (
        <div className={styles.search}>
          <input
            id={sceneSearchId}
            type="search"
            className={styles.searchInput}
            aria-label={t('navigator.search')}
            placeholder={t('navigator.searchPlaceholder')}
            value={query}
            onChange={(event) => setQuery(event.target.value)}
            onKeyDown={onSearchKey}
          />
          {query !== '' && (
            <button type="button" className={styles.clearSearch} aria-label={t('navigator.clear')} onClick={() => setQuery('')}>
              <X size={12} aria-hidden="true" />
            </button>
          )}
        </div>
      )}
      {opening ? (
        <p className={styles.hint} role="status">
          {t('editor.loading')}
        </p>
      ) : scenes.length === 0 ? (
        published.length === 0 && <p className={styles.hint}>{t('navigator.empty')}</p>
      ) : matches.length === 0 ? (
        <p className={styles.hint}>{t('navigator.noResults')}</p>
      ) : !drawn ? null : (
        <Virtualizer layout={layout}>
          <GridList
            ref={listRef}
            aria-labelledby="scene-navigator-title"
            className={styles.sceneList}
            items={matches}
            // The current row follows the caret by itself: a move to another scene draws two rows, not the list.
            dependencies={[dragEnabled, bands, session]}
            onAction={(key) => jump(String(key))}
          >
            {(scene) => <SceneRow scene={scene} session={session} draggable={dragEnabled} bands={bands.get(scene.id)} />}
          </GridList>
        </Virtualizer>
      )}
    </section>
  );
}

type SceneRowProps = {
  scene: SceneEntry;
  session: OpenDocument | null;
  draggable: boolean;
  bands: Bands | undefined;
};

const draggableRow = (node: HTMLElement | null) => node?.setAttribute('draggable', 'true');
const fixedRow = (node: HTMLElement | null) => node?.removeAttribute('draggable');

/**
 * A row of the list. The list builds its collection from every row, drawn or not: what the row
 * shows (and its translations) is a component of its own, made only for the rows in view.
 */
function SceneRow({ scene, session, draggable, bands }: SceneRowProps) {
  const active = useOpenDocumentField(session, (state) => state.activeSceneId === scene.id, false);
  return (
    <GridListItem
      ref={draggable ? draggableRow : fixedRow}
      id={scene.id}
      // The layout reads the row's height from its scene.
      value={scene}
      textValue={`${scene.number} ${scene.headingText}`}
      className={styles.sceneRow}
      data-scene-id={scene.id}
      data-color={scene.meta?.color}
      data-synopsis={scene.meta?.synopsis ? 'true' : undefined}
      data-current={active ? 'true' : undefined}
    >
      <SceneRowContent scene={scene} active={active} draggable={draggable} bands={bands} />
    </GridListItem>
  );
}

function SceneRowContent({ scene, active, draggable, bands }: Omit<SceneRowProps, 'session'> & { active: boolean }) {
  const { t } = useTranslation();
  const status = scene.meta?.status;
  const StatusIcon = status ? statusIcons[status] : null;
  const length = formatEighths(scene.eighths);
  const code = [scene.heading.prefix, scene.heading.time].filter((part) => part !== undefined && part !== '').join(' · ');
  return (
    <>
      {/* Without a handle its column stays, empty, so that the row's text keeps its own column. */}
      {draggable ? (
        <Button
          className={styles.dragHandle}
          data-drag-handle=""
          aria-label={t('navigator.move', { number: scene.number })}
          aria-keyshortcuts="Alt+ArrowUp Alt+ArrowDown"
        >
          <DotsSixVertical size={14} aria-hidden="true" />
        </Button>
      ) : (
        <span aria-hidden="true" />
      )}
      <SceneBandMarks bands={bands} />
      <span className={styles.sceneNumber}>{scene.number}</span>
      <span className={styles.sceneBody}>
        <span className={styles.sceneLocation}>
          {scene.heading.location || t('navigator.untitled')}
          {active && <span className="visually-hidden"> {t('navigator.current')}</span>}
        </span>
        <span className={styles.sceneCode}>
          <span className={styles.sceneCodeText} title={code === '' ? undefined : code}>
            {code}
          </span>
          {StatusIcon && status && (
            <span className={styles.sceneStatus} title={t(`inspector.statuses.${status}`)}>
              <StatusIcon size={12} aria-hidden="true" />
              <span className="visually-hidden">{t(`inspector.statuses.${status}`)}</span>
            </span>
          )}
        </span>
        {scene.meta?.synopsis && (
          <span className={styles.sceneSynopsis} title={scene.meta.synopsis}>
            {scene.meta.synopsis}
          </span>
        )}
      </span>
      <span className={styles.sceneFacts}>
        <span title={t('navigator.pageHint', { page: scene.page })}>{t('navigator.page', { page: scene.page })}</span>
        <span title={t('navigator.lengthHint', { length, count: scene.eighths === 8 ? 1 : 2 })}>{length}</span>
      </span>
    </>
  );
}
