/**
 * The shot list of the open screenplay: every scene of its index with its shots, as a table or
 * as storyboard cards. It holds no data of its own; every edit is one transaction on the
 * screenplay's document.
 */
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type DragEvent, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { MenuTrigger } from 'react-aria-components';
import { DotsSixVertical, DotsThree, FilePdf, Image as ImageIcon, Plus } from '@phosphor-icons/react';
import type * as Y from 'yjs';
import { Button, Dialog, DialogActions, Menu, MenuItem, MenuPopover, SegmentedControl, Select } from '../../shell/controls';
import { useSettingsStore } from '../../shell/frame';
import { useServices, useStores } from '../../shell/services';
import { useDateLocale } from '../../shell/controls/useDateLocale';
import { exportPrintDocument } from '../../export/printed';
import { exportStoryboard } from '../../material/boardPdf';
import { reportSubtitle, useSaveStatus } from '../../material/saveStatus';
import { useOpenDocumentField } from '../../documents/useOpenDocument';
import { useProjectAccess } from '../../cloud/useProjectAccess';
import type { ProjectViewProps } from '../../editor/workspace/views';
import { useDocSelector } from '../../documents/projectDoc';
import { dropSide, useBoardSession } from '../../boards/shared';
import { newUuidV7 } from '../../screenplay/ids';
import type { SceneEntry } from '../../screenplay/sceneIndex';
import { MoodboardImage, useMoodboardPictures } from '../../material/moodboardPictures';
import { SketchThumbnail } from '../../material/SketchDrawing';
import { SketchEditor } from '../../material/SketchEditor';
import { observeSketches, readSketchShapes } from '../../material/sketchStore';
import {
  addShot,
  deleteShot,
  drawShotSketch,
  moveShot,
  observeShots,
  presentationStep,
  readShots,
  readShotsMode,
  removeShotFrame,
  sceneShots,
  setShotImage,
  shotAngles,
  shotCaption,
  shotLimits,
  shotMoves,
  shotNeedsConfirm,
  shotListDocument,
  shotNumber,
  shotRoomLeft,
  shotsModeKey,
  shotSizes,
  stepTarget,
  storyboardShotOf,
  updateShot,
  type Shot,
  type ShotLabels,
  type ShotPatch,
} from './shots';
import { useDraftText } from '../fields';
import styles from './shots.module.css';

export const shotDragType = 'application/x-quillhaven-shot';

type Numbered = { shot: Shot; number: string; place: number; count: number };
type Context = {
  doc: Y.Doc | null;
  canEdit: boolean;
  labels: ShotLabels;
  projectId: string;
  onEdit: (id: string) => void;
  onAsk: (numbered: Numbered) => void;
  onDraw: (numbered: Numbered) => void;
  onImage: (id: string) => void;
  busy: boolean;
};

const now = () => new Date().toISOString();

function useLabels(): ShotLabels {
  const { t } = useTranslation();
  return useMemo(() => ({ size: (value) => t(`shots.sizes.${value}`), angle: (value) => t(`shots.angles.${value}`), move: (value) => t(`shots.moves.${value}`) }), [t]);
}

