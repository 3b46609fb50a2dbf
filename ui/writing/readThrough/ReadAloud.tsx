/**
 * The read-through's views: the toolbar's read-aloud menu, the bar shown while reading, and the
 * voices dialog (who reads which role, what is read, the speed).
 */
import { Pause, Play, SkipBack, SkipForward, SpeakerHigh, Stop, X } from '@phosphor-icons/react';
import { useState, useSyncExternalStore, type Key } from 'react';
import { MenuTrigger } from 'react-aria-components';
import { useTranslation } from 'react-i18next';
import { useStores } from '../../shell/services';
import { useWorkspaceStore } from '../../documents/storeHooks';
import { useOpenDocumentField } from '../../documents/useOpenDocument';
import { branding } from '../../i18n/branding';
import { Button, Dialog, DialogActions, IconButton, Menu, MenuItem, MenuPopover, MenuSection, Select, Tooltip } from '../../shell/controls';
import { useSettingsStore } from '../../shell/frame';
import { useShortcutLabel } from '../../shell/shortcuts/useShortcutLabel';
import { nextFrame, useWritingSession } from '../ui/hooks';
import { inScriptView, readThroughOf, startReading, tableReadOf } from './readControl';
import { useTableRead } from '../tableRead/TableRead';
import type { ReadThroughFields, ReadThroughStore } from './readThroughStore';
import { assignVoices, automaticVoice, nearestRate, readingRates, saveVoiceChoice, voiceDisplayName } from './voices';
import styles from '../writing.module.css';

const idleFields: ReadThroughFields = { status: 'idle', open: false, current: null, finished: false, problem: null, voicesOpen: false, voices: [], supported: true };
const noSubscription = () => () => undefined;

export function useReadThrough<T>(store: ReadThroughStore | null, select: (state: ReadThroughFields) => T): T {
  return useSyncExternalStore(store ? store.subscribe : noSubscription, () => select(store ? store.getState() : idleFields));
}

function RateSelect({ store, hideLabel = false }: { store: ReadThroughStore; hideLabel?: boolean }) {
  const { t, i18n } = useTranslation();
  const { settings } = useStores();
  const rate = useSettingsStore((state) => state.settings['readThrough.rate']);
  const format = new Intl.NumberFormat(i18n.language === 'en' ? 'en-US' : 'de-DE', { maximumFractionDigits: 2 });
  return (
    <Select<string>
      label={t('readThrough.rate')}
      hideLabel={hideLabel}
      value={String(nearestRate(rate))}
      options={readingRates.map((value) => ({ value: String(value), label: t('readThrough.rateValue', { rate: format.format(value) }) }))}
      onChange={(value) => {
        settings.getState().set('readThrough.rate', Number(value));
        store.getState().restart();
      }}
    />
  );
}

export function ReadAloudMenu() {
  const { t } = useTranslation();
  const { workspace } = useStores();
  const session = useWritingSession();
  const store = readThroughOf(session);
  const status = useReadThrough(store, (state) => state.status);
  const shortcut = useShortcutLabel('app.readThrough');
  const [selection, setSelection] = useState(false);
  const table = tableReadOf(session);
  const joined = useTableRead(table, (state) => state.joined);
  const invitedBy = useTableRead(table, (state) => (state.reading !== null && !state.joined ? state.reading.host.name : null));
  const active = status === 'playing' || status === 'paused' || joined;
  const onAction = (key: Key) => {
    if (store === null) return;
    const read = store.getState();
    if (key === 'tableRead:open' || key === 'tableRead:join') {
      inScriptView(workspace, () => (key === 'tableRead:open' ? table?.getState().setDialogOpen(true) : table?.getState().join()));
      return;
    }
    if (key === 'read:cursor') startReading(workspace, session, 'cursor');
    else if (key === 'read:scene') startReading(workspace, session, 'scene');
    else if (key === 'read:selection') startReading(workspace, session, 'selection');
    else if (key === 'read:pause') read.toggle();
    else if (key === 'read:stop') read.stop();
    else if (key === 'read:voices') read.setVoicesOpen(true);
    if (key !== 'read:voices') nextFrame(() => session?.focus?.());
  };
  return (
    <MenuTrigger onOpenChange={(open) => open && setSelection(store?.getState().hasSelection() ?? false)}>
      <Tooltip label={t('readThrough.button')}>
      <Button
        variant="ghost"
        size="sm"
        isDisabled={store === null}
        aria-label={t('readThrough.button')}
        data-active={active ? 'true' : undefined}
        className={styles.readButton}
      >
        <SpeakerHigh size={14} aria-hidden="true" />
        <span className={styles.toolLabel}>{t('readThrough.button')}</span>
      </Button>
      </Tooltip>
      <MenuPopover placement="bottom end">
        <Menu onAction={onAction} aria-label={t('readThrough.button')} disabledKeys={joined ? ['read:cursor', 'read:scene', 'read:selection'] : selection ? [] : ['read:selection']}>
          <MenuSection>
            <MenuItem id="read:cursor" label={t('readThrough.fromCursor')} description={t('readThrough.fromCursorDescription')} shortcutLabel={shortcut} />
            <MenuItem id="read:scene" label={t('readThrough.fromScene')} description={t('readThrough.fromSceneDescription')} />
            <MenuItem id="read:selection" label={t('readThrough.selection')} description={t('readThrough.selectionDescription')} />
          </MenuSection>
          {active ? (
            <MenuSection>
              <MenuItem id="read:pause" label={status === 'playing' ? t('readThrough.pause') : t('readThrough.resume')} />
              <MenuItem id="read:stop" label={t('readThrough.stop')} />
            </MenuSection>
          ) : null}
          <MenuSection>
            <MenuItem id="read:voices" label={t('readThrough.voices')} description={t('readThrough.voicesDescription')} />
          </MenuSection>
          {table !== null ? (
            <MenuSection>
              <MenuItem id="tableRead:open" label={t('tableRead.menu.open')} description={t('tableRead.menu.openDescription')} />
              {invitedBy !== null ? <MenuItem id="tableRead:join" label={t('tableRead.menu.join')} description={t('tableRead.menu.joinDescription', { name: invitedBy })} /> : null}
            </MenuSection>
          ) : null}
        </Menu>
      </MenuPopover>
    </MenuTrigger>
  );
}

