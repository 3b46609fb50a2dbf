/**
 * The card board: the open screenplay's scenes as index cards, or as an outline of its acts,
 * sequences and parts. It holds no data of its own; every change is a scene or section command
 * of the session, and the section colours are the shared structure colours.
 */
import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore, type DragEvent, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { MenuTrigger } from 'react-aria-components';
import { DotsSixVertical, DotsThree, Plus } from '@phosphor-icons/react';
import type * as Y from 'yjs';
import { Button, Dialog, DialogActions, Menu, MenuItem, MenuPopover, MenuSection, SegmentedControl, TextInput } from '../shell/controls';
import { useSettingsStore } from '../shell/frame';
import { useStores } from '../shell/services';
import { useProjectAccess } from '../cloud/useProjectAccess';
import { SceneBandMarks } from '../editor/workspace/SceneNavigator';
import type { ProjectViewProps } from '../editor/workspace/views';
import { sceneColors } from '../screenplay/contentSchema';
import { newElementId } from '../screenplay/ids';
import { formatEighths } from '../screenplay/pageMeasures';
import type { SceneEntry, SectionEntry } from '../screenplay/sceneIndex';
import { observeStructureColors, readStructureColors, sceneBands, setStructureColor, structureBands, type StructureColors } from '../documents/structureColors';
import { outlineRows, threeActStarts, type OutlineRow } from './outline';
import { headingLimit } from './BeatDialog';
import { dropSide, sceneDragType, useBoardSession } from './shared';
import { boardSlots } from './slots';
import styles from './boards.module.css';

type Row = OutlineRow<SceneEntry, SectionEntry>;
type Level = 1 | 2 | 3;
const levels: readonly Level[] = [1, 2, 3];
const sectionNameLimit = 200;
const noColors: StructureColors = new Map();

function useColors(doc: Y.Doc | null | undefined): StructureColors {
  const cache = useRef<{ doc: Y.Doc; colors: StructureColors } | null>(null);
  const subscribe = useCallback(
    (listener: () => void) =>
      doc
        ? observeStructureColors(doc, () => {
            cache.current = null;
            listener();
          })
        : () => undefined,
    [doc],
  );
  return useSyncExternalStore(subscribe, () => {
    if (!doc) return noColors;
    if (cache.current?.doc !== doc) cache.current = { doc, colors: readStructureColors(doc) };
    return cache.current.colors;
  });
}

const sceneCode = (scene: SceneEntry) => [scene.heading.prefix, scene.heading.time].filter((part) => part !== undefined && part !== '').join(' · ');

export function CardsView({ onOpenScene }: ProjectViewProps) {
  const { t } = useTranslation();
  const { settings } = useStores();
  const mode = useSettingsStore((state) => state.settings['cards.mode']) === 'outline' ? 'outline' : 'cards';
  const { session, index, activeSceneId } = useBoardSession();
  const { canEdit } = useProjectAccess();
  const colors = useColors(session?.doc);
  const [creating, setCreating] = useState(false);
  const scenes = index.scenes;
  const pages = formatEighths(Math.round(index.totals.pages * 8));

  return (
    <section className={styles.view} aria-labelledby="cards-title" data-testid="card-board" data-mode={mode}>
      <header className={styles.header}>
        <div className={styles.heading}>
          <h2 id="cards-title" className={styles.title}>
            {t('cards.title')}
          </h2>
          <span className={styles.facts}>{t('cards.facts', { scenes: t('library.scenes', { count: scenes.length }), pages })}</span>
          <span className={styles.hint}>{mode === 'cards' ? t('cards.hint') : t('outline.hint')}</span>
        </div>
        <div className={styles.tools}>
          <SegmentedControl
            label={t('cards.modeLabel')}
            hideLabel
            size="sm"
            value={mode}
            options={[
              { value: 'cards', label: t('cards.modes.cards') },
              { value: 'outline', label: t('cards.modes.outline') },
            ]}
            onChange={(value) => settings.getState().set('cards.mode', value)}
          />
          {boardSlots.cardsTools.map((Tool, at) => (
            <Tool key={at} scenes={scenes} />
          ))}
          <Button size="sm" variant="primary" onPress={() => setCreating(true)} isDisabled={!canEdit || session?.insertScene === undefined}>
            <Plus size={14} aria-hidden="true" /> {t('cards.newScene')}
          </Button>
        </div>
      </header>
      {scenes.length === 0 ? (
        <p className={styles.emptyBox}>{t('cards.empty')}</p>
      ) : mode === 'cards' ? (
        <CardGrid scenes={scenes} sections={index.sections} colors={colors} activeSceneId={activeSceneId} canEdit={canEdit} onOpenScene={onOpenScene} />
      ) : (
        <Outline scenes={scenes} sections={index.sections} colors={colors} activeSceneId={activeSceneId} canEdit={canEdit} onOpenScene={onOpenScene} />
      )}
      {creating && <NewSceneDialog activeScene={scenes.find((scene) => scene.id === activeSceneId)} onClose={() => setCreating(false)} />}
    </section>
  );
}

