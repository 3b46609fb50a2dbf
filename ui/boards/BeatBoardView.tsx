/**
 * The beat board view: columns of beat cards side by side, renamed in place, moved by their menu;
 * beats dragged between and within columns; the beat dialog, the templates and the delete
 * confirmation. Reads the board from the session store, changes it only through `editBeats`.
 */
import { useMemo, useRef, useState, type DragEvent, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { MenuTrigger } from 'react-aria-components';
import { DotsSixVertical, DotsThree, Plus } from '@phosphor-icons/react';
import { Button, Dialog, DialogActions, Menu, MenuItem, MenuPopover } from '../shell/controls';
import { useProjectAccess } from '../cloud/useProjectAccess';
import { useOpenDocumentField } from '../documents/useOpenDocument';
import type { ProjectViewProps } from '../editor/workspace/views';
import { newElementId } from '../screenplay/ids';
import { arrangeBoard, beatLimits, type ArrangedColumn, type Beat, type BeatBoardData, type BeatEdit } from '../documents/beatBoard';
import { BeatDialog, type BeatDialogTarget } from './BeatDialog';
import { TemplatesDialog } from './TemplatesDialog';
import { beatDragType, dropSide, scenesById, useBoardSession } from './shared';
import { boardSlots } from './slots';
import styles from './boards.module.css';

const emptyBoard: BeatBoardData = { columns: [], beats: [] };
type DropMark = { column: string; target: string | null; position: 'before' | 'after' };

export function BeatBoardView({ onOpenScene }: ProjectViewProps) {
  const { t } = useTranslation();
  const { session, index, language } = useBoardSession();
  const { canEdit } = useProjectAccess();
  const board = useOpenDocumentField(session, (state) => state.beats ?? emptyBoard, emptyBoard);
  const columns = useMemo(() => arrangeBoard(board), [board]);
  const scenes = useMemo(() => scenesById(index.scenes), [index.scenes]);
  const [dialog, setDialog] = useState<BeatDialogTarget | null>(null);
  const [templates, setTemplates] = useState(false);
  const [deleting, setDeleting] = useState<ArrangedColumn | null>(null);
  const [drop, setDrop] = useState<DropMark | null>(null);
  const edit = (edits: BeatEdit | BeatEdit[]) => session?.editBeats?.(edits);
  const beatCount = columns.reduce((sum, column) => sum + column.beats.length, 0);
  const addColumns = (titles: string[]) => edit(titles.map((title) => ({ kind: 'addColumn', id: newElementId(), title })));

  const deleteColumn = (column: ArrangedColumn) => {
    if (column.beats.length === 0) edit({ kind: 'deleteColumn', id: column.id });
    else setDeleting(column);
  };

  const onDragOver = (event: DragEvent<HTMLElement>, column: string) => {
    if (!canEdit || !event.dataTransfer.types.includes(beatDragType)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'move';
    const card = (event.target as Element).closest('[data-beat-id]');
    const next: DropMark = card ? { column, target: card.getAttribute('data-beat-id'), position: dropSide(event, card) } : { column, target: null, position: 'after' };
    if (drop?.column !== next.column || drop.target !== next.target || drop.position !== next.position) setDrop(next);
  };
  const onDrop = (event: DragEvent<HTMLElement>, column: string) => {
    const id = event.dataTransfer.getData(beatDragType);
    setDrop(null);
    if (!canEdit || id === '') return;
    event.preventDefault();
    const card = (event.target as Element).closest('[data-beat-id]');
    const target = card?.getAttribute('data-beat-id') ?? null;
    if (target === id) return;
    edit({ kind: 'moveBeat', id, column, target, position: card ? dropSide(event, card) : 'after' });
  };

  return (
    <section className={styles.view} aria-labelledby="beats-title" data-testid="beat-board">
      <header className={styles.header}>
        <div className={styles.heading}>
          <h2 id="beats-title" className={styles.title}>
            {t('beats.title')}
          </h2>
          <span className={styles.facts}>
            {t('beats.facts', { beats: t('beats.count', { count: beatCount }), columns: t('beats.columns', { count: columns.length }) })}
          </span>
        </div>
        <div className={styles.tools}>
          {boardSlots.beatBoardTools.map((Tool, at) => (
            <Tool key={at} columns={columns} sceneNumber={(sceneId) => scenes.get(sceneId)?.number} />
          ))}
          {columns.length > 0 && (
            <Button size="sm" onPress={() => setTemplates(true)} isDisabled={!canEdit}>
              {t('beats.templates.button')}
            </Button>
          )}
          <Button size="sm" variant="primary" onPress={() => addColumns([''])} isDisabled={!canEdit || columns.length >= beatLimits.columns}>
            <Plus size={14} aria-hidden="true" /> {t('beats.addColumn')}
          </Button>
        </div>
      </header>
      {columns.length === 0 ? (
        <div className={styles.emptyBox}>
          <p>{t('beats.empty')}</p>
          <div className={styles.tools}>
            <Button variant="primary" onPress={() => setTemplates(true)} isDisabled={!canEdit}>
              {t('beats.templates.start')}
            </Button>
            <Button onPress={() => addColumns([1, 2, 3].map((number) => t('beats.act', { number })))} isDisabled={!canEdit}>
              {t('beats.startWithActs')}
            </Button>
            <Button onPress={() => addColumns([''])} isDisabled={!canEdit}>
              {t('beats.emptyColumn')}
            </Button>
          </div>
        </div>
      ) : (
        <div className={styles.lanes}>
          {columns.map((column, at) => (
            <Lane
              key={column.id}
              column={column}
              first={at === 0}
              last={at === columns.length - 1}
              canEdit={canEdit}
              sceneNumber={(sceneId) => scenes.get(sceneId)?.number}
              drop={drop?.column === column.id ? drop : null}
              onRename={(title) => edit({ kind: 'renameColumn', id: column.id, title })}
              onMove={(direction) => edit({ kind: 'moveColumn', id: column.id, direction })}
              onDelete={() => deleteColumn(column)}
              onAddBeat={() => setDialog({ kind: 'new', column: column.id })}
              onOpenBeat={(beat) => setDialog({ kind: 'edit', beatId: beat.id })}
              onDragOver={(event) => onDragOver(event, column.id)}
              onDragLeave={(event) => {
                if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setDrop(null);
              }}
              onDrop={(event) => onDrop(event, column.id)}
              onDragEnd={() => setDrop(null)}
            />
          ))}
        </div>
      )}
      {dialog && (
        <BeatDialog
          target={dialog}
          columns={columns}
          scenes={scenes}
          canEdit={canEdit}
          session={session}
          onOpenScene={onOpenScene}
          onClose={() => setDialog(null)}
        />
      )}
      {templates && <TemplatesDialog existingColumns={columns.length} language={language} onInsert={edit} onClose={() => setTemplates(false)} />}
      {deleting && (
        <Dialog title={t('beats.deleteColumnTitle')} role="alertdialog" isOpen onOpenChange={(open) => !open && setDeleting(null)}>
          <p>{t('beats.deleteColumnText', { name: deleting.title || t('beats.untitledColumn'), beats: t('beats.count', { count: deleting.beats.length }) })}</p>
          <DialogActions>
            <Button onPress={() => setDeleting(null)}>{t('common.cancel')}</Button>
            <Button
              variant="danger"
              onPress={() => {
                edit({ kind: 'deleteColumn', id: deleting.id });
                setDeleting(null);
              }}
            >
              {t('beats.deleteConfirm')}
            </Button>
          </DialogActions>
        </Dialog>
      )}
    </section>
  );
}

type LaneProps = {
  column: ArrangedColumn;
  first: boolean;
  last: boolean;
  canEdit: boolean;
  sceneNumber: (sceneId: string) => string | undefined;
  drop: DropMark | null;
  onRename: (title: string) => void;
  onMove: (direction: -1 | 1) => void;
  onDelete: () => void;
  onAddBeat: () => void;
  onOpenBeat: (beat: Beat) => void;
  onDragOver: (event: DragEvent<HTMLElement>) => void;
  onDragLeave: (event: DragEvent<HTMLElement>) => void;
  onDrop: (event: DragEvent<HTMLElement>) => void;
  onDragEnd: () => void;
};

function Lane(props: LaneProps) {
  const { t } = useTranslation();
  const { column, canEdit, drop } = props;
  const name = column.title || t('beats.untitledColumn');
  return (
    <section
      className={styles.lane}
      aria-label={name}
      data-column-id={column.id}
      data-drop={drop !== null && drop.target === null ? 'end' : undefined}
      onDragOver={props.onDragOver}
      onDragLeave={props.onDragLeave}
      onDrop={props.onDrop}
    >
      <header className={styles.laneHead}>
        <LaneName title={column.title} canEdit={canEdit} onCommit={props.onRename} />
        <span className={styles.count}>{column.beats.length}</span>
        <MenuTrigger>
          <Button size="sm" variant="ghost" aria-label={t('beats.columnMenu', { name })} className={styles.menuButton}>
            <DotsThree size={16} aria-hidden="true" />
          </Button>
          <MenuPopover placement="bottom end">
            <Menu
              aria-label={t('beats.columnMenu', { name })}
              disabledKeys={[...(props.first || !canEdit ? ['left'] : []), ...(props.last || !canEdit ? ['right'] : []), ...(!canEdit ? ['delete'] : [])]}
              onAction={(key) => (key === 'left' ? props.onMove(-1) : key === 'right' ? props.onMove(1) : props.onDelete())}
            >
              <MenuItem id="left" label={t('beats.moveLeft')} />
              <MenuItem id="right" label={t('beats.moveRight')} />
              <MenuItem id="delete" label={t('beats.deleteColumn')} />
            </Menu>
          </MenuPopover>
        </MenuTrigger>
      </header>
      <ol className={styles.beatList}>
        {column.beats.map((beat) => (
          <li key={beat.id} data-drop={drop?.target === beat.id ? drop.position : undefined}>
            <BeatCard beat={beat} canEdit={canEdit} sceneNumber={beat.sceneId ? props.sceneNumber(beat.sceneId) : undefined} onOpen={() => props.onOpenBeat(beat)} onDragEnd={props.onDragEnd} />
          </li>
        ))}
      </ol>
      {column.beats.length === 0 && <p className={styles.dropHere}>{t('beats.dropHere')}</p>}
      <Button size="sm" variant="ghost" className={styles.addBeat} onPress={props.onAddBeat} isDisabled={!canEdit} aria-label={t('beats.addBeatTo', { name })}>
        <Plus size={14} aria-hidden="true" /> {t('beats.addBeat')}
      </Button>
    </section>
  );
}

function LaneName({ title, canEdit, onCommit }: { title: string; canEdit: boolean; onCommit: (title: string) => void }) {
  const { t } = useTranslation();
  const [draft, setDraft] = useState<string | null>(null);
  const input = useRef<HTMLInputElement>(null);
  const commit = () => {
    if (draft !== null && draft.trim() !== title) onCommit(draft.trim());
    setDraft(null);
  };
  const onKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      commit();
      input.current?.blur();
    } else if (event.key === 'Escape') {
      event.stopPropagation();
      setDraft(null);
      requestAnimationFrame(() => input.current?.blur());
    }
  };
  return (
    <input
      ref={input}
      className={styles.laneName}
      aria-label={t('beats.columnName')}
      placeholder={t('beats.untitledColumn')}
      maxLength={beatLimits.columnTitle}
      readOnly={!canEdit}
      value={draft ?? title}
      onChange={(event) => setDraft(event.target.value)}
      onBlur={commit}
      onKeyDown={onKey}
    />
  );
}

