/**
 * What the writing aids hang on the editor of one open script: the project dictionary sent to
 * the spell-check exemptions, and the session's parts the aids call (the word at the cursor, the
 * element list, the locks of lines, the read-through and the table read). The editor itself feeds
 * the writing log and the sprint, and offers the dialogue lines.
 */
import type { Editor } from '@tiptap/core';
import type { StoreApi } from 'zustand/vanilla';
import type * as Y from 'yjs';
import type { Awareness } from 'y-protocols/awareness';
import type { ScriptLanguage } from '../../screenplay/contentSchema';
import type { ScriptIndex } from '../../screenplay/sceneIndex';
import type { SettingsStore } from '../../shell/settingsStore';
import type { WorkspaceState } from '../../documents/workspaceStore';
import type { AccountStore } from '../../account/accountStore';
import { awarenessOf, onAwarenessChange } from '../../cloud/presence';
import { roleAtLeast } from '../../cloud/roles';
import { newUuidV7 } from '../../screenplay/ids';
import { createTableReadChannel } from '../tableRead/channel';
import { newDeviceSession } from '../tableRead/records';
import { createTableReadStore, type TableReadStore } from '../tableRead/tableReadStore';
import { dictionaryKey, wordAt, wordsOf } from '../../editor/extensions/dictionary';
import { observeCatalog, readCatalog } from '../../production/breakdown/catalog';
import { observeRoleNames, readRoleNames } from '../../material/roles';
import { setReadingElement } from '../../editor/extensions/readThrough';
import { acquireYDoc, yDocState } from '../../documents/documentRegistry';
import { projectDocName } from '../../documents/projectDoc';

const structureDocName = 'structure';
import type { YStorage } from '../../documents/yDocPersistence';
import { elementIdOf, elementNodeText, elementTypeOf, findElementPos, sceneDataOf } from '../../editor/schema/queries';
import { elementAt, elementCount, forEachElement } from '../../editor/schema/elements';
import { lockOf } from '../../editor/locks/plugin';
import { editorCanvas } from '../../editor/pageView/canvas';
import type { LineLock } from '../../editor/locks/records';
import { deShout } from '../readThrough/deShout';
import { createReadThroughStore, type ReadThroughStore } from '../readThrough/readThroughStore';
import { createSpeechEngine, type SpeechEngine } from '../readThrough/speechEngine';
import { buildReadSteps, readRange, sampleText, type ReadElement, type ReadSelection, type ReadStep } from '../readThrough/steps';
import { assignVoices, voiceOf } from '../readThrough/voices';
import { dictionaryWords, normalizeDictionaryWord, observeDictionary } from '../spelling/dictionary';

/** The parts of the session the writing aids add and use. */
export type WritingSession = {
  wordAtCursor(): string | null;
  dialogue?: { setElementText(elementId: string, text: string): unknown };
  editorElements(): { elements: ReadElement[]; selection: ReadSelection };
  readThrough: ReadThroughStore;
  tableRead: TableReadStore;
  /** The lock of a locked line, else undefined. */
  lineLock(elementId: string): LineLock | undefined;
};

export type WritingHookupParts = {
  editor: Editor;
  /** The session object the parts above are added to. */
  session: object;
  projectId: string;
  documentId: string;
  language: () => ScriptLanguage;
  index: () => ScriptIndex;
  settings: SettingsStore;
  workspace: StoreApi<WorkspaceState>;
  storage: YStorage;
  /** The signed-in user; without it nobody is signed in. */
  account?: AccountStore;
  engine?: SpeechEngine;
};

let sharedEngine: SpeechEngine | null = null;
/** WebKit's script message handlers mark the desktop web view. */
const inDesktopWebView = () => typeof (globalThis as { webkit?: { messageHandlers?: unknown } }).webkit?.messageHandlers === 'object';
const defaultEngine = () => (sharedEngine ??= createSpeechEngine(globalThis as never, { allVoicesLocal: inDesktopWebView() }));