type ListProps = {
  scenes: readonly SceneEntry[];
  sections: readonly SectionEntry[];
  colors: StructureColors;
  activeSceneId: string | null;
  canEdit: boolean;
  onOpenScene: (sceneId: string) => void;
};

function useDrop(horizontal: boolean) {
  const [mark, setMark] = useState<{ key: string; side: 'before' | 'after' } | null>(null);
  const over = (event: DragEvent<HTMLElement>, key: string) => {
    if (!event.dataTransfer.types.includes(sceneDragType)) return false;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'move';
    const side = dropSide(event, event.currentTarget, horizontal);
    if (mark?.key !== key || mark.side !== side) setMark({ key, side });
    return true;
  };
  return { mark, setMark, over };
}

const startDrag = (event: DragEvent<HTMLElement>, sceneId: string) => {
  event.dataTransfer.setData(sceneDragType, sceneId);
  event.dataTransfer.setData('text/plain', sceneId);
  event.dataTransfer.effectAllowed = 'move';
};

function CardGrid({ scenes, sections, colors, activeSceneId, canEdit, onOpenScene }: ListProps) {
  const { t } = useTranslation();
  const { session } = useBoardSession();
  const bands = useMemo(() => sceneBands(scenes, sections, colors), [scenes, sections, colors]);
  const grid = useRef<HTMLOListElement>(null);
  const { mark, setMark, over } = useDrop(true);

  useEffect(() => {
    const frame = requestAnimationFrame(() => {
      const active = activeSceneId === null ? null : grid.current?.querySelector<HTMLElement>(`[data-scene-id="${CSS.escape(activeSceneId)}"]`);
      (active ?? grid.current?.querySelector<HTMLElement>('[data-scene-id]'))?.focus();
    });
    return () => cancelAnimationFrame(frame);
    // The focus moves once, when the view opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const onKey = (event: KeyboardEvent<HTMLElement>, sceneId: string) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      onOpenScene(sceneId);
    } else if (event.key === ' ') {
      event.preventDefault();
      session?.selectScene?.(sceneId);
    }
  };

  return (
    <ol ref={grid} className={styles.cardGrid} aria-label={t('cards.title')}>
      {scenes.map((scene) => {
        const active = scene.id === activeSceneId;
        const status = scene.meta?.status;
        return (
          <li key={scene.id} className={styles.cardSlot} data-drop={mark?.key === scene.id ? mark.side : undefined}>
            <article
              className={styles.card}
              data-scene-id={scene.id}
              data-color={scene.meta?.color}
              aria-current={active ? 'true' : undefined}
              aria-label={`${scene.number} ${scene.headingText}`}
              tabIndex={0}
              draggable={canEdit}
              style={scene.meta?.color ? { borderTopColor: `var(--scene-${scene.meta.color})` } : undefined}
              onClick={() => session?.selectScene?.(scene.id)}
              onDoubleClick={() => onOpenScene(scene.id)}
              onKeyDown={(event) => onKey(event, scene.id)}
              onDragStart={(event) => startDrag(event, scene.id)}
              onDragEnd={() => setMark(null)}
              onDragOver={(event) => canEdit && over(event, scene.id)}
              onDragLeave={() => setMark(null)}
              onDrop={(event) => {
                const dragged = event.dataTransfer.getData(sceneDragType);
                setMark(null);
                if (!canEdit || dragged === '' || dragged === scene.id) return;
                event.preventDefault();
                session?.moveScene?.(dragged, scene.id, dropSide(event, event.currentTarget, true));
              }}
            >
              <SceneBandMarks bands={bands.get(scene.id)} className={styles.cardBands} />
              <div className={styles.cardTop}>
                {canEdit && (
                  <span className={styles.grip} aria-hidden="true" title={t('cards.drag', { number: scene.number })}>
                    <DotsSixVertical size={14} />
                  </span>
                )}
                <span className={styles.cardNumber}>{scene.number}</span>
                <span className={styles.cardCode}>{sceneCode(scene)}</span>
                <span className={styles.cardLength}>{t('cards.length', { page: scene.page, length: formatEighths(scene.eighths) })}</span>
              </div>
              <h3 className={styles.cardTitle}>{scene.heading.location || t('navigator.untitled')}</h3>
              <p className={styles.cardSynopsis} data-empty={!scene.meta?.synopsis?.trim() || undefined}>
                {scene.meta?.synopsis?.trim() || t('cards.noSynopsis')}
              </p>
              <div className={styles.cardFoot}>
                <span>{scene.characters.join(', ')}</span>
                {status && <span className={styles.status}>{t(`inspector.statuses.${status}`)}</span>}
              </div>
            </article>
          </li>
        );
      })}
    </ol>
  );
}

