/**
 * A stripboard with one shooting day holding scene 1, a camera contact and a cast contact playing
 * MIA, mounted in the frame with a memory store; and the few steps the dialog tests take on it.
 */
import { act } from 'react';
import { expect } from 'vitest';
import { fakePlatform, frameHarness, render, settle, type Rendered } from '../../app/testSupport';
import { MemoryYStorage } from '../../documents/memoryYStorage';
import { withProjectDoc } from '../../documents/projectDoc';
import type { SaveFileRequest } from '../../shell/platformAdapter';
import type { StorageAdapter } from '../../shell/storageAdapter';
import type * as Y from 'yjs';
import type { AccountStatus } from '../../account/records';
import type { Language } from '../../i18n/textService';
import type { ScriptLanguage } from '../../screenplay/contentSchema';
import type { TeamService } from '../../sendouts/teamService';
import type { AvailabilityService } from '../availability/availabilityService';
import type { BoardScript } from '../schedule/board';
import { addContact, setContactRoles } from '../contacts/contacts';
import { editSchedule, readLabor, readSchedule, sceneKey } from '../schedule/schedule';
import { StripboardView } from '../schedule/StripboardView';
import '../register';
import '../../app/schedule';

const scene = (id: string, characters: string[]) =>
  ({ id, number: id, heading: { prefix: 'INNEN', setting: 'interior', location: 'KÜCHE', time: 'TAG', timeCategory: 'day' }, eighths: 8, characters, meta: undefined, tags: [] }) as never;
const scripts: BoardScript[] = [
  {
    documentId: 'doc1',
    documentPart: 'doc1',
    mark: '',
    index: { scenes: [scene('1', ['MIA']), scene('2', [])], characters: [{ name: 'MIA', cueCount: 1, sceneCount: 1, dialogueWords: 3, firstSceneId: '1', lastSceneId: '1' }] },
  },
];

export const state: { view: Rendered | null; storage: MemoryYStorage; saved: SaveFileRequest[] } = { view: null, storage: new MemoryYStorage(), saved: [] };

/**
 * One shooting day holding scene 1, with a crew contact and a cast contact playing MIA; `prepare`
 * changes the project document further, `availability` stands in for the service's requests,
 * `team` for the team service,
 * `cloudRole` makes it a cloud project with that right; `language` is the interface's (German
 * unless given), `scriptLanguage` the screenplay's.
 */
export async function mount(
  options: {
    prepare?: (doc: Y.Doc) => void;
    availability?: AvailabilityService;
    team?: TeamService;
    status?: AccountStatus;
    cloudRole?: string;
    language?: Language;
    scriptLanguage?: ScriptLanguage;
  } = {},
) {
  state.storage = new MemoryYStorage();
  state.saved = [];
  await withProjectDoc(state.storage, 'p1', (doc) => {
    editSchedule(doc, [sceneKey('doc1', '1'), sceneKey('doc1', '2')], { kind: 'addDay', after: sceneKey('doc1', '1'), id: 'day:one' });
    addContact(doc, 'Kim', 'camera');
    setContactRoles(doc, addContact(doc, 'Mia', 'cast')!, ['MIA']);
    options.prepare?.(doc);
  });
  const platform = fakePlatform({
    saveFile: async (request: SaveFileRequest) => {
      state.saved.push(request);
      return { saved: true as const, fileName: request.suggestedName };
    },
  });
  const harness = await frameHarness({ storage: state.storage as unknown as StorageAdapter, platform, availability: options.availability, team: options.team, status: options.status, language: options.language });
  if (options.cloudRole !== undefined) harness.stores.workspace.getState().setCloudRole(options.cloudRole);
  state.view = await render(harness.wrap(<StripboardView projectId="p1" scripts={scripts} projectTitle="Film" language={options.scriptLanguage ?? 'de'} formatProfile="screenplay-a4" onOpenScene={() => undefined} />));
  await settle();
}

export const button = (label: string) => [...document.querySelectorAll<HTMLButtonElement>('button')].find((node) => node.textContent === label || node.getAttribute('aria-label') === label);
export const press = async (label: string) => {
  const node = button(label);
  expect(node, label).toBeDefined();
  await act(async () => node!.click());
  await settle();
};
export const field = (label: string) => {
  const node = [...document.querySelectorAll<HTMLInputElement>('[role="dialog"] label')].find((candidate) => candidate.textContent === label)?.querySelector('input');
  expect(node, label).toBeTruthy();
  return node!;
};
/** Types into a field and leaves it, as the commit on leaving wants. */
export async function type(input: HTMLInputElement, text: string) {
  await act(async () => {
    input.focus();
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await act(async () => input.blur());
  await settle();
}
export const text = (testId: string) => document.querySelector(`[data-testid="${testId}"]`)?.textContent ?? null;
export const dialogText = () => document.querySelector('[role="dialog"]')?.textContent ?? '';
export const stored = () => withProjectDoc(state.storage, 'p1', (doc) => ({ labor: readLabor(doc), schedule: readSchedule(doc) }));

export async function unmount() {
  await state.view?.unmount();
  state.view = null;
}
