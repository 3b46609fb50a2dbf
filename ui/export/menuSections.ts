/**
 * The export menu's table of sections after its formats, by slot in display order. The
 * composition root fills the slots (`app/exportMenu.ts`); a slot left empty shows nothing.
 */
import type { ReactNode } from 'react';
import type { ScreenplayContent } from '../screenplay/contentSchema';
import type { HeaderFooter } from '../screenplay/headerFooter';
import type { ImageLoader } from './registry';

/** What the menu reads of the open screenplay. */
export interface ExportScript {
  content(): ScreenplayContent;
  headerFooter(): HeaderFooter | null;
  /** The script's pictures; without it they come from the open project's stored assets. */
  loadImage?: ImageLoader | undefined;
}

/** What a section knows of the menu. */
export type ExportSectionContext = {
  /** The open script; null while none is open. */
  script: ExportScript | null;
  /** The open project's id and title, as the menu was given them. */
  projectId: string | null;
  scriptTitle: string;
  /** The user setting for scene numbers. */
  sceneNumbers: boolean;
  creator: string;
  /** Where the script's pictures come from. */
  loadImage: ImageLoader | undefined;
  /** What a dialog names the script by: its title in the project as it is now. */
  titleOf: (content: ScreenplayContent) => string;
  /** Shows a line in the menu's status line. */
  announce: (text: string) => void;
};

export type ExportMenuEntry = { id: string; label: string; description: string; disabled?: boolean; choose: () => void };

/** A section as the menu draws it: its title and entries, and the dialogs they opened, drawn beside the menu. */
export type ExportSectionView = { title: string; entries: readonly ExportMenuEntry[]; dialogs: ReactNode };

/** A section's hook, called each time the menu draws while the menu lives. */
export type ExportSection = (context: ExportSectionContext) => ExportSectionView;

export const exportSectionSlots = ['reports', 'sendouts'] as const;
export type ExportSectionSlot = (typeof exportSectionSlots)[number];

export const exportSections: Partial<Record<ExportSectionSlot, ExportSection>> = {};