function Outline({ scenes, sections, colors, activeSceneId, canEdit, onOpenScene }: ListProps) {
  const { t } = useTranslation();
  const { session } = useBoardSession();
  const rows = useMemo<Row[]>(() => outlineRows(scenes, sections), [scenes, sections]);
  const bands = useMemo(
    () => structureBands(rows.map((row) => (row.kind === 'section' ? { kind: 'section', id: row.section.id, level: row.section.level } : { kind: 'scene', id: row.scene.id })), colors),
    [rows, colors],
  );
  const { mark, setMark, over } = useDrop(false);
  const [focusSection, setFocusSection] = useState<string | null>(null);
  const list = useRef<HTMLOListElement>(null);
  const levelName = (level: number) => t(`outline.levels.${level}`);

  useEffect(() => {
    if (focusSection === null) return;
    const field = list.current?.querySelector<HTMLInputElement>(`[data-section-id="${CSS.escape(focusSection)}"] input`);
    if (field) {
      field.focus();
      field.select();
      setFocusSection(null);
    }
  }, [focusSection, rows]);

  const insertSection = (level: Level, beforeSceneId: string, number: number) => {
    const id = newElementId();
    session?.insertSection?.(id, level, t('outline.newName', { level: levelName(level), number }), beforeSceneId);
    return id;
  };
  const divideIntoActs = () => threeActStarts(scenes).forEach((sceneId, at) => insertSection(1, sceneId, at + 1));
  const startsHere = (level: Level, sceneId: string) => {
    const count = sections.filter((section) => section.level === level).length;
    setFocusSection(insertSection(level, sceneId, count + 1));
  };

  const onDrop = (event: DragEvent<HTMLElement>, row: Row) => {
    const dragged = event.dataTransfer.getData(sceneDragType);
    setMark(null);
    if (!canEdit || dragged === '') return;
    event.preventDefault();
    const side = dropSide(event, event.currentTarget);
    if (row.kind === 'section') session?.moveSceneNextTo?.(dragged, row.section.id, side);
    else if (row.scene.id !== dragged) session?.moveScene?.(dragged, row.scene.id, side);
  };

  return (
    <>
      {sections.length === 0 && (
        <div className={styles.emptyBox}>
          <p>{t('outline.empty')}</p>
          <div>
            <Button onPress={divideIntoActs} isDisabled={!canEdit || scenes.length < 3}>
              {t('outline.threeActs')}
            </Button>
          </div>
        </div>
      )}
      <ol ref={list} className={styles.outline} aria-label={t('cards.modes.outline')}>
        {rows.map((row, at) => (
          <li
            key={row.key}
            className={row.kind === 'section' ? styles.sectionRow : styles.sceneRow}
            style={{ paddingInlineStart: `calc(${row.depth} * var(--space-6) + var(--space-3))` }}
            data-section-id={row.kind === 'section' ? row.section.id : undefined}
            data-scene-id={row.kind === 'scene' ? row.scene.id : undefined}
            data-level={row.kind === 'section' ? row.section.level : undefined}
            aria-current={row.kind === 'scene' && row.scene.id === activeSceneId ? 'true' : undefined}
            data-drop={mark?.key === row.key ? mark.side : undefined}
            draggable={row.kind === 'scene' && canEdit}
            onDragStart={row.kind === 'scene' ? (event) => startDrag(event, row.scene.id) : undefined}
            onDragEnd={() => setMark(null)}
            onDragOver={(event) => canEdit && over(event, row.key)}
            onDragLeave={() => setMark(null)}
            onDrop={(event) => onDrop(event, row)}
          >
            <SceneBandMarks bands={bands[at] ?? undefined} className={styles.rowBands} />
            {row.kind === 'section' ? (
              <SectionRow row={row} canEdit={canEdit} colors={colors} levelName={levelName} />
            ) : (
              <SceneOutlineRow scene={row.scene} canEdit={canEdit} onOpenScene={onOpenScene} onStartsHere={(level) => startsHere(level, row.scene.id)} levelName={levelName} />
            )}
          </li>
        ))}
      </ol>
    </>
  );
}

