// @vitest-environment jsdom
import { act } from 'react';
import * as Y from 'yjs';
import { createStore } from 'zustand/vanilla';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { frameHarness, render, settle, stubMatchMedia, type Rendered } from '../../app/testSupport';
import { typeText } from '../../shell/testing/fields';
import { createContent, createElement } from '../../screenplay/content';
import type { ScriptElement } from '../../screenplay/contentSchema';
import { indexContent } from '../../screenplay/sceneIndex';
import type { OpenDocumentFields } from '../../documents/openDocument';
import { addShot, readShots, updateShot } from './shots';
import { ShotsView } from './ShotsView';

let view: Rendered | null = null;
afterEach(async () => {
  await view?.unmount();
  view = null;
});

function script() {
  const content = createContent('Hafen', 'de', 'screenplay-a4');
  const element = (type: string, text: string) => createElement(type as 'action', text) as ScriptElement;
  content.elements = [element('scene_heading', 'INT. KÜCHE – NACHT'), element('action', 'Regen.'), element('scene_heading', 'EXT. HOF – TAG')];
  return content;
}

/** The shots view over a registered session of a two-scene script; `seed` writes shots first. */
async function show(seed: (doc: Y.Doc, sceneIds: string[]) => void = () => undefined) {
  stubMatchMedia();
  const content = script();
  const index = indexContent(content);
  const doc = new Y.Doc();
  seed(doc, index.scenes.map((scene) => scene.id));
  const harness = await frameHarness();
  const store = createStore<OpenDocumentFields>(() => ({ index, activeSceneId: null, current: null, currentPage: 1, meta: content.meta }));
  harness.stores.workspace.getState().registerSession({ documentId: 'd1', flush: async () => undefined, hasUnsavedChanges: () => false, doc, store } as never);
  const onOpenScene = vi.fn();
  view = await render(harness.wrap(<ShotsView projectId="p1" documentId="d1" onOpenScene={onOpenScene} />));
  await settle(4);
  return { doc, sceneIds: index.scenes.map((scene) => scene.id), onOpenScene };
}

const facts = () => document.querySelector('[data-testid="shots-facts"]')?.textContent;
const scene = (number: number) => document.querySelector<HTMLElement>(`section[aria-label="Einstellungen von Szene ${number}"]`)!;
const pressButton = async (root: ParentNode, name: string) => {
  const button = [...root.querySelectorAll<HTMLButtonElement>('button')].find((node) => node.getAttribute('aria-label') === name || node.textContent?.trim() === name);
  expect(button, name).toBeDefined();
  await act(async () => button!.click());
  await settle(2);
};

describe('the shots view', () => {
  it('lists each scene with its shots in order, numbered within the scene, and a frame drawn from the sketch', async () => {
    await show((doc, [first]) => {
      addShot(doc, 'a', first!, null);
      addShot(doc, 'b', first!, 'a');
      updateShot(doc, 'a', { description: 'Totale über den Hof', size: 'wide' });
      updateShot(doc, 'b', { description: 'Anna am Fenster' });
      doc.getMap('sketches').set('k', new Y.Map());
      updateShot(doc, 'b', { sketch: 'k' } as never);
    });
    expect(facts()).toBe('2 Einstellungen in 2 Szenen');
    const rows = [...scene(1).querySelectorAll<HTMLTextAreaElement>('textarea')].map((field) => field.value);
    expect(rows).toEqual(['Totale über den Hof', 'Anna am Fenster']);
    expect(scene(1).textContent).toContain('2 Einstellungen');
    expect(scene(2).textContent).toContain('Noch keine Einstellungen.');
    expect(scene(1).querySelector('button[aria-label="Bild von Einstellung 1/2"]')).not.toBeNull();
  });

  it("adds a shot after the scene's last one and writes what is typed into its description", async () => {
    const { doc, sceneIds } = await show((doc, [first]) => void addShot(doc, 'a', first!, null));
    await pressButton(scene(1), 'Einstellung zu Szene 1');
    await settle(2);
    expect(facts()).toBe('2 Einstellungen in 2 Szenen');
    const added = readShots(doc).find((shot) => shot.id !== 'a')!;
    expect(added.scene).toBe(sceneIds[0]);
    expect(added.position > readShots(doc).find((shot) => shot.id === 'a')!.position).toBe(true);
    const fields = scene(1).querySelectorAll<HTMLTextAreaElement>('textarea');
    await typeText(fields[1]!, 'Detail: die Hand');
    // The field writes its draft while typing goes on, at most every 300 ms.
    await vi.waitFor(() => expect(readShots(doc).find((shot) => shot.id === added.id)?.description).toBe('Detail: die Hand'), { timeout: 5000 });
  });

  it("leaves for the script at a scene through the scene's button", async () => {
    const { sceneIds, onOpenScene } = await show();
    await pressButton(scene(2), 'Szene 2 im Drehbuch öffnen');
    expect(onOpenScene).toHaveBeenCalledWith(sceneIds[1]);
  });
});
