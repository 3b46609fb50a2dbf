/**
 * The project's moodboards: the list of boards with the selected board's items, its toolbar, the
 * canvas where items are placed on the grid, moved, resized and layered, and the item dialog.
 * Every change is one edit call, one step of the moodboards' undo history.
 */
import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type PointerEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { MenuTrigger } from 'react-aria-components';
import { ArrowSquareOut, ArrowUUpLeft, ArrowUUpRight, DotsThree, FilePdf, Image, LinkSimple, Note, Palette, Plus, Trash } from '@phosphor-icons/react';
import { useServices } from '../shell/services';
import { useProjectDoc } from '../documents/projectDoc';
import { newElementId } from '../screenplay/ids';
import { Button, Dialog, DialogActions, IconButton, Menu, MenuItem, MenuPopover } from '../shell/controls';
import { useDateLocale } from '../shell/controls/useDateLocale';
import { useProjectAccess } from '../cloud/useProjectAccess';
import { exportMoodboard } from './boardPdf';
import { MoodboardImage, useMoodboardPictures } from './moodboardPictures';
import {
  boardHeight,
  boardOfStep,
  boardWidth,
  clampRect,
  defaultSize,
  editMoodboards,
  freePlace,
  grid,
  linkHost,
  moodboardLimits,
  moodboardUndoManager,
  moveRect,
  newBoardName,
  normalizeColor,
  normalizeUrl,
  observeMoodboards,
  readMoodboards,
  resizeRect,
  snap,
  type ItemKind,
  type MoodItem,
  type MoodItemContent,
  type MoodboardEdit,
  type Rect,
} from './moodboards';
import { reportSubtitle, useSaveStatus } from './saveStatus';
import type { MaterialProject } from './useMaterialProject';
import styles from './Material.module.css';

type DialogState = { kind: ItemKind; item: MoodItem | null; at: { x: number; y: number } | null };
type Gesture = { id: string; mode: 'move' | 'resize'; startX: number; startY: number; rect: Rect; preview: Rect; started: boolean; pointer: number };

const kindIcons = { image: Image, note: Note, color: Palette, link: LinkSimple } as const;