export function ShotsView({ projectId, onOpenScene }: ProjectViewProps) {
  const { t } = useTranslation();
  const { settings } = useStores();
  const mode = readShotsMode(useSettingsStore((state) => state.settings[shotsModeKey]));
  const { session, index, activeSceneId } = useBoardSession();
  const { canEdit: mayEdit } = useProjectAccess();
  const doc = session?.doc ?? null;
  const canEdit = mayEdit && doc !== null;
  const stored = useDocSelector(doc, readShots, observeShots);
  const labels = useLabels();
  const pictures = useMoodboardPictures(projectId);
  const [status, setStatus] = useState<string | null>(null);
  const [editing, setEditing] = useState<string | null>(null);
  const [asking, setAsking] = useState<Numbered | null>(null);
  const [sketching, setSketching] = useState<string | null>(null);
  const [presenting, setPresenting] = useState(false);
  const { platform, storage } = useServices();
  const locale = useDateLocale();
  const meta = useOpenDocumentField(session, (state) => state.meta, null);
  const saving = useSaveStatus('reports');
  const scenes = index.scenes;

  const perScene = useMemo(() => scenes.map((scene) => ({ scene, shots: sceneShots(stored ?? [], scene.id) })), [scenes, stored]);
  const numbered = useMemo(() => {
    const all = new Map<string, Numbered>();
    for (const { scene, shots: list } of perScene) list.forEach((shot, place) => all.set(shot.id, { shot, number: shotNumber(scene.number, place), place, count: list.length }));
    return all;
  }, [perScene]);
  const total = numbered.size;

  // The list opens at the scene the script's caret stands in, its head right below the header:
  // once, when the scenes are first drawn.
  const viewNode = useRef<HTMLElement | null>(null);
  const placed = useRef(false);
  const drawn = doc !== null && scenes.length > 0;
  useLayoutEffect(() => {
    const view = viewNode.current;
    if (placed.current || !drawn || view === null) return;
    placed.current = true;
    const section = activeSceneId === null ? null : view.querySelector(`section[data-scene-id="${CSS.escape(activeSceneId)}"]`);
    const header = view.querySelector('header');
    if (section === null || header === null) return;
    view.scrollTop += section.getBoundingClientRect().top - header.getBoundingClientRect().bottom;
  }, [drawn, activeSceneId]);

  const add = (scene: SceneEntry, list: readonly Shot[]) => {
    if (doc === null) return;
    if (!shotRoomLeft(doc)) {
      setStatus(t('shots.full'));
      return;
    }
    const id = newUuidV7();
    if (addShot(doc, id, scene.id, list.at(-1)?.id ?? null) && mode === 'board') setEditing(id);
    else requestAnimationFrame(() => document.querySelector<HTMLTextAreaElement>(`[data-shot-id="${CSS.escape(id)}"] textarea`)?.focus());
  };

  const chooseImage = async (id: string) => {
    if (doc === null) return;
    setStatus(null);
    const blobs = await pictures.pick(t('material.photos.pickTitle'), t('material.photos.fileType'));
    if (blobs.length === 0) return;
    setStatus(t('shots.working'));
    const { stored, failure } = await pictures.intake(blobs.slice(0, 1));
    const image = stored[0];
    if (image !== undefined) setShotImage(doc, id, image.id);
    setStatus(failure === null ? null : t(failure === 'too_large' ? 'material.photos.tooLarge' : 'material.photos.unreadable'));
  };

  const context: Context = {
    doc,
    canEdit,
    labels,
    projectId,
    busy: pictures.busy,
    onEdit: setEditing,
    onAsk: (item) => {
      if (doc === null) return;
      if (shotNeedsConfirm(item.shot)) setAsking(item);
      else deleteShot(doc, item.shot.id);
    },
    onDraw: (item) => {
      if (doc === null) return;
      const sketchId = drawShotSketch(doc, item.shot.id, newUuidV7(), t('shots.sketchOf', { number: item.number }), now());
      if (sketchId === null) return;
      setEditing(null);
      setSketching(sketchId);
    },
    onImage: (id) => void chooseImage(id),
  };
  const shots = perScene.flatMap((entry) => entry.shots);
  /** What both papers share: the name after the title page, the subtitle, page format, language and the save dialog. */
  const paperOptions = (paper: string) => {
    const script = meta?.titlePage.title.trim() ?? '';
    return {
      name: script === '' ? paper : `${script} – ${paper}`,
      subtitle: reportSubtitle(t, script, locale, new Date(), 'reports'),
      sceneTitle: (number: string, heading: string) => t('shots.sceneTitle', { number, heading }),
      save: {
        formatProfile: meta?.formatProfile ?? 'screenplay-a4',
        language: meta?.language ?? 'de',
        dialogTitle: t('shots.savePdf'),
        typeName: t('reports.fileTypes.pdf'),
        pageLabel: (page: number, pages: number) => t('reports.page', { page, pages }),
        platform,
      },
      title: paper,
    };
  };
  const saveStoryboard = () => {
    if (doc === null || meta === null) return;
    const paper = paperOptions(t('shots.pdfBoard'));
    const sketches = new Map(shots.flatMap((shot) => (shot.sketch === null ? [] : [[shot.sketch, readSketchShapes(doc, shot.sketch)] as const])));
    void saving.run(() =>
      exportStoryboard({
        ...paper.save,
        name: paper.name,
        title: paper.title,
        subtitle: paper.subtitle,
        scenes: perScene.map(({ scene, shots: list }) => ({ id: scene.id, number: scene.number, heading: scene.headingText, shots: list.map((shot) => storyboardShotOf(shot, labels)) })),
        sketches,
        labels: { scene: paper.sceneTitle, continued: (text) => t('shots.continued', { text }) },
        loadAsset: (assetId) => storage.loadAsset(projectId, assetId).then((image) => ({ mime: image.mime, data: image.data })),
      }),
    );
  };
  const saveShotList = () => {
    if (meta === null) return;
    const paper = paperOptions(t('shots.pdfList'));
    const printed = shotListDocument(scenes, shots, { ...labels, title: paper.title, scene: paper.sceneTitle, column: (column) => t(`shots.columns.${column}`) }, paper.subtitle);
    void saving.run(() => exportPrintDocument(printed, 'landscape', { ...paper.save, name: paper.name }));
  };
  const editingShot = editing === null ? undefined : numbered.get(editing);

  return (
    <section ref={viewNode} className={styles.view} aria-labelledby="shots-title" data-testid="shots-view" data-mode={mode}>
      <header className={styles.header}>
        <div className={styles.heading}>
          <h2 id="shots-title" className={styles.title}>
            {t('shots.title')}
          </h2>
          <span className={styles.facts} data-testid="shots-facts">{t('shots.facts', { shots: t('shots.count', { count: total }), scenes: t('shots.scenes', { count: scenes.length }) })}</span>
          <span className={styles.status} role="status" data-testid="shots-status">
            {saving.status?.text ?? status}
          </span>
        </div>
        <div className={styles.tools}>
          <SegmentedControl
            label={t('shots.mode')}
            hideLabel
            size="sm"
            value={mode}
            options={[
              { value: 'list', label: t('shots.modes.list') },
              { value: 'board', label: t('shots.modes.board') },
            ]}
            onChange={(value) => settings.getState().set(shotsModeKey, value)}
          />
          {mode === 'board' && (
            <Button size="sm" variant="secondary" isDisabled={total === 0} onPress={() => setPresenting(true)}>
              {t('shots.present')}
            </Button>
          )}
          <Button size="sm" variant="secondary" isDisabled={total === 0 || saving.busy || meta === null} onPress={mode === 'board' ? saveStoryboard : saveShotList}>
            <FilePdf size={14} aria-hidden="true" /> {t('shots.savePdf')}
          </Button>
        </div>
      </header>
      {doc === null ? null : scenes.length === 0 ? (
        <p className={styles.empty}>{t('shots.empty')}</p>
      ) : (
        perScene.map(({ scene, shots: list }) => (
          <section key={scene.id} className={styles.scene} aria-label={t('shots.shotsOf', { number: scene.number })} data-scene-id={scene.id}>
            <div className={styles.sceneHead}>
              <button type="button" className={styles.sceneButton} aria-label={t('shots.openScene', { number: scene.number })} onClick={() => onOpenScene(scene.id)}>
                <span className={styles.sceneNumber}>{scene.number}</span> {scene.headingText}
              </button>
              <span className={styles.facts}>{t('shots.count', { count: list.length })}</span>
              <Button size="sm" variant="ghost" aria-label={t('shots.addTo', { number: scene.number })} isDisabled={!canEdit} onPress={() => add(scene, list)}>
                <Plus size={14} aria-hidden="true" /> {t('shots.add')}
              </Button>
            </div>
            {list.length === 0 ? (
              <p className={styles.sceneEmpty}>{t('shots.sceneEmpty')}</p>
            ) : mode === 'list' ? (
              <ShotTable items={list.map((shot) => numbered.get(shot.id) as Numbered)} context={context} />
            ) : (
              <ShotCards scene={scene} items={list.map((shot) => numbered.get(shot.id) as Numbered)} context={context} />
            )}
          </section>
        ))
      )}
      {editingShot !== undefined && doc !== null && <EditDialog item={editingShot} context={context} onClose={() => setEditing(null)} />}
      {asking !== null && (
        <Dialog title={t('shots.remove')} isOpen onOpenChange={(open) => !open && setAsking(null)} role="alertdialog">
          <p>{t('shots.removeText', { number: asking.number })}</p>
          <DialogActions>
            <Button onPress={() => setAsking(null)}>{t('common.cancel')}</Button>
            <Button
              variant="danger"
              onPress={() => {
                if (doc !== null) deleteShot(doc, asking.shot.id);
                setAsking(null);
              }}
            >
              {t('shots.remove')}
            </Button>
          </DialogActions>
        </Dialog>
      )}
      {presenting && total > 0 && (
        <Presentation
          items={perScene.flatMap(({ scene, shots: list }) => list.map((shot) => ({ scene, item: numbered.get(shot.id) as Numbered })))}
          context={context}
          onClose={() => setPresenting(false)}
        />
      )}
      {sketching !== null && doc !== null && <SketchEditor doc={doc} sketchId={sketching} canEdit={canEdit} onClose={() => setSketching(null)} />}
    </section>
  );
}

