/**
 * Taking image files into the open script: each through the intake and the image store, then all
 * stored ones inserted at the target; the notice says what is going on or what went wrong.
 */
import type { Editor } from '@tiptap/core';
import { createStore, type StoreApi } from 'zustand/vanilla';
import type { PlatformAdapter } from '../../shell/platformAdapter';
import type { StorageAdapter } from '../../shell/storageAdapter';
import { insertImages, selectionTarget, type InsertTarget, type PreparedImage } from './commands';
import { isImageError, pickImageFile, storeImageWithSize, type ImageSurface } from './intake';

export type ImageNotice = null | 'working' | 'too_large' | 'unreadable' | 'failed';
export type ImageNoticeStore = StoreApi<{ notice: ImageNotice }>;

export const createImageNoticeStore = (): ImageNoticeStore => createStore(() => ({ notice: null as ImageNotice }));

export interface ImageInsertionParts {
  editor: () => Editor | null;
  projectId: string;
  storage: Pick<StorageAdapter, 'putAsset'>;
  platform: Pick<PlatformAdapter, 'openFile'>;
  canEdit: () => boolean;
  notice: ImageNoticeStore;
  /** Title and file-type label of the file dialog. */
  pickTexts: () => { title: string; fileType: string };
  surface?: ImageSurface;
}

export interface ImageInsertion {
  onFiles(files: readonly Blob[], target: InsertTarget): Promise<void>;
  insertFromFile(): Promise<void>;
}

export function createImageInsertion(parts: ImageInsertionParts): ImageInsertion {
  const onFiles = async (files: readonly Blob[], target: InsertTarget) => {
    if (!parts.canEdit() || files.length === 0) return;
    parts.notice.setState({ notice: 'working' });
    const images: PreparedImage[] = [];
    let failure: ImageNotice = null;
    for (const file of files) {
      try {
        const stored = await storeImageWithSize({ storage: parts.storage }, parts.projectId, file, parts.surface);
        images.push({ asset: stored.id, pixelWidth: stored.width, pixelHeight: stored.height, width: 50 });
      } catch (error) {
        if (isImageError(error)) failure = error.reason;
        else {
          console.error('A picture could not be stored.', error);
          failure = 'failed';
        }
      }
    }
    const editor = parts.editor();
    if (images.length > 0 && editor !== null && !editor.isDestroyed) {
      insertImages(images, target)(editor.state, editor.view.dispatch);
      editor.view.focus();
    }
    parts.notice.setState({ notice: failure });
  };
  return {
    onFiles,
    async insertFromFile() {
      const editor = parts.editor();
      if (!parts.canEdit() || editor === null || editor.isDestroyed) return;
      const target = selectionTarget(editor.state);
      const { title, fileType } = parts.pickTexts();
      let file: Blob | null;
      try {
        file = await pickImageFile(parts.platform, title, fileType);
      } catch (error) {
        console.error('No image file could be opened.', error);
        parts.notice.setState({ notice: 'failed' });
        return;
      }
      if (file !== null) await onFiles([file], target);
    },
  };
}
