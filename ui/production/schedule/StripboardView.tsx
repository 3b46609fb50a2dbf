/**
 * The stripboard: the project's scenes as coloured strips in one list, dragged into order and cut
 * into shooting days by day breaks, with banners between them; above it the figures, the start
 * date and work days, the reports. It reads and writes only through the board and the schedule.
 */
import { memo, useCallback, useMemo, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Button as AriaButton, DropIndicator, GridList, GridListItem, ToggleButton, useDragAndDrop, type Selection } from 'react-aria-components';
import { DotsSixVertical, PencilSimple, Trash } from '@phosphor-icons/react';
import { useServices } from '../../app/AppProvider';
import { exportPrintDocument, exportTable, printedLineWidth, type PrintExportOptions } from '../../export/printed';
import { reportSubtitle, useSaveStatus } from '../../material/saveStatus';
import type { FormatProfile, ScriptLanguage } from '../../screenplay/contentSchema';
import { newElementId } from '../../screenplay/ids';
import { formatEighths } from '../../screenplay/pageMeasures';
import { Button, Dialog, DialogActions, IconButton, TextInput, useDateLocale } from '../../shell/controls';
import { useProjectAccess } from '../../cloud/useProjectAccess';
import { boardKeys, dayOutOfDaysReport, scheduleReport, useBoard, type Board, type BoardItem, type BoardLabels, type BoardScript, type DayItem } from '../board';
import { dayNumber, dateOfDayNumber } from '../dates';
import { useDateLabel } from '../labels';
import { dayHoldsData, scheduleLimits } from '../schedule';
import { scheduleSlots, type DayContext } from './slots';
import styles from './schedule.module.css';

export type StripboardProps = {
  projectId: string;
  scripts: readonly BoardScript[];
  projectTitle: string;
  language: ScriptLanguage;
  formatProfile: FormatProfile;
  onOpenScene: (documentId: string, sceneId: string) => void;
  switcher?: ReactNode;
};

// Monday 2026-10-12 to Sunday 2026-10-18 give the weekday names, Monday first.
const weekStart = dayNumber('2026-10-12')!;
const weekDays = [0, 1, 2, 3, 4, 5, 6].map((offset) => ({ weekday: (offset + 1) % 7, date: dateOfDayNumber(weekStart + offset) }));

