/**
 * What the frame's own controls read from the page: the platform, the settings store and the
 * sources of unsaved work. The composition root provides it once, above every view.
 */
import { createContext, useContext, type ReactNode } from 'react';
import { useStore } from 'zustand';
import type { PlatformAdapter } from './platformAdapter';
import type { SettingsState, SettingsStore } from './settingsStore';
import type { SaveSources } from './update/saveBeforeUpdate';

export type Frame = {
  platform: PlatformAdapter;
  settings: SettingsStore;
  /** The open screenplay session and every open shared document, for saving before an update. */
  work: SaveSources;
};

const FrameContext = createContext<Frame | null>(null);

export function FrameProvider({ frame, children }: { frame: Frame; children: ReactNode }) {
  return <FrameContext.Provider value={frame}>{children}</FrameContext.Provider>;
}

export function useFrame(): Frame {
  const frame = useContext(FrameContext);
  if (!frame) throw new Error('useFrame must be used inside <FrameProvider>.');
  return frame;
}

export const useSettingsStore = <T,>(select: (state: SettingsState) => T): T => useStore(useFrame().settings, select);