export function MoodboardsView({ projectId, project }: { projectId: string; project: MaterialProject }) {
  const { t } = useTranslation();
  const { platform, storage } = useServices();
  const { canEdit } = useProjectAccess();
  const locale = useDateLocale();
  const { data, doc, error } = useProjectDoc(projectId, readMoodboards, observeMoodboards);
  const [chosen, setChosen] = useState<string | null>(null);
  const [selectedItem, setSelectedItem] = useState<string | null>(null);
  const [dialog, setDialog] = useState<DialogState | null>(null);
  const [confirm, setConfirm] = useState<{ kind: 'board' } | { kind: 'item'; id: string } | null>(null);
  const [announce, setAnnounce] = useState('');
  const [note, setNote] = useState<string | null>(null);
  const { status, busy, run } = useSaveStatus();
  const [, setStacks] = useState(0);
  const undo = useMemo(() => (doc ? moodboardUndoManager(doc) : null), [doc]);
  const boards = data?.boards ?? [];
  const board = boards.find((entry) => entry.id === chosen) ?? boards[0] ?? null;
  const items = useMemo(() => (board ? (data?.items.get(board.id) ?? []) : []), [board, data]);
  const boardName = (name: string) => (name.trim() === '' ? t('material.moodboards.untitled') : name);
  const pictures = useMoodboardPictures(projectId);

  useEffect(() => {
    if (!undo) return;
    const added = () => setStacks((n) => n + 1);
    // After an undo or redo the view shows the board that changed.
    const popped = (event: { stackItem: { meta: Map<string, unknown> } }) => {
      added();
      const affected = boardOfStep(event.stackItem);
      if (affected !== null) setChosen(affected);
    };
    undo.on('stack-item-added', added);
    undo.on('stack-item-popped', popped);
    return () => {
      undo.off('stack-item-added', added);
      undo.off('stack-item-popped', popped);
    };
  }, [undo]);

  const edit = (edits: MoodboardEdit[]) => {
    if (doc) editMoodboards(doc, edits);
  };

  const addBoard = () => {
    const id = newElementId();
    edit([{ kind: 'addBoard', id, name: newBoardName(boards, (number) => t('material.moodboards.defaultName', { number })), createdAt: Date.now() }]);
    setChosen(id);
  };

  const placeNew = (kind: ItemKind, at: { x: number; y: number } | null, picture?: { width: number; height: number } | null): Rect => {
    const size = defaultSize(kind, picture);
    if (at) return clampRect({ x: snap(at.x), y: snap(at.y), ...size });
    return freePlace(items, size);
  };

  const saveDialog = (content: MoodItemContent) => {
    if (!dialog || !board) return;
    if (dialog.item) edit([{ kind: 'updateItem', id: dialog.item.id, content }]);
    else {
      const id = newElementId();
      edit([{ kind: 'addItem', id, board: board.id, item: dialog.kind, rect: placeNew(dialog.kind, dialog.at), content }]);
      setSelectedItem(id);
    }
    setDialog(null);
  };

  const addImages = async (files: readonly Blob[], at: { x: number; y: number } | null) => {
    if (!board || files.length === 0) return;
    setNote(t('material.moodboards.working'));
    const { stored, failure } = await pictures.intake(files);
    const edits: MoodboardEdit[] = [];
    const placed: Rect[] = [...items];
    stored.forEach((picture, index) => {
      const point = at ? { x: at.x + index * 40, y: at.y + index * 40 } : null;
      const size = defaultSize('image', picture);
      const rect = point ? clampRect({ x: snap(point.x), y: snap(point.y), ...size }) : freePlace(placed, size);
      placed.push(rect);
      edits.push({ kind: 'addItem', id: newElementId(), board: board.id, item: 'image', rect, content: { asset: picture.id, title: '' } });
    });
    if (edits.length > 0) {
      edit(edits);
      setSelectedItem((edits.at(-1) as { id: string }).id);
    }
    setNote(failure === null ? null : t(failure === 'too_large' ? 'material.photos.tooLarge' : 'material.photos.unreadable'));
  };

  const openLink = (url: string | null) => {
    const address = normalizeUrl(url);
    if (address === null) return;
    platform.openLink(address).catch((failure: unknown) => {
      console.error('The link could not be opened.', failure);
      setNote(t('material.moodboards.linkFailed'));
    });
  };

  const savePdf = () => {
    if (!board) return;
    const name = boardName(board.name);
    const projectTitle = project.structure?.title ?? '';
    void run(() =>
      exportMoodboard({
        name: projectTitle === '' ? name : `${projectTitle} – ${name}`,
        boardName: name,
        subtitle: reportSubtitle(t, projectTitle, locale),
        items,
        labels: { missingImage: t('material.moodboards.missingImage'), missingColor: t('material.moodboards.missingColor') },
        loadAsset: (assetId) => storage.loadAsset(projectId, assetId).then((image) => ({ mime: image.mime, data: image.data })),
        formatProfile: project.settings.pageFormat,
        language: project.settings.language,
        dialogTitle: t('material.moodboards.savePdf'),
        typeName: t('material.reports.fileTypes.pdf'),
        platform,
      }),
    );
  };

  const itemLabel = (item: MoodItem) => {
    switch (item.kind) {
      case 'image':
        return t('material.moodboards.items.image', { text: item.title.trim() || t('material.moodboards.noCaption') });
      case 'note': {
        const first = item.text.trim().split('\n')[0] ?? '';
        return t('material.moodboards.items.note', { text: first === '' ? t('material.moodboards.emptyNote') : Array.from(first).slice(0, 60).join('') });
      }
      case 'color':
        return t('material.moodboards.items.color', { text: item.color ? [item.title.trim(), item.color.toUpperCase()].filter(Boolean).join(' ') : t('material.moodboards.missingColor') });
      case 'link':
        return t('material.moodboards.items.link', { text: item.title.trim() || (item.url ? linkHost(item.url) : t('material.moodboards.badLink')) });
    }
  };

  if (error !== null) return <p role="alert" className={styles.notice}>{t('material.moodboards.storeError', { message: error })}</p>;
  if (data === null || !doc) return <p className={styles.notice}>{t('material.moodboards.loading')}</p>;

  const onItemAction = (item: MoodItem, key: string) => {
    if (key === 'show') {
      setSelectedItem(item.id);
      document.querySelector<HTMLElement>(`[data-item="${item.id}"]`)?.focus();
    } else if (key === 'edit') setDialog({ kind: item.kind, item, at: null });
    else if (key === 'open') openLink(item.url);
    else if (key === 'front' || key === 'back') edit([{ kind: 'layerItem', id: item.id, to: key === 'front' ? 'front' : 'back' }]);
    else if (key === 'remove') setConfirm({ kind: 'item', id: item.id });
  };

  return (
    <div className={styles.masterDetail}>
      <aside className={styles.list} aria-label={t('material.moodboards.title')}>
        <div className={styles.listHeader}>
          <h2 className={styles.heading}>{t('material.moodboards.title')}</h2>
          <IconButton icon={<Plus size={16} aria-hidden="true" />} label={t('material.moodboards.add')} isDisabled={!canEdit || boards.length >= moodboardLimits.boards} onPress={addBoard} />
        </div>
        {boards.length === 0 ? (
          <p className={styles.muted}>{t('material.moodboards.empty')}</p>
        ) : (
          <ul role="listbox" aria-label={t('material.moodboards.title')} className={styles.entries}>
            {boards.map((entry) => (
              <li key={entry.id} role="option" aria-selected={entry.id === board?.id} tabIndex={entry.id === board?.id ? 0 : -1} className={styles.entry} onClick={() => setChosen(entry.id)}>
                <span className={styles.entryText}>
                  <span className={styles.entryName}>{boardName(entry.name)}</span>
                  <span className={styles.entryFacts}>{t('material.moodboards.boardItems', { count: data.items.get(entry.id)?.length ?? 0 })}</span>
                </span>
              </li>
            ))}
          </ul>
        )}
        {board && (
          <>
            <h3 className={styles.sectionTitle}>{t('material.moodboards.itemsTitle')}</h3>
            <ul className={styles.entries} aria-label={t('material.moodboards.itemsTitle')}>
              {[...items].reverse().map((item) => {
                const Icon = kindIcons[item.kind];
                return (
                  <li key={item.id} className={styles.entry} data-selected={item.id === selectedItem}>
                    <Icon size={14} aria-hidden="true" />
                    <span className={styles.entryName}>{itemLabel(item)}</span>
                    <MenuTrigger>
                      <Button variant="ghost" size="sm" aria-label={itemLabel(item)}>
                        <DotsThree size={14} aria-hidden="true" />
                      </Button>
                      <MenuPopover placement="bottom end">
                        <Menu aria-label={itemLabel(item)} onAction={(key) => onItemAction(item, String(key))} disabledKeys={canEdit ? [] : ['front', 'back', 'remove']}>
                          <MenuItem id="show" label={t('material.moodboards.show')} />
                          <MenuItem id="edit" label={t(canEdit ? 'material.moodboards.edit' : 'material.moodboards.view')} />
                          {item.kind === 'link' && item.url ? <MenuItem id="open" label={t('material.moodboards.openLink')} /> : null}
                          <MenuItem id="front" label={t('material.moodboards.toFront')} />
                          <MenuItem id="back" label={t('material.moodboards.toBack')} />
                          <MenuItem id="remove" label={t('material.moodboards.remove')} />
                        </Menu>
                      </MenuPopover>
                    </MenuTrigger>
                  </li>
                );
              })}
            </ul>
          </>
        )}
      </aside>
      <section className={styles.boardMain}>
        {!board ? (
          <div>
            <p>{t('material.moodboards.intro')}</p>
            <Button variant="primary" isDisabled={!canEdit} onPress={addBoard}>
              {t('material.moodboards.create')}
            </Button>
          </div>
        ) : (
          <>
            <div className={styles.toolbar}>
              <BoardName key={`${board.id}:${board.name}`} name={board.name} canEdit={canEdit} label={t('material.moodboards.name')} onCommit={(name) => edit([{ kind: 'renameBoard', id: board.id, name }])} />
              {(['image', 'note', 'color', 'link'] as const).map((kind) => {
                const Icon = kindIcons[kind];
                return (
                  <Button
                    key={kind}
                    size="sm"
                    variant="ghost"
                    isDisabled={!canEdit || items.length >= moodboardLimits.items || (kind === 'image' && (pictures.busy || !pictures.available))}
                    onPress={() => {
                      if (kind === 'image') void pictures.pick(t('material.photos.pickTitle'), t('material.photos.fileType')).then((files) => addImages(files, null));
                      else setDialog({ kind, item: null, at: null });
                    }}
                  >
                    <Icon size={14} aria-hidden="true" />
                    {t(`material.moodboards.kinds.${kind}`)}
                  </Button>
                );
              })}
              <Button size="sm" variant="ghost" isDisabled={busy} onPress={savePdf}>
                <FilePdf size={14} aria-hidden="true" />
                {t('material.moodboards.pdf')}
              </Button>
              <IconButton icon={<ArrowUUpLeft size={16} aria-hidden="true" />} label={t('material.moodboards.undo')} isDisabled={!canEdit || !undo || undo.undoStack.length === 0} onPress={() => undo?.undo()} />
              <IconButton icon={<ArrowUUpRight size={16} aria-hidden="true" />} label={t('material.moodboards.redo')} isDisabled={!canEdit || !undo || undo.redoStack.length === 0} onPress={() => undo?.redo()} />
              <IconButton icon={<Trash size={16} aria-hidden="true" />} label={t('material.moodboards.deleteNamed', { name: boardName(board.name) })} isDisabled={!canEdit} onPress={() => setConfirm({ kind: 'board' })} />
            </div>
            <p role="status" aria-live="polite" className={styles.status} data-kind={status?.kind}>
              {note ?? status?.text ?? ''}
            </p>
            <BoardCanvas
              name={boardName(board.name)}
              items={items}
              canEdit={canEdit}
              selected={selectedItem}
              pictures={pictures}
              onSelect={setSelectedItem}
              onPlace={(id, rect) => edit([{ kind: 'placeItem', id, rect }])}
              onOpen={(item) => setDialog({ kind: item.kind, item, at: null })}
              onRemove={(item) => setConfirm({ kind: 'item', id: item.id })}
              onOpenLink={openLink}
              onDropImages={(files, at) => void addImages(files, at)}
              onAnnounce={setAnnounce}
              itemLabel={itemLabel}
              emptyText={t(canEdit ? 'material.moodboards.emptyBoard' : 'material.moodboards.emptyBoardReadOnly')}
            />
            <p className={styles.muted}>{t(canEdit ? 'material.moodboards.hint' : 'material.moodboards.hintReadOnly')}</p>
            <span className="visually-hidden" aria-live="polite">
              {announce}
            </span>
          </>
        )}
      </section>
      {dialog && (
        <ItemDialog
          state={dialog}
          canEdit={canEdit}
          onCancel={() => setDialog(null)}
          onSave={saveDialog}
          onRemove={() => {
            if (dialog.item) setConfirm({ kind: 'item', id: dialog.item.id });
            setDialog(null);
          }}
          onOpenLink={openLink}
        />
      )}
      <Dialog
        title={t(confirm?.kind === 'board' ? 'material.moodboards.deleteTitle' : 'material.moodboards.removeTitle')}
        role="alertdialog"
        isOpen={confirm !== null}
        onOpenChange={(open) => !open && setConfirm(null)}
      >
        <p>
          {confirm?.kind === 'board' && board
            ? t('material.moodboards.deleteText', { name: boardName(board.name), items: t('material.moodboards.boardItems', { count: items.length }) })
            : t('material.moodboards.removeText')}
        </p>
        <DialogActions>
          <Button onPress={() => setConfirm(null)}>{t('common.cancel')}</Button>
          <Button
            variant="danger"
            onPress={() => {
              if (confirm?.kind === 'board' && board) edit([{ kind: 'deleteBoard', id: board.id }]);
              else if (confirm?.kind === 'item') edit([{ kind: 'deleteItem', id: confirm.id }]);
              setConfirm(null);
            }}
          >
            {t('material.moodboards.remove')}
          </Button>
        </DialogActions>
      </Dialog>
    </div>
  );
}

