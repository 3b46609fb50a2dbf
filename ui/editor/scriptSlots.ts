/**
 * Places in an opened screenplay that the writing aids fill: what is hooked into each editor the
 * document view makes (the counters' sinks, the writing record's plugin, the aids that live as long
 * as the editor), the proof line of a version in the versions dialog, and the read-through's key
 * among the window-wide commands. The composition root fills them (`app/workspace.tsx`) before
 * the workspace is first drawn; an empty place adds nothing.
 */
import type { Editor } from '@tiptap/core';
import type { Plugin } from '@tiptap/pm/state';
import type { ComponentType } from 'react';
import type { StoreApi } from 'zustand/vanilla';
import type { AccountStore } from '../account/accountStore';
import type { WorkspaceState } from '../documents/workspaceStore';
import type { ScriptLanguage } from '../screenplay/contentSchema';
import type { ScriptIndex } from '../screenplay/sceneIndex';
import type { SnapshotInfo } from '../shell/records';
import type { ServerAdapter } from '../shell/services';
import type { SettingsStore } from '../shell/settingsStore';
import type { StorageAdapter } from '../shell/storageAdapter';
import type { WritingCounterSinks } from './counters/plugin';

export type ScriptHookupContext = {
  projectId: string;
  documentId: string;
  language: () => ScriptLanguage;
  index: () => ScriptIndex;
  settings: SettingsStore;
  workspace: StoreApi<WorkspaceState>;
  account: AccountStore;
  server: ServerAdapter;
  storage: StorageAdapter;
};

/** What is hooked into one editor: made before it, attached once it and its session exist, disposed with it. */
export type ScriptHookup = {
  counters: WritingCounterSinks;
  /** The plugin that counts the user's typed, pasted and deleted characters. */
  recordPlugin: Plugin;
  /** After each change of the document but the slices of its opening. */
  changed(): void;
  /** Returns what detaches it again. */
  attach(editor: Editor, session: object): () => void;
  dispose(): void;
};

export type VersionProofProps = {
  projectId: string;
  documentId: string;
  /** The script's title-page title. */
  title: string;
  info: SnapshotInfo;
  version: { contentJson: string; hash: string };
  busy: boolean;
};

export type ReadThroughKey = {
  /** Whether the open document offers a read-through. */
  available(session: unknown): boolean;
  /** Starts, pauses or goes on with the read-through, or takes the table read's turn. */
  press(workspace: StoreApi<WorkspaceState>, session: unknown): void;
};

export const scriptSlots: {
  hookup: ((context: ScriptHookupContext) => ScriptHookup) | null;
  versionProof: ComponentType<VersionProofProps> | null;
  readThrough: ReadThroughKey | null;
} = { hookup: null, versionProof: null, readThrough: null };