export function editorElementsOf(editor: Editor): { elements: ReadElement[]; selection: ReadSelection } {
  const { doc, selection } = editor.state;
  const elements: ReadElement[] = [];
  const starts: number[] = [];
  forEachElement(doc, (node, offset) => {
    const type = elementTypeOf(node);
    if (type === undefined) return;
    const element: ReadElement = { id: elementIdOf(node) ?? '', type, text: elementNodeText(node) };
    if ((type === 'scene_heading' || type === 'page') && sceneDataOf(node)?.omitted === true) element.omitted = true;
    elements.push(element);
    starts.push(offset);
  });
  const position = (pos: number, bias: 'start' | 'end') => {
    let index = 0;
    for (let i = 0; i < starts.length; i += 1) if (starts[i]! <= pos) index = i;
    const start = starts[index] ?? 0;
    const count = elementCount(doc);
    const node = count > 0 ? elementAt(doc, Math.min(index, count - 1)) : null;
    const inside = pos - start - 1;
    if (node === null || inside < 0) return { index, offset: 0 };
    if (inside > node.content.size) {
      // Between two elements: the start of the next one, or the end of this one.
      return bias === 'start' && index + 1 < starts.length ? { index: index + 1, offset: 0 } : { index, offset: elements[index]?.text.length ?? 0 };
    }
    return { index, offset: node.textBetween(0, inside, '\n', '\n').length };
  };
  return { elements, selection: { from: position(selection.from, 'start'), to: position(selection.to, 'end'), empty: selection.empty } };
}

function wordAtCursorOf(editor: Editor): string | null {
  const { selection, doc } = editor.state;
  if (!selection.empty) {
    const text = doc.textBetween(selection.from, selection.to, '\n', '\n');
    return normalizeDictionaryWord(text) === text ? text : null;
  }
  const parent = selection.$head.parent;
  if (!parent.isTextblock) return null;
  const text = parent.textBetween(0, parent.content.size, '\n', '\n');
  const word = wordAt(text, selection.$head.parentOffset);
  return word !== undefined && normalizeDictionaryWord(word) === word ? word : null;
}

function scrollIntoCanvas(editor: Editor, elementId: string): void {
  const pos = findElementPos(editor.state.doc, elementId);
  const dom = pos === undefined ? null : editor.view.nodeDOM(pos);
  const canvas = editorCanvas(editor.view);
  if (!(dom instanceof HTMLElement) || canvas === null) return;
  const box = dom.getBoundingClientRect();
  const frame = canvas.getBoundingClientRect();
  const margin = Math.min(96, frame.height / 6);
  if (box.top >= frame.top + margin && box.bottom <= frame.bottom - margin) return;
  canvas.scrollTop = Math.max(0, canvas.scrollTop + box.top - frame.top - frame.height / 3);
}