export function StripboardView({ projectId, scripts, projectTitle, language, formatProfile, onOpenScene, switcher }: StripboardProps) {
  const { t } = useTranslation();
  const { platform } = useServices();
  const { canEdit } = useProjectAccess();
  const locale = useDateLocale();
  const { board, schedule, itemsOf } = useBoard(projectId, scripts, locale);
  const dayContext: DayContext = useMemo(() => ({ projectTitle, language, formatProfile, itemsOf, scripts }), [projectTitle, language, formatProfile, itemsOf, scripts]);
  const { status, busy, run } = useSaveStatus('reports');
  const [selected, setSelected] = useState<string | null>(null);
  const [editingBanner, setEditingBanner] = useState<string | null>(null);
  const [removing, setRemoving] = useState<DayItem | null>(null);
  const data = schedule.data;
  const keys = useMemo(() => (board === null ? [] : boardKeys(board)), [board]);
  // A selected key that has left the board counts as no selection.
  const selection = selected !== null && keys.includes(selected) ? selected : null;

  const { dragAndDropHooks } = useDragAndDrop({
    isDisabled: !canEdit,
    getItems: (dragged) => [...dragged].map((key) => ({ 'text/plain': String(key) })),
    onReorder: (event) => {
      const dragged = [...event.keys][0];
      if (dragged === undefined || event.target.dropPosition === 'on') return;
      schedule.edit(keys, { kind: 'move', id: String(dragged), target: String(event.target.key), position: event.target.dropPosition });
    },
    renderDropIndicator: (target) => <DropIndicator target={target} className={styles.dropIndicator} />,
  });

  const weekdayName = useMemo(() => new Intl.DateTimeFormat(locale, { weekday: 'short', timeZone: 'UTC' }), [locale]);
  const labels: BoardLabels = useMemo(() => ({ t: (key, values) => t(key, values), locale }), [t, locale]);
  const exportOptions = (name: string, dialogTitle: string, typeName: string): PrintExportOptions => ({
    formatProfile,
    name: `${projectTitle} – ${name}`,
    language,
    pageLabel: (page, pages) => t('reports.page', { page, pages }),
    platform,
    dialogTitle,
    typeName,
  });
  const subtitle = () => reportSubtitle(t, projectTitle, locale, new Date(), 'reports');
  const exportSchedule = (format: 'csv' | 'pdf') => {
    if (board === null) return;
    void run(() => exportTable(scheduleReport(board, labels, subtitle()), format, exportOptions(t('schedule.title'), t('schedule.title'), t(`reports.fileTypes.${format}`))));
  };
  const exportDood = () => {
    if (board === null) return;
    const document = dayOutOfDaysReport(board, labels, subtitle(), printedLineWidth(formatProfile, 'landscape'));
    void run(() => exportPrintDocument(document, 'landscape', exportOptions(t('schedule.dood.title'), t('schedule.dood.title'), t('reports.fileTypes.pdf'))));
  };

  const addDay = () => schedule.edit(keys, { kind: 'addDay', id: `day:${newElementId()}`, after: selection });
  const addBanner = () => {
    const id = `banner:${newElementId()}`;
    schedule.edit(keys, { kind: 'addBanner', id, after: selection });
    setEditingBanner(id);
  };
  const { doc, edit } = schedule;
  const removeDay = useCallback(
    (day: DayItem) => {
      if (doc !== null && dayHoldsData(doc, day.id)) setRemoving(day);
      else edit(keys, { kind: 'removeDay', id: day.id });
    },
    [doc, edit, keys],
  );
  const removeBanner = useCallback((id: string) => edit(keys, { kind: 'removeBanner', id }), [edit, keys]);

  const scheduled = board === null ? 0 : board.days.reduce((sum, day) => sum + day.strips.length, 0);
  const slotProps = board === null ? null : { projectId, board, canEdit };

  return (
    <section className={styles.view} aria-labelledby="stripboard-title">
      <header className={styles.header}>
        <div className={styles.heading}>
          <h2 id="stripboard-title" className={styles.title}>
            {t('schedule.title')}
          </h2>
          {board !== null && (
            <span className={styles.facts} data-testid="schedule-facts">
              {t('schedule.facts', {
                days: t('schedule.days', { count: board.days.length }),
                scheduled: t('schedule.scheduled', { count: scheduled }),
                unscheduled: t('schedule.unscheduled', { count: board.unscheduled }),
              })}
            </span>
          )}
          {board !== null && board.days.length === 0 && board.items.length > 0 && <span className={styles.hint}>{t('schedule.hint')}</span>}
          <span role="status" className={styles.status} data-kind={status?.kind}>
            {status?.text ?? ''}
          </span>
        </div>
        <div className={styles.tools}>
          {switcher}
          {slotProps !== null && scheduleSlots.headerTools.map((Tool, i) => <Tool key={i} {...slotProps} />)}
          <Button size="sm" isDisabled={board === null || board.days.length === 0 || busy} onPress={exportDood}>
            {t('schedule.dood.button')}
          </Button>
          <Button size="sm" isDisabled={board === null || busy} onPress={() => exportSchedule('csv')}>
            {t('reports.csv')}
          </Button>
          <Button size="sm" isDisabled={board === null || busy} onPress={() => exportSchedule('pdf')}>
            {t('reports.pdf')}
          </Button>
          <Button size="sm" isDisabled={board === null || !canEdit} onPress={addBanner}>
            {t('schedule.addBanner')}
          </Button>
          <Button size="sm" variant="primary" isDisabled={board === null || !canEdit} onPress={addDay}>
            {t('schedule.addDay')}
          </Button>
        </div>
      </header>

      {data !== null && (
        <div className={styles.calendarRow}>
          <label className={styles.startDate}>
            <span>{t('schedule.startDate')}</span>
            <input
              type="date"
              className={styles.dateInput}
              value={data.startDate ?? ''}
              readOnly={!canEdit}
              onChange={(event) => canEdit && schedule.setSettings({ startDate: event.target.value === '' ? null : event.target.value })}
            />
          </label>
          <div role="group" aria-label={t('schedule.workDays')} className={styles.workDays}>
            <span aria-hidden="true">{t('schedule.workDays')}</span>
            {weekDays.map(({ weekday, date }) => (
              <ToggleButton
                key={weekday}
                className={styles.weekday}
                isSelected={data.workDays.includes(weekday)}
                isDisabled={!canEdit}
                onChange={(pressed) =>
                  schedule.setSettings({ workDays: pressed ? [...data.workDays, weekday] : data.workDays.filter((day) => day !== weekday) })
                }
              >
                {weekdayName.format(new Date(dayNumber(date)! * 86_400_000))}
              </ToggleButton>
            ))}
          </div>
        </div>
      )}

      {slotProps !== null && scheduleSlots.summary.map((Summary, i) => <Summary key={i} {...slotProps} />)}

      {schedule.error !== null ? (
        <p role="alert" className={styles.notice}>
          {schedule.error}
        </p>
      ) : board === null ? (
        <p className={styles.notice}>{t('catalog.loading')}</p>
      ) : board.items.length === 0 ? (
        <p className={styles.notice}>{t('schedule.empty')}</p>
      ) : (
        <GridList
          aria-labelledby="stripboard-title"
          className={styles.list}
          items={board.items}
          selectionMode="single"
          selectionBehavior="replace"
          selectedKeys={selection === null ? [] : [selection]}
          onSelectionChange={(keys: Selection) => setSelected(keys === 'all' ? null : ((([...keys][0] as string | undefined) ?? null)))}
          onAction={(key) => {
            const item = board.items.find((each) => each.id === key);
            if (item?.kind === 'scene') onOpenScene(item.scene.documentId, item.scene.sceneId);
          }}
          dragAndDropHooks={dragAndDropHooks}
          dependencies={[canEdit, board]}
        >
          {(item) => (
            <BoardRow
              item={item}
              board={board}
              projectId={projectId}
              canEdit={canEdit}
              context={dayContext}
              onRemoveDay={removeDay}
              onEditBanner={setEditingBanner}
              onRemoveBanner={removeBanner}
            />
          )}
        </GridList>
      )}

      {board !== null && board.cast.length > 0 && (
        <p className={styles.legend} data-testid="cast-legend">
          <strong>{t('schedule.castLegend')}</strong>
          {board.cast.map((entry) => (
            <span key={entry.number} className={styles.legendEntry}>
              <span className={styles.castNumber}>{entry.number}</span> {entry.name}
            </span>
          ))}
        </p>
      )}

      {editingBanner !== null && data !== null && (
        <BannerDialog
          text={data.banners[editingBanner] ?? ''}
          canEdit={canEdit}
          onSave={(text) => {
            schedule.setBanner(editingBanner, text.trim());
            setEditingBanner(null);
          }}
          onClose={() => setEditingBanner(null)}
        />
      )}

      {removing !== null && (
        <Dialog title={t('schedule.removeDayTitle')} role="alertdialog" isOpen onOpenChange={(open) => !open && setRemoving(null)}>
          <p>{t('schedule.removeDayQuestion', { day: removing.day })}</p>
          <DialogActions>
            <Button onPress={() => setRemoving(null)}>{t('common.cancel')}</Button>
            <Button
              variant="danger"
              onPress={() => {
                schedule.edit(keys, { kind: 'removeDay', id: removing.id });
                setRemoving(null);
              }}
            >
              {t('schedule.remove')}
            </Button>
          </DialogActions>
        </Dialog>
      )}
    </section>
  );
}