function Frame({ shot, number, context }: { shot: Shot; number: string; context: Context }) {
  const { t } = useTranslation();
  const sketch = shot.sketch;
  // One selector per sketch: a new one on every render would subscribe again and render again, without end.
  const select = useCallback((doc: Y.Doc) => (sketch === null ? null : readSketchShapes(doc, sketch)), [sketch]);
  const shapes = useDocSelector(context.doc, select, observeSketches);
  if (shot.image !== null) return <MoodboardImage pictures={{ projectId: context.projectId }} asset={shot.image} className={styles.picture} alt={t('shots.frameOf', { number })} />;
  if (shapes) return <SketchThumbnail shapes={shapes} label={t('shots.frameOf', { number })} />;
  return (
    <span className={styles.noFrame}>
      <ImageIcon size={20} aria-hidden="true" />
      <span className={styles.hidden}>{t('shots.noFrame')}</span>
    </span>
  );
}

function ShotMenu({ item, context }: { item: Numbered; context: Context }) {
  const { t } = useTranslation();
  const { shot, number, place, count } = item;
  const onAction = (key: string) => {
    const doc = context.doc;
    if (key === 'edit') context.onEdit(shot.id);
    if (doc === null || !context.canEdit) return;
    if (key === 'draw') context.onDraw(item);
    else if (key === 'image') context.onImage(shot.id);
    else if (key === 'removeFrame') removeShotFrame(doc, shot.id);
    else if (key === 'remove') context.onAsk(item);
    else if (key === 'earlier' || key === 'later') {
      const target = stepTarget(sceneShots(readShots(doc), shot.scene), shot.id, key);
      if (target !== null) moveShot(doc, shot.id, target.id, target.place);
    }
  };
  const disabled = context.canEdit
    ? [
        ...(shot.image !== null ? ['draw'] : []),
        ...(shot.sketch !== null || context.busy ? ['image'] : []),
        ...(shot.image === null && shot.sketch === null ? ['removeFrame'] : []),
        ...(place === 0 ? ['earlier'] : []),
        ...(place === count - 1 ? ['later'] : []),
      ]
    : ['draw', 'image', 'removeFrame', 'earlier', 'later', 'remove'];
  return (
    <MenuTrigger>
      <Button size="sm" variant="ghost" aria-label={t('shots.menu', { number })}>
        <DotsThree size={16} aria-hidden="true" />
      </Button>
      <MenuPopover placement="bottom end">
        <Menu aria-label={t('shots.menu', { number })} onAction={(key) => onAction(String(key))} disabledKeys={disabled}>
          <MenuItem id="edit" label={t('shots.edit')} />
          <MenuItem id="draw" label={t(shot.sketch !== null ? 'shots.editSketch' : 'shots.drawSketch')} />
          <MenuItem id="image" label={t(shot.image !== null ? 'shots.otherImage' : 'shots.chooseImage')} />
          <MenuItem id="removeFrame" label={t('shots.removeFrame')} />
          <MenuItem id="earlier" label={t('shots.earlier')} />
          <MenuItem id="later" label={t('shots.later')} />
          <MenuItem id="remove" label={t('shots.remove')} />
        </Menu>
      </MenuPopover>
    </MenuTrigger>
  );
}

