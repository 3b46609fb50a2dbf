import { describe, expect, it } from 'vitest';
import { createStore } from 'zustand/vanilla';
import type { WorkspaceState } from '../../documents/workspaceStore';
import { normalizeSettings } from '../../app/settings';
import { createSettingsStore } from '../../shell/settingsStore';
import type { SprintSummary } from '../sprintHistory';
import {
  addToSprint,
  clockText,
  createSprint,
  insertSummary,
  parseSprintMinutes,
  sprintEnd,
  sprintFinished,
  sprintPace,
  sprintPagesText,
  sprintProgress,
  sprintRemaining,
  sprintSummary,
} from './sprints';
import { startSprint, stopSprint } from './sprintControl';

const t0 = 1_700_000_000_000;

describe('sprint arithmetic', () => {
  it.each<[number, number]>([
    [4, 5],
    [5, 5],
    [25.4, 25],
    [89.5, 90],
    [91, 90],
    [-3, 5],
  ])('a requested length of %s runs %s minutes', (asked, minutes) => {
    expect(createSprint(t0, asked)).toEqual({ startedAt: t0, minutes, words: 0, eighths: 0 });
  });

  it('ends, finishes and counts down at the end instant', () => {
    const sprint = createSprint(t0, 25);
    expect(sprintEnd(sprint)).toBe(t0 + 1_500_000);
    expect(sprintFinished(sprint, t0 + 1_499_999)).toBe(false);
    expect(sprintFinished(sprint, t0 + 1_500_000)).toBe(true);
    expect(sprintRemaining(sprint, t0 + 1_600_000)).toBe(0);
    expect(sprintProgress(sprint, t0 - 10)).toBe(0);
    expect(sprintProgress(sprint, t0 + 750_000)).toBe(0.5);
    expect(sprintProgress(sprint, t0 + 9_999_999)).toBe(1);
  });

  it('adds words and eighths, keeping the same sprint for nothing', () => {
    const sprint = createSprint(t0, 25);
    expect(addToSprint(sprint, 0, 0)).toBe(sprint);
    expect(addToSprint(addToSprint(sprint, 10, 1), -30, -3)).toMatchObject({ words: -20, eighths: -2 });
  });

  it.each<[number, number]>([
    [90_000, 90],
    [-5000, 0],
    [1_500_000, 1500],
    [9_000_000, 1500],
    [499, 0],
    [500, 1],
  ])('a summary at %s ms after the start ran %s seconds', (after, seconds) => {
    expect(sprintSummary({ ...createSprint(t0, 25), words: 7 }, t0 + after)).toEqual({ startedAt: t0, minutes: 25, seconds, words: 7, eighths: 0 });
  });

  it.each<[number, number, number]>([
    [90, 300, 200],
    [45, 300, 0],
    [59, 300, 0],
    [60, 0, 0],
    [60, -12, -12],
    [5400, 1000, 11],
  ])('%s seconds with %s words give a pace of %s', (seconds, words, pace) => {
    expect(sprintPace({ seconds, words }) + 0).toBe(pace);
  });

  it.each<[number, string]>([
    [1, '0:01'],
    [0, '0:00'],
    [-50, '0:00'],
    [7000, '0:07'],
    [1_500_000, '25:00'],
    [5_400_000, '90:00'],
    [59_001, '1:00'],
  ])('the clock of %s ms shows %s', (ms, text) => {
    expect(clockText(ms)).toBe(text);
  });

  it.each<[number, string]>([
    [0, '0'],
    [3, '3/8'],
    [8, '1'],
    [13, '1 5/8'],
    [-3, '\u22123/8'],
    [-13, '\u22121 5/8'],
  ])('%s eighths are %s pages', (eighths, text) => {
    expect(sprintPagesText(eighths)).toBe(text);
  });

  it.each<[string, number | null]>([
    ['4', null],
    ['5', 5],
    ['025', 25],
    [' 90 ', 90],
    ['91', null],
    ['', null],
    ['2.5', null],
    ['x', null],
  ])('the length %j is %s', (text, minutes) => {
    expect(parseSprintMinutes(text)).toBe(minutes);
  });

  it('keeps the 20 newest summaries, newest first', () => {
    const summary = (startedAt: number): SprintSummary => ({ startedAt, minutes: 5, seconds: 300, words: 1, eighths: 0 });
    let history: SprintSummary[] = [];
    for (let i = 1; i <= 21; i += 1) history = insertSummary(history, summary(i));
    expect(history).toHaveLength(20);
    expect(history[0]!.startedAt).toBe(21);
    expect(history.at(-1)!.startedAt).toBe(2);
  });
});

describe('starting and stopping', () => {
  function stores() {
    const settings = createSettingsStore({ setSetting: () => Promise.resolve() }, normalizeSettings({}, 1440), { warn: () => undefined });
    const workspace = createStore<Pick<WorkspaceState, 'sprint' | 'sprintDialog' | 'setSprint' | 'setSprintDialog'>>()((set) => ({
      sprint: null,
      sprintDialog: null,
      setSprint: (sprint) => set({ sprint }),
      setSprintDialog: (sprintDialog) => set({ sprintDialog }),
    }));
    return { settings, workspace: workspace as never as import('zustand/vanilla').StoreApi<WorkspaceState> };
  }

  it('remembers the length, stores the summary and opens it', () => {
    const held = stores();
    startSprint(held, 90, t0);
    expect(held.settings.getState().settings['sprints.minutes']).toBe(90);
    held.workspace.getState().setSprint(addToSprint(held.workspace.getState().sprint as never, 120, 4));
    stopSprint(held, t0 + 90_000);
    expect(held.workspace.getState().sprint).toBeNull();
    expect(held.workspace.getState().sprintDialog).toBe('summary');
    expect(held.settings.getState().settings['sprints.history']).toEqual([{ startedAt: t0, minutes: 90, seconds: 90, words: 120, eighths: 4 }]);
    stopSprint(held, t0 + 100_000);
    expect(held.settings.getState().settings['sprints.history']).toHaveLength(1);
  });
});