export function attachWritingAids(parts: WritingHookupParts): () => void {
  const { editor, settings } = parts;

  // The project dictionary's words and the words of the breakdown elements' and the roles' names
  // are exempt from the spell checker.
  let projectDoc: Y.Doc | null = null;
  let stopDictionary: () => void = () => undefined;
  let sent: string[] | null = null;
  const sendWords = () => {
    if (editor.isDestroyed || projectDoc === null) return;
    const names = [...readCatalog(projectDoc).map((element) => element.name), ...readRoleNames(projectDoc)].flatMap((name) => wordsOf(name));
    const words = [...new Set([...dictionaryWords(projectDoc), ...names].map((word) => word.toLowerCase()))].sort();
    if (sent !== null && sent.length === words.length && sent.every((word, at) => word === words[at])) return;
    sent = words;
    editor.view.dispatch(editor.state.tr.setMeta(dictionaryKey, { words }).setMeta('addToHistory', false));
  };
  const onProjectDoc = () => {
    const doc = yDocState(parts.storage, parts.projectId, projectDocName).doc;
    if (doc === projectDoc) return;
    stopDictionary();
    stopDictionary = () => undefined;
    projectDoc = doc;
    if (doc !== null) {
      const stopWords = observeDictionary(doc, sendWords);
      const stopCatalog = observeCatalog(doc, sendWords);
      const stopRoles = observeRoleNames(doc, sendWords);
      stopDictionary = () => {
        stopWords();
        stopCatalog();
        stopRoles();
      };
      sendWords();
    }
  };
  const releaseProjectDoc = acquireYDoc(parts.storage, parts.projectId, projectDocName, onProjectDoc);
  onProjectDoc();

  const engine = parts.engine ?? defaultEngine();
  const elements = () => editorElementsOf(editor);
  const wholeScript = () => buildReadSteps(elements().elements, { from: { index: 0, offset: 0 }, to: null }, parts.language());
  const assignment = () =>
    assignVoices(
      parts.index().characters.map((character) => character.name),
      engine.voices(),
      parts.language(),
      settings.getState().settings['readThrough.voices'][parts.projectId],
    );
  const readOptions = () => {
    const held = settings.getState().settings;
    return {
      headings: held['readThrough.headings'],
      action: held['readThrough.action'],
      parentheticals: held['readThrough.parentheticals'],
      transitions: held['readThrough.transitions'],
    };
  };
  const markReading = (elementId: string | null) => {
    if (editor.isDestroyed) return;
    setReadingElement(editor.view, elementId);
    if (elementId !== null) scrollIntoCanvas(editor, elementId);
  };
  const readThrough = createReadThroughStore({
    engine,
    steps(from) {
      const { elements: list, selection } = elements();
      return buildReadSteps(list, readRange(from, selection, list.length, parts.index().scenes), parts.language());
    },
    hasSelection: () => !editor.isDestroyed && !editor.state.selection.empty,
    options: readOptions,
    rate: () => settings.getState().settings['readThrough.rate'],
    voice: (speaker) => voiceOf(assignment(), speaker),
    sample: (speaker, fallback) => sampleText(wholeScript(), speaker, deShout(fallback, true, new Set(), parts.language() === 'de' ? 'de-DE' : 'en-US')),
    onStep: (step: ReadStep | null) => markReading(step?.elementId ?? null),
  });
  const disconnect = readThrough.getState().connect();

  // The table read shares the read-through's engine, steps, voices and settings.
  const { workspace, account } = parts;
  const tableRead = createTableReadStore({
    documentId: parts.documentId,
    session: newDeviceSession(),
    engine,
    newId: () => newUuidV7(),
    me: () => account?.getState().user ?? null,
    team: () => workspace.getState().cloudTeamId !== null,
    canLead: () => roleAtLeast(workspace.getState().cloudRole ?? '', 'write'),
    steps: wholeScript,
    stepOf: (elementId) => wholeScript().find((step) => step.elementId === elementId) ?? null,
    startIndex(from) {
      if (from === 'start') return 0;
      const { elements: list, selection } = elements();
      return readRange(from, selection, list.length, parts.index().scenes).from.index;
    },
    options: readOptions,
    rate: () => settings.getState().settings['readThrough.rate'],
    voice: (speaker) => voiceOf(assignment(), speaker),
    onStep: markReading,
    onJoin: () => readThrough.getState().stop(),
  });
  // While the project has a team, over the registry's structure document (held open for the
  // store) and, while signed in, that channel's presence.
  let releaseStructure: (() => void) | null = null;
  let attached: { doc: Y.Doc; awareness: Awareness | null } | null = null;
  const attachTable = () => {
    if (workspace.getState().cloudTeamId === null) {
      releaseStructure?.();
      releaseStructure = null;
    } else releaseStructure ??= acquireYDoc(parts.storage, parts.projectId, structureDocName, attachTable);
    const doc = releaseStructure === null ? null : yDocState(parts.storage, parts.projectId, structureDocName).doc;
    const awareness = doc !== null && account?.getState().user ? awarenessOf(parts.projectId, structureDocName) : null;
    if (doc === attached?.doc && awareness === attached.awareness) {
      tableRead.getState().refresh();
      return;
    }
    attached = doc === null ? null : { doc, awareness };
    tableRead.getState().attach(doc === null ? null : createTableReadChannel(doc, awareness, parts.documentId));
  };
  attachTable();
  const stopPresence = onAwarenessChange(attachTable);
  const stopWorkspace = workspace.subscribe((next, previous) => {
    if (next.cloudTeamId !== previous.cloudTeamId) attachTable();
    else if (next.cloudRole !== previous.cloudRole) tableRead.getState().refresh();
  });
  const stopAccount = account?.subscribe((next, previous) => next.user !== previous.user && attachTable()) ?? (() => undefined);

  const additions: WritingSession = {
    wordAtCursor: () => (editor.isDestroyed ? null : wordAtCursorOf(editor)),
    editorElements: elements,
    readThrough,
    tableRead,
    lineLock: (elementId) => (editor.isDestroyed ? undefined : lockOf(editor.state, elementId)),
  };
  Object.assign(parts.session, additions);

  return () => {
    stopPresence();
    stopWorkspace();
    stopAccount();
    tableRead.getState().dispose();
    releaseStructure?.();
    disconnect();
    stopDictionary();
    releaseProjectDoc();
  };
}