function Choices({ item, context }: { item: Numbered; context: Context }) {
  const { t } = useTranslation();
  const { shot, number } = item;
  const write = (patch: ShotPatch) => context.doc && updateShot(context.doc, shot.id, patch);
  const none = { value: '', label: t('shots.none') };
  const choice = <V extends string>(field: 'size' | 'angle' | 'move', values: readonly V[], value: V | null, label: (value: V) => string) => (
    <Select
      label={t('shots.fieldOf', { field: t(`shots.columns.${field}`), number })}
      hideLabel
      variant="quiet"
      value={value ?? ''}
      options={[none, ...values.map((entry) => ({ value: entry, label: label(entry) }))]}
      isDisabled={!context.canEdit}
      onChange={(next) => write({ [field]: next === '' ? null : next })}
    />
  );
  return (
    <>
      {choice('size', shotSizes, shot.size, context.labels.size)}
      {choice('angle', shotAngles, shot.angle, context.labels.angle)}
      {choice('move', shotMoves, shot.move, context.labels.move)}
    </>
  );
}

function ShortFields({ item, context }: { item: Numbered; context: Context }) {
  const { t } = useTranslation();
  const { shot, number } = item;
  const write = (patch: ShotPatch) => context.doc && updateShot(context.doc, shot.id, patch);
  const lens = useDraftText(shot.lens, (text) => write({ lens: text }));
  const duration = useDraftText(shot.duration, (text) => write({ duration: text }));
  return (
    <>
      <input
        className={styles.input}
        aria-label={t('shots.fieldOf', { field: t('shots.columns.lens'), number })}
        placeholder={t('shots.lensPlaceholder')}
        maxLength={shotLimits.lens}
        readOnly={!context.canEdit}
        {...lens}
      />
      <input
        className={styles.input}
        aria-label={t('shots.fieldOf', { field: t('shots.columns.duration'), number })}
        placeholder={t('shots.durationPlaceholder')}
        maxLength={shotLimits.duration}
        readOnly={!context.canEdit}
        {...duration}
      />
    </>
  );
}

