/**
 * The versions dialog: keep the current state with a note, list the kept versions, show one as
 * plain text with its totals, compare it with the current state or another version, and restore
 * it. It reads the current content once when it opens.
 */
import { useEffect, useMemo, useState, type ReactNode } from 'react';
import { ListBox, ListBoxItem } from 'react-aria-components';
import { useTranslation } from 'react-i18next';
import type { ElementType, ScreenplayContent } from '../../screenplay/contentSchema';
import type { SnapshotInfo } from '../../shell/records';
import { Button, Dialog, SegmentedControl, Select, TextInput, relativeDateTimeLabel, useDateLocale } from '../../shell/controls';
import { compareVersions, groupHunks, type ComparisonRow, type DiffPart } from './compare';
import { loadVersion, sortVersions, totalsLine, versionTotals, type LoadedVersion, type SnapshotReader } from './versions';
import styles from './VersionsDialog.module.css';

const noteLimit = 200;
const current = 'current';

export type VersionsDialogProps = {
  getDocument(): ScreenplayContent;
  listVersions(): Promise<SnapshotInfo[]>;
  readVersion: SnapshotReader;
  keepVersion(label: string): Promise<unknown>;
  /** Absent while the open session cannot restore. */
  restoreVersion?: ((snapshotId: string) => Promise<void>) | undefined;
  canEdit: boolean;
  /** The short name of an element type for the comparison rows. */
  shortName(type: ElementType): string;
  onClose(): void;
  onRestored(): void;
  /** The writing proofs: the header button that opens their dialog, and the line shown with a loaded version. */
  proof?: {
    open(): void;
    panel(info: SnapshotInfo, version: { contentJson: string; hash: string }, busy: boolean): ReactNode;
  };
};

