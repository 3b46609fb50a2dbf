// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { frameHarness, render, settle, settleUntil, stubMatchMedia, type Harness, type Rendered } from '../app/testSupport';
import type { ImportResult } from '../import/frame';
import { createContent, createElement, parseContent } from '../screenplay/content';
import type { ProjectStructure, SeasonEntry } from '../shell/records';
import { ImportEpisodesDialog } from './ImportEpisodesDialog';
import { readFileSync } from 'node:fs';
import * as Y from 'yjs';
import { readRoleProfiles } from '../material/roles';
import { readSketches } from '../material/sketchStore';
import { base64ToBytes } from '../shell/base64';
import { importedEpisodes } from '../import/importedInputs';

beforeAll(stubMatchMedia);

function script(title: string, line: string) {
  const content = createContent(title, 'en', 'screenplay-us-letter');
  content.elements = [createElement('scene_heading', 'INT. HALL - DAY'), createElement('action', line)];
  return content;
}

describe('the episodes of an imported file', () => {
  const choices = { seriesTitle: 'Nachtzug', episodeTitle: '  Der Anfang ', language: 'de' as const, format: 'screenplay-a4' as const };
  it.each([
    ['one script takes the trimmed title field', { document: script('', 'Eins.'), warnings: [] }, ['Der Anfang'], ['Nachtzug – Der Anfang']],
    [
      'several keep their own titles, an untitled one is named after the series alone',
      { document: script('', ''), warnings: [], parts: [{ title: 'Pilot', document: script('', 'A.') }, { title: '', document: script('', 'B.') }] },
      ['Pilot', ''],
      ['Nachtzug – Pilot', 'Nachtzug'],
    ],
  ] as [string, ImportResult, string[], string[]][])('%s', (_name, result, titles, scriptTitles) => {
    const episodes = importedEpisodes(result, choices);
    expect(episodes.map((episode) => episode.title)).toEqual(titles);
    const contents = episodes.map((episode) => {
      const parsed = parseContent(episode.document.contentJson);
      if (!parsed.ok) throw new Error('unreadable');
      return parsed.document;
    });
    expect(contents.map((content) => content.meta.titlePage.title)).toEqual(scriptTitles);
    expect(contents.every((content) => content.meta.language === 'de' && content.meta.formatProfile === 'screenplay-a4')).toBe(true);
    expect(episodes.map((episode) => episode.document.key)).toEqual(titles.map(() => 'episode'));
  });

  it('keeps a title page title the file brings', () => {
    const [episode] = importedEpisodes({ document: script('Eigener Titel', 'X.'), warnings: [] }, choices);
    const parsed = parseContent(episode!.document.contentJson);
    expect(parsed.ok && parsed.document.meta.titlePage.title).toBe('Eigener Titel');
  });
});

describe('the episode import dialog', () => {
  const seasons: SeasonEntry[] = [
    { id: 's1', number: 1, title: '', episodes: [] },
    { id: 's2', number: 2, title: 'Finale', episodes: [] },
  ] as never;
  const file = { fileName: 'pilot_folge.fountain', data: new TextEncoder().encode('INT. KÜCHE – NACHT\n\nAnna kocht.\n\nANNA\nHallo.\n') };
  let harness: Harness;
  let view: Rendered | null = null;
  afterEach(async () => {
    await view?.unmount();
    view = null;
  });

  const structureWith = (seasonId: string, documentId: string): ProjectStructure =>
    ({ id: 'p1', seasons: seasons.map((season) => (season.id === seasonId ? { ...season, episodes: [{ id: `e-${documentId}`, number: 1, title: '', documentId }] } : season)) }) as never;

  async function open(addEpisode: (seasonId: string, title: string) => Promise<ProjectStructure>, chosen = file) {
    harness = await frameHarness({ settings: { 'proof.tracking': true } });
    harness.stores.workspace.setState({ addEpisode: vi.fn(addEpisode) as never });
    const onImported = vi.fn();
    const onClose = vi.fn();
    view = await render(
      harness.wrap(<ImportEpisodesDialog file={chosen} seriesTitle="Nachtzug" seasons={seasons} pageFormat={null} onClose={onClose} onImported={onImported} />),
    );
    // The readers load with the first read.
    await settleUntil(() => document.querySelector('[data-testid="import-found"]') !== null);
    return { onImported, onClose, dialog: document.querySelector('[role="dialog"]')! };
  }
  const button = (dialog: Element, label: string) => [...dialog.querySelectorAll('button')].find((b) => b.textContent?.trim() === label)!;

  it('adds the script at the end of the last season by default, or of the chosen one, and records its text', async () => {
    const { dialog, onImported } = await open(async (seasonId) => structureWith(seasonId, 'd9'));
    expect(dialog.querySelector('[data-testid="import-found"]')?.textContent).toBe('1 Szene · 1 Figur · etwa 1 Seite');
    expect((dialog.querySelector('input') as HTMLInputElement).value).toBe('pilot folge');
    expect(dialog.textContent).toContain('Die Folge kommt ans Ende von Finale.');
    const seasonOne = [...dialog.querySelectorAll<HTMLElement>('[role="radio"]')].find((segment) => segment.textContent === 'Staffel 1')!;
    await act(async () => seasonOne.click());
    expect(dialog.textContent).toContain('Die Folge kommt ans Ende von Staffel 1.');
    await act(async () => button(dialog, 'Als Folge hinzufügen').click());
    await settle(4);
    const addEpisode = harness.stores.workspace.getState().addEpisode as ReturnType<typeof vi.fn>;
    expect(addEpisode).toHaveBeenCalledTimes(1);
    expect(addEpisode.mock.calls[0]!.slice(0, 2)).toEqual(['s1', 'pilot folge']);
    expect(onImported).toHaveBeenCalledWith(structureWith('s1', 'd9'));
    const record = harness.stores.settings.getState().settings['proof.record'] as Record<string, unknown>;
    expect(JSON.stringify(record)).toContain('p1/d9');
  });

  it("stores a file's material with its first episode, in the same call", async () => {
    const celtx = { fileName: 'harbour.celtx', data: new Uint8Array(readFileSync(`${import.meta.dirname}/../import/testing/celtx/harbour.celtx`)) };
    const { dialog, onImported } = await open(async (seasonId) => structureWith(seasonId, 'd9'), celtx);
    await act(async () => button(dialog, 'Als 3 Folgen hinzufügen').click());
    await settle(4);
    const addEpisode = harness.stores.workspace.getState().addEpisode as ReturnType<typeof vi.fn>;
    expect(addEpisode.mock.calls.map((call) => [call[1], typeof call[3]])).toEqual([['Harbour', 'string'], ['Quay', 'undefined'], ['Radio', 'undefined']]);
    const material = new Y.Doc();
    Y.applyUpdate(material, base64ToBytes(addEpisode.mock.calls[0]![3] as string));
    expect([...readRoleProfiles(material).keys()]).toContain('NOAH');
    expect(readSketches(material).map((sketch) => sketch.name)).toEqual(['Map']);
    expect(onImported).toHaveBeenCalled();
  });

  it('shows a failed addition in the dialog and stays open', async () => {
    const { dialog, onImported } = await open(async () => {
      throw new Error('Speicherfehler: voll');
    });
    await act(async () => button(dialog, 'Als Folge hinzufügen').click());
    await settle(4);
    expect(dialog.querySelector('[role="alert"]')?.textContent).toMatch(/^Das hat nicht geklappt: .*voll/);
    expect(onImported).not.toHaveBeenCalled();
    expect(button(dialog, 'Als Folge hinzufügen').disabled).toBe(false);
  });
});