/** Description or notes: typed into the field's own draft, written a few keys at a time and on leaving. */
function TextField({ item, context, field, rows }: { item: Numbered; context: Context; field: 'description' | 'notes'; rows: number }) {
  const { t } = useTranslation();
  const { shot, number } = item;
  const id = shot.id;
  const doc = context.doc;
  const text = useDraftText(shot[field], (value) => doc && updateShot(doc, id, { [field]: value }));
  return (
    <textarea
      className={styles.text}
      rows={rows}
      aria-label={t('shots.fieldOf', { field: t(`shots.columns.${field}`), number })}
      placeholder={t(field === 'description' ? 'shots.descriptionPlaceholder' : 'shots.notesPlaceholder')}
      maxLength={shotLimits.text}
      readOnly={!context.canEdit}
      {...text}
    />
  );
}

function ShotTable({ items, context }: { items: readonly Numbered[]; context: Context }) {
  const { t } = useTranslation();
  return (
    <div className={styles.table} role="table">
      <div className={styles.row} role="row" data-head>
        {(['number', 'frame', 'size', 'angle', 'move', 'lens', 'duration', 'description'] as const).map((column) => (
          <span key={column} role="columnheader">
            {t(`shots.columns.${column}`)}
          </span>
        ))}
        <span role="columnheader" />
      </div>
      {items.map((item) => (
        <div key={item.shot.id} className={styles.row} role="row" data-shot-id={item.shot.id}>
          <span role="cell" className={styles.place}>
            {item.place + 1}
          </span>
          <span role="cell">
            <button type="button" className={styles.frameButton} aria-label={t('shots.frameOf', { number: item.number })} onClick={() => context.onEdit(item.shot.id)}>
              <Frame shot={item.shot} number={item.number} context={context} />
            </button>
          </span>
          <Choices item={item} context={context} />
          <ShortFields item={item} context={context} />
          <TextField item={item} context={context} field="description" rows={1} />
          <ShotMenu item={item} context={context} />
        </div>
      ))}
    </div>
  );
}