function BoardName({ name, canEdit, label, onCommit }: { name: string; canEdit: boolean; label: string; onCommit: (name: string) => void }) {
  const [draft, setDraft] = useState(name);
  const commit = () => {
    if (draft.trim() !== name.trim()) onCommit(draft.trim());
  };
  return (
    <input
      aria-label={label}
      className={styles.plainInput}
      value={draft}
      maxLength={moodboardLimits.boardName}
      readOnly={!canEdit}
      onChange={(event) => setDraft(event.target.value)}
      onBlur={commit}
      onKeyDown={(event) => {
        if (event.key === 'Enter') commit();
        else if (event.key === 'Escape') setDraft(name);
      }}
    />
  );
}

type CanvasProps = {
  name: string;
  items: readonly MoodItem[];
  canEdit: boolean;
  selected: string | null;
  pictures: ReturnType<typeof useMoodboardPictures>;
  emptyText: string;
  onSelect: (id: string | null) => void;
  onPlace: (id: string, rect: Rect) => void;
  onOpen: (item: MoodItem) => void;
  onRemove: (item: MoodItem) => void;
  onOpenLink: (url: string | null) => void;
  onDropImages: (files: File[], at: { x: number; y: number }) => void;
  onAnnounce: (text: string) => void;
  itemLabel: (item: MoodItem) => string;
};

