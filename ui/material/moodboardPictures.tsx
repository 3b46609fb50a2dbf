/**
 * Pictures for the material views through the page's image intake and image cache: picking
 * files, taking several in one after another (the first failure stops the rest; what was stored
 * before it stays), and showing a stored picture by its id.
 */
import { useCallback, useMemo, useState } from 'react';
import { useServices } from '../shell/services';
import { useAssetUrl } from '../editor/images/useAssetUrl';
import { isImageError, pickImageFile, storeImageWithSize, type StoredImage } from '../editor/images/intake';
import { isImageId } from './roles';

export type IntakeFailure = 'too_large' | 'unreadable';
export type IntakeResult = { stored: StoredImage[]; failure: IntakeFailure | null };

/** Takes the blobs in one after another; stops at the first failure. */
export async function takeInImages(store: (blob: Blob) => Promise<StoredImage>, blobs: readonly Blob[]): Promise<IntakeResult> {
  const stored: StoredImage[] = [];
  for (const blob of blobs) {
    try {
      stored.push(await store(blob));
    } catch (failure) {
      console.warn('An image could not be taken in.', failure);
      return { stored, failure: isImageError(failure) && failure.reason === 'too_large' ? 'too_large' : 'unreadable' };
    }
  }
  return { stored, failure: null };
}

/**
 * A photo strip's intake: only as many blobs as the strip has room for; the stored ids are
 * appended without repeating ones already there. Null ids when nothing was added.
 */
export async function addToStrip(
  ids: readonly string[],
  blobs: readonly Blob[],
  max: number,
  intake: (blobs: readonly Blob[]) => Promise<IntakeResult>,
): Promise<{ ids: string[] | null; failure: IntakeFailure | null }> {
  const used = blobs.slice(0, Math.max(0, max - ids.length));
  if (used.length === 0) return { ids: null, failure: null };
  const { stored, failure } = await intake(used);
  const added = [...new Set(stored.map((image) => image.id))].filter((id) => !ids.includes(id));
  return { ids: added.length > 0 ? [...ids, ...added] : null, failure };
}

export function useMoodboardPictures(projectId: string) {
  const services = useServices();
  const [busy, setBusy] = useState(false);
  const intake = useCallback(
    async (blobs: readonly Blob[]): Promise<IntakeResult> => {
      setBusy(true);
      try {
        return await takeInImages((blob) => storeImageWithSize(services, projectId, blob), blobs);
      } finally {
        setBusy(false);
      }
    },
    [services, projectId],
  );
  const pick = useCallback(
    async (title: string, typeLabel: string): Promise<Blob[]> => {
      const blob = await pickImageFile(services.platform, title, typeLabel);
      return blob ? [blob] : [];
    },
    [services],
  );
  return useMemo(() => ({ projectId, busy, available: true, intake, pick }), [projectId, busy, intake, pick]);
}

type ImageProps = { pictures: { projectId: string }; asset: string; className?: string | undefined; alt?: string };

function StoredPicture({ pictures, asset, className, alt = '' }: ImageProps) {
  const url = useAssetUrl(pictures.projectId, asset);
  return url ? <img src={url} alt={alt} className={className} draggable={false} /> : <div className={className} aria-hidden="true" />;
}

/** A stored picture; anything but an image id shows nothing. */
export function MoodboardImage(props: ImageProps) {
  return isImageId(props.asset) ? <StoredPicture {...props} /> : <div className={props.className} aria-hidden="true" />;
}
