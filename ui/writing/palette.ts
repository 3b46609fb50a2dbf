/**
 * The writing aids' groups of the command palette: reading aloud, the table read, the dialogue tuner, and the
 * writing aids (goals, the writing proof, typewriter mode, sprints, character highlights).
 */
import type { GroupSource, PaletteContext, PaletteEntry } from '../palette/types';
import { highlightsOf, toggleHighlight } from '../screenplay/highlights';
import { inScriptView, readThroughOf, startReading, tableReadOf } from './readThrough/readControl';
import { stopSprint } from './sprints/sprintControl';
import { asSprint } from './sprints/sprints';

const sessionOf = (context: PaletteContext) => context.stores.workspace.getState().session as
  | (Record<string, unknown> & { store?: { getState(): { index: { characters: { name: string }[] } } } })
  | null;

const readThroughEntries = (context: PaletteContext): PaletteEntry[] => {
  const { t, stores } = context;
  const session = sessionOf(context);
  const store = readThroughOf(session);
  if (store === null) return [];
  const { status } = store.getState();
  const moving = status === 'playing' || status === 'paused';
  const keywords = t('readThrough.palette.keywords');
  const start = (id: string, label: string, from: 'cursor' | 'scene' | 'selection', shortcut?: string): PaletteEntry => ({
    id,
    label,
    keywords,
    ...(shortcut ? { shortcut } : {}),
    action: { kind: 'later', run: () => startReading(stores.workspace, session, from) },
  });
  const entries = [
    start('read:cursor', t('readThrough.palette.fromCursor'), 'cursor', context.shortcut('app.readThrough')),
    start('read:scene', t('readThrough.palette.fromScene'), 'scene'),
  ];
  if (store.getState().hasSelection()) entries.push(start('read:selection', t('readThrough.palette.selection'), 'selection'));
  if (moving) {
    entries.push(
      { id: 'read:pause', label: t(status === 'playing' ? 'readThrough.palette.pause' : 'readThrough.palette.resume'), keywords, action: { kind: 'later', run: () => store.getState().toggle() } },
      { id: 'read:stop', label: t('readThrough.palette.stop'), keywords, action: { kind: 'later', focus: true, run: () => store.getState().stop() } },
    );
  }
  entries.push({ id: 'read:voices', label: t('readThrough.palette.voices'), keywords, action: { kind: 'later', run: () => store.getState().setVoicesOpen(true) } });
  return entries;
};

const tableReadEntries = (context: PaletteContext): PaletteEntry[] => {
  const { t, stores } = context;
  const store = tableReadOf(sessionOf(context));
  if (store === null) return [];
  const { reading, joined, leading, mine, sent, mayTakeOver } = store.getState();
  const keywords = t('tableRead.palette.keywords');
  const entry = (id: string, label: string, run: () => void): PaletteEntry => ({ id: `tableRead:${id}`, label, keywords, action: { kind: 'later', run } });
  const act = () => store.getState();
  const entries = [entry('open', t('tableRead.palette.open'), () => inScriptView(stores.workspace, () => act().setDialogOpen(true)))];
  if (reading !== null && !joined) entries.push(entry('join', t('tableRead.palette.join'), () => inScriptView(stores.workspace, () => act().join())));
  if (reading !== null && mine && !sent && !reading.paused) entries.push(entry('next', t('tableRead.palette.next'), () => act().next()));
  if (reading !== null && leading) entries.push(entry('pause', t(reading.paused ? 'tableRead.palette.resume' : 'tableRead.palette.pause'), () => act().togglePause()));
  if (mayTakeOver) entries.push(entry('takeOver', t('tableRead.palette.takeOver'), () => act().takeOver()));
  if (joined && !leading) entries.push(entry('leave', t('tableRead.palette.leave'), () => act().leave()));
  if (leading || mayTakeOver) entries.push(entry('stop', t('tableRead.palette.stop'), () => act().stop()));
  return entries;
};

const tunerEntries = (context: PaletteContext): PaletteEntry[] =>
  sessionOf(context) === null
    ? []
    : [
        {
          id: 'dialogue:tuner',
          label: context.t('dialogue.palette.tuner'),
          keywords: context.t('dialogue.palette.tunerKeywords'),
          action: { kind: 'later', run: () => context.stores.workspace.getState().setDialogueTuner('') },
        },
      ];

const writingAidEntries = (context: PaletteContext): PaletteEntry[] => {
  const { t, stores } = context;
  const session = sessionOf(context);
  if (session === null) return [];
  const workspace = stores.workspace.getState();
  const { settings, set } = stores.settings.getState();
  const sprint = asSprint(workspace.sprint);
  const typewriter = settings['editor.typewriter'];
  const entries: PaletteEntry[] = [
    { id: 'goals:open', label: t('goals.palette'), keywords: t('goals.paletteKeywords'), action: { kind: 'later', run: () => stores.workspace.getState().setGoalsDialog(true) } },
    {
      id: 'writingProof:open',
      label: t('writingProof.palette.open'),
      keywords: t('writingProof.palette.keywords'),
      action: {
        kind: 'later',
        run: () => {
          stores.workspace.getState().setFocusMode(false);
          stores.workspace.getState().setProofDialog(true);
        },
      },
    },
    {
      id: 'writingAids:typewriter',
      label: t(typewriter ? 'writingAids.typewriter.off' : 'writingAids.typewriter.on'),
      keywords: t('writingAids.typewriter.keywords'),
      action: { kind: 'later', focus: true, run: () => set('editor.typewriter', !typewriter) },
    },
    {
      id: 'writingAids:sprint',
      label: t(sprint === null ? 'writingAids.sprint.palette.start' : 'writingAids.sprint.palette.show'),
      keywords: t('writingAids.sprint.palette.keywords'),
      action: { kind: 'later', run: () => stores.workspace.getState().setSprintDialog('start') },
    },
  ];
  if (sprint !== null) {
    entries.push({ id: 'writingAids:sprintStop', label: t('writingAids.sprint.palette.stop'), keywords: t('writingAids.sprint.palette.keywords'), action: { kind: 'later', run: () => stopSprint(stores) } });
  }
  const projectId = workspace.projectId;
  const marked = highlightsOf(workspace.highlights, projectId);
  if (projectId !== null) {
    for (const { name } of session.store?.getState().index.characters ?? []) {
      const on = marked.some((character) => character.name === name);
      entries.push({
        id: `writingAids:highlight:${name}`,
        label: t(on ? 'writingAids.highlight.paletteOff' : 'writingAids.highlight.palette', { name }),
        keywords: t('writingAids.highlight.keywords'),
        action: { kind: 'later', run: () => stores.workspace.getState().setHighlights(toggleHighlight(stores.workspace.getState().highlights, projectId, name)) },
      });
    }
  }
  if (marked.length > 0) {
    entries.push({ id: 'writingAids:clear', label: t('writingAids.highlight.clear'), action: { kind: 'later', run: () => stores.workspace.getState().setHighlights({ projectId, characters: [] }) } });
  }
  return entries;
};

export const readThroughGroup: GroupSource = { title: ({ t }) => t('readThrough.palette.group'), entries: [readThroughEntries] };
export const tableReadGroup: GroupSource = { title: ({ t }) => t('tableRead.palette.group'), entries: [tableReadEntries] };
export const dialogueGroup: GroupSource = { title: ({ t }) => t('dialogue.tuner.title'), entries: [tunerEntries] };
export const writingAidsGroup: GroupSource = { title: ({ t }) => t('writingAids.palette.group'), entries: [writingAidEntries] };