type RowProps = {
  item: BoardItem;
  board: Board;
  projectId: string;
  canEdit: boolean;
  context: DayContext;
  onRemoveDay: (day: DayItem) => void;
  onEditBanner: (id: string) => void;
  onRemoveBanner: (id: string) => void;
};

// Rows are drawn again only when their own item or the board changes, not on every drag step of the list.
const BoardRow = memo(function BoardRow({ item, board, projectId, canEdit, context, onRemoveDay, onEditBanner, onRemoveBanner }: RowProps) {
  const { t } = useTranslation();
  const short = useDateLabel('short');
  const handle = (label: string) =>
    canEdit && (
      <AriaButton slot="drag" className={styles.dragHandle} aria-label={label}>
        <DotsSixVertical size={14} aria-hidden="true" />
      </AriaButton>
    );

  if (item.kind === 'day') {
    const pages = t('schedule.dayFacts', { count: item.eighths === 8 ? 1 : 2, scenes: t('library.scenes', { count: item.scenes }), pages: formatEighths(item.eighths) });
    const figures = [item.date === null ? '' : short(item.date), pages].filter((part) => part !== '').join(' · ');
    const isLast = board.days.at(-1)?.breakId === item.id;
    return (
      <GridListItem id={item.id} textValue={t('schedule.dayEnd', { day: item.day })} className={styles.dayBreak} data-kind="day">
        <div className={styles.dayBar}>
          {handle(t('schedule.moveDay', { day: item.day }))}
          <span className={styles.dayLabel}>{t('schedule.dayEnd', { day: item.day })}</span>
          <span className={styles.dayFigures}>{figures}</span>
          <span className={styles.dayTools}>
            {scheduleSlots.dayTools.map((Tool, i) => (
              <Tool key={i} projectId={projectId} board={board} canEdit={canEdit} day={item} context={context} />
            ))}
            <IconButton
              size="sm"
              className={styles.onInk}
              icon={<Trash size={14} aria-hidden="true" />}
              label={t('schedule.removeDay', { day: item.day })}
              isDisabled={!canEdit}
              onPress={() => onRemoveDay(item)}
            />
          </span>
        </div>
        {isLast && board.unscheduled > 0 && <span className={styles.caption}>{t('schedule.unscheduledCaption', { count: board.unscheduled })}</span>}
      </GridListItem>
    );
  }

  if (item.kind === 'banner') {
    const shown = item.text === '' ? t('schedule.bannerEmpty') : item.text;
    return (
      <GridListItem id={item.id} textValue={shown} className={styles.banner} data-kind="banner">
        {handle(t('schedule.moveBanner', { text: shown }))}
        <span className={styles.bannerText}>{shown}</span>
        <IconButton size="sm" icon={<PencilSimple size={14} aria-hidden="true" />} label={t('schedule.editBanner', { text: shown })} isDisabled={!canEdit} onPress={() => onEditBanner(item.id)} />
        <IconButton size="sm" icon={<Trash size={14} aria-hidden="true" />} label={t('schedule.removeBanner', { text: shown })} isDisabled={!canEdit} onPress={() => onRemoveBanner(item.id)} />
      </GridListItem>
    );
  }

  const { scene } = item;
  const location = scene.heading.location || t('navigator.untitled');
  return (
    <GridListItem id={item.id} textValue={`${scene.number} ${location}`} className={styles.strip} data-kind="scene" data-color={item.color} data-day={item.day ?? undefined}>
      {handle(t('navigator.move', { number: scene.number }))}
      <span className={styles.stripNumber}>{scene.number}</span>
      <span className={styles.stripPrefix}>{scene.heading.prefix ?? ''}</span>
      <span className={styles.stripLocation}>{location}</span>
      <span className={styles.stripTime}>{scene.heading.time}</span>
      <span className={styles.stripLength}>{formatEighths(scene.eighths)}</span>
      <span className={styles.stripCast}>{item.cast.join(', ')}</span>
      <span className={styles.stripSynopsis}>{scene.synopsis.trim()}</span>
    </GridListItem>
  );
});

function BannerDialog({ text, canEdit, onSave, onClose }: { text: string; canEdit: boolean; onSave: (text: string) => void; onClose: () => void }) {
  const { t } = useTranslation();
  const [value, setValue] = useState(text);
  return (
    <Dialog title={t('schedule.bannerTitle')} isOpen onOpenChange={(open) => !open && onClose()}>
      <form
        onSubmit={(event) => {
          event.preventDefault();
          if (canEdit) onSave(value);
        }}
      >
        <TextInput
          label={t('schedule.bannerLabel')}
          placeholder={t('schedule.bannerPlaceholder')}
          value={value}
          onChange={setValue}
          maxLength={scheduleLimits.banner}
          isReadOnly={!canEdit}
          focusOnMount
        />
        <DialogActions>
          <Button onPress={onClose}>{t('common.cancel')}</Button>
          <Button type="submit" variant="primary" isDisabled={!canEdit}>
            {t('beats.save')}
          </Button>
        </DialogActions>
      </form>
    </Dialog>
  );
}