const message = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function VersionsDialog(props: VersionsDialogProps) {
  const { getDocument, listVersions, readVersion, keepVersion, restoreVersion, canEdit, onClose, onRestored } = props;
  const { t } = useTranslation();
  const locale = useDateLocale();
  const [now] = useState(() => getDocument());
  const nowTotals = useMemo(() => versionTotals(now), [now]);
  const [versions, setVersions] = useState<SnapshotInfo[] | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [note, setNote] = useState('');
  const [busy, setBusy] = useState(false);
  const [selected, setSelected] = useState<string | null>(null);
  const [loaded, setLoaded] = useState<Record<string, LoadedVersion>>({});
  const [view, setView] = useState<'show' | 'compare'>('show');
  const [against, setAgainst] = useState<string>(current);

  const [listed, setListed] = useState(0);
  // The list is read on opening and after each keep.
  useEffect(() => {
    let live = true;
    listVersions().then(
      (list) => live && setVersions(sortVersions(list)),
      (error: unknown) => live && setFailure(t('workspace.versions.failed', { message: message(error) })),
    );
    return () => {
      live = false;
    };
  }, [listVersions, listed, t]);

  const ensureLoaded = (id: string) => {
    if (loaded[id] !== undefined) return;
    setLoaded((all) => ({ ...all, [id]: { state: 'loading' } }));
    void loadVersion(readVersion, id).then((version) => setLoaded((all) => ({ ...all, [id]: version })));
  };

  const select = (id: string | null) => {
    setSelected(id);
    if (id === null) return;
    if (id === against) setAgainst(current);
    ensureLoaded(id);
  };

  const kindText = (info: SnapshotInfo) => t(`workspace.versions.kinds.${info.kind}`);
  const timeText = (info: SnapshotInfo) =>
    relativeDateTimeLabel(info.createdAt, locale, { today: t('common.today'), yesterday: t('common.yesterday') });
  const label = (info: SnapshotInfo) => [timeText(info), kindText(info), info.label].filter((part) => part !== '').join(' · ');

  const hold = async () => {
    setBusy(true);
    try {
      await keepVersion(note.trim());
      setNote('');
      setListed((count) => count + 1);
    } catch (error) {
      setFailure(t('workspace.versions.failed', { message: message(error) }));
    } finally {
      setBusy(false);
    }
  };

  const restore = async () => {
    if (selected === null || restoreVersion === undefined) return;
    setBusy(true);
    try {
      await restoreVersion(selected);
      onClose();
      onRestored();
    } catch (error) {
      setFailure(t('workspace.versions.failed', { message: message(error) }));
    } finally {
      setBusy(false);
    }
  };

  const info = versions?.find((entry) => entry.id === selected);
  const version = selected !== null ? loaded[selected] : undefined;
  const countText = (key: 'scenes' | 'pages' | 'words', count: number) => t(`workspace.versions.${key}`, { count });

  return (
    <Dialog title={t('workspace.versions.title')} size="wide" isOpen onOpenChange={(open) => (open ? undefined : onClose())}>
      {props.proof !== undefined ? (
        <div className={styles.toolbar}>
          <Button variant="ghost" size="sm" onPress={props.proof.open}>
            {t('writingProof.versions.open')}
          </Button>
        </div>
      ) : null}
      <div className={styles.body}>
        <div className={styles.side}>
          <div className={styles.hold}>
            <TextInput
              label={t('workspace.versions.note')}
              value={note}
              onChange={setNote}
              placeholder={t('workspace.versions.notePlaceholder')}
              maxLength={noteLimit}
            />
            <Button variant="secondary" isDisabled={busy} onPress={() => void hold()}>
              {t('workspace.versions.hold')}
            </Button>
          </div>
          {versions !== null && versions.length === 0 ? (
            <p className={styles.empty}>{t('workspace.versions.empty')}</p>
          ) : (
            <ListBox
              aria-label={t('workspace.versions.list')}
              className={styles.list}
              selectionMode="single"
              selectedKeys={selected !== null ? [selected] : []}
              onSelectionChange={(keys) => {
                const [key] = keys === 'all' ? [] : [...keys];
                select(key === undefined ? null : String(key));
              }}
              items={versions ?? []}
            >
              {(entry) => (
                <ListBoxItem id={entry.id} textValue={label(entry)} className={styles.entry}>
                  <span>{timeText(entry)}</span>
                  <span className={styles.entryMeta}>{[kindText(entry), entry.label].filter((part) => part !== '').join(' · ')}</span>
                </ListBoxItem>
              )}
            </ListBox>
          )}
        </div>
        <div className={styles.preview}>
          {failure !== null ? (
            <p role="alert" className={styles.error}>
              {failure}
            </p>
          ) : null}
          {version === undefined ? (
            <p className={styles.muted}>{t('workspace.versions.choose')}</p>
          ) : version.state === 'loading' ? (
            <p className={styles.muted}>{t('workspace.versions.loading')}</p>
          ) : version.state === 'failed' ? (
            <p role="alert" className={styles.error}>
              {t('workspace.versions.failed', { message: version.message })}
            </p>
          ) : (
            <>
              <div className={styles.toolbar}>
                <SegmentedControl
                  label={t('workspace.versions.compare.view')}
                  hideLabel
                  value={view}
                  options={[
                    { value: 'show', label: t('workspace.versions.compare.show') },
                    { value: 'compare', label: t('workspace.versions.compare.compare') },
                  ]}
                  onChange={setView}
                />
                {view === 'compare' ? (
                  <Select
                    label={t('workspace.versions.compare.against')}
                    value={against}
                    options={[
                      { value: current, label: t('workspace.versions.compare.current') },
                      ...(versions ?? []).filter((entry) => entry.id !== selected).map((entry) => ({ value: entry.id, label: label(entry) })),
                    ]}
                    onChange={(value) => {
                      setAgainst(value);
                      if (value !== current) ensureLoaded(value);
                    }}
                  />
                ) : null}
              </div>
              {view === 'show' ? (
                <>
                  <p className={styles.totals}>
                    {totalsLine(version.totals, nowTotals, countText, (value) => t('workspace.versions.now', { value }))}
                  </p>
                  {props.proof !== undefined && info !== undefined ? props.proof.panel(info, version, busy) : null}
                  <pre className={styles.text}>{version.text}</pre>
                </>
              ) : (
                <ComparisonView
                  selected={{ info: info!, document: version.document }}
                  against={against === current ? null : versions?.find((entry) => entry.id === against) ?? null}
                  againstVersion={against === current ? undefined : loaded[against]}
                  now={now}
                  shortName={props.shortName}
                />
              )}
            </>
          )}
        </div>
      </div>
      <div className={styles.footer}>
        <span className={styles.muted}>{t('workspace.versions.restoreHint')}</span>
        <div className={styles.hold}>
          <Button variant="secondary" onPress={onClose}>
            {t('common.close')}
          </Button>
          <Button variant="primary" isDisabled={!canEdit || restoreVersion === undefined || busy || version?.state !== 'ready'} onPress={() => void restore()}>
            {t('workspace.versions.restore')}
          </Button>
        </div>
      </div>
    </Dialog>
  );
}