function ShotCards({ scene, items, context }: { scene: SceneEntry; items: readonly Numbered[]; context: Context }) {
  const { t } = useTranslation();
  const [mark, setMark] = useState<{ id: string; side: 'before' | 'after' } | null>(null);
  const over = (event: DragEvent<HTMLElement>, id: string) => {
    if (!context.canEdit || !event.dataTransfer.types.includes(shotDragType)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'move';
    const side = dropSide(event, event.currentTarget, true);
    if (mark?.id !== id || mark.side !== side) setMark({ id, side });
  };
  const drop = (event: DragEvent<HTMLElement>, target: string) => {
    setMark(null);
    const dragged = event.dataTransfer.getData(shotDragType);
    if (!context.canEdit || context.doc === null || dragged === '') return;
    event.preventDefault();
    for (const id of dragged.split('\n')) if (id !== target) moveShot(context.doc, id, target, dropSide(event, event.currentTarget, true));
  };
  const onKey = (event: KeyboardEvent<HTMLElement>, id: string) => {
    if (event.target !== event.currentTarget) return;
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      context.onEdit(id);
    }
  };
  return (
    <ol className={styles.cards} aria-label={t('shots.framesOf', { number: scene.number })}>
      {items.map((item) => (
        <li
          key={item.shot.id}
          className={styles.card}
          data-shot-id={item.shot.id}
          data-drop={mark?.id === item.shot.id ? mark.side : undefined}
          tabIndex={0}
          aria-label={t('shots.shot', { number: item.number })}
          onKeyDown={(event) => onKey(event, item.shot.id)}
          onDoubleClick={() => context.onEdit(item.shot.id)}
          onDragOver={(event) => over(event, item.shot.id)}
          onDragLeave={() => setMark(null)}
          onDrop={(event) => drop(event, item.shot.id)}
        >
          <button type="button" className={styles.cardFrame} aria-label={t('shots.frameOf', { number: item.number })} onClick={() => context.onEdit(item.shot.id)}>
            <Frame shot={item.shot} number={item.number} context={context} />
          </button>
          <div className={styles.cardTop}>
            <span
              className={styles.grip}
              role="img"
              aria-label={t('shots.moveHandle', { number: item.number })}
              draggable={context.canEdit}
              onDragStart={(event) => {
                event.dataTransfer.setData(shotDragType, item.shot.id);
                event.dataTransfer.setData('text/plain', item.shot.description);
                event.dataTransfer.effectAllowed = 'move';
              }}
              onDragEnd={() => setMark(null)}
            >
              <DotsSixVertical size={14} aria-hidden="true" />
            </span>
            <span className={styles.caption}>{shotCaption(item.number, item.shot, context.labels)}</span>
            <ShotMenu item={item} context={context} />
          </div>
          <p className={styles.cardText}>{item.shot.description}</p>
        </li>
      ))}
    </ol>
  );
}

