/**
 * The stripboard: the project's scenes as coloured strips in one list, dragged into order and cut
 * into shooting days by day breaks, with banners between them; above it the figures, the start
 * date and work days, the reports. It reads and writes only through the board and the schedule.
 */
import { memo, useCallback, useMemo, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { TFunction } from 'i18next';
import { Button as AriaButton, DropIndicator, GridList, GridListItem, ListLayout, ToggleButton, useDragAndDrop, Virtualizer, type ListLayoutOptions, type Selection } from 'react-aria-components';
import { DotsSixVertical, PencilSimple, Trash } from '@phosphor-icons/react';
import { useServices } from '../../shell/services';
import { exportPrintDocument, exportTable, printedLineWidth, type PrintExportOptions } from '../../export/printed';
import { reportSubtitle, useSaveStatus } from '../../material/saveStatus';
import type { FormatProfile, ScriptLanguage } from '../../screenplay/contentSchema';
import { newElementId } from '../../screenplay/ids';
import { formatEighths } from '../../screenplay/pageMeasures';
import { Button, Dialog, DialogActions, IconButton, TextInput, useDateLocale } from '../../shell/controls';
import { useProjectAccess } from '../../cloud/useProjectAccess';
import { boardKeys, dayOutOfDaysReport, scheduleReport, useBoard, type Board, type BoardItem, type BoardLabels, type BoardScript, type DayItem, type StripItem } from './board';
import { dayNumber, dateOfDayNumber } from '../dates';
import { useDateLabel } from '../labels';
import { dayHoldsData, scheduleLimits } from './schedule';
import { scheduleSlots, type DayContext } from './slots';
import styles from './schedule.module.css';
import { DateInput } from '../DateInput';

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

/** Every row is one bar high; the last day break also carries the caption of the unscheduled strips. */
const rowHeight = 30;
const captionHeight = 32;

/**
 * The rows' layout, of heights known in advance (the style sheet sets the same), so that no drawn
 * row is measured: `captioned` is the day break with the caption below it.
 */
type BoardLayoutOptions = ListLayoutOptions & { captioned: string | null };

class BoardLayout extends ListLayout<BoardItem, BoardLayoutOptions> {
  private captioned: string | null = null;

  constructor() {
    super({ rowSize: rowHeight, gap: 2, dropIndicatorThickness: 2 });
  }

  override shouldInvalidateLayoutOptions(next: BoardLayoutOptions, previous: BoardLayoutOptions): boolean {
    return next.captioned !== previous.captioned || super.shouldInvalidateLayoutOptions(next, previous);
  }

  override update(context: Parameters<ListLayout<BoardItem, BoardLayoutOptions>['update']>[0]): void {
    this.captioned = context.layoutOptions?.captioned ?? null;
    super.update(context);
  }

  protected override buildItem(...args: Parameters<ListLayout<BoardItem>['buildItem']>) {
    const built = super.buildItem(...args);
    if (built.layoutInfo.key === this.captioned) {
      built.layoutInfo.rect.height = rowHeight + captionHeight;
      built.validRect = built.layoutInfo.rect.intersection(this.requestedRect);
    }
    return built;
  }
}

export function StripboardView({ projectId, scripts, projectTitle, language, formatProfile, onOpenScene, switcher }: StripboardProps) {
  const { t } = useTranslation();
  const { platform } = useServices();
  const { canEdit } = useProjectAccess();
  const locale = useDateLocale();
  const { board, schedule, itemsOf } = useBoard(projectId, scripts, locale);
  const dayContext: DayContext = useMemo(() => ({ projectTitle, language, formatProfile, itemsOf, scripts }), [projectTitle, language, formatProfile, itemsOf, scripts]);
  const { status, busy, run } = useSaveStatus('reports');
  // Only the rows near the viewport are drawn: a board of hundreds of strips mounts, and follows a
  // drag, in the time of the rows in view, and drop targets come from the layout, not from the DOM.
  const layout = useMemo(() => new BoardLayout(), []);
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
  const short = useDateLabel('short');
  const rowTexts: RowTexts = useMemo(() => ({ t, short }), [t, short]);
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

  const lastDay = board?.days.at(-1);
  const layoutOptions = useMemo(() => ({ captioned: lastDay !== undefined && board !== null && board.unscheduled > 0 ? lastDay.breakId : null }), [board, lastDay]);

  const scheduled = board === null ? 0 : board.days.reduce((sum, day) => sum + day.strips.length, 0);
  // The hint's line, once shown, keeps its place after the first day is made, so that the strips
  // do not move under the pointer; it is drawn unseen until the view is left.
  const hint = board !== null && board.days.length === 0 && board.items.length > 0;
  const [hintPlace, setHintPlace] = useState(false);
  if (hint && !hintPlace) setHintPlace(true);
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
          {(hint || hintPlace) && (
            <span className={styles.hint} data-kept={hint ? undefined : ''} aria-hidden={hint ? undefined : true}>
              {t('schedule.hint')}
            </span>
          )}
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
          <DateInput
            label={t('schedule.startDate')}
            value={data.startDate ?? ''}
            isReadOnly={!canEdit}
            className={styles.startDate}
            onChange={(date) => canEdit && schedule.setSettings({ startDate: date === '' ? null : date })}
          />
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
        <div className={styles.listFrame}>
          <Virtualizer layout={layout} layoutOptions={layoutOptions}>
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
              texts={rowTexts}
                onRemoveDay={removeDay}
                onEditBanner={setEditingBanner}
                onRemoveBanner={removeBanner}
              />
            )}
          </GridList>
          </Virtualizer>
        </div>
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
  texts: RowTexts;
  onRemoveDay: (day: DayItem) => void;
  onEditBanner: (id: string) => void;
  onRemoveBanner: (id: string) => void;
};