function BeatCard({ beat, canEdit, sceneNumber, onOpen, onDragEnd }: { beat: Beat; canEdit: boolean; sceneNumber: string | undefined; onOpen: () => void; onDragEnd: () => void }) {
  const { t } = useTranslation();
  const title = beat.title || t('beats.untitled');
  return (
    <div
      className={styles.beat}
      data-beat-id={beat.id}
      data-color={beat.color ?? undefined}
      style={beat.color ? { borderLeftColor: `var(--scene-${beat.color})` } : undefined}
      draggable={canEdit}
      onDragStart={(event) => {
        event.dataTransfer.setData(beatDragType, beat.id);
        event.dataTransfer.setData('text/plain', [beat.title, beat.text].filter((part) => part !== '').join('\n'));
        event.dataTransfer.effectAllowed = 'move';
      }}
      onDragEnd={onDragEnd}
    >
      {canEdit && (
        <span className={styles.grip} aria-hidden="true" title={t('beats.drag', { title })}>
          <DotsSixVertical size={14} />
        </span>
      )}
      <button type="button" className={styles.beatOpen} onClick={onOpen}>
        <span className={styles.beatTitle} data-untitled={beat.title === '' || undefined}>
          {title}
        </span>
        {beat.text !== '' && <span className={styles.beatText}>{beat.text}</span>}
        {sceneNumber !== undefined && <span className={styles.chip}>{t('beats.scene', { number: sceneNumber })}</span>}
      </button>
    </div>
  );
}