function SectionRow({ row, canEdit, colors, levelName }: { row: Extract<Row, { kind: 'section' }>; canEdit: boolean; colors: StructureColors; levelName: (level: number) => string }) {
  const { t } = useTranslation();
  const { session } = useBoardSession();
  const { section } = row;
  const [draft, setDraft] = useState<string | null>(null);
  const input = useRef<HTMLInputElement>(null);
  const level = levelName(section.level);
  const name = section.text || level;
  const commit = () => {
    if (draft !== null && draft.trim() !== section.text) session?.updateSection?.(section.id, undefined, draft.trim());
    setDraft(null);
  };
  const onAction = (key: string) => {
    if (key === 'remove') session?.removeSection?.(section.id);
    else if (key.startsWith('level:')) session?.updateSection?.(section.id, Number(key.slice(6)) as Level);
    else if (key.startsWith('color:') && session?.doc) setStructureColor(session.doc, section.id, key.slice(6));
  };
  return (
    <>
      <span className={styles.levelName}>{level}</span>
      <input
        ref={input}
        className={styles.sectionName}
        aria-label={t('outline.sectionName', { level })}
        maxLength={sectionNameLimit}
        readOnly={!canEdit}
        value={draft ?? section.text}
        onChange={(event) => setDraft(event.target.value)}
        onBlur={commit}
        onKeyDown={(event) => {
          if (event.key === 'Enter') {
            commit();
            input.current?.blur();
          } else if (event.key === 'Escape') {
            event.stopPropagation();
            setDraft(null);
            requestAnimationFrame(() => input.current?.blur());
          }
        }}
      />
      <span className={styles.holds}>{t('outline.holds', { scenes: t('library.scenes', { count: row.scenes }), length: formatEighths(row.eighths) })}</span>
      <MenuTrigger>
        <Button size="sm" variant="ghost" aria-label={t('outline.sectionMenu', { name })} className={styles.menuButton} isDisabled={!canEdit}>
          <DotsThree size={16} aria-hidden="true" />
        </Button>
        <MenuPopover placement="bottom end">
          <Menu aria-label={t('outline.sectionMenu', { name })} onAction={(key) => onAction(String(key))} disabledKeys={[`level:${section.level}`]}>
            <MenuSection>
              {levels.map((other) => (
                <MenuItem key={other} id={`level:${other}`} label={t('outline.makeLevel', { level: levelName(other) })} />
              ))}
              <MenuItem id="remove" label={t('outline.remove')} />
            </MenuSection>
            <MenuSection title={t('writingAids.structure.color')}>
              <MenuItem id="color:none" label={t('inspector.colors.none')} />
              {sceneColors.map((color) => (
                <MenuItem key={color} id={`color:${color}`} label={t(`inspector.colors.${color}`)} className={colors.get(section.id) === color ? styles.chosen : undefined} />
              ))}
            </MenuSection>
          </Menu>
        </MenuPopover>
      </MenuTrigger>
    </>
  );
}