/** The view's translation and date label, handed to the rows so that a row holds no hooks of its own. */
type RowTexts = { t: TFunction; short: (date: string) => string };

/**
 * One row of the list. The list builds its collection by running this for every item of the
 * board, drawn or not: it only names the row, and the row's content is made when it is drawn.
 * Rows are run again only when their own item or the board changes, not on every drag step.
 */
const BoardRow = memo(function BoardRow(props: RowProps) {
  const { item, texts } = props;
  const { t } = texts;
  if (item.kind === 'day') {
    return (
      <GridListItem id={item.id} textValue={t('schedule.dayEnd', { day: item.day })} className={styles.dayBreak} data-kind="day">
        {() => <DayBreakContent {...props} day={item} />}
      </GridListItem>
    );
  }
  if (item.kind === 'banner') {
    const shown = item.text === '' ? t('schedule.bannerEmpty') : item.text;
    return (
      <GridListItem id={item.id} textValue={shown} className={styles.banner} data-kind="banner">
        {() => <BannerContent {...props} id={item.id} shown={shown} />}
      </GridListItem>
    );
  }
  const location = item.scene.heading.location || t('navigator.untitled');
  return (
    <GridListItem id={item.id} textValue={`${item.scene.number} ${location}`} className={styles.strip} data-kind="scene" data-color={item.color} data-day={item.day ?? undefined}>
      {() => <StripContent strip={item} location={location} canEdit={props.canEdit} t={t} />}
    </GridListItem>
  );
});

function DragHandle({ label }: { label: string }) {
  return (
    <AriaButton slot="drag" className={styles.dragHandle} aria-label={label}>
      <DotsSixVertical size={14} aria-hidden="true" />
    </AriaButton>
  );
}

function DayBreakContent({ day, board, projectId, canEdit, context, texts, onRemoveDay }: RowProps & { day: DayItem }) {
  const { t, short } = texts;
  const pages = t('schedule.dayFacts', { count: day.eighths === 8 ? 1 : 2, scenes: t('library.scenes', { count: day.scenes }), pages: formatEighths(day.eighths) });
  const figures = [day.date === null ? '' : short(day.date), pages].filter((part) => part !== '').join(' · ');
  const isLast = board.days.at(-1)?.breakId === day.id;
  return (
    <>
      <div className={styles.dayBar}>
        {canEdit && <DragHandle label={t('schedule.moveDay', { day: day.day })} />}
        <span className={styles.dayLabel}>{t('schedule.dayEnd', { day: day.day })}</span>
        <span className={styles.dayFigures}>{figures}</span>
        <span className={styles.dayTools}>
          {scheduleSlots.dayTools.map((Tool, i) => (
            <Tool key={i} projectId={projectId} board={board} canEdit={canEdit} day={day} context={context} />
          ))}
          <IconButton
            size="sm"
            className={styles.onInk}
            icon={<Trash size={14} aria-hidden="true" />}
            label={t('schedule.removeDay', { day: day.day })}
            isDisabled={!canEdit}
            onPress={() => onRemoveDay(day)}
          />
        </span>
      </div>
      {isLast && board.unscheduled > 0 && <span className={styles.caption}>{t('schedule.unscheduledCaption', { count: board.unscheduled })}</span>}
    </>
  );
}

function BannerContent({ id, shown, canEdit, texts, onEditBanner, onRemoveBanner }: RowProps & { id: string; shown: string }) {
  const { t } = texts;
  return (
    <>
      {canEdit && <DragHandle label={t('schedule.moveBanner', { text: shown })} />}
      <span className={styles.bannerText}>{shown}</span>
      <IconButton size="sm" icon={<PencilSimple size={14} aria-hidden="true" />} label={t('schedule.editBanner', { text: shown })} isDisabled={!canEdit} onPress={() => onEditBanner(id)} />
      <IconButton size="sm" icon={<Trash size={14} aria-hidden="true" />} label={t('schedule.removeBanner', { text: shown })} isDisabled={!canEdit} onPress={() => onRemoveBanner(id)} />
    </>
  );
}

function StripContent({ strip, location, canEdit, t }: { strip: StripItem; location: string; canEdit: boolean; t: TFunction }) {
  const { scene } = strip;
  return (
    <>
      {canEdit && <DragHandle label={t('navigator.move', { number: scene.number })} />}
      <span className={styles.stripNumber}>{scene.number}</span>
      <span className={styles.stripPrefix}>{scene.heading.prefix ?? ''}</span>
      <span className={styles.stripLocation}>{location}</span>
      <span className={styles.stripTime}>{scene.heading.time}</span>
      <span className={styles.stripLength}>{formatEighths(scene.eighths)}</span>
      <span className={styles.stripCast}>{strip.cast.join(', ')}</span>
      <span className={styles.stripSynopsis}>{scene.synopsis.trim()}</span>
    </>
  );
}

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