function ComparisonView({
  selected,
  against,
  againstVersion,
  now,
  shortName,
}: {
  selected: { info: SnapshotInfo; document: ScreenplayContent };
  against: SnapshotInfo | null;
  againstVersion: LoadedVersion | undefined;
  now: ScreenplayContent;
  shortName(type: ElementType): string;
}) {
  const { t } = useTranslation();
  let earlier: ScreenplayContent;
  let later: ScreenplayContent;
  if (against === null) {
    earlier = selected.document;
    later = now;
  } else if (againstVersion?.state === 'ready') {
    const selectedFirst = selected.info.createdAt <= against.createdAt;
    earlier = selectedFirst ? selected.document : againstVersion.document;
    later = selectedFirst ? againstVersion.document : selected.document;
  } else if (againstVersion?.state === 'failed') {
    return (
      <p role="alert" className={styles.error}>
        {t('workspace.versions.failed', { message: againstVersion.message })}
      </p>
    );
  } else {
    return <p className={styles.muted}>{t('workspace.versions.loading')}</p>;
  }
  return <ScreenplayComparison earlier={earlier} later={later} shortName={shortName} />;
}

/** What changed from one screenplay to the other: the counts, then the changed rows with their scene. */
export function ScreenplayComparison({
  earlier,
  later,
  shortName,
}: {
  earlier: ScreenplayContent;
  later: ScreenplayContent;
  shortName(type: ElementType): string;
}) {
  const { t } = useTranslation();
  const comparison = useMemo(() => compareVersions(earlier, later), [earlier, later]);
  const hunks = groupHunks(comparison.rows);
  const counts = (['changed', 'added', 'removed', 'moved'] as const)
    .filter((kind) => comparison.counts[kind] > 0)
    .map((kind) => t(`workspace.versions.compare.counts.${kind}`, { count: comparison.counts[kind] }))
    .join(' · ');

  return (
    <div className={styles.comparison}>
      {counts !== '' ? <p className={styles.totals}>{counts}</p> : null}
      {hunks.length === 0 ? <p className={styles.muted}>{t('workspace.versions.compare.none')}</p> : null}
      {hunks.map((hunk, i) => (
        <div key={i} className={styles.hunk}>
          {hunk.skipped > 0 ? <p className={styles.muted}>{t('workspace.versions.compare.skipped', { count: hunk.skipped })}</p> : null}
          {hunk.scene !== null ? <p className={styles.context}>{hunk.scene}</p> : null}
          {hunk.rows.map((row) => (
            <Row key={`${row.kind}-${row.id}`} row={row} shortName={shortName} />
          ))}
        </div>
      ))}
    </div>
  );
}

function Part({ part }: { part: DiffPart }) {
  const { t } = useTranslation();
  if (part.kind === 'same') return <span>{part.text}</span>;
  const inserted = part.kind === 'added';
  const Tag = inserted ? 'ins' : 'del';
  return (
    <Tag className={inserted ? styles.inserted : styles.deleted}>
      <span className="visually-hidden">{t(inserted ? 'workspace.versions.compare.insertedPrefix' : 'workspace.versions.compare.deletedPrefix')}</span>
      {part.text}
    </Tag>
  );
}

function Row({ row, shortName }: { row: ComparisonRow; shortName(type: ElementType): string }) {
  const { t } = useTranslation();
  let note = '';
  let parts: DiffPart[];
  if (row.kind === 'changed') {
    note = [row.typeBefore !== null ? t('workspace.versions.compare.before', { name: shortName(row.typeBefore) }) : '', row.moved ? t('workspace.versions.compare.moved') : '']
      .filter((piece) => piece !== '')
      .join(' · ');
    parts = row.parts;
  } else {
    if (row.kind === 'added') note = t('workspace.versions.compare.added');
    if (row.kind === 'removed') note = t('workspace.versions.compare.removed');
    parts = row.text === '' ? [] : [{ kind: row.kind === 'added' ? 'added' : row.kind === 'removed' ? 'removed' : 'same', text: row.text }];
  }
  return (
    <div className={styles.row} data-kind={row.kind}>
      <span className={styles.rowLabel}>
        {shortName(row.type)}
        {note !== '' ? ` · ${note}` : ''}
      </span>
      <span className={styles.rowText}>
        {parts.map((part, i) => (
          <Part key={i} part={part} />
        ))}
      </span>
    </div>
  );
}
