import { useServices } from '../../shell/services';
import { useImageUrl } from '../../documents/imageCache';

/** The object URL of a project's image from the page's image cache, or null until it is there. */
export function useAssetUrl(projectId: string, assetId: string): string | null {
  return useImageUrl(useServices().storage, projectId, assetId);
}