function EditDialog({ item, context, onClose }: { item: Numbered; context: Context; onClose: () => void }) {
  const { t } = useTranslation();
  const { shot, number } = item;
  const doc = context.doc;
  return (
    <Dialog title={t('shots.shot', { number })} isOpen size="large" onOpenChange={(open) => !open && onClose()}>
      <div className={styles.dialog}>
        <div className={styles.dialogFrame}>
          <Frame shot={shot} number={number} context={context} />
          {context.busy && <span className={styles.facts}>{t('shots.working')}</span>}
          <div className={styles.frameActions}>
            <Button size="sm" isDisabled={!context.canEdit || shot.image !== null || context.busy} onPress={() => context.onDraw(item)}>
              {t(shot.sketch !== null ? 'shots.editSketch' : 'shots.drawSketch')}
            </Button>
            <Button size="sm" isDisabled={!context.canEdit || shot.sketch !== null || context.busy} onPress={() => context.onImage(shot.id)}>
              {t(shot.image !== null ? 'shots.otherImage' : 'shots.chooseImage')}
            </Button>
            <Button size="sm" isDisabled={!context.canEdit || (shot.image === null && shot.sketch === null) || context.busy} onPress={() => doc && removeShotFrame(doc, shot.id)}>
              {t('shots.removeFrame')}
            </Button>
          </div>
        </div>
        <div className={styles.dialogFields}>
          <Choices item={item} context={context} />
          <ShortFields item={item} context={context} />
          <TextField item={item} context={context} field="description" rows={3} />
          <TextField item={item} context={context} field="notes" rows={3} />
        </div>
      </div>
      <DialogActions>
        <Button variant="primary" onPress={onClose}>
          {t('common.close')}
        </Button>
      </DialogActions>
    </Dialog>
  );
}

function Presentation({ items, context, onClose }: { items: readonly { scene: SceneEntry; item: Numbered }[]; context: Context; onClose: () => void }) {
  const { t } = useTranslation();
  const [at, setAt] = useState(0);
  const stage = useRef<HTMLDivElement>(null);
  // The keys act on the stage, so it takes the focus when the presentation opens.
  useEffect(() => stage.current?.focus(), []);
  const place = Math.min(at, items.length - 1);
  const current = items[place];
  const onKey = (event: KeyboardEvent<HTMLElement>) => {
    const next = presentationStep(place, event.key, items.length);
    if (next === null) return;
    event.preventDefault();
    setAt(next);
  };
  if (current === undefined) return null;
  const { scene, item } = current;
  return (
    <Dialog title={t('shots.presentTitle')} isOpen size="wide" onOpenChange={(open) => !open && onClose()}>
      <div ref={stage} className={styles.presentation} onKeyDown={onKey} tabIndex={-1} data-testid="shots-presentation">
        <div className={styles.presentFrame}>
          <Frame shot={item.shot} number={item.number} context={context} />
        </div>
        <p className={styles.presentScene}>{t('shots.sceneTitle', { number: scene.number, heading: scene.headingText })}</p>
        <p className={styles.caption}>{shotCaption(item.number, item.shot, context.labels)}</p>
        <p className={styles.cardText}>{item.shot.description}</p>
        <div className={styles.presentNav}>
          <Button size="sm" isDisabled={place === 0} onPress={() => setAt(place - 1)}>
            {t('shots.previousFrame')}
          </Button>
          <span className={styles.facts}>{t('shots.position', { index: place + 1, count: items.length })}</span>
          <Button size="sm" isDisabled={place === items.length - 1} onPress={() => setAt(place + 1)}>
            {t('shots.nextFrame')}
          </Button>
        </div>
      </div>
      <DialogActions>
        <Button variant="primary" onPress={onClose}>
          {t('common.close')}
        </Button>
      </DialogActions>
    </Dialog>
  );
}