export function ReadThroughBar() {
  const { t } = useTranslation();
  const session = useWritingSession();
  const store = readThroughOf(session);
  const state = useReadThrough(store, (fields) => fields);
  const shortcut = useShortcutLabel('app.readThrough');
  if (store === null || !state.open) return null;
  const read = store.getState();
  const { status, current, problem, finished } = state;
  const moving = status === 'playing' || status === 'paused';
  const name = current?.speaker ?? t('readThrough.narrator');
  const text =
    problem !== null
      ? t(`readThrough.problems.${problem}`)
      : status === 'loading'
        ? t('readThrough.status.loading')
        : moving && current !== null
          ? t(status === 'playing' ? 'readThrough.status.reading' : 'readThrough.status.paused', { name })
          : finished
            ? t('readThrough.status.finished')
            : t('readThrough.status.ready');
  const playLabel = status === 'playing' ? t('readThrough.pause') : status === 'paused' ? t('readThrough.resume') : t('readThrough.fromCursor');
  return (
    <div className={styles.readBar} role="region" aria-label={t('readThrough.bar')} data-testid="read-through-bar">
      <IconButton
        size="sm"
        icon={status === 'playing' ? <Pause size={14} aria-hidden="true" /> : <Play size={14} aria-hidden="true" />}
        label={playLabel}
        shortcutLabel={shortcut}
        isDisabled={status === 'loading'}
        onPress={() => read.toggle()}
      />
      <IconButton size="sm" icon={<SkipBack size={14} aria-hidden="true" />} label={t('readThrough.previous')} isDisabled={!moving} onPress={() => read.previous()} />
      <IconButton size="sm" icon={<SkipForward size={14} aria-hidden="true" />} label={t('readThrough.next')} isDisabled={!moving} onPress={() => read.next()} />
      <IconButton size="sm" icon={<Stop size={14} aria-hidden="true" />} label={t('readThrough.stop')} isDisabled={!moving && status !== 'loading'} onPress={() => read.stop()} />
      <span className={styles.readStatus} role={problem !== null ? 'alert' : 'status'} data-testid="read-through-status">
        {text}
      </span>
      <RateSelect store={store} hideLabel />
      <Button variant="ghost" size="sm" onPress={() => read.setVoicesOpen(true)}>
        {t('readThrough.voices')}
      </Button>
      <IconButton size="sm" icon={<X size={14} aria-hidden="true" />} label={t('readThrough.close')} onPress={() => read.close()} />
    </div>
  );
}

