/**
 * The table read's views: the bar (an invitation, the reading while taking part, its end) and
 * the roles dialog. Names and roles come from other members' devices and are only shown as text.
 */
import { Pause, Play, SkipBack, SkipForward } from '@phosphor-icons/react';
import { useEffect, useState, useSyncExternalStore, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useOpenDocumentField } from '../../documents/useOpenDocument';
import { Button, Dialog, DialogActions, IconButton, Select } from '../../shell/controls';
import { useShortcutLabel } from '../../shell/shortcuts/useShortcutLabel';
import { truncateText } from '../../shell/truncateText';
import { presenceNameLength } from '../../cloud/presenceUser';
import { tableReadOf } from '../readThrough/readControl';
import { useWritingSession } from '../ui/hooks';
import { takesTurnKey } from './keyboard';
import type { MemberReader, Person } from './records';
import { memberOfChoice, readerChoices, rolesOf, voiceChoice, type ReaderChoice } from './roles';
import type { TableReadFields, TableReadFrom, TableReadStore } from './tableReadStore';
import styles from '../writing.module.css';

const noSubscription = () => () => undefined;
const noStore = { joined: false, reading: null, ended: false, dismissed: true } as unknown as TableReadFields;

export function useTableRead<T>(store: TableReadStore | null, select: (state: TableReadFields) => T): T {
  return useSyncExternalStore(store ? store.subscribe : noSubscription, () => select(store ? store.getState() : noStore));
}

const shownRole = (role: string) => truncateText(role, presenceNameLength);