function BoardCanvas({ name, items, canEdit, selected, pictures, emptyText, onSelect, onPlace, onOpen, onRemove, onOpenLink, onDropImages, onAnnounce, itemLabel }: CanvasProps) {
  const { t } = useTranslation();
  const canvas = useRef<HTMLDivElement | null>(null);
  const [gesture, setGesture] = useState<Gesture | null>(null);
  const [width, setWidth] = useState(800);

  useEffect(() => {
    const element = canvas.current;
    if (!element) return;
    const observer = new ResizeObserver(() => setWidth(element.clientWidth || 800));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  const scale = width / boardWidth;
  const toBoard = (event: { clientX: number; clientY: number }) => {
    const box = canvas.current?.getBoundingClientRect();
    if (!box) return { x: 0, y: 0 };
    return { x: (event.clientX - box.left) / scale, y: (event.clientY - box.top) / scale };
  };

  const startGesture = (event: PointerEvent<HTMLElement>, item: MoodItem, mode: Gesture['mode']) => {
    if (event.button !== 0) return;
    event.stopPropagation();
    onSelect(item.id);
    if (!canEdit) return;
    (event.currentTarget as HTMLElement).setPointerCapture?.(event.pointerId);
    const rect = { x: item.x, y: item.y, w: item.w, h: item.h };
    setGesture({ id: item.id, mode, startX: event.clientX, startY: event.clientY, rect, preview: rect, started: false, pointer: event.pointerId });
  };
  const moveGesture = (event: PointerEvent<HTMLElement>) => {
    if (!gesture || event.pointerId !== gesture.pointer) return;
    const dxPx = event.clientX - gesture.startX;
    const dyPx = event.clientY - gesture.startY;
    if (!gesture.started && Math.hypot(dxPx, dyPx) < 3) return;
    const dx = dxPx / scale;
    const dy = dyPx / scale;
    setGesture({ ...gesture, started: true, preview: gesture.mode === 'move' ? moveRect(gesture.rect, dx, dy) : resizeRect(gesture.rect, dx, dy) });
  };
  const endGesture = (event: PointerEvent<HTMLElement>, cancelled = false) => {
    if (!gesture || event.pointerId !== gesture.pointer) return;
    const { rect, preview, started, id } = gesture;
    setGesture(null);
    if (cancelled || !started) return;
    if (preview.x !== rect.x || preview.y !== rect.y || preview.w !== rect.w || preview.h !== rect.h) onPlace(id, preview);
  };

  const onKey = (event: KeyboardEvent<HTMLElement>, item: MoodItem) => {
    const steps: Record<string, [number, number]> = { ArrowLeft: [-grid, 0], ArrowRight: [grid, 0], ArrowUp: [0, -grid], ArrowDown: [0, grid] };
    const step = steps[event.key];
    if (step && canEdit) {
      event.preventDefault();
      const rect = { x: item.x, y: item.y, w: item.w, h: item.h };
      const next = event.shiftKey ? resizeRect(rect, step[0], step[1]) : moveRect(rect, step[0], step[1]);
      onPlace(item.id, next);
      onAnnounce(
        event.shiftKey
          ? t('material.moodboards.resized', { w: next.w / grid, h: next.h / grid })
          : t('material.moodboards.moved', { x: next.x / grid + 1, y: next.y / grid + 1 }),
      );
    } else if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      onOpen(item);
    } else if ((event.key === 'Delete' || event.key === 'Backspace') && canEdit) {
      event.preventDefault();
      onRemove(item);
    } else if (event.key === 'Escape') {
      onSelect(null);
    }
  };

  const accepts = (event: React.DragEvent) => canEdit && Array.from(event.dataTransfer.types).includes('Files');

  return (
    <div
      ref={canvas}
      className={styles.board}
      role="group"
      aria-label={t('material.moodboards.canvas', { name })}
      style={{ fontSize: `${scale}px` }}
      onPointerDown={() => onSelect(null)}
      onDragOver={(event) => {
        if (accepts(event)) event.preventDefault();
      }}
      onDrop={(event) => {
        if (!accepts(event)) return;
        event.preventDefault();
        const files = Array.from(event.dataTransfer.files).filter((file) => file.type.startsWith('image/'));
        onDropImages(files, toBoard(event));
      }}
    >
      {items.length === 0 && <p className={styles.boardEmpty}>{emptyText}</p>}
      {items.map((item) => {
        const rect = gesture?.id === item.id && gesture.started ? gesture.preview : item;
        const chip = Math.min(74, rect.h / 2);
        return (
          <div
            key={item.id}
            data-item={item.id}
            data-kind={item.kind}
            data-selected={item.id === selected}
            tabIndex={0}
            role="button"
            aria-label={itemLabel(item)}
            className={styles.item}
            style={{ left: `${(rect.x / boardWidth) * 100}%`, top: `${(rect.y / boardHeight) * 100}%`, width: `${(rect.w / boardWidth) * 100}%`, height: `${(rect.h / boardHeight) * 100}%` }}
            onPointerDown={(event) => startGesture(event, item, 'move')}
            onPointerMove={moveGesture}
            onPointerUp={(event) => endGesture(event)}
            onPointerCancel={(event) => endGesture(event, true)}
            onDoubleClick={() => onOpen(item)}
            onKeyDown={(event) => onKey(event, item)}
          >
            {item.kind === 'note' && (
              <div className={styles.itemText} style={{ fontSize: '28em', lineHeight: 1.25, padding: '0.5em' }}>
                {item.text}
              </div>
            )}
            {item.kind === 'image' && (
              <>
                {item.asset ? <MoodboardImage pictures={pictures} asset={item.asset} className={styles.itemPicture} /> : <div className={styles.itemMissing}>{t('material.moodboards.missingImage')}</div>}
                {item.title.trim() !== '' && rect.h > 44 && (
                  <div className={styles.itemCaption} style={{ height: '44em', fontSize: '1px' }}>
                    <span style={{ fontSize: '24em', lineHeight: '44em' }}>{item.title}</span>
                  </div>
                )}
              </>
            )}
            {item.kind === 'color' && (
              <>
                <div className={item.color ? styles.itemSwatch : styles.itemMissing} style={item.color ? { background: item.color } : undefined} />
                <div style={{ height: `${chip}em`, padding: '7em 14em 0', fontSize: '1px', background: '#fff', overflow: 'hidden' }}>
                  {item.title.trim() !== '' && <div style={{ fontSize: '24em', fontWeight: 600 }}>{item.title}</div>}
                  <div style={{ fontSize: '24em', color: '#666' }}>{item.color ? item.color.toUpperCase() : t('material.moodboards.missingColor')}</div>
                </div>
              </>
            )}
            {item.kind === 'link' && (
              <div className={styles.itemText} style={{ fontSize: '24em', padding: '0.6em' }}>
                <strong>{item.title.trim() || (item.url ? linkHost(item.url) : t('material.moodboards.badLink'))}</strong>
                {item.title.trim() !== '' && item.url && <div style={{ color: '#666' }}>{linkHost(item.url)}</div>}
                {item.url && (
                  <button
                    type="button"
                    aria-label={t('material.moodboards.openLink')}
                    onPointerDown={(event) => event.stopPropagation()}
                    onClick={() => onOpenLink(item.url)}
                    style={{ position: 'absolute', right: '0.3em', bottom: '0.3em', fontSize: '16px' }}
                  >
                    <ArrowSquareOut size={14} aria-hidden="true" />
                  </button>
                )}
              </div>
            )}
            {item.id === selected && canEdit && (
              <div className={styles.handle} onPointerDown={(event) => startGesture(event, item, 'resize')} onPointerMove={moveGesture} onPointerUp={(event) => endGesture(event)} />
            )}
          </div>
        );
      })}
    </div>
  );
}

function ItemDialog({
  state,
  canEdit,
  onCancel,
  onSave,
  onRemove,
  onOpenLink,
}: {
  state: DialogState;
  canEdit: boolean;
  onCancel: () => void;
  onSave: (content: MoodItemContent) => void;
  onRemove: () => void;
  onOpenLink: (url: string | null) => void;
}) {
  const { t } = useTranslation();
  const { kind, item } = state;
  const [text, setText] = useState(item?.text ?? '');
  const [color, setColor] = useState(item?.color ?? '#8c6a00');
  const [url, setUrl] = useState(item?.url ?? '');
  const [title, setTitle] = useState(item?.title ?? '');
  const [tried, setTried] = useState(false);
  const colorValid = normalizeColor(color) !== null;
  const urlValid = normalizeUrl(url) !== null;

  const save = () => {
    setTried(true);
    if (kind === 'color' && !colorValid) return;
    if (kind === 'link' && !urlValid) return;
    const content: MoodItemContent = {};
    const differs = (field: keyof MoodItemContent, value: string) => !item || (item[field] ?? '') !== value;
    if (kind === 'note' && differs('text', text)) content.text = text;
    if (kind === 'color' && differs('color', normalizeColor(color) ?? '')) content.color = color;
    if (kind === 'link' && differs('url', normalizeUrl(url) ?? '')) content.url = url;
    if (kind !== 'note' && differs('title', title.trim())) content.title = title;
    onSave(content);
  };

  return (
    <Dialog title={t(item ? `material.moodboards.dialog.edit.${kind}` : `material.moodboards.dialog.new.${kind}`)} isOpen onOpenChange={(open) => !open && onCancel()}>
      <form
        className={styles.column}
        onSubmit={(event) => {
          event.preventDefault();
          if (canEdit) save();
        }}
      >
        {kind === 'note' && (
          <label className={styles.area}>
            {t('material.moodboards.dialog.text')}
            <textarea value={text} readOnly={!canEdit} autoFocus rows={6} onChange={(event) => setText(event.target.value.slice(0, moodboardLimits.text))} />
          </label>
        )}
        {kind === 'color' && (
          <div className={styles.row}>
            <label className={styles.field}>
              {t('material.moodboards.dialog.picker')}
              <input type="color" value={colorValid ? (normalizeColor(color) as string) : '#8c6a00'} disabled={!canEdit} onChange={(event) => setColor(event.target.value)} />
            </label>
            <label className={styles.field}>
              {t('material.moodboards.dialog.hex')}
              <input className={styles.plainInput} value={color} maxLength={7} readOnly={!canEdit} onChange={(event) => setColor(event.target.value)} aria-invalid={!colorValid} />
              {!colorValid && <span className={styles.error}>{t('material.moodboards.dialog.badColor')}</span>}
            </label>
          </div>
        )}
        {kind === 'link' && (
          <label className={styles.field}>
            {t('material.moodboards.dialog.url')}
            <input className={styles.plainInput} value={url} placeholder="https://" maxLength={2048} readOnly={!canEdit} autoFocus onChange={(event) => setUrl(event.target.value)} aria-invalid={tried && !urlValid} />
            <span className={styles.muted}>{t('material.moodboards.dialog.urlHint')}</span>
            {tried && !urlValid && <span className={styles.error}>{t('material.moodboards.dialog.badLink')}</span>}
          </label>
        )}
        {kind !== 'note' && (
          <label className={styles.field}>
            {t(`material.moodboards.dialog.titles.${kind}`)}
            <input className={styles.plainInput} value={title} maxLength={moodboardLimits.title} readOnly={!canEdit} onChange={(event) => setTitle(event.target.value)} />
          </label>
        )}
        <DialogActions>
          {item && canEdit && (
            <Button variant="danger" onPress={onRemove}>
              {t('material.moodboards.remove')}
            </Button>
          )}
          {kind === 'link' && item?.url && <Button onPress={() => onOpenLink(item.url)}>{t('material.moodboards.openLink')}</Button>}
          {canEdit ? (
            <>
              <Button onPress={onCancel}>{t('common.cancel')}</Button>
              <Button variant="primary" type="submit">
                {t(item ? 'material.moodboards.dialog.save' : 'material.moodboards.dialog.add')}
              </Button>
            </>
          ) : (
            <Button onPress={onCancel}>{t('common.close')}</Button>
          )}
        </DialogActions>
      </form>
    </Dialog>
  );
}

