import { describe, expect, it, vi } from 'vitest';
import { normalizeSettings } from '../app/settings';
import type { Stores } from '../shell/services';
import { createWorkspaceStore, type WorkspaceStorage } from '../documents/workspaceStore';
import type { PaletteContext } from '../palette/groups';
import { createSettingsStore } from '../shell/settingsStore';
import { dialogueGroup, readThroughGroup, writingAidsGroup } from './palette';
import { createReadThroughStore } from './readThrough/readThroughStore';
import { standbyEngine } from './readThrough/speechEngine';
import { createSprint } from './sprints/sprints';

function contextWith(selection = false) {
  const settings = createSettingsStore({ setSetting: () => Promise.resolve() }, normalizeSettings({}, 1440), { warn: () => undefined });
  const workspace = createWorkspaceStore({} as WorkspaceStorage);
  const readThrough = createReadThroughStore({
    engine: standbyEngine(),
    steps: () => [],
    hasSelection: () => selection,
    options: () => ({ headings: true, action: true, parentheticals: false, transitions: false }),
    rate: () => 1,
    voice: () => null,
    sample: () => '',
    onStep: () => undefined,
  });
  const session = {
    documentId: 'd1',
    flush: vi.fn(async () => undefined),
    hasUnsavedChanges: () => false,
    readThrough,
    store: { getState: () => ({ index: { characters: [{ name: 'ANNA' }, { name: 'BEN' }] } }) },
  };
  workspace.setState({ projectId: 'p1', session });
  const context = {
    stores: { settings, workspace } as unknown as Stores,
    t: (key: string, options?: Record<string, unknown>) => (options?.name ? `${key}:${String(options.name)}` : key),
    shortcut: () => 'Strg+Umschalt+R',
  } as unknown as PaletteContext;
  return { context, settings, workspace, readThrough };
}

const labels = (context: PaletteContext, group = writingAidsGroup) => group.entries.flatMap((source) => source(context)).map((entry) => entry.label);
const run = (context: PaletteContext, id: string, group = writingAidsGroup) => {
  const entry = group.entries.flatMap((source) => source(context)).find((candidate) => candidate.id === id)!;
  if (entry.action.kind !== 'navigate') entry.action.run();
};

describe('the writing aids in the palette', () => {
  it('switches typewriter mode, sprints and highlights by their state', () => {
    const { context, settings, workspace } = contextWith();
    expect(labels(context)).toEqual([
      'goals.palette',
      'writingProof.palette.open',
      'writingAids.typewriter.on',
      'writingAids.sprint.palette.start',
      'writingAids.highlight.palette:ANNA',
      'writingAids.highlight.palette:BEN',
    ]);
    run(context, 'writingAids:typewriter');
    run(context, 'writingAids:highlight:BEN');
    workspace.getState().setSprint(createSprint(Date.now(), 25));
    expect(settings.getState().settings['editor.typewriter']).toBe(true);
    expect(labels(context)).toEqual([
      'goals.palette',
      'writingProof.palette.open',
      'writingAids.typewriter.off',
      'writingAids.sprint.palette.show',
      'writingAids.sprint.palette.stop',
      'writingAids.highlight.palette:ANNA',
      'writingAids.highlight.paletteOff:BEN',
      'writingAids.highlight.clear',
    ]);
    run(context, 'writingAids:sprintStop');
    expect(workspace.getState()).toMatchObject({ sprint: null, sprintDialog: 'summary' });
    run(context, 'writingAids:clear');
    expect(workspace.getState().highlights.characters).toEqual([]);
    workspace.getState().setFocusMode(true);
    run(context, 'writingProof:open');
    expect(workspace.getState()).toMatchObject({ focusMode: false, proofDialog: true });
    run(context, 'goals:open');
    expect(workspace.getState().goalsDialog).toBe(true);
  });

  it('offers the selection only with one, pause and stop only while reading, and opens the tuner', () => {
    const plain = contextWith(false);
    expect(labels(plain.context, readThroughGroup)).toEqual(['readThrough.palette.fromCursor', 'readThrough.palette.fromScene', 'readThrough.palette.voices']);
    const selected = contextWith(true);
    expect(labels(selected.context, readThroughGroup)).toContain('readThrough.palette.selection');
    run(plain.context, 'dialogue:tuner', dialogueGroup);
    expect(plain.workspace.getState().dialogueTuner).toBe('');
    run(plain.context, 'read:voices', readThroughGroup);
    expect(plain.readThrough.getState().voicesOpen).toBe(true);
  });
});