/** Space and Enter outside anything interactive pass the user's turn on. */
function useTurnKeys(store: TableReadStore | null) {
  useEffect(() => {
    if (store === null) return undefined;
    const onKey = (event: KeyboardEvent) => {
      if (!takesTurnKey(event, store.getState())) return;
      event.preventDefault();
      store.getState().next();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [store]);
}

export function TableReadBar() {
  const { t } = useTranslation();
  const session = useWritingSession();
  const store = tableReadOf(session);
  const state = useTableRead(store, (fields) => fields);
  const characters = useOpenDocumentField(session, (held) => held.index.characters, []);
  useTurnKeys(store);
  if (store === null) return null;
  const { joined, reading, ended, dismissed } = state;
  if (!joined && ((reading === null && !ended) || dismissed)) return null;
  const act = store.getState();
  const bar = (children: ReactNode) => (
    <div className={`${styles.readBar} ${styles.tableBar}`} role="region" aria-label={t('tableRead.bar')} data-testid="table-read-bar">
      {children}
    </div>
  );

  if (reading === null) {
    return bar(
      <>
        <span className={styles.readStatus} role="status">
          {t('tableRead.ended')}
        </span>
        <Button variant="ghost" size="sm" onPress={() => act.dismiss()}>
          {t('tableRead.close')}
        </Button>
      </>,
    );
  }

  const hostName = reading.host.name;
  const awayNote = state.hostAway && !state.canLead ? <span className={styles.muted}>{t('tableRead.takeOverWriters')}</span> : null;
  const takeOver = state.mayTakeOver ? (
    <>
      <Button variant="ghost" size="sm" onPress={() => act.takeOver()}>
        {t('tableRead.takeOver')}
      </Button>
      <Button variant="ghost" size="sm" onPress={() => act.stop()}>
        {t('tableRead.stop')}
      </Button>
    </>
  ) : null;

  if (!joined) {
    const roles = state.me === null ? [] : rolesOf(state.me.id, reading.assignments, characters.map((character) => character.name));
    return bar(
      <>
        <span className={styles.readStatus} role="status">
          {t('tableRead.invitation', { name: hostName })}
          {roles.length > 0 ? ` ${t('tableRead.yourRoles', { roles: roles.map(shownRole).join(', ') })}` : ''}
          {state.hostAway ? ` ${t('tableRead.hostAway', { name: hostName })}` : ''}
        </span>
        {awayNote}
        <Button variant="primary" size="sm" onPress={() => act.join()}>
          {t('tableRead.join')}
        </Button>
        {state.mayTakeOver ? (
          <Button variant="ghost" size="sm" onPress={() => act.takeOver()}>
            {t('tableRead.takeOver')}
          </Button>
        ) : null}
        <Button variant="ghost" size="sm" onPress={() => act.dismiss()}>
          {t('tableRead.hide')}
        </Button>
      </>,
    );
  }

  const { turn, problem, leading, mine, sent } = state;
  let status: string;
  if (problem !== null) status = t(`tableRead.problems.${problem}`);
  else if (turn === null) status = t('tableRead.lost');
  else {
    const speaker = turn.kind === 'speech' && turn.speaker !== null ? shownRole(turn.speaker) : t('tableRead.narrator');
    const parts = [mine ? `${t('tableRead.yourTurn')} ${speaker}` : speaker];
    if (reading.paused) parts.push(t('tableRead.paused'));
    else if (turn.reader.kind === 'member' && !mine) parts.push(t('tableRead.reads', { name: turn.reader.name }));
    else if (turn.reader.kind === 'voice' && turn.kind === 'speech' && turn.speaker !== null) parts.push(t('tableRead.voice'));
    status = parts.join(' · ');
  }
  return bar(
    <>
      {leading ? (
        <>
          <IconButton
            size="sm"
            icon={reading.paused ? <Play size={14} aria-hidden="true" /> : <Pause size={14} aria-hidden="true" />}
            label={reading.paused ? t('tableRead.resume') : t('tableRead.pause')}
            onPress={() => act.togglePause()}
          />
          <IconButton size="sm" icon={<SkipBack size={14} aria-hidden="true" />} label={t('tableRead.previous')} onPress={() => act.previous()} />
          <IconButton size="sm" icon={<SkipForward size={14} aria-hidden="true" />} label={t('tableRead.nextElement')} onPress={() => act.next()} />
          <Button variant="ghost" size="sm" onPress={() => act.stop()}>
            {t('tableRead.stop')}
          </Button>
        </>
      ) : null}
      <span className={styles.readStatus} role={problem !== null ? 'alert' : 'status'} data-testid="table-read-status">
        {status}
      </span>
      {awayNote}
      {mine ? (
        <>
          <Button variant="primary" size="sm" isDisabled={sent || reading.paused} onPress={() => act.next()}>
            {sent ? t('tableRead.sent') : t('tableRead.next')}
          </Button>
          {sent ? null : <span className={styles.muted}>{t('tableRead.nextKeys')}</span>}
        </>
      ) : null}
      {leading ? null : (
        <span className={styles.muted} data-testid="table-read-host">
          {state.hostAway ? t('tableRead.hostAway', { name: hostName }) : t('tableRead.leads', { name: hostName })}
        </span>
      )}
      {takeOver}
      {leading ? (
        <Button variant="ghost" size="sm" onPress={() => act.setDialogOpen(true)}>
          {t('tableRead.roles')}
        </Button>
      ) : (
        <Button variant="ghost" size="sm" onPress={() => act.leave()}>
          {t('tableRead.leave')}
        </Button>
      )}
    </>,
  );
}

function choiceLabel(t: (key: string, options?: Record<string, unknown>) => string, choice: ReaderChoice): string {
  if (choice.kind === 'voice') return t('tableRead.dialog.byVoice');
  if (choice.kind === 'you') return t('tableRead.dialog.you', { name: choice.name });
  if (choice.kind === 'away') return t('tableRead.dialog.away', { name: choice.name });
  return choice.name;
}

export function TableReadDialog() {
  const session = useWritingSession();
  const store = tableReadOf(session);
  const open = useTableRead(store, (fields) => fields.dialogOpen);
  return store === null || !open ? null : <RolesDialog store={store} />;
}

/** Mounted while open, so that the choices collected before a start begin anew each time. */
function RolesDialog({ store }: { store: TableReadStore }) {
  const { t } = useTranslation();
  const session = useWritingSession();
  const state = useTableRead(store, (fields) => fields);
  const characters = useOpenDocumentField(session, (held) => held.index.characters, []);
  const shortcut = useShortcutLabel('app.readThrough');
  const [collected, setCollected] = useState<ReadonlyMap<string, MemberReader>>(new Map());
  const [from, setFrom] = useState<TableReadFrom>('scene');
  const [nothing, setNothing] = useState(false);
  const act = store.getState();
  const close = () => act.setDialogOpen(false);
  const { reading, leading, canLead, present, me } = state;
  const body = (() => {
    if (!state.team)
      return (
        <>
          <p>{t('tableRead.dialog.teamOnly')}</p>
          <p className={styles.muted}>{t('tableRead.dialog.alone', { shortcut })}</p>
        </>
      );
    if (!state.connected) return <p>{t('tableRead.dialog.offline')}</p>;
    if (reading === null && !canLead) return <p>{t('tableRead.dialog.noLead')}</p>;
    const editable = reading === null ? canLead : leading;
    const assignments = reading?.assignments ?? collected;
    const cueNames = characters.map((character) => character.name);
    const choose = (role: string, value: string) => {
      const id = memberOfChoice(value);
      const person: Person | null =
        id === null ? null : (present.find((candidate) => candidate.id === id) ?? (assignments.get(role)?.id === id ? assignments.get(role)! : null));
      if (reading !== null) {
        act.assign(role, person === null ? 'voice' : { id: person.id, name: person.name });
        return;
      }
      const next = new Map(collected);
      if (person === null) next.delete(role);
      else next.set(role, { kind: 'member', id: person.id, name: person.name });
      setCollected(next);
    };
    return (
      <>
        {reading !== null && !leading ? <p>{t('tableRead.dialog.running', { name: reading.host.name })}</p> : null}
        <p className={styles.muted}>{t('tableRead.dialog.privacy')}</p>
        <section aria-label={t('tableRead.dialog.roles')}>
          <h3 className={styles.sectionTitle}>{t('tableRead.dialog.roles')}</h3>
          <ul className={styles.voiceList}>
            {cueNames.map((role) => {
              const assigned = assignments.get(role);
              return (
                <li key={role} className={styles.voiceRow}>
                  <span className={styles.voiceName}>{role}</span>
                  <Select<string>
                    label={t('tableRead.dialog.readerFor', { name: role })}
                    hideLabel
                    isDisabled={!editable}
                    value={assigned === undefined ? voiceChoice : `member:${assigned.id}`}
                    options={readerChoices(present, me?.id ?? null, assigned).map((choice) => ({ value: choice.value, label: choiceLabel(t, choice) }))}
                    onChange={(value) => choose(role, value)}
                  />
                </li>
              );
            })}
          </ul>
          {cueNames.length === 0 ? <p className={styles.muted}>{t('tableRead.dialog.noCharacters')}</p> : null}
        </section>
        {reading === null ? (
          <Select<TableReadFrom>
            label={t('tableRead.dialog.from')}
            value={from}
            options={[
              { value: 'cursor', label: t('tableRead.dialog.fromCursor') },
              { value: 'scene', label: t('tableRead.dialog.fromScene') },
              { value: 'start', label: t('tableRead.dialog.fromStart') },
            ]}
            onChange={(value) => {
              setFrom(value);
              setNothing(false);
            }}
          />
        ) : null}
        {nothing ? <p role="alert">{t('tableRead.dialog.nothing')}</p> : null}
      </>
    );
  })();
  const startable = state.team && state.connected && reading === null && canLead;
  return (
    <Dialog title={t('tableRead.dialog.title')} size="large" isOpen onOpenChange={(isOpen) => (isOpen ? undefined : close())}>
      {body}
      <DialogActions>
        {startable ? (
          <>
            <Button variant="ghost" onPress={close}>
              {t('tableRead.dialog.close')}
            </Button>
            <Button
              variant="primary"
              onPress={() => {
                if (act.start(from, collected)) {
                  setCollected(new Map());
                  close();
                } else setNothing(true);
              }}
            >
              {t('tableRead.dialog.start')}
            </Button>
          </>
        ) : (
          <>
            {state.team && state.connected && reading !== null && !state.joined ? (
              <Button
                variant="ghost"
                onPress={() => {
                  act.join();
                  close();
                }}
              >
                {t('tableRead.join')}
              </Button>
            ) : null}
            <Button variant="primary" onPress={close}>
              {leading ? t('tableRead.dialog.done') : t('tableRead.dialog.close')}
            </Button>
          </>
        )}
      </DialogActions>
    </Dialog>
  );
}
