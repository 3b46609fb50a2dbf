/**
 * The editor tools of one open screenplay, made with its editor: line protection (lock service,
 * refusal notice), the suggesting mode (bridge, connector, list) and find and replace (bar state).
 * `assembly` goes into the editor's extensions; `attach` connects the made editor and answers
 * what the document session publishes.
 */
import type { Editor } from '@tiptap/core';
import type * as Y from 'yjs';
import type { Author, ProjectAccess } from '../access';
import type { AssemblyOptions } from '../assembly';
import { findNext, findPrevious, selectionSearchText } from '../find/commands';
import { createFindStore, type FindMode, type FindStore } from '../find/findStore';
import { createRefusalStore, type RefusalStore } from '../locks/notice';
import { createLineLockService, type LineLockService } from '../locks/service';
import { lockTitle, type Translate } from '../locks/texts';
import { suggestionBridge, type SuggestionBridge } from './bridge';
import { startSuggestionConnector } from './connector';
import { createSuggestionListStore, type SuggestionListStore } from './listStore';

export interface EditorToolsSession {
  lineLocks: LineLockService;
  suggestions: SuggestionListStore;
  openSearch(mode: FindMode, text?: string): void;
  findNext(): void;
  findPrevious(): void;
}

export interface AttachParts {
  doc: Y.Doc;
  comments: Y.Doc;
  access: () => ProjectAccess;
  author: () => Author;
  /** The workspace's suggesting switch and a subscription to its changes. */
  suggestingSwitch: () => boolean;
  onSwitchChange: (listener: () => void) => () => void;
}

export interface EditorTools {
  bridge: SuggestionBridge;
  suggestionList: SuggestionListStore;
  lockRefusals: RefusalStore;
  find: FindStore;
  assembly: Pick<AssemblyOptions, 'lineLocks' | 'suggestionBridge'>;
  attach(editor: Editor, parts: AttachParts): { session: EditorToolsSession; stop(): void };
}

/** Suggesting is forced for the comment role, chosen by those who may edit, off for readers. */
export function suggestingActive(access: ProjectAccess, switched: boolean): boolean {
  return access.role === 'comment' || (access.canEdit && switched);
}

export function createEditorTools(t: Translate, language: string): EditorTools {
  const bridge = suggestionBridge();
  const suggestionList = createSuggestionListStore();
  const lockRefusals = createRefusalStore();
  const find = createFindStore();
  return {
    bridge,
    suggestionList,
    lockRefusals,
    find,
    assembly: {
      suggestionBridge: bridge,
      lineLocks: { title: (lock) => lockTitle(lock, t, language), refuse: (refusal) => lockRefusals.getState().report(refusal) },
    },
    attach(editor, parts) {
      const connector = startSuggestionConnector({
        comments: parts.comments,
        bridge,
        view: () => (editor.isDestroyed ? null : editor.view),
        access: parts.access,
        author: parts.author,
        list: suggestionList,
        refuseLock: (refusal) => lockRefusals.getState().report(refusal),
      });
      const updateMode = () => {
        const active = suggestingActive(parts.access(), parts.suggestingSwitch());
        bridge.setActive(active);
        if (suggestionList.getState().suggesting !== active) suggestionList.setState({ suggesting: active });
      };
      updateMode();
      const stopSwitch = parts.onSwitchChange(updateMode);
      const run = (command: typeof findNext) => {
        if (!editor.isDestroyed) command(editor.state, editor.view.dispatch);
      };
      return {
        session: {
          lineLocks: createLineLockService({ state: () => editor.state, doc: parts.doc, access: parts.access, author: parts.author }),
          suggestions: suggestionList,
          openSearch: (mode, text) => find.getState().openBar(mode, text ?? (editor.isDestroyed ? null : selectionSearchText(editor.state))),
          findNext: () => run(findNext),
          findPrevious: () => run(findPrevious),
        },
        stop() {
          stopSwitch();
          connector.stop();
        },
      };
    },
  };
}
