// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { fakePlatform, frameHarness, render, settle, stubMatchMedia, type Rendered } from '../../app/testSupport';
import { MemoryYStorage } from '../../documents/memoryYStorage';
import { createContent, createElement } from '../../screenplay/content';
import type { ScriptElement } from '../../screenplay/contentSchema';
import { indexContent } from '../../screenplay/sceneIndex';
import type { SaveFileRequest } from '../../shell/platformAdapter';
import { ReportsDialog } from './ReportsDialog';

let view: Rendered | null = null;
afterEach(async () => {
  await view?.unmount();
  view = null;
});

function script() {
  const content = createContent('Nachtzug', 'de', 'screenplay-a4');
  const element = (type: string, text: string) => createElement(type as 'action', text) as ScriptElement;
  content.elements = [
    element('scene_heading', 'INT. KÜCHE – NACHT'),
    element('character', 'ANNA'),
    element('dialogue', 'Hallo.'),
    element('scene_heading', 'EXT. HOF – TAG'),
    element('character', 'BEN'),
    element('dialogue', 'Still.'),
    element('character', 'ANNA'),
    element('dialogue', 'Komm.'),
  ];
  return indexContent(content);
}

async function show(saving: (request: SaveFileRequest) => Promise<{ saved: true; fileName: string } | { saved: false }>) {
  stubMatchMedia();
  const saved: SaveFileRequest[] = [];
  const platform = fakePlatform({
    saveFile: async (request: SaveFileRequest) => {
      saved.push(request);
      return saving(request);
    },
  });
  const harness = await frameHarness({ storage: new MemoryYStorage() as never, platform });
  view = await render(
    harness.wrap(<ReportsDialog initial="scenes" title="Nachtzug" source={script()} language="de" formatProfile="screenplay-a4" projectId="p1" actors={new Map()} onClose={() => undefined} />),
  );
  await settle(4);
  return { dialog: document.querySelector<HTMLElement>('[role="dialog"]')!, saved };
}

const press = async (node: HTMLElement | undefined) => {
  expect(node).toBeDefined();
  await act(async () => node!.click());
  await settle(3);
};
const buttonOf = (root: HTMLElement, label: string) => [...root.querySelectorAll<HTMLElement>('button, [role="radio"]')].find((node) => node.textContent?.trim() === label);
const headers = (root: HTMLElement) => [...root.querySelectorAll('thead th')].map((cell) => cell.textContent?.trim());
const rows = (root: HTMLElement) => [...root.querySelectorAll('tbody tr')].map((row) => [...row.querySelectorAll('td, th')].map((cell) => cell.textContent?.trim()));

describe('the reports dialog', () => {
  it('shows the chosen report and switches to another kind', async () => {
    const { dialog } = await show(async (request) => ({ saved: true, fileName: request.suggestedName }));
    expect(dialog.querySelector('table')?.getAttribute('aria-label')).toBe('Szenenliste');
    expect(rows(dialog)).toHaveLength(2);
    await press(buttonOf(dialog, 'Figuren'));
    expect(dialog.querySelector('table')?.getAttribute('aria-label')).toBe('Figuren');
    expect(rows(dialog).map((row) => row.find((cell) => cell === 'ANNA' || cell === 'BEN'))).toEqual(['ANNA', 'BEN']);
    expect(headers(dialog).length).toBeGreaterThan(1);
  });

  it('saves the shown report as a CSV table through the save dialog and says so; a refusal says why', async () => {
    let refuse = false;
    const { dialog, saved } = await show(async (request) => {
      if (refuse) throw new Error('Datenträger voll');
      return { saved: true, fileName: request.suggestedName };
    });
    await press(buttonOf(dialog, 'Figuren'));
    await press(buttonOf(dialog, 'Als Tabelle (CSV)'));
    await settle(3);
    expect(saved).toHaveLength(1);
    expect(saved[0]!.suggestedName).toMatch(/\.csv$/u);
    const lines = new TextDecoder('utf-8', { ignoreBOM: true }).decode(saved[0]!.data).split('\r\n');
    expect(lines[0]!.startsWith('\uFEFF')).toBe(true);
    expect(lines[0]!.split(';').length).toBe(headers(dialog).length);
    expect(lines.some((line) => line.includes('ANNA'))).toBe(true);
    expect(dialog.textContent).toContain(`Gespeichert: ${saved[0]!.suggestedName}`);
    refuse = true;
    await press(buttonOf(dialog, 'Als Tabelle (CSV)'));
    await settle(3);
    expect(dialog.textContent).toContain('Speichern fehlgeschlagen: Datenträger voll');
  });
});