export function VoicesDialog() {
  const { t } = useTranslation();
  const { settings } = useStores();
  const session = useWritingSession();
  const projectId = useWorkspaceStore((state) => state.projectId);
  const store = readThroughOf(session);
  const voicesOpen = useReadThrough(store, (state) => state.voicesOpen);
  const voices = useReadThrough(store, (state) => state.voices);
  const supported = useReadThrough(store, (state) => state.supported);
  const language = useOpenDocumentField(session, (state) => state.meta.language, 'de');
  const characters = useOpenDocumentField(session, (state) => state.index.characters, []);
  const saved = useSettingsStore((state) => state.settings['readThrough.voices']);
  const options = useSettingsStore((state) => state.settings);
  if (store === null || !voicesOpen || projectId === null) return null;
  const cueNames = characters.map((character) => character.name);
  const entry = saved[projectId];
  const assignment = assignVoices(cueNames, voices, language, entry);
  const nameOf = (id: string) => voiceDisplayName(voices.find((voice) => voice.id === id)?.name ?? id);
  const close = () => store.getState().setVoicesOpen(false);
  const row = (speaker: string | null, label: string) => {
    const assigned = speaker === null ? assignment.narrator : (assignment.characters.get(speaker) ?? null);
    const value = assigned?.chosen ? assigned.voiceId : automaticVoice;
    return (
      <li key={speaker ?? '#narrator'} className={styles.voiceRow}>
        <span className={styles.voiceName}>{label}</span>
        <Select<string>
          label={t('readThrough.dialog.voiceFor', { name: label })}
          hideLabel
          value={value}
          options={[
            {
              value: automaticVoice,
              label: value === automaticVoice && assigned !== null ? t('readThrough.dialog.automatic', { voice: nameOf(assigned.voiceId) }) : t('readThrough.dialog.automaticPlain'),
            },
            ...voices.map((voice) => ({ value: voice.id, label: `${voiceDisplayName(voice.name)} (${voice.lang})` })),
          ]}
          onChange={(voiceId) => settings.getState().set('readThrough.voices', saveVoiceChoice(settings.getState().settings['readThrough.voices'], projectId, speaker, voiceId, Date.now()))}
        />
        <Button variant="ghost" size="sm" aria-label={t('readThrough.dialog.preview', { name: label })} onPress={() => store.getState().preview(speaker, label)}>
          <Play size={14} aria-hidden="true" />
        </Button>
      </li>
    );
  };
  const checkbox = (key: 'readThrough.headings' | 'readThrough.action' | 'readThrough.parentheticals' | 'readThrough.transitions', label: string) => (
    <label className={styles.check} key={key}>
      <input type="checkbox" checked={options[key]} onChange={(event) => settings.getState().set(key, event.target.checked)} />
      <span>{label}</span>
    </label>
  );
  const hints = (
    <>
      <p className={styles.muted}>{t('readThrough.install.windows', { productName: branding.productName })}</p>
      <p className={styles.muted}>{t('readThrough.install.other')}</p>
    </>
  );
  return (
    <Dialog title={t('readThrough.dialog.title')} size="large" isOpen onOpenChange={(isOpen) => (isOpen ? undefined : close())}>
      <p className={styles.muted}>{t('readThrough.dialog.privacy', { productName: branding.productName })}</p>
      {!supported ? <p role="alert">{t('readThrough.problems.unsupported')}</p> : null}
      {supported && voices.length === 0 ? (
        <>
          <p role="alert">{t('readThrough.install.none')}</p>
          {hints}
        </>
      ) : null}
      {supported && voices.length > 0 && assignment.foreign ? (
        <>
          <p role="alert">{t('readThrough.install.foreign', { language: t(`scriptLanguage.${language}`) })}</p>
          {hints}
        </>
      ) : null}
      {voices.length > 0 ? (
        <section aria-label={t('readThrough.dialog.voices')}>
          <h3 className={styles.sectionTitle}>{t('readThrough.dialog.voices')}</h3>
          <ul className={styles.voiceList}>
            {row(null, t('readThrough.narrator'))}
            {cueNames.map((name) => row(name, name))}
          </ul>
          {cueNames.length === 0 ? <p className={styles.muted}>{t('readThrough.dialog.noCharacters')}</p> : null}
        </section>
      ) : null}
      <section aria-label={t('readThrough.dialog.read')}>
        <h3 className={styles.sectionTitle}>{t('readThrough.dialog.read')}</h3>
        {checkbox('readThrough.headings', t('readThrough.dialog.headings'))}
        {checkbox('readThrough.action', t('readThrough.dialog.action'))}
        {checkbox('readThrough.parentheticals', t('readThrough.dialog.parentheticals'))}
        {checkbox('readThrough.transitions', t('readThrough.dialog.transitions'))}
        <p className={styles.muted}>{t('readThrough.dialog.readHint')}</p>
        <RateSelect store={store} />
      </section>
      <DialogActions>
        <Button variant="primary" onPress={close}>
          {t('readThrough.dialog.done')}
        </Button>
      </DialogActions>
    </Dialog>
  );
}