function SceneOutlineRow(props: { scene: SceneEntry; canEdit: boolean; onOpenScene: (id: string) => void; onStartsHere: (level: Level) => void; levelName: (level: number) => string }) {
  const { t } = useTranslation();
  const { session } = useBoardSession();
  const { scene } = props;
  return (
    <>
      {props.canEdit && (
        <span className={styles.grip} aria-hidden="true" title={t('cards.drag', { number: scene.number })}>
          <DotsSixVertical size={14} />
        </span>
      )}
      <button type="button" className={styles.rowOpen} onClick={() => session?.selectScene?.(scene.id)} onDoubleClick={() => props.onOpenScene(scene.id)}>
        <span className={styles.cardNumber}>{scene.number}</span>
        <span className={styles.rowHeading}>{scene.headingText || t('navigator.untitled')}</span>
        {scene.meta?.synopsis && <span className={styles.rowSynopsis}>{scene.meta.synopsis}</span>}
      </button>
      <span className={styles.holds}>{formatEighths(scene.eighths)}</span>
      <MenuTrigger>
        <Button size="sm" variant="ghost" aria-label={t('outline.sceneMenu', { number: scene.number })} className={styles.menuButton}>
          <DotsThree size={16} aria-hidden="true" />
        </Button>
        <MenuPopover placement="bottom end">
          <Menu
            aria-label={t('outline.sceneMenu', { number: scene.number })}
            disabledKeys={props.canEdit ? [] : levels.map((level) => `level:${level}`)}
            onAction={(key) => (key === 'open' ? props.onOpenScene(scene.id) : props.onStartsHere(Number(String(key).slice(6)) as Level))}
          >
            {levels.map((level) => (
              <MenuItem key={level} id={`level:${level}`} label={t('outline.startsHere', { level: props.levelName(level) })} />
            ))}
            <MenuItem id="open" label={t('outline.open')} />
          </Menu>
        </MenuPopover>
      </MenuTrigger>
    </>
  );
}

function NewSceneDialog({ activeScene, onClose }: { activeScene: SceneEntry | undefined; onClose: () => void }) {
  const { t } = useTranslation();
  const { session } = useBoardSession();
  const [heading, setHeading] = useState('');
  const [synopsis, setSynopsis] = useState('');
  const [error, setError] = useState('');
  return (
    <Dialog title={t('cards.newScene')} isOpen onOpenChange={(open) => !open && onClose()}>
      <form
        className={styles.form}
        onSubmit={(event) => {
          event.preventDefault();
          if (heading.trim() === '') {
            setError(t('cards.headingRequired'));
            return;
          }
          session?.insertScene?.(activeScene?.id, heading.trim(), synopsis.trim());
          onClose();
        }}
      >
        <TextInput
          label={t('cards.headingLabel')}
          value={heading}
          onChange={(value) => {
            setHeading(value);
            setError('');
          }}
          placeholder={t('cards.headingPlaceholder')}
          maxLength={headingLimit}
          errorMessage={error || undefined}
          focusOnMount
        />
        <label className={styles.textField}>
          <span className={styles.fieldLabel}>{t('cards.synopsisLabel')}</span>
          <textarea className={styles.textarea} rows={3} value={synopsis} onChange={(event) => setSynopsis(event.target.value)} />
        </label>
        <p className={styles.note}>{activeScene ? t('cards.placeAfter', { number: activeScene.number }) : t('cards.placeAtEnd')}</p>
        <DialogActions>
          <Button onPress={onClose}>{t('common.cancel')}</Button>
          <Button type="submit" variant="primary">
            {t('cards.create')}
          </Button>
        </DialogActions>
      </form>
    </Dialog>
  );
}

