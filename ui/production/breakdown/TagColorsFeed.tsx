/**
 * Hands the open script's editor the category of every element id the catalogue resolves, while
 * the setting `breakdown.showTags` is on; renders nothing.
 */
import { useEffect, useMemo } from 'react';
import type { OpenDocument } from '../../documents/openDocument';
import { useSettingsStore } from '../../shell/frame';
import { tagCategories } from './catalog';
import { useCatalog } from './useCatalog';

const noColors = new Map<never, never>();

export function TagColorsFeed({ session, projectId }: { session: OpenDocument | null; projectId: string | null }) {
  const show = useSettingsStore((state) => state.settings['breakdown.showTags']);
  const { elements, lookup } = useCatalog(projectId);
  const colors = useMemo(() => (show && elements !== null ? tagCategories(elements, lookup) : noColors), [show, elements, lookup]);
  useEffect(() => session?.setTagColors?.(colors), [session, colors]);
  return null;
}
